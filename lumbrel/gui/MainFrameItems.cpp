// The item commands of the main window: the item popup menu and editing
// the selected item in the item dialog.
//
// Changes the model and stores every change at once through the core's
// store; the item dialog edits the fields, notes and photos.  Each command
// catches and shows its own failures.
#include "MainFrame.h"

#include <wx/menu.h>
#include <wx/utils.h>

#include "DatabaseConnection.h"
#include "FailureGuard.h"
#include "InventoryStore.h"
#include "Item.h"
#include "ItemDialog.h"
#include "ItemList.h"
#include "ItemMenu.h"

namespace {

// Detaches the item from the dialog when the command ends, however it ends.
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

void MainFrame::EditItem()
{
    RunShowingFailures([&] {
        Item* item = m_itemList->GetSelectedItem();
        if (!item)
            return;
        if (!m_itemDialog)
            m_itemDialog = new ItemDialog(this, false);
        AttachedItem attached(m_itemDialog, item);
        if (m_itemDialog->ShowModal() != wxID_OK)
            return;
        m_itemDialog->UpdateItem();
        SaveItem(GetDatabaseConnection().database, item);
        m_itemDialog->StoreNewPhotos();
        m_itemList->UpdateList();
        m_lastSelectedItem = nullptr;
        // The edit may have taken the item out of the search: the first row
        // is selected then.
        if (Item* selected = m_itemList->SelectItem(item))
            ShowItemPhoto(selected, 0);
    });
}
