// The item list of the main window: a virtual list control showing the
// filtered and sorted items of one location (Location::GetItems), one column
// per property (ColumnTable.h).  It keeps no rows of its own: the model
// answers the row count and every cell.  It also keeps the thumbnail grid
// in step with its rows, one ItemThumbnail per photo of each listed item.
//
// The list points into the model without owning it.  The location it was
// given last is remembered process-wide (there is one item list), so that
// showing the same location again does nothing; ForgetLocation clears that
// memory before a location is destroyed.
#pragma once

#include <wx/listctrl.h>

class Item;
class Location;
class ThumbGridCtrl;

class ItemList : public wxListCtrl {
public:
    // Creates the control (report, virtual and single-selection mode are the
    // caller's style) with the thirteen columns and no rows.
    ItemList(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
             const wxSize& size = wxDefaultSize, long style = wxLC_REPORT | wxLC_VIRTUAL | wxLC_SINGLE_SEL);
    ~ItemList() override;

    // Sets every column back to its default width.
    void ResetColumnWidths();

    // The grid kept in step with the rows; null for none.
    void SetThumbnailCtrl(ThumbGridCtrl* thumbnails) { m_thumbnails = thumbnails; }
    ThumbGridCtrl* GetThumbnailCtrl() const { return m_thumbnails; }

    Location* GetLocation() const { return m_location; }
    // Shows another location: the number of rows, or -1 when the location is
    // the one given last (or null), and then nothing changes.
    int SetLocation(Location* location);
    // Takes the row count from the model again, redraws the rows and
    // rebuilds the thumbnails; returns the number of rows.
    int UpdateList();
    // Refills the thumbnail grid from the current rows.
    void RebuildThumbnails();
    // Redraws the selected row and rebuilds the thumbnails.
    void RefreshSelectedRow();
    // Sorts by the column (the sort column again reverses the order) and
    // redraws the rows; the row count and the thumbnails stay.
    void SortBy(int column);

    // The item of the selected row; null without location or selection.
    Item* GetSelectedItem();
    // The item of a row; null without location or past the last row.
    Item* GetItemAt(int row);
    // Selects the item's row (the first row when the item is not listed) and
    // the item's first thumbnail; the item selected, null without rows.
    Item* SelectItem(Item* item);
    // Selects the first thumbnail of the item in the grid, alone.
    void SelectThumbnailOf(Item* item);

    // Stops showing the location and forgets it as the one given last, when
    // it is the location shown or lies below it, or it was given last.  Call
    // before destroying a location, so that neither the list, the grid nor
    // the remembered value points into freed memory.
    void ForgetLocation(const Location* location);

protected:
    wxString OnGetItemText(long row, long column) const override;

private:
    void InsertColumns();
    void RedrawRows();

    Location* m_location = nullptr;
    ThumbGridCtrl* m_thumbnails = nullptr;
};
