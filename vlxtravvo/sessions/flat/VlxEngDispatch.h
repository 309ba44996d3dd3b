// The three branches of a cursor entry point of the flat interface: the
// local cursor's operation, the remote session's operation of the same
// role, or the invalid-cursor code. Used by the cursor families' files.
#pragma once

#include "VlxCursor.h"
#include "VlxCursorTable.h"
#include "VlxEngErrors.h"
#include "VlxEngHandles.h"
#include "VlxRemoteSession.h"

namespace VlxEng {

// Runs the local or the remote form for a cursor handle; -101 for an
// invalid one.
template <typename Result, typename Local, typename Remote>
Result OnCursor(int32_t cursor, Local local, Remote remote)
{
    switch (CheckCursorHandle(cursor)) {
    case kLocal:
        return static_cast<Result>(local(*VlxCursorTable::GetCursor(cursor)));
    case kRemote:
        return static_cast<Result>(remote(*CursorRemoteSession(cursor)));
    default:
        return VlxEngResult::InvalidCursor;
    }
}

} // namespace VlxEng
