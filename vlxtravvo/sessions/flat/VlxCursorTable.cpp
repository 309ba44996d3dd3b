// The slots of the cursor table and their lock.
#include "VlxCursorTable.h"

#include "SyncObjs.h"
#include "VlxCursor.h"
#include "VlxSession.h"

#include <array>

namespace {

struct TSlots {
    TCriticalSection Lock;
    // Slot i holds the cursor of handle i + 1.
    std::array<std::unique_ptr<TVlxCursor>, VlxCursorTable::kSlotCount> Cursors;
};

TSlots& Slots()
{
    // Cursors still open when the program ends close while the slots are
    // destroyed, over their sessions' tables: the session list is made
    // first, so that it is destroyed after them.
    VlxSession::GetSessionList();
    static TSlots slots;
    return slots;
}

std::unique_ptr<TVlxCursor>& Slot(int32_t handle)
{
    return Slots().Cursors[static_cast<size_t>(handle - 1)];
}

void Release(std::unique_ptr<TVlxCursor> cursor)
{
    if (!cursor)
        return;
    try {
        cursor->Close();
    } catch (...) {
        // The cursor goes all the same; its slot is already free.
    }
}

} // namespace

namespace VlxCursorTable {

bool IsValidHandle(int32_t handle)
{
    return handle >= 1 && handle <= kSlotCount && Slot(handle) != nullptr;
}

TVlxCursor* GetCursor(int32_t handle)
{
    return IsValidHandle(handle) ? Slot(handle).get() : nullptr;
}

int32_t OpenCursor(const TCursorFactory& make)
{
    TCriticalSectionGuard guard(Slots().Lock);
    int32_t handle = 0;
    for (int32_t h = 1; h <= kSlotCount && handle == 0; ++h)
        if (!Slot(h))
            handle = h;
    if (handle == 0)
        return -2;
    try {
        std::unique_ptr<TVlxCursor> cursor = make(static_cast<int16_t>(handle));
        if (!cursor)
            return -2;
        TVlxCursor* raw = cursor.get();
        Slot(handle) = std::move(cursor);
        const int16_t opened = raw->Open();
        if (opened < 0) {
            Release(std::move(Slot(handle)));
            return opened;
        }
    } catch (...) {
        // A cursor half open must not keep its slot.
        Release(std::move(Slot(handle)));
        throw;
    }
    return handle;
}

int32_t CloseCursor(int32_t handle)
{
    if (!IsValidHandle(handle))
        return -101;
    std::unique_ptr<TVlxCursor> cursor = std::move(Slot(handle));
    cursor->Close();
    return 0;
}

std::vector<int32_t> SessionCursors(int32_t sessionNo)
{
    std::vector<int32_t> handles;
    for (int32_t h = 1; h <= kSlotCount; ++h)
        if (Slot(h) && Slot(h)->GetSessionNo() == sessionNo)
            handles.push_back(h);
    return handles;
}

void CloseSessionCursors(int32_t sessionNo)
{
    for (int32_t handle : SessionCursors(sessionNo))
        CloseCursor(handle);
}

void FreeAllCursors()
{
    for (int32_t h = 1; h <= kSlotCount; ++h)
        Release(std::move(Slot(h)));
}

} // namespace VlxCursorTable
