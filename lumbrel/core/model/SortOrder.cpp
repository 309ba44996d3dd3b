/*
 * Holds the one sort order shared by all item lists.
 */
#include "SortOrder.h"

#include "ItemListCache.h"

void SortOrder::SetColumn(int column)
{
    // From column 0 ascending, choosing 0 and then 3 gives 3 descending.
    if (column == m_column)
        m_ascending = !m_ascending;
    m_column = column;
    GetItemListCache().SetValid(false);
}

void SortOrder::Reset()
{
    m_column = 0;
    m_ascending = true;
}

SortOrder& GetSortOrder()
{
    static SortOrder order;
    return order;
}
