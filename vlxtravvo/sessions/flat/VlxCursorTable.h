// The cursor table: 255 process-wide slots, each empty or holding a local
// cursor; a cursor's handle is its slot number (1..255).
//
// A lock serialises the taking of a free slot together with the cursor's
// creation and opening. Freeing a slot and using a cursor run without it, on
// the one thread that works with that cursor.
//
// Owns the cursors in its slots; uses TVlxCursor only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TVlxCursor;

namespace VlxCursorTable {

constexpr int32_t kSlotCount = 255;

// Makes the cursor for a free handle (the factory may raise).
using TCursorFactory = std::function<std::unique_ptr<TVlxCursor>(int16_t handle)>;

// 1 <= handle <= 255 and the slot holds a cursor.
bool IsValidHandle(int32_t handle);
inline bool IsInvalidHandle(int32_t handle)
{
    return !IsValidHandle(handle);
}
// The cursor of a valid handle, else nullptr.
TVlxCursor* GetCursor(int32_t handle);
// Under the lock: the lowest free slot, the cursor made for it, stored and
// opened. The handle; -2 when every slot is taken; the negative result of
// the cursor's Open (the cursor is then freed and its slot emptied). When
// making or opening the cursor raises, it is freed, its slot emptied and the
// exception passed on; the lock is released in every case.
int32_t OpenCursor(const TCursorFactory& make);
// Closes and frees the cursor and empties its slot: 0, or -101 for a handle
// that holds none.
int32_t CloseCursor(int32_t handle);
// The handles of the cursors of a session, lowest first.
std::vector<int32_t> SessionCursors(int32_t sessionNo);
// Closes and frees every cursor of the session.
void CloseSessionCursors(int32_t sessionNo);
// Closes and frees every cursor (the end of the program, and a fresh start
// of the interface).
void FreeAllCursors();

} // namespace VlxCursorTable
