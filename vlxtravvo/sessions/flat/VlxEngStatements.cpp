// The statement list.
#include "VlxEngStatements.h"

#include <vector>

namespace {

// Owned statement objects live in a vector kept inside List and are reached through a handle that
// is the slot's index plus one. Closing only empties a slot and never erases it, so the other
// handles keep their meaning, and Add may later give a closed handle to another statement. Slot
// does the range and emptiness check for Get, SessionOf and Close.
struct TStatementSlot {
    int32_t SessionNo = 0;
    std::unique_ptr<TObject> Statement;
};

constexpr int32_t kMaxLocalStatements = 255;

std::vector<TStatementSlot>& List()
{
    static std::vector<TStatementSlot> list;
    return list;
}

TStatementSlot* Slot(int32_t handle)
{
    if (handle < 1 || handle > static_cast<int32_t>(List().size()))
        return nullptr;
    TStatementSlot& slot = List()[static_cast<size_t>(handle - 1)];
    return slot.Statement ? &slot : nullptr;
}

} // namespace

namespace VlxEngStatements {

void Create()
{
    List().clear();
}

void Free()
{
    // Swapping with a temporary also gives back the vector's memory, which clear() would keep.
    std::vector<TStatementSlot>().swap(List());
}

int32_t Add(int32_t sessionNo, std::unique_ptr<TObject> statement)
{
    std::vector<TStatementSlot>& list = List();
    for (size_t i = 0; i < list.size(); ++i)
        if (!list[i].Statement) {
            list[i] = {sessionNo, std::move(statement)};
            return static_cast<int32_t>(i + 1);
        }
    // Reached only when every slot is occupied; a refused statement is destroyed with the
    // parameter that owns it.
    if (static_cast<int32_t>(list.size()) >= kMaxLocalStatements)
        return 0;
    list.push_back({sessionNo, std::move(statement)});
    return static_cast<int32_t>(list.size());
}

TObject* Get(int32_t handle)
{
    TStatementSlot* slot = Slot(handle);
    return slot != nullptr ? slot->Statement.get() : nullptr;
}

int32_t SessionOf(int32_t handle)
{
    TStatementSlot* slot = Slot(handle);
    return slot != nullptr ? slot->SessionNo : 0;
}

void Close(int32_t handle)
{
    if (TStatementSlot* slot = Slot(handle))
        *slot = TStatementSlot {};
}

void CloseSessionStatements(int32_t sessionNo)
{
    for (TStatementSlot& slot : List())
        if (slot.Statement && slot.SessionNo == sessionNo)
            slot = TStatementSlot {};
}

} // namespace VlxEngStatements
