/*
 * Shows a location's items by asking the model for the cell texts, and refills a thumbnail grid
 * from the same items. SetLocation stores the location and calls UpdateList, which sets the row
 * count, redraws and rebuilds the grid. Two location pointers are kept: m_location is what is
 * shown, lastLocation only serves to skip a repeated request. They can differ, since a null
 * request clears the second and leaves the first. Both, and the thumbnails' item pointers, refer
 * to model objects, so ForgetLocation must run before these are destroyed.
 */
#include "ItemList.h"

#include "ColumnTable.h"
#include "Item.h"
#include "ItemThumbnail.h"
#include "Location.h"
#include "SortOrder.h"
#include "ThumbGridCtrl.h"

namespace {

// The location given last to SetLocation; there is one item list.
const Location* lastLocation = nullptr;

} // namespace

ItemList::ItemList(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
{
    Create(parent, id, pos, size, style, wxDefaultValidator, wxS("listCtrl"));
    InsertColumns();
    SetItemCount(0);
}

ItemList::~ItemList()
{
    // The model may be gone by now; the next list starts afresh.
    if (m_location == lastLocation)
        lastLocation = nullptr;
}

void ItemList::InsertColumns()
{
    for (int i = 0; i < ColumnTable::Count; ++i)
        InsertColumn(i, ColumnTable::GetTitle(i), ColumnTable::GetAlignment(i),
                     ColumnTable::GetDefaultWidth(i));
}

void ItemList::ResetColumnWidths()
{
    for (int i = 0; i < ColumnTable::Count; ++i)
        SetColumnWidth(i, ColumnTable::GetDefaultWidth(i));
}

wxString ItemList::OnGetItemText(long row, long column) const
{
    return m_location ? m_location->GetItemText(row, column) : wxString();
}

int ItemList::SetLocation(Location* location)
{
    if (location == lastLocation)
        return -1;
    // Set before the null check: after SetLocation(nullptr) the rows stay, but asking for the same
    // location again refills them instead of returning -1.
    lastLocation = location;
    if (!location)
        return -1;
    m_location = location;
    return UpdateList();
}

int ItemList::UpdateList()
{
    const long count = m_location ? m_location->GetItemCount() : 0;
    // RedrawRows reads the count back from the control, so the new count goes in first.
    SetItemCount(count);
    RedrawRows();
    RebuildThumbnails();
    return static_cast<int>(count);
}

void ItemList::RedrawRows()
{
    const long count = GetItemCount();
    // The last index is included in the range: five rows are refreshed as 0 to 4.
    if (count == 1)
        RefreshItem(0);
    else if (count > 1)
        RefreshItems(0, count - 1);
    else
        DeleteAllItems();
}

void ItemList::RebuildThumbnails()
{
    if (!m_thumbnails)
        return;
    m_thumbnails->Clear();
    if (!m_location)
        return;
    m_thumbnails->Freeze();
    for (Item* item : m_location->GetItems())
        for (int photo = 0; photo < item->GetPhotoCount(); ++photo)
            m_thumbnails->Append(new ItemThumbnail(item, photo));
    m_thumbnails->Thaw();
}

void ItemList::RefreshSelectedRow()
{
    const long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (row >= 0)
        RefreshItem(row);
    // Runs even when no row is selected.
    RebuildThumbnails();
}

void ItemList::SortBy(int column)
{
    GetSortOrder().SetColumn(column);
    RedrawRows();
}

Item* ItemList::GetSelectedItem()
{
    if (!m_location || GetItemCount() == 0)
        return nullptr;
    const long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    return row < 0 ? nullptr : GetItemAt(static_cast<int>(row));
}

Item* ItemList::GetItemAt(int row)
{
    if (!m_location || row < 0 || row >= GetItemCount())
        return nullptr;
    long position = row;
    return m_location->GetItem(position);
}

Item* ItemList::SelectItem(Item* item)
{
    if (GetItemCount() == 0)
        return nullptr;
    long row = -1;
    if (item && m_location) {
        long counter = 0;
        // A negative result means that the item is not listed; row 0 then takes its place, so the
        // item returned may not be the one asked for.
        row = m_location->FindItemIndex(item, counter);
    }
    if (row < 0)
        row = 0;
    SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    Item* selected = GetItemAt(static_cast<int>(row));
    SelectThumbnailOf(selected);
    return selected;
}

void ItemList::SelectThumbnailOf(Item* item)
{
    if (!m_thumbnails)
        return;
    // An item without photos has no thumbnail, so the grid then ends with nothing selected.
    m_thumbnails->DeselectAll();
    for (int i = 0; i < m_thumbnails->GetCount(); ++i) {
        auto* thumbnail = dynamic_cast<ItemThumbnail*>(m_thumbnails->GetItem(i));
        if (thumbnail && thumbnail->GetItem() == item) {
            m_thumbnails->Select(i, true);
            // A hidden grid still gets its selection; focus and scrolling are left for a visible
            // one.
            if (m_thumbnails->IsShown()) {
                m_thumbnails->SetFocusItem(i);
                m_thumbnails->EnsureVisible(i);
            }
            return;
        }
    }
}

void ItemList::ForgetLocation(const Location* location)
{
    if (!location)
        return;
    if (IsAtOrBelow(lastLocation, location))
        lastLocation = nullptr;
    if (IsAtOrBelow(m_location, location)) {
        m_location = nullptr;
        SetItemCount(0);
        DeleteAllItems();
        if (m_thumbnails)
            m_thumbnails->Clear();
    }
}
