// The program's main window and the owner of the whole in-memory inventory.
// The layout (MainFrameGUI) builds the controls; this class loads the model
// at construction, keeps the commands enabled as the selection allows,
// serves the commands and stores the column widths when it closes.
//
// The model lives in m_rootLocation, so exactly as long as the window: the
// tree, the item list, the thumbnails and the dialogs only point into it.
#pragma once

#include <functional>
#include <vector>

#include "Location.h"
#include "dbc.h"
#include "MainFrameGUI.h"

class ExportDialog;
class Item;
class ItemDialog;
class PrintDialog;
class ReplaceDialog;
class ThumbGridEvent;
class wxTreeEvent;

class MainFrame : public MainFrameGUI {
public:
    // Builds the window and loads the inventory under a busy message.  When
    // the database cannot be opened, the failure is shown with the settings
    // to check and its cause, and the user may try again; otherwise the
    // window is left unusable (IsUsable) and holds only the root location.
    // The window is not shown.
    MainFrame(wxWindow* parent, wxWindowID id);
    ~MainFrame() override;

    // Whether the inventory was loaded; a window that is not usable is
    // destroyed unshown and the program ends.
    bool IsUsable() const { return m_usable; }

    // Shows the move dialog over the whole location tree with the location
    // selected first and the title; the location chosen with OK, or null.
    Location* ChooseLocation(Location* preselected, const wxString& title);

    // Shows the photo of the item at the index (0: the first) in the photo
    // pane, loading it from the database; empties the pane when the item is
    // null or has no photo there.
    void ShowItemPhoto(Item* item, int index);

protected:
    // Stores the column widths and detaches the database, ignoring any
    // failure, and never vetoes.
    void OnClose(wxCloseEvent& event) override;
    void OnExit(wxCommandEvent& event) override;

    // The toolbar commands of the View menu.
    void OnShowToolbar(wxCommandEvent& event) override;
    void OnToolbarTextBeside(wxCommandEvent& event) override;
    void OnToolbarTextUnder(wxCommandEvent& event) override;
    void OnToolbarTextOnly(wxCommandEvent& event) override;
    void OnToolbarNoText(wxCommandEvent& event) override;

    // The Database menu's backup, restore, print and export commands
    // (MainFrameDatabase.cpp).
    void OnBackup(wxCommandEvent& event) override;
    void OnRestore(wxCommandEvent& event) override;
    void OnPrint(wxCommandEvent& event) override;
    void OnExport(wxCommandEvent& event) override;

    // The Help menu (MainFrameHelp.cpp).
    void OnUserManual(wxCommandEvent& event) override;
    void OnAbout(wxCommandEvent& event) override;

    // Enabling of the commands (menus, popup menus and tools alike).
    void OnUpdateEmptyRecycleBin(wxUpdateUIEvent& event);
    void OnUpdateAddLocation(wxUpdateUIEvent& event);
    void OnUpdateLocationSelected(wxUpdateUIEvent& event);
    void OnUpdateItemSelected(wxUpdateUIEvent& event);
    void OnUpdateListNotEmpty(wxUpdateUIEvent& event);
    void OnUpdateItemOrLocation(wxUpdateUIEvent& event);

    // Browsing: selection, search, sorting and views (MainFrameBrowse.cpp).
    void OnTreeSelectionChanged(wxTreeEvent& event);
    void OnThumbnailSelected(ThumbGridEvent& event);
    void OnThumbnailRightClick(ThumbGridEvent& event);
    void OnThumbnailDoubleClick(ThumbGridEvent& event);
    void OnItemSelected(wxListEvent& event) override;
    void OnItemActivated(wxListEvent& event) override;
    void OnItemRightClick(wxListEvent& event) override;
    void OnColumnClick(wxListEvent& event) override;
    void OnSearchTextChanged(wxCommandEvent& event) override;
    void OnSearchTextEnter(wxCommandEvent& event) override;
    void OnFind(wxCommandEvent& event) override;
    void OnClearSearch(wxCommandEvent& event) override;
    void OnGoToLocation(wxCommandEvent& event) override;
    void OnListView(wxCommandEvent& event) override;
    void OnThumbnailView(wxCommandEvent& event) override;
    void OnResetColumnWidths(wxCommandEvent& event) override;
    void OnShowPhoto(wxCommandEvent& event) override;
    // Applies the search bar to the list and keeps or moves the selection.
    void RunSearch();
    // Takes the list's rows from the model again after a command changed
    // them, and counts them in the status bar.
    void RefreshList();
    // The status bar's count and total value of the list's location.
    void ShowListTotals();

    // Moving (MainFrameMove.cpp).
    void OnMove(wxCommandEvent& event) override;
    void OnMoveLocation(wxCommandEvent& event);
    // Moves the selected location (always when the flag is set, else when
    // the tree has the focus) or the selected item of the list.
    void MoveSelection(bool location);

    // Item commands (MainFrameItems.cpp).
    void OnAddItem(wxCommandEvent& event) override;
    void OnCloneItem(wxCommandEvent& event) override;
    // Edits the selected location when the tree had the focus last, else
    // the selected item.
    void OnProperties(wxCommandEvent& event) override;
    // Removes the selected location when the tree had the focus last, else
    // deletes the selected item: into the recycle bin, or for good from it.
    void OnDelete(wxCommandEvent& event) override;
    void ShowItemMenu();
    void EditItem();

    // Location commands and the recycle bin (MainFrameLocations.cpp).
    void OnAddLocation(wxCommandEvent& event) override;
    void OnExpand(wxCommandEvent& event) override;
    void OnCollapse(wxCommandEvent& event) override;
    void OnLocationProperties(wxCommandEvent& event);
    void OnLocationDelete(wxCommandEvent& event);
    void OnEmptyRecycleBin(wxCommandEvent& event);
    void EditLocation();
    // Asks, then removes the selected location with everything below it.
    void RemoveLocation();

    // Find and replace over the listed items (MainFrameReplace.cpp).
    void OnFindReplace(wxCommandEvent& event) override;

    // Imports an old home-inventory database (MainFrameImport.cpp).
    void OnImportQhi(wxCommandEvent& event) override;

    ItemDialog* m_itemDialog = nullptr;
    PrintDialog* m_printDialog = nullptr;
    ExportDialog* m_exportDialog = nullptr;
    ReplaceDialog* m_replaceDialog = nullptr;
    Location m_rootLocation;

    // Runs an editing command: a failure is shown as every command shows it;
    // a save, move or delete refused because another user changed the same
    // entry is shown with its reason, and the whole inventory is read again,
    // so that the window shows what is stored now.
    void RunEditCommand(const std::function<void()>& work);
    // Reads the inventory from the database again, keeping the selected
    // location and item where they still exist.
    void ReloadInventory();

private:
    void SetUpViews();
    // Tells the user once that the connection is gone and offers to
    // reconnect (the database is opened again) or to close the window.
    void OnConnectionLost(const DBC::Exception& lost);
    void LoadInventory();
    // Empties the model; the views stop pointing into it first.
    void ClearModel();
    void ApplyColumnWidths();

    // The rules behind the update-UI handlers.
    bool NotInRecycleBin();
    bool LocationSelected();
    bool ListHasSelection() const;

    // Selects the item's row while the thumbnail grid is detached from the
    // list, so that the grid keeps the thumbnail the user chose.
    void SelectItemKeepingThumbnail(Item* item);
    // Shows the target in the tree (and so in the list); the list is taken
    // from the model again when it showed the target already.
    void ShowLocation(Location* location);
    void MoveLocation(Location* moved, Location* source, Location* target);
    void MoveItem(Item* item, Location* source, Location* target);
    // Moves the item to the target in memory and stores it there; when the
    // store fails, puts it back, shows the list again and lets the failure
    // go on.
    void StoreItemMove(Item* item, Location* source, Location* target);

    void DeleteSelectedItem();
    // The only ways items and locations leave the model for good: the list,
    // the thumbnails and the remembered selection stop pointing at them
    // before they are destroyed.  The items must be out of the database
    // already; the location's row too, and it is still its parent's child.
    void DestroyItems(const std::vector<Item*>& items);
    void DestroyLocation(Location* location);

    // The item of the last list-selection event: a repeated event for it
    // does nothing.  Cleared before any item is destroyed.
    Item* m_lastSelectedItem = nullptr;
    bool m_usable = false;
    bool m_connectionLost = false;

    wxDECLARE_EVENT_TABLE();
};
