/*
 * Keeps untyped pointers in a vector and checks indexes before using them, raising EListError with
 * the offending value. Searches compare the pointers, not what they point to, and removing an
 * entry leaves its object alive. Remove and Extract go through IndexOf and Delete, so of several
 * equal entries the first one goes.
 */
#include "TList.h"

#include "SysExceptions.h"
#include "SysFormat.h"

#include <algorithm>

namespace {

[[noreturn]] void ListError(const char* pattern, int32_t value)
{
    throw EListError(Format(pattern, {value}));
}

} // namespace

void TList::Check(int32_t index) const
{
    if (index < 0 || index >= Count())
        ListError("List index out of bounds (%d)", index);
}

int32_t TList::Add(void* item)
{
    items_.push_back(item);
    return Count() - 1;
}

void TList::Insert(int32_t index, void* item)
{
    // One past the last index is allowed: in a list of 3, index 3 appends.
    if (index < 0 || index > Count())
        ListError("List index out of bounds (%d)", index);
    items_.insert(items_.begin() + index, item);
}

void TList::Delete(int32_t index)
{
    Check(index);
    items_.erase(items_.begin() + index);
}

int32_t TList::Remove(void* item)
{
    const int32_t index = IndexOf(item);
    if (index >= 0)
        Delete(index);
    return index;
}

void* TList::Extract(void* item)
{
    const int32_t index = IndexOf(item);
    if (index < 0)
        return nullptr;
    Delete(index);
    return item;
}

int32_t TList::IndexOf(void* item) const
{
    const auto it = std::find(items_.begin(), items_.end(), item);
    return it == items_.end() ? -1 : static_cast<int32_t>(it - items_.begin());
}

void TList::Clear()
{
    items_.clear();
    items_.shrink_to_fit();
}

void TList::Exchange(int32_t a, int32_t b)
{
    Check(a);
    Check(b);
    std::swap(items_[a], items_[b]);
}

// The target is the index the item ends up with, counted after it was taken out: moving 0 to 2
// turns A, B, C into B, C, A.
void TList::Move(int32_t from, int32_t to)
{
    if (from == to)
        return;
    Check(from);
    Check(to);
    void* item = items_[from];
    items_.erase(items_.begin() + from);
    items_.insert(items_.begin() + to, item);
}

void TList::Pack()
{
    items_.erase(std::remove(items_.begin(), items_.end(), nullptr), items_.end());
}

// The comparison must order the items consistently, and it also receives any nullptr entries the
// list holds.
void TList::Sort(const std::function<int(void*, void*)>& compare)
{
    std::sort(items_.begin(), items_.end(), [&](void* a, void* b) { return compare(a, b) < 0; });
}

void* TList::Get(int32_t index) const
{
    Check(index);
    return items_[index];
}

void TList::Put(int32_t index, void* item)
{
    Check(index);
    items_[index] = item;
}

void TList::SetCount(int32_t count)
{
    if (count < 0)
        ListError("List count out of bounds (%d)", count);
    items_.resize(static_cast<size_t>(count), nullptr);
}

void TList::SetCapacity(int32_t capacity)
{
    if (capacity < Count())
        ListError("List capacity out of bounds (%d)", capacity);
    // A value below the present capacity changes nothing, since reserve does not shrink.
    items_.reserve(static_cast<size_t>(capacity));
}
