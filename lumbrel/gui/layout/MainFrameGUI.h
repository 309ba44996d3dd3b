// The layout of the main window: every child window with its sizers and
// splitters, the status bar, the menu bar and the toolbar, and one virtual
// handler per command or control event, bound by the class's event table.
// Each handler only lets the event go on (Skip); MainFrame derives from this
// class, overrides the handlers and holds all data.
//
// The ids are those of MainFrameIds.h.  The tree (1000) and the thumbnail
// grid (1005) have no entries here: MainFrame binds their events.
#pragma once

#include <wx/bmpbuttn.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/splitter.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

#include "MainFrameIds.h"

class ImagePanel;
class ItemList;
class LocationTree;
class ThumbGridCtrl;

class MainFrameGUI : public wxFrame {
public:
    MainFrameGUI(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = wxEmptyString,
                 wxPoint pos = wxDefaultPosition, wxSize size = wxSize(880, 500),
                 long style = wxDEFAULT_FRAME_STYLE | wxTAB_TRAVERSAL);
    ~MainFrameGUI() override;

protected:
    wxPanel* m_mainPanel;
    wxSplitterWindow* m_mainSplitter;
    wxPanel* m_leftPanel;
    wxSplitterWindow* m_leftSplitter;
    wxPanel* m_treePanel;
    LocationTree* m_locationTree;
    ImagePanel* m_imagePanel;
    wxPanel* m_rightPanel;
    wxStaticText* m_searchLabel;
    wxTextCtrl* m_searchText;
    wxBitmapButton* m_findButton;
    wxBitmapButton* m_clearButton;
    wxPanel* m_listPanel;
    ItemList* m_itemList;
    ThumbGridCtrl* m_thumbnails;
    wxStatusBar* m_statusBar;
    wxMenuBar* m_menuBar;
    wxMenu* m_locationMenu;
    wxMenu* m_viewMenu;
    wxMenu* m_toolbarTextMenu;
    wxMenu* m_databaseMenu;
    wxMenu* m_helpMenu;
    wxToolBar* m_toolBar;
    wxChoice* m_fieldChoice;

    virtual void OnClose(wxCloseEvent& event) { event.Skip(); }
    virtual void OnSearchTextChanged(wxCommandEvent& event) { event.Skip(); }
    virtual void OnSearchTextEnter(wxCommandEvent& event) { event.Skip(); }
    virtual void OnFind(wxCommandEvent& event) { event.Skip(); }
    virtual void OnClearSearch(wxCommandEvent& event) { event.Skip(); }
    virtual void OnColumnClick(wxListEvent& event) { event.Skip(); }
    virtual void OnItemActivated(wxListEvent& event) { event.Skip(); }
    virtual void OnItemRightClick(wxListEvent& event) { event.Skip(); }
    virtual void OnItemSelected(wxListEvent& event) { event.Skip(); }
    virtual void OnGoToLocation(wxCommandEvent& event) { event.Skip(); }
    virtual void OnAddLocation(wxCommandEvent& event) { event.Skip(); }
    virtual void OnExpand(wxCommandEvent& event) { event.Skip(); }
    virtual void OnCollapse(wxCommandEvent& event) { event.Skip(); }
    virtual void OnAddItem(wxCommandEvent& event) { event.Skip(); }
    virtual void OnCloneItem(wxCommandEvent& event) { event.Skip(); }
    virtual void OnProperties(wxCommandEvent& event) { event.Skip(); }
    virtual void OnDelete(wxCommandEvent& event) { event.Skip(); }
    virtual void OnMove(wxCommandEvent& event) { event.Skip(); }
    virtual void OnPrint(wxCommandEvent& event) { event.Skip(); }
    virtual void OnExit(wxCommandEvent& event) { event.Skip(); }
    virtual void OnListView(wxCommandEvent& event) { event.Skip(); }
    virtual void OnThumbnailView(wxCommandEvent& event) { event.Skip(); }
    virtual void OnShowPhoto(wxCommandEvent& event) { event.Skip(); }
    virtual void OnResetColumnWidths(wxCommandEvent& event) { event.Skip(); }
    virtual void OnShowToolbar(wxCommandEvent& event) { event.Skip(); }
    virtual void OnToolbarTextBeside(wxCommandEvent& event) { event.Skip(); }
    virtual void OnToolbarTextUnder(wxCommandEvent& event) { event.Skip(); }
    virtual void OnToolbarTextOnly(wxCommandEvent& event) { event.Skip(); }
    virtual void OnToolbarNoText(wxCommandEvent& event) { event.Skip(); }
    virtual void OnBackup(wxCommandEvent& event) { event.Skip(); }
    virtual void OnRestore(wxCommandEvent& event) { event.Skip(); }
    virtual void OnFindReplace(wxCommandEvent& event) { event.Skip(); }
    virtual void OnExport(wxCommandEvent& event) { event.Skip(); }
    virtual void OnImportQhi(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUserManual(wxCommandEvent& event) { event.Skip(); }
    virtual void OnAbout(wxCommandEvent& event) { event.Skip(); }

private:
    void BuildMenus();
    void BuildToolBar();

    // Each splitter takes its sash position once more at its first idle
    // event, when the window has its real size, then disconnects itself.
    void OnMainSplitterIdle(wxIdleEvent& event);
    void OnLeftSplitterIdle(wxIdleEvent& event);

    wxDECLARE_EVENT_TABLE();
};
