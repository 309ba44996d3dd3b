// The item commands of the main window: the item popup menu, adding,
// editing, cloning and deleting items, and Properties, which edits the
// selected location or item.
//
// Changes the model and stores every change at once through the core's
// store; the item dialog edits the fields, notes and photos.  Each command
// catches and shows its own failures.  DestroyItems is the one way an item
// leaves the model for good.
#include "MainFrame.h"

#include <memory>

#include <wx/intl.h>
#include <wx/menu.h>
#include <wx/utils.h>

#include "DatabaseConnection.h"
#include "FailureGuard.h"
#include "InventoryStore.h"
#include "Item.h"
#include "ItemDialog.h"
#include "ItemList.h"
#include "ItemMenu.h"
#include "JXError.h"
#include "LocationTree.h"
#include "PhotoStore.h"

namespace {

// Keeps the item attached to the dialog while it lives and detaches it (and
// the dialog's photo owner) when the command ends, however it ends: the kept
// dialog never points at an item that a failed command destroys.
class AttachedItem {
public:
    AttachedItem(ItemDialog* dialog, Item* item) : m_dialog(dialog) { m_dialog->SetItem(item); }
    ~AttachedItem()
    {
        try {
            m_dialog->SetItem(nullptr);
        } catch (...) {
            // Detaching reads nothing; there is nothing to report.
        }
    }
    AttachedItem(const AttachedItem&) = delete;
    AttachedItem& operator=(const AttachedItem&) = delete;

private:
    ItemDialog* m_dialog;
};

} // namespace

void MainFrame::ShowItemMenu()
{
    wxMenu menu;
    BuildItemMenu(&menu);
    PopupMenu(&menu, ScreenToClient(wxGetMousePosition()));
}

void MainFrame::OnAddItem(wxCommandEvent&)
{
    RunEditCommand([&] {
        Location* location = m_locationTree->GetSelectedLocation();
        if (!location)
            return;
        // Owned here until its location takes it.
        auto item = std::make_unique<Item>(0, location);
        item->SetProperty(wxS("Quantity"), wxS("1"));
        item->SetProperty(wxS("Category"), wxS("Other"));
        item->SetProperty(wxS("Value"), wxS("0.00"));

        if (!m_itemDialog)
            m_itemDialog = new ItemDialog(this, false);
        {
            AttachedItem attached(m_itemDialog, item.get());
            m_itemDialog->m_nameText->SetFocus();
            if (m_itemDialog->ShowModal() != wxID_OK)
                return;
            m_itemDialog->UpdateItem();
            SaveItem(GetDatabaseConnection().database, item.get());
            m_itemDialog->StoreNewPhotos();
        }
        Item* added = item.release();
        location->AddItem(added);

        RefreshList();
        m_lastSelectedItem = nullptr;
        ShowItemPhoto(m_itemList->SelectItem(added), 0);
    });
}

void MainFrame::EditItem()
{
    RunEditCommand([&] {
        Item* item = m_itemList->GetSelectedItem();
        if (!item)
            return;
        if (!m_itemDialog)
            m_itemDialog = new ItemDialog(this, false);
        AttachedItem attached(m_itemDialog, item);
        if (m_itemDialog->ShowModal() != wxID_OK)
            return;
        // The model keeps only what was stored.
        const PropertyMap properties = item->GetProperties();
        const ItemNoteArray notes = item->GetNotes();
        try {
            m_itemDialog->UpdateItem();
            try {
                SaveItem(GetDatabaseConnection().database, item);
            } catch (...) {
                item->GetProperties() = properties;
                item->GetNotes() = notes;
                throw;
            }
            m_itemDialog->StoreNewPhotos();
        } catch (...) {
            RefreshList();
            m_lastSelectedItem = nullptr;
            m_itemList->SelectItem(item);
            throw;
        }
        RefreshList();
        m_lastSelectedItem = nullptr;
        // The edit may have taken the item out of the search: the first row
        // is selected then.
        if (Item* selected = m_itemList->SelectItem(item))
            ShowItemPhoto(selected, 0);
    });
}

void MainFrame::OnProperties(wxCommandEvent&)
{
    if (m_locationTree->IsFocused())
        EditLocation();
    else
        EditItem();
}

void MainFrame::OnCloneItem(wxCommandEvent&)
{
    RunEditCommand([&] {
        Item* source = m_itemList->GetSelectedItem();
        if (!source || !source->GetLocation())
            return;
        wxBusyCursor busy;
        // The clone carries the source's photo count: its thumbnails are read
        // once the photos have been copied, when they are first needed.
        auto clone = std::make_unique<Item>(*source);
        SaveItem(GetDatabaseConnection().database, clone.get());
        Item* added = clone.release();
        source->GetLocation()->AddItem(added);

        RefreshList();
        m_lastSelectedItem = nullptr;
        m_itemList->SelectItem(added);
        CopyPhotos(GetDatabaseConnection(), *source, *added);
    });
}

void MainFrame::OnDelete(wxCommandEvent&)
{
    if (m_locationTree->IsFocused())
        RemoveLocation();
    else
        RunEditCommand([&] { DeleteSelectedItem(); });
}

void MainFrame::DeleteSelectedItem()
{
    Item* item = m_itemList->GetSelectedItem();
    if (!item)
        return;
    Location* location = item->GetLocation();
    if (!location)
        return;
    Location* bin = m_rootLocation.FindRecycleBin();
    if (!bin)
        throw JXError(_("Recycle bin not found"));

    if (location == bin) {
        DeleteItem(GetDatabaseConnection().database, item);
        DestroyItems({item});
    } else {
        StoreItemMove(item, location, bin);
        RefreshList();
    }
    m_lastSelectedItem = nullptr;
    ShowItemPhoto(m_itemList->GetSelectedItem(), 0);
}

void MainFrame::DestroyItems(const std::vector<Item*>& items)
{
    for (Item* item : items) {
        if (Location* owner = item->GetLocation())
            owner->RemoveItem(item);
        if (item == m_lastSelectedItem)
            m_lastSelectedItem = nullptr;
    }
    // The rows and the thumbnails are taken from the model again, so that
    // neither shows a destroyed item.
    RefreshList();
    for (Item* item : items)
        delete item;
}
