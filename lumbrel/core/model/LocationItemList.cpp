// The filtered and sorted item list of a location.
#include "Location.h"

#include "CompareItems.h"
#include "FirstLine.h"
#include "Item.h"
#include "PropertyNames.h"
#include "SearchFilter.h"

ItemPtrList& Location::GetItems()
{
    // All locations share one cache, which holds the list of the last one that built it: asking
    // for A, B and A again builds three times.
    ItemListCache& cache = GetItemListCache();
    if (cache.IsValidFor(this))
        return cache.GetList();
    ItemPtrList& list = cache.GetList();
    list.clear();
    // The sum is stored along with the list, so m_totalValue is current only while the cache is
    // valid for this location.
    m_totalValue = BuildItemList(this, list);
    list.sort(CompareItems); // a stable merge sort: equal items keep their order
    cache.SetValid(true, this);
    return list;
}

double Location::BuildItemList(Location* location, ItemPtrList& list)
{
    const SearchFilter& filter = GetSearchFilter();
    const wxString& text = filter.GetText();
    const int column = filter.GetColumn();
    double total = 0.0;
    for (Item* item : location->m_items) {
        if (item->Matches(text, column)) {
            list.push_back(item);
            total += item->GetNumericValue(wxS("Value"), false);
        }
    }
    for (Location* child : location->m_children) {
        // A skipped bin takes its whole subtree with it. The starting location is not tested, so a
        // bin asked directly lists its own items.
        if (child->GetType() != RecycleBinType)
            total += BuildItemList(child, list);
    }
    return total;
}

long Location::GetItemCount()
{
    return static_cast<long>(GetItems().size());
}

Item* Location::GetItem(long& position)
{
    // With five items, position 2 gives the third, while 7 gives null and leaves 2 in position.
    for (Item* item : GetItems()) {
        if (position == 0)
            return item;
        --position;
    }
    return nullptr;
}

long Location::FindItemIndex(const Item* item, long& counter)
{
    if (!item)
        return -1;
    for (Item* listed : GetItems()) {
        if (listed == item)
            return counter;
        ++counter;
    }
    return -1;
}

wxString Location::GetItemText(long row, long column)
{
    // The row is this function's own copy, so GetItem may count it down.
    Item* item = GetItem(row);
    if (!item)
        return wxString();
    return ShortenToFirstLine(item->GetProperty(GetPropertyName(static_cast<int>(column))));
}

double Location::GetTotalValue()
{
    if (!GetItemListCache().IsValidFor(this))
        GetItems();
    return m_totalValue;
}
