// Browsing in the main window: what selecting a location, a row or a
// thumbnail shows, the search bar, sorting by a column, going to an item's
// location, the list and thumbnail views and the photo pane.
//
// Works on the layout's controls and the model; photos are read through the
// core's photo store.  Handlers that report catch their own failures; the
// others leave them to the application's loop.
#include "MainFrame.h"

#include <charconv>

#include <wx/busyinfo.h>
#include <wx/intl.h>
#include <wx/utils.h>

#include "DatabaseConnection.h"
#include "FailureGuard.h"
#include "ImagePanel.h"
#include "Item.h"
#include "ItemList.h"
#include "ItemThumbnail.h"
#include "LocationTree.h"
#include "PhotoStore.h"
#include "SearchFilter.h"
#include "ThumbGridCtrl.h"
#include "ThumbGridEvent.h"

namespace {

// A number with two decimals and a point, whatever the user's locale.
wxString TwoDecimals(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    if (result.ec != std::errc())
        return wxS("0.00");
    return wxString::FromAscii(buffer, static_cast<size_t>(result.ptr - buffer));
}

// Fills a translated status format of the form "%ld ... %s ... %0.2f": the
// count, the location's name and its total value.  The total is put in as
// text, so that it reads the same in every locale.
// The status bar's format for the count: "found" only while a search
// text is set.
wxString TotalsFormat(bool searching, long count)
{
    return searching ? wxPLURAL("%ld item found in %s. Total value: %0.2f",
                                "%ld items found in %s. Total value: %0.2f", count)
                     : wxPLURAL("%ld item in %s. Total value: %0.2f", "%ld items in %s. Total value: %0.2f", count);
}

wxString TotalsText(const wxString& format, long count, const wxString& name, double total)
{
    wxString text = format;
    text.Replace(wxS("%0.2f"), wxS("%s"));
    return wxString::Format(text, count, name, TwoDecimals(total));
}

// Takes the grid away from the list while it lives, and gives it back.
class DetachedGrid {
public:
    explicit DetachedGrid(ItemList* list) : m_list(list), m_grid(list->GetThumbnailCtrl())
    {
        m_list->SetThumbnailCtrl(nullptr);
    }
    ~DetachedGrid() { m_list->SetThumbnailCtrl(m_grid); }
    DetachedGrid(const DetachedGrid&) = delete;
    DetachedGrid& operator=(const DetachedGrid&) = delete;

private:
    ItemList* m_list;
    ThumbGridCtrl* m_grid;
};

} // namespace

void MainFrame::ShowItemPhoto(Item* item, int index)
{
    if (item) {
        if (const ThumbnailEntry* entry = item->GetThumbnail(index)) {
            wxBusyCursor busy;
            wxImage photo = LoadPhoto(GetDatabaseConnection(), entry->imageNumber);
            m_imagePanel->SetImage(photo);
            return;
        }
    }
    wxImage empty;
    m_imagePanel->SetImage(empty);
}

void MainFrame::OnTreeSelectionChanged(wxTreeEvent& event)
{
    Location* location = m_locationTree->GetLocation(event.GetItem());
    const int count = m_itemList->SetLocation(location);
    if (count == -1)
        return;
    // Another list: the rows and thumbnails are new.
    m_lastSelectedItem = nullptr;
    if (location)
        m_statusBar->SetStatusText(TotalsText(TotalsFormat(false, count), count,
                                              location->GetName(), location->GetTotalValue()),
                                   0);
    ShowItemPhoto(nullptr, 0);
}

void MainFrame::OnItemSelected(wxListEvent& event)
{
    RunShowingFailures([&] {
        Item* item = m_itemList->GetItemAt(static_cast<int>(event.GetIndex()));
        if (item == m_lastSelectedItem)
            return;
        m_lastSelectedItem = item;
        ShowItemPhoto(item, 0);
        m_itemList->SelectThumbnailOf(item);
    });
}

void MainFrame::SelectItemKeepingThumbnail(Item* item)
{
    DetachedGrid detached(m_itemList);
    m_itemList->SelectItem(item);
}

void MainFrame::OnThumbnailSelected(ThumbGridEvent&)
{
    const int selected = m_thumbnails->GetSelection();
    auto* thumbnail = dynamic_cast<ItemThumbnail*>(m_thumbnails->GetItem(selected));
    if (!thumbnail)
        return;
    Item* item = thumbnail->GetItem();
    const int photo = thumbnail->GetPhotoIndex();
    SelectItemKeepingThumbnail(item);
    ShowItemPhoto(item, photo);
}

void MainFrame::OnThumbnailRightClick(ThumbGridEvent& event)
{
    RunShowingFailures([&] {
        const int index = event.GetIndex();
        if (index != -1) {
            m_thumbnails->DeselectAll();
            m_thumbnails->Select(index, true);
            if (auto* thumbnail = dynamic_cast<ItemThumbnail*>(m_thumbnails->GetItem(index))) {
                Item* item = thumbnail->GetItem();
                const int photo = thumbnail->GetPhotoIndex();
                SelectItemKeepingThumbnail(item);
                ShowItemPhoto(item, photo);
            }
        }
        ShowItemMenu();
    });
}

void MainFrame::OnThumbnailDoubleClick(ThumbGridEvent&)
{
    RunShowingFailures([&] { EditItem(); });
}

void MainFrame::OnItemActivated(wxListEvent&)
{
    EditItem();
}

void MainFrame::OnItemRightClick(wxListEvent& event)
{
    RunShowingFailures([&] {
        if (Item* item = m_itemList->GetItemAt(static_cast<int>(event.GetIndex())))
            m_itemList->SelectItem(item);
        ShowItemMenu();
    });
}

void MainFrame::OnColumnClick(wxListEvent& event)
{
    RunShowingFailures([&] {
        const int column = event.GetColumn();
        if (column < 0 || column >= m_itemList->GetColumnCount())
            return; // a click beside the columns
        wxBusyCursor busy;
        Item* selected = m_itemList->GetSelectedItem();
        m_itemList->SortBy(column);
        m_itemList->SelectItem(selected);
    });
}

void MainFrame::OnSearchTextChanged(wxCommandEvent&)
{
    RunShowingFailures([&] { m_findButton->Enable(!m_searchText->GetValue().empty()); });
}

void MainFrame::OnSearchTextEnter(wxCommandEvent&)
{
    RunShowingFailures([&] { RunSearch(); });
}

void MainFrame::OnFind(wxCommandEvent&)
{
    RunShowingFailures([&] { RunSearch(); });
}

void MainFrame::OnClearSearch(wxCommandEvent&)
{
    RunShowingFailures([&] {
        // SetValue (not ChangeValue): the text event disables Find.
        m_searchText->SetValue(wxString());
        RunSearch();
    });
}

void MainFrame::RunSearch()
{
    Item* selected = m_itemList->GetSelectedItem();
    const wxString text = m_searchText->GetValue();
    GetSearchFilter().Set(text, m_fieldChoice->GetSelection());
    const int count = m_itemList->UpdateList();
    m_lastSelectedItem = nullptr;
    Location* location = m_locationTree->GetSelectedLocation();
    if (location && count >= 0)
        m_statusBar->SetStatusText(TotalsText(TotalsFormat(!text.empty(), count), count,
                                              location->GetName(), location->GetTotalValue()),
                                   0);
    Item* shown = m_itemList->SelectItem(selected);
    ShowItemPhoto(shown, 0);
    m_clearButton->Enable(!text.empty());
}

void MainFrame::RefreshList()
{
    m_itemList->UpdateList();
    ShowListTotals();
}

void MainFrame::ShowListTotals()
{
    Location* location = m_itemList->GetLocation();
    if (!location)
        return;
    const long count = m_itemList->GetItemCount();
    const wxString format = TotalsFormat(!GetSearchFilter().GetText().empty(), count);
    m_statusBar->SetStatusText(TotalsText(format, count, location->GetName(), location->GetTotalValue()), 0);
}

void MainFrame::OnGoToLocation(wxCommandEvent&)
{
    RunShowingFailures([&] {
        Item* item = m_itemList->GetSelectedItem();
        if (item && item->GetLocation())
            m_locationTree->SelectLocation(item->GetLocation());
    });
}

void MainFrame::OnListView(wxCommandEvent&)
{
    m_toolBar->ToggleTool(ID_LIST_VIEW, true);
    m_toolBar->ToggleTool(ID_THUMBNAIL_VIEW, false);
    m_menuBar->Check(ID_LIST_VIEW, true);
    m_thumbnails->Hide();
    m_itemList->Show();
    m_listPanel->Layout();
}

void MainFrame::OnThumbnailView(wxCommandEvent&)
{
    m_toolBar->ToggleTool(ID_LIST_VIEW, false);
    m_toolBar->ToggleTool(ID_THUMBNAIL_VIEW, true);
    m_menuBar->Check(ID_THUMBNAIL_VIEW, true);
    m_itemList->Hide();
    // Showing the grid may read the thumbnails of items not drawn before.
    wxBusyCursor busy;
    m_thumbnails->Show();
    m_listPanel->Layout();
}

void MainFrame::OnResetColumnWidths(wxCommandEvent&)
{
    m_itemList->ResetColumnWidths();
}

void MainFrame::OnShowPhoto(wxCommandEvent&)
{
    if (m_leftSplitter->IsSplit())
        m_leftSplitter->Unsplit(m_imagePanel);
    else
        m_leftSplitter->SplitHorizontally(m_treePanel, m_imagePanel, 0);
}
