// Moving the selected item or location to another location of the tree,
// chosen in the move dialog; the chooser itself (ChooseLocation), which the
// import uses as well.
//
// Changes the model first and stores the moved object at once; a failed
// store puts it back where it was, so that the model never differs from the
// database.  Calls the core's store and the layout of the move dialog.
#include "MainFrame.h"

#include <algorithm>
#include <iterator>

#include <wx/icon.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "DatabaseConnection.h"
#include "Images.h"
#include "InventoryStore.h"
#include "Item.h"
#include "ItemList.h"
#include "LocationTree.h"
#include "MoveDialogGUI.h"

Location* MainFrame::ChooseLocation(Location* preselected, const wxString& title)
{
    MoveDialogGUI dialog(this, wxID_ANY, _("Move"), wxDefaultPosition, wxSize(296, 304),
                         wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);
    wxIcon icon;
    icon.CopyFromBitmap(wxBitmap(housemove16_xpm));
    dialog.SetIcon(icon);
    dialog.SetTitle(title);

    LocationTree* tree = dialog.GetLocationTree();
    tree->SetRootLocation(&m_rootLocation);
    tree->Rebuild();
    tree->ExpandAll();
    tree->SelectLocation(preselected);
    tree->SetFocus();
    // As the main window's first showing (ShowMainFrame): without the size
    // set once more as the client size, wxGTK under a window manager shows
    // the first such dialog of the process hidden first and forgets the
    // centring (it opened at the screen's top-left).
    dialog.SetClientSize(dialog.GetClientSize());
    dialog.CentreOnParent();

    if (dialog.ShowModal() != wxID_OK)
        return nullptr;
    return tree->GetSelectedLocation();
}

void MainFrame::OnMove(wxCommandEvent&)
{
    MoveSelection(false);
}

void MainFrame::OnMoveLocation(wxCommandEvent&)
{
    MoveSelection(true);
}

void MainFrame::MoveSelection(bool location)
{
    RunEditCommand([&] {
        Item* item = nullptr;
        Location* moved = nullptr;
        Location* source = nullptr;
        if (!location && !m_locationTree->IsFocused()) {
            item = m_itemList->GetSelectedItem();
            if (!item)
                return;
            source = item->GetLocation();
        } else {
            moved = m_locationTree->GetSelectedLocation();
            if (!moved)
                return;
            source = moved->GetParent();
        }
        if (!source)
            return; // the root location stays where it is

        const wxString name = moved ? moved->GetName() : item->GetProperty(wxS("Name"));
        Location* target = ChooseLocation(moved ? moved : source, _("Move: ") + name);
        if (!target || target == source)
            return;
        if (moved)
            MoveLocation(moved, source, target);
        else
            MoveItem(item, source, target);
    });
}

void MainFrame::MoveLocation(Location* moved, Location* source, Location* target)
{
    if (IsAtOrBelow(target, moved)) {
        wxMessageBox(_("Location cannot be moved into its sublocation"), _("Invalid move"),
                     wxOK | wxICON_EXCLAMATION, this);
        return;
    }
    // Where it stood among its siblings, to put it back there should the
    // store fail.
    LocationPtrList& siblings = source->GetChildren();
    const auto place = std::distance(siblings.begin(), std::find(siblings.begin(), siblings.end(), moved));

    source->RemoveChild(moved);
    target->AddChild(moved);
    wxBusyCursor busy;
    try {
        SaveLocation(GetDatabaseConnection().database, moved);
    } catch (...) {
        target->RemoveChild(moved);
        auto position = siblings.begin();
        std::advance(position, std::min<std::ptrdiff_t>(place, static_cast<std::ptrdiff_t>(siblings.size())));
        siblings.insert(position, moved);
        moved->SetParent(source);
        m_locationTree->Rebuild();
        RefreshList();
        throw;
    }
    m_locationTree->Rebuild();
    m_locationTree->SelectLocation(moved);
}

void MainFrame::StoreItemMove(Item* item, Location* source, Location* target)
{
    source->RemoveItem(item);
    target->AddItem(item);
    wxBusyCursor busy;
    try {
        SaveItem(GetDatabaseConnection().database, item);
    } catch (...) {
        // Not stored: back where the database keeps it.
        target->RemoveItem(item);
        source->AddItem(item);
        RefreshList();
        throw;
    }
}

void MainFrame::MoveItem(Item* item, Location* source, Location* target)
{
    StoreItemMove(item, source, target);
    wxBusyCursor busy;
    ShowLocation(target);
    m_itemList->SelectItem(item);
    ShowItemPhoto(item, 0);
}

void MainFrame::ShowLocation(Location* location)
{
    const Location* shown = m_itemList->GetLocation();
    m_locationTree->SelectLocation(location);
    // Selecting the location shown already changes nothing by itself, but
    // its rows have changed.
    if (m_itemList->GetLocation() == shown) {
        RefreshList();
        m_lastSelectedItem = nullptr;
    }
}
