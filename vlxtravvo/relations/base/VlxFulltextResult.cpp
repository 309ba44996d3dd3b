/*
 * Marks, combines and hands on the hits of a search as bits, with record n at bit n - 1. Include,
 * Exclude and Contains check the number against the capacity first, so a number out of range never
 * reaches the bit array. ApplyToBookmarks turns the bits into edits of a record-number list,
 * helped by an index of the list's slots that lives for one call.
 */
#include "VlxFulltextResult.h"

#include "VlxBookmarkList.h"

#include <algorithm>
#include <vector>

TVlxFulltextResult::TVlxFulltextResult(const std::string& tableName, int32_t capacity,
                                       const std::u16string& searchText)
    : tableName_(tableName), searchText_(searchText), hits_(std::max(capacity, 0), false)
{
}

void TVlxFulltextResult::Include(int32_t recordNo)
{
    if (InRange(recordNo))
        hits_.SetBit(recordNo - 1);
}

void TVlxFulltextResult::Exclude(int32_t recordNo)
{
    if (InRange(recordNo))
        hits_.ClearBit(recordNo - 1);
}

bool TVlxFulltextResult::Contains(int32_t recordNo) const
{
    return InRange(recordNo) && hits_.TestBit(recordNo - 1);
}

void TVlxFulltextResult::AndResult(const TVlxFulltextResult& other)
{
    TVlxBitArray::And(hits_, other.hits_);
}

void TVlxFulltextResult::OrResult(const TVlxFulltextResult& other)
{
    TVlxBitArray::Or(hits_, other.hits_);
}

void TVlxFulltextResult::AndBits(const TVlxBitArray& bits)
{
    TVlxBitArray::And(hits_, bits);
}

void TVlxFulltextResult::AssignBits(const TVlxBitArray& bits)
{
    TVlxBitArray::Copy(hits_, bits);
}

int32_t TVlxFulltextResult::GetRank(int32_t) const
{
    return 0;
}

namespace {

// The slots of a record-number list by value, so that removing the first
// slot of a record takes constant time instead of a search of the list.
class SlotsByRecord {
public:
    SlotsByRecord(const TVlxBookmarkList& list, int32_t capacity)
        : first_(static_cast<size_t>(capacity) + 1, -1), next_(static_cast<size_t>(list.GetTop()), -1)
    {
        // Walking from the last slot down leaves first_ at the lowest slot of a record and next_
        // pointing upward. For the list 5, 3, 5, first_[5] ends as 0 and next_[0] as 2, so the
        // first removal of 5 takes slot 0.
        for (int32_t i = list.GetTop() - 1; i >= 0; --i) {
            const int32_t n = list.Get(i);
            if (n >= 1 && n <= capacity) {
                next_[i] = first_[n];
                first_[n] = i;
            }
        }
    }

    bool Holds(int32_t n) const { return first_[n] >= 0; }

    // Makes the first slot of n a hole, as TVlxBookmarkList::Remove would.
    void RemoveFirst(TVlxBookmarkList& list, int32_t n)
    {
        const int32_t slot = first_[n];
        if (slot < 0)
            return;
        // The chain moves on before the slot is deleted. Slot numbers kept for other records stay
        // right because a deletion leaves a hole and does not close the gap.
        first_[n] = next_[slot];
        list.Delete(slot);
    }

private:
    std::vector<int32_t> first_;
    std::vector<int32_t> next_;
};

} // namespace

void TVlxFulltextResult::ApplyToBookmarks(TVlxBookmarkList& list, int32_t mode) const
{
    const int32_t count = GetCount();
    if (mode == kReplaceWithHits) {
        list.Clear();
        for (int32_t n = 1; n <= count; ++n)
            if (Contains(n))
                list.Add(n);
        return;
    }
    if (mode != kToggleHits && mode != kRemoveHits && mode != kKeepOnlyHits)
        return;
    SlotsByRecord slots(list, count);
    // Each n comes up once, so a number added here needs no entry in slots.
    for (int32_t n = 1; n <= count; ++n) {
        const bool hit = Contains(n);
        if (mode == kToggleHits && hit) {
            if (slots.Holds(n))
                slots.RemoveFirst(list, n);
            else
                list.Add(n);
        } else if ((mode == kRemoveHits && hit) || (mode == kKeepOnlyHits && !hit)) {
            slots.RemoveFirst(list, n);
        }
    }
}
