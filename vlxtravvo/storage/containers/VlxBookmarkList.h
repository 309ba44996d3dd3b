// TVlxBookmarkList: a growable array of record numbers (record marks, search
// results).  Deleting leaves a hole (0) so that the indices of the other
// entries stay valid while the list is walked; Pack squeezes holes out.
#pragma once

#include "SysObject.h"

#include <cstdint>
#include <vector>

class TVlxBitArray;

class TVlxBookmarkList : public TObject {
public:
    explicit TVlxBookmarkList(int32_t capacity = 0);

    void Add(int32_t n);
    // Moves the slots from index (0..top) up by one and puts n there.
    void Insert(int32_t index, int32_t n);
    // Raw slot access below the capacity; top and count are not changed.
    void Put(int32_t index, int32_t n);
    int32_t Get(int32_t index) const;
    // Makes slot index a hole when it holds a number above 0; trailing holes
    // are cut off at once.  Anything else is ignored.
    void Delete(int32_t index);
    void Remove(int32_t n);
    // Add when n is absent, else Delete its slot.
    void Toggle(int32_t n);
    // First slot holding n, -1 when absent.
    int32_t IndexOf(int32_t n) const;
    // 0-based position of n among the entries above 0, -1 when absent.
    int32_t RankOf(int32_t n) const;
    // Slots whose value is not 0; -1 when there is none.
    int32_t FirstIndex() const;
    int32_t LastIndex() const;
    int32_t NextIndex(int32_t index) const;
    int32_t PriorIndex(int32_t index) const;
    void Clear();
    void Pack();
    void Assign(const TVlxBookmarkList& other);
    // Clear, then Add i + 1 for every set bit i, ascending.
    void AssignBits(const TVlxBitArray& bits);
    // Ascending over slots 0..top - 1, holes included (they come first).
    void Sort();
    void SetCapacity(int32_t n);

    int32_t GetCount() const { return count_; }
    int32_t GetTop() const { return top_; }
    int32_t GetCapacity() const { return static_cast<int32_t>(entries_.size()); }

private:
    void GrowWhenFull();
    void CheckSlot(int32_t index) const;

    int32_t count_ = 0;
    int32_t top_ = 0;
    std::vector<int32_t> entries_; // size() is the capacity
};
