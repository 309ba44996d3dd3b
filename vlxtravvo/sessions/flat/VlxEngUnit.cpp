// The start and end of the flat interface, its constants and statements.
#include "VlxEng.h"

#include "SysTime.h"
#include "VlxCursorTable.h"
#include "VlxEngHandles.h"
#include "VlxEngStatements.h"
#include "VlxRemoteSession.h"

namespace VlxEng {

void InitializeUnit()
{
    // Connection ids are drawn from this generator: it is seeded from the
    // system's entropy, never from the clock alone, so that two processes
    // started in the same instant draw different ids.
    Randomize();
    VlxCursorTable::FreeAllCursors();
    FillErrorTexts();
    VlxEngStatements::Create();
}

void FinalizeUnit()
{
    VlxEngStatements::Free();
}

int16_t GetEngineVersion()
{
    return kEngineVersion;
}

int16_t GetCurrentTableLevel()
{
    return kCurrentTableLevel;
}

int16_t CloseStatement(int32_t statement)
{
    switch (CheckStatementHandle(statement)) {
    case kLocal:
        VlxEngStatements::Close(statement);
        return VlxEngResult::Ok;
    case kRemote:
        if (TVlxRemoteSession* remote = StatementRemoteSession(statement))
            return remote->CloseStatement(statement);
        return VlxEngResult::InvalidStatement;
    default:
        return VlxEngResult::InvalidStatement;
    }
}

} // namespace VlxEng
