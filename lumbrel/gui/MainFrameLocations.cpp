// The location commands of the main window: adding, editing and removing a
// location, expanding and collapsing a branch of the tree, and emptying the
// recycle bin.
//
// Changes the model and stores every change at once through the core's
// store; the location dialog edits a location.  Each command catches and
// shows its own failures.  DestroyLocation is the one way a location leaves
// the model.
#include "MainFrame.h"

#include <exception>
#include <memory>

#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "DatabaseConnection.h"
#include "FailureGuard.h"
#include "InventoryStore.h"
#include "Item.h"
#include "ItemList.h"
#include "LocationDialog.h"
#include "LocationTree.h"

void MainFrame::OnAddLocation(wxCommandEvent&)
{
    RunEditCommand([&] {
        Location* parent = m_locationTree->GetSelectedLocation();
        if (!parent)
            return;
        // Owned here until its parent takes it; outlives the dialog.
        auto location = std::make_unique<Location>(1, _("New Location"), 0, parent, wxString());
        LocationDialog dialog(this, location.get());
        if (dialog.ShowModal() != wxID_OK)
            return;
        dialog.Save();
        Location* added = location.release();
        parent->AddChild(added);
        m_locationTree->Rebuild();
        m_locationTree->SelectLocation(added);
    });
}

void MainFrame::OnExpand(wxCommandEvent&)
{
    RunShowingFailures([&] { m_locationTree->ExpandSelected(); });
}

void MainFrame::OnCollapse(wxCommandEvent&)
{
    RunShowingFailures([&] { m_locationTree->CollapseSelected(); });
}

void MainFrame::OnLocationProperties(wxCommandEvent&)
{
    EditLocation();
}

void MainFrame::OnLocationDelete(wxCommandEvent&)
{
    RemoveLocation();
}

void MainFrame::EditLocation()
{
    RunEditCommand([&] {
        const wxTreeItemId selected = m_locationTree->GetSelection();
        if (!selected.IsOk() || selected == m_locationTree->GetRootItem())
            return;
        Location* location = m_locationTree->GetLocation(selected);
        if (!location)
            return;
        if (location->GetPhotoCount() == 0)
            location->LoadThumbnails();
        LocationDialog dialog(this, location);
        if (dialog.ShowModal() != wxID_OK)
            return;
        try {
            dialog.Save();
        } catch (...) {
            // The tree shows what the model holds after the failure.
            m_locationTree->Rebuild();
            throw;
        }
        m_locationTree->Rebuild();
        ShowListTotals();
    });
}

void MainFrame::RemoveLocation()
{
    RunEditCommand([&] {
        Location* location = m_locationTree->GetSelectedLocation();
        if (!location || !location->GetParent())
            return;
        const wxString caption = wxString::Format(_("Remove: %s"), location->GetName());
        const int answer = wxMessageBox(_("Once you remove location, all its items\nare permanently removed "
                                          "from the database.\n\nAre you sure you wish to remove location?"),
                                        caption, wxYES_NO | wxICON_EXCLAMATION, this);
        if (answer != wxYES)
            return;
        // The database takes the sublocations and items along.
        DeleteLocation(GetDatabaseConnection().database, location);
        DestroyLocation(location);
    });
}

void MainFrame::DestroyLocation(Location* location)
{
    Location* parent = location->GetParent();
    parent->RemoveChild(location);
    m_lastSelectedItem = nullptr;
    // The list stops showing the location (or anything below it) at once:
    // the tree would change its selection only later, and a repaint before
    // that would read the destroyed items.  A list that shows a location
    // above it takes its rows from the model again.
    m_itemList->ForgetLocation(location);
    if (m_itemList->GetLocation())
        RefreshList();
    // The parent is selected, and so shown, before the removed nodes go.
    m_locationTree->SelectLocation(parent);
    m_locationTree->Rebuild();
    delete location;
}

void MainFrame::OnEmptyRecycleBin(wxCommandEvent&)
{
    RunEditCommand([&] {
        Location* bin = m_rootLocation.FindRecycleBin();
        if (!bin)
            return;
        const int count = static_cast<int>(bin->GetItemCount());
        const int answer = wxMessageBox(
            wxString::Format(wxPLURAL("Are you sure you want to permanently delete this item?",
                                      "Are you sure you want to permanently delete these %d items?", count),
                             count),
            _("Empty recycle bin"), wxYES_NO | wxICON_EXCLAMATION, this);
        if (answer != wxYES)
            return;
        wxBusyCursor busy;
        // The listed items (those that pass the search), taken before any
        // goes: removing items changes the shared list.
        const ItemPtrList& listed = bin->GetItems();
        const std::vector<Item*> items(listed.begin(), listed.end());
        std::vector<Item*> deleted;
        std::exception_ptr failure;
        try {
            for (Item* item : items) {
                DeleteItem(GetDatabaseConnection().database, item);
                deleted.push_back(item);
            }
        } catch (...) {
            failure = std::current_exception();
        }
        // Those gone from the database go from the model and the views, also
        // after a failure part-way; the rest stay in the bin.
        DestroyItems(deleted);
        ShowItemPhoto(m_itemList->GetSelectedItem(), 0);
        if (failure)
            std::rethrow_exception(failure);
    });
}
