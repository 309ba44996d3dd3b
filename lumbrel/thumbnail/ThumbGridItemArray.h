#pragma once
// The owning list of the items of a ThumbGridCtrl.

#include <cstddef>
#include <vector>

class ThumbGridItem;

// Holds item pointers and owns the items: an item added or inserted becomes
// the array's and is deleted when it is removed at its index, when the array
// is emptied and when the array is destroyed. Detach gives one back.
class ThumbGridItemArray {
public:
    using CompareFunction = int (*)(const void* first, const void* second);

    ThumbGridItemArray() = default;
    ThumbGridItemArray(const ThumbGridItemArray&) = delete;
    ThumbGridItemArray& operator=(const ThumbGridItemArray&) = delete;
    ~ThumbGridItemArray();

    size_t GetCount() const { return m_items.size(); }
    bool IsEmpty() const { return m_items.empty(); }

    // The item at an index below GetCount().
    ThumbGridItem* Item(size_t index) const { return m_items[index]; }

    void Add(ThumbGridItem* item);
    // Inserts at a position from 0 to GetCount(); false (and nothing taken
    // over) for any other position.
    bool Insert(ThumbGridItem* item, size_t position);
    // Deletes the item at an index; false when there is none.
    bool RemoveAt(size_t index);
    // Removes the item at an index without deleting it; null when there is none.
    ThumbGridItem* Detach(size_t index);
    // Deletes every item.
    void Empty();

    // Sorts the pointers with the C library's quicksort; the comparison gets
    // two pointers to ThumbGridItem pointers.
    void Sort(CompareFunction compare);

private:
    std::vector<ThumbGridItem*> m_items;
};
