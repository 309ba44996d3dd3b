// The program's main window and the owner of the whole in-memory inventory.
// The layout (MainFrameGUI) builds the controls; this class loads the model
// at construction, keeps the commands enabled as the selection allows,
// serves the commands and stores the column widths when it closes.
//
// The model lives in m_rootLocation, so exactly as long as the window: the
// tree, the item list, the thumbnails and the dialogs only point into it.
#pragma once

#include "Location.h"
#include "MainFrameGUI.h"

class ExportDialog;
class ItemDialog;
class PrintDialog;
class ReplaceDialog;

class MainFrame : public MainFrameGUI {
public:
    // Builds the window and loads the inventory under a busy message; a
    // failure is shown once and the window opens all the same, holding only
    // the root location.  The window is not shown.
    MainFrame(wxWindow* parent, wxWindowID id);
    ~MainFrame() override;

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

    ItemDialog* m_itemDialog = nullptr;
    PrintDialog* m_printDialog = nullptr;
    ExportDialog* m_exportDialog = nullptr;
    ReplaceDialog* m_replaceDialog = nullptr;
    Location m_rootLocation;

private:
    void LoadInventory();
    void ApplyColumnWidths();

    // The rules behind the update-UI handlers.
    bool NotInRecycleBin();
    bool LocationSelected();
    bool ListHasSelection() const;

    wxDECLARE_EVENT_TABLE();
};
