/*
 * Keeps numbers in a vector whose first top_ slots are in use, the slots above being spare
 * capacity. Values above 0 are the real entries; Add, Insert and Delete keep count_ in step with
 * them, whereas Put writes a slot without touching count_ or top_. Delete leaves a 0 in place, so
 * a walk with FirstIndex and NextIndex can go on afterwards and skips it. Pack and Assign close
 * such gaps, which changes the indices.
 */
#include "VlxBookmarkList.h"

#include "VlxBitArray.h"
#include "SysExceptions.h"
#include "SysFormat.h"

#include <algorithm>

TVlxBookmarkList::TVlxBookmarkList(int32_t capacity)
{
    SetCapacity(capacity);
}

void TVlxBookmarkList::SetCapacity(int32_t n)
{
    const int32_t capacity = GetCapacity();
    // The capacity never shrinks; a smaller request does nothing.
    if (capacity >= n)
        return;
    // A list without slots always starts with 1024 of them.
    entries_.resize(capacity == 0 ? 1024 : static_cast<size_t>(n), 0);
}

void TVlxBookmarkList::GrowWhenFull()
{
    const int32_t capacity = GetCapacity();
    if (top_ < capacity)
        return;
    if (capacity > INT32_MAX / 2)
        throw EOutOfMemory("Bookmark list too large");
    entries_.resize(capacity == 0 ? 1024 : 2 * static_cast<size_t>(capacity), 0);
}

void TVlxBookmarkList::CheckSlot(int32_t index) const
{
    if (index < 0 || index >= GetCapacity())
        throw EListError(Format("List index out of bounds (%d)", {index}));
}

void TVlxBookmarkList::Add(int32_t n)
{
    GrowWhenFull();
    entries_[top_++] = n;
    if (n > 0)
        ++count_;
}

void TVlxBookmarkList::Insert(int32_t index, int32_t n)
{
    if (index < 0 || index > top_)
        throw EListError(Format("List index out of bounds (%d)", {index}));
    // Must come before the iterators are taken: resize can invalidate them, and the shift needs a
    // free slot at top_.
    GrowWhenFull();
    // Copies from the back, because the ranges overlap and a forward copy would overwrite slots
    // not yet moved.
    std::copy_backward(entries_.begin() + index, entries_.begin() + top_, entries_.begin() + top_ + 1);
    entries_[index] = n;
    ++top_;
    if (n > 0)
        ++count_;
}

void TVlxBookmarkList::Put(int32_t index, int32_t n)
{
    CheckSlot(index);
    entries_[index] = n;
}

int32_t TVlxBookmarkList::Get(int32_t index) const
{
    CheckSlot(index);
    return entries_[index];
}

void TVlxBookmarkList::Delete(int32_t index)
{
    if (index < 0 || index >= top_ || entries_[index] <= 0)
        return;
    entries_[index] = 0;
    --count_;
    // Older holes may now be at the end as well: with 5, 0, 7 deleting index 2 lowers top_ from 3
    // to 1.
    while (top_ > 0 && entries_[top_ - 1] <= 0)
        --top_;
}

void TVlxBookmarkList::Remove(int32_t n)
{
    // An absent number gives index -1, which Delete ignores.
    Delete(IndexOf(n));
}

void TVlxBookmarkList::Toggle(int32_t n)
{
    const int32_t index = IndexOf(n);
    if (index < 0)
        Add(n);
    else
        Delete(index);
}

int32_t TVlxBookmarkList::IndexOf(int32_t n) const
{
    for (int32_t i = 0; i < top_; ++i)
        if (entries_[i] == n)
            return i;
    return -1;
}

// Holes don't count towards the rank: in 5, 0, 7 the number 7 has rank 1 but index 2.
int32_t TVlxBookmarkList::RankOf(int32_t n) const
{
    int32_t rank = 0;
    for (int32_t i = 0; i < top_; ++i) {
        if (entries_[i] <= 0)
            continue;
        if (entries_[i] == n)
            return rank;
        ++rank;
    }
    return -1;
}

int32_t TVlxBookmarkList::FirstIndex() const
{
    // Index -1 stands for the place before the first slot, so the search begins at slot 0.
    return NextIndex(-1);
}

int32_t TVlxBookmarkList::LastIndex() const
{
    for (int32_t i = top_ - 1; i >= 0; --i)
        if (entries_[i] != 0)
            return i;
    return -1;
}

int32_t TVlxBookmarkList::NextIndex(int32_t index) const
{
    if (index < -1 || index >= top_)
        return -1;
    for (int32_t i = index + 1; i < top_; ++i)
        if (entries_[i] != 0)
            return i;
    return -1;
}

int32_t TVlxBookmarkList::PriorIndex(int32_t index) const
{
    if (index < 0 || index >= top_)
        return -1;
    for (int32_t i = index - 1; i >= 0; --i)
        if (entries_[i] != 0)
            return i;
    return -1;
}

void TVlxBookmarkList::Clear()
{
    // The vector keeps its size, so later additions reuse the slots; old values above top_ are
    // ignored by the searches.
    count_ = 0;
    top_ = 0;
}

void TVlxBookmarkList::Pack()
{
    if (count_ == top_)
        return;
    // remove_if keeps the order of the remaining numbers; whatever is left above the new top_ is
    // spare.
    auto end = std::remove_if(entries_.begin(), entries_.begin() + top_, [](int32_t n) { return n <= 0; });
    top_ = static_cast<int32_t>(end - entries_.begin());
    count_ = top_;
}

void TVlxBookmarkList::Assign(const TVlxBookmarkList& other)
{
    // Clearing first would lose the list when it is assigned to itself; Pack gives the same result
    // in place.
    if (&other == this) {
        Pack();
        return;
    }
    Clear();
    for (int32_t i = 0; i < other.top_; ++i)
        if (other.entries_[i] > 0)
            Add(other.entries_[i]);
}

void TVlxBookmarkList::AssignBits(const TVlxBitArray& bits)
{
    Clear();
    const uint8_t* bytes = bits.GetBytes();
    for (int32_t b = 0; b < bits.GetByteCount(); ++b) {
        if (!bytes[b])
            continue;
        // Numbers are one above the bit position, since 0 means a hole: bit 2 of byte 1 is added
        // as 11.
        for (int32_t k = 0; k < 8; ++k)
            if ((bytes[b] >> k) & 1)
                Add(b * 8 + k + 1);
    }
}

void TVlxBookmarkList::Sort()
{
    std::sort(entries_.begin(), entries_.begin() + top_);
}
