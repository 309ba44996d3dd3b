/*
 * Keeps the item pointers in a vector and deletes the items it still owns. Removal by index,
 * emptying and destruction end in a delete, while Detach hands the item back to the caller.
 */
#include "ThumbGridItemArray.h"

#include "ThumbGridItem.h"

#include <cstdlib>

ThumbGridItemArray::~ThumbGridItemArray()
{
    Empty();
}

void ThumbGridItemArray::Add(ThumbGridItem* item)
{
    m_items.push_back(item);
}

bool ThumbGridItemArray::Insert(ThumbGridItem* item, size_t position)
{
    if (position > m_items.size())
        return false;
    m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(position), item);
    return true;
}

bool ThumbGridItemArray::RemoveAt(size_t index)
{
    // Detach checks the range and returns null for a bad index; deleting null does nothing.
    ThumbGridItem* item = Detach(index);
    delete item;
    return item != nullptr;
}

ThumbGridItem* ThumbGridItemArray::Detach(size_t index)
{
    if (index >= m_items.size())
        return nullptr;
    ThumbGridItem* item = m_items[index];
    m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(index));
    return item;
}

void ThumbGridItemArray::Empty()
{
    // The list is swapped out first, so the array is already empty while the item destructors run.
    std::vector<ThumbGridItem*> items;
    items.swap(m_items);
    for (ThumbGridItem* item : items)
        delete item;
}

void ThumbGridItemArray::Sort(CompareFunction compare)
{
    // qsort, unlike std::sort, stays within the array even when the
    // comparison is not a strict ordering (unreadable file times compare
    // equal to everything).
    if (m_items.size() > 1)
        std::qsort(m_items.data(), m_items.size(), sizeof(ThumbGridItem*), compare);
}
