/*
 * Builds the main window and routes its events. The constructor nests a left pane (tree above
 * photo) and a right pane (search bar above list and thumbnails) in two splitters, then adds the
 * status bar, the menus and the toolbar. Menu items and tools share command ids, so one table
 * entry serves both and leads to one virtual handler. The sash positions are set twice, at the
 * split and again at the first idle event, so their numbers appear in two places and must agree.
 */
#include "MainFrameGUI.h"

#include <wx/bitmap.h>
#include <wx/intl.h>
#include <wx/sizer.h>

#include "ImagePanel.h"
#include "Images.h"
#include "ItemList.h"
#include "LocationTree.h"
#include "SearchFields.h"
#include "ThumbGridCtrl.h"

// The entries name this class's handlers, but these are virtual, so a call through the member
// pointer runs the override of the derived class. While this constructor runs the derived part
// does not exist yet, and an event would reach the versions here that only skip. EVT_MENU also
// catches toolbar clicks, which wxWidgets sends as the same event type. The ids for expand,
// collapse and go to location are on neither the menu bar nor the toolbar built below, so their
// entries wait for a command sent from elsewhere, such as a popup menu.
wxBEGIN_EVENT_TABLE(MainFrameGUI, wxFrame) EVT_CLOSE(MainFrameGUI::OnClose) EVT_TEXT(
    ID_SEARCH_TEXT, MainFrameGUI::OnSearchTextChanged) EVT_TEXT_ENTER(ID_SEARCH_TEXT,
                                                                      MainFrameGUI::OnSearchTextEnter)
    EVT_BUTTON(ID_FIND, MainFrameGUI::OnFind) EVT_BUTTON(
        ID_CLEAR_SEARCH, MainFrameGUI::OnClearSearch) EVT_LIST_COL_CLICK(ID_ITEM_LIST,
                                                                         MainFrameGUI::OnColumnClick)
        EVT_LIST_ITEM_ACTIVATED(ID_ITEM_LIST, MainFrameGUI::OnItemActivated) EVT_LIST_ITEM_RIGHT_CLICK(
            ID_ITEM_LIST, MainFrameGUI::OnItemRightClick) EVT_LIST_ITEM_SELECTED(ID_ITEM_LIST,
                                                                                 MainFrameGUI::OnItemSelected)
            EVT_MENU(ID_EXPAND, MainFrameGUI::OnExpand) EVT_MENU(
                ID_COLLAPSE, MainFrameGUI::OnCollapse) EVT_MENU(ID_ADD_LOCATION, MainFrameGUI::OnAddLocation)
                EVT_MENU(ID_GO_TO_LOCATION, MainFrameGUI::OnGoToLocation) EVT_MENU(
                    ID_ADD_ITEM, MainFrameGUI::OnAddItem) EVT_MENU(ID_CLONE_ITEM, MainFrameGUI::OnCloneItem)
                    EVT_MENU(ID_PROPERTIES, MainFrameGUI::OnProperties) EVT_MENU(ID_DELETE,
                                                                                 MainFrameGUI::OnDelete)
                        EVT_MENU(ID_MOVE, MainFrameGUI::OnMove) EVT_MENU(ID_PRINT, MainFrameGUI::OnPrint)
                            EVT_MENU(ID_EXIT, MainFrameGUI::OnExit) EVT_MENU(ID_LIST_VIEW,
                                                                             MainFrameGUI::OnListView)
                                EVT_MENU(ID_THUMBNAIL_VIEW, MainFrameGUI::OnThumbnailView) EVT_MENU(
                                    ID_SHOW_PHOTO,
                                    MainFrameGUI::OnShowPhoto) EVT_MENU(ID_RESET_COLUMN_WIDTHS,
                                                                        MainFrameGUI::OnResetColumnWidths)
                                    EVT_MENU(ID_SHOW_TOOLBAR, MainFrameGUI::OnShowToolbar) EVT_MENU(
                                        ID_TOOLBAR_TEXT_BESIDE, MainFrameGUI::OnToolbarTextBeside)
                                        EVT_MENU(ID_TOOLBAR_TEXT_UNDER, MainFrameGUI::OnToolbarTextUnder)
                                            EVT_MENU(ID_TOOLBAR_TEXT_ONLY, MainFrameGUI::OnToolbarTextOnly)
                                                EVT_MENU(ID_TOOLBAR_NO_TEXT, MainFrameGUI::OnToolbarNoText)
                                                    EVT_MENU(ID_BACKUP, MainFrameGUI::OnBackup) EVT_MENU(
                                                        ID_RESTORE, MainFrameGUI::OnRestore)
                                                        EVT_MENU(ID_FIND_REPLACE, MainFrameGUI::OnFindReplace)
                                                            EVT_MENU(ID_EXPORT, MainFrameGUI::OnExport)
                                                                EVT_MENU(ID_IMPORT_QHI,
                                                                         MainFrameGUI::OnImportQhi)
                                                                    EVT_MENU(ID_USER_MANUAL,
                                                                             MainFrameGUI::OnUserManual)
                                                                        EVT_MENU(ID_ABOUT,
                                                                                 MainFrameGUI::OnAbout)
                                                                            wxEND_EVENT_TABLE()

                                                                                MainFrameGUI::MainFrameGUI(
                                                                                    wxWindow* parent,
                                                                                    wxWindowID id,
                                                                                    const wxString& title,
                                                                                    wxPoint pos, wxSize size,
                                                                                    long style)
    : wxFrame(parent, id, title, pos, size, style, wxS("frame"))
{
    SetSizeHints(wxDefaultSize, wxDefaultSize);
    auto* frameSizer = new wxBoxSizer(wxVERTICAL);

    m_mainPanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    auto* mainSizer = new wxBoxSizer(wxVERTICAL);

    m_mainSplitter = new wxSplitterWindow(m_mainPanel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0);
    // With gravity 0 the left pane keeps its width when the window is resized: if the splitter
    // grows by 100 pixels, the right pane gets all 100.
    m_mainSplitter->SetSashGravity(0.0);
    // A minimum above zero also keeps the user from dragging the sash to the edge, which would
    // otherwise remove a pane.
    m_mainSplitter->SetMinimumPaneSize(100);
    // The event arises in the splitter but the handler is a member of the frame, so the frame must
    // be passed as the last argument; without it the method would be called on the splitter
    // object.
    m_mainSplitter->Connect(wxEVT_IDLE, wxIdleEventHandler(MainFrameGUI::OnMainSplitterIdle), nullptr, this);

    // Left pane: the tree above the photo.
    m_leftPanel = new wxPanel(m_mainSplitter, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                              wxTAB_TRAVERSAL | wxNO_BORDER);
    auto* leftSizer = new wxBoxSizer(wxVERTICAL);
    // This splitter keeps the default gravity of 0, so extra height goes to the photo and the tree
    // keeps its own.
    m_leftSplitter = new wxSplitterWindow(m_leftPanel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0);
    m_leftSplitter->SetMinimumPaneSize(100);
    m_leftSplitter->Connect(wxEVT_IDLE, wxIdleEventHandler(MainFrameGUI::OnLeftSplitterIdle), nullptr, this);

    m_treePanel = new wxPanel(m_leftSplitter, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                              wxTAB_TRAVERSAL | wxSUNKEN_BORDER);
    auto* treeSizer = new wxBoxSizer(wxVERTICAL);
    m_locationTree = new LocationTree(m_treePanel, ID_LOCATION_TREE, wxDefaultPosition, wxDefaultSize,
                                      wxTR_DEFAULT_STYLE | wxNO_BORDER);
    m_locationTree->SetMinSize(wxSize(170, 200));
    treeSizer->Add(m_locationTree, 1, wxEXPAND, 5);
    // The same three calls end each panel below, inner panels before the ones that contain them,
    // because a Fit uses the sizes of what is already inside.
    m_treePanel->SetSizer(treeSizer);
    m_treePanel->Layout();
    treeSizer->Fit(m_treePanel);

    m_imagePanel = new ImagePanel(m_leftSplitter, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                  wxTAB_TRAVERSAL | wxSUNKEN_BORDER);
    m_imagePanel->SetMinSize(wxSize(100, 100));
    // The sash lies 212 pixels from the top. OnLeftSplitterIdle sets the same number again, so
    // change both together.
    m_leftSplitter->SplitHorizontally(m_treePanel, m_imagePanel, 212);
    leftSizer->Add(m_leftSplitter, 1, wxEXPAND, 5);
    m_leftPanel->SetSizer(leftSizer);
    m_leftPanel->Layout();
    leftSizer->Fit(m_leftPanel);

    // Right pane: the search bar above the list and the thumbnail grid.
    m_rightPanel = new wxPanel(m_mainSplitter, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                               wxTAB_TRAVERSAL | wxSUNKEN_BORDER);
    auto* rightSizer = new wxBoxSizer(wxVERTICAL);
    auto* searchSizer = new wxBoxSizer(wxHORIZONTAL);

    // Create the label directly before the field: on Windows its mnemonic, Alt+S, moves the focus
    // to the next control in creation order that can take it.
    m_searchLabel
        = new wxStaticText(m_rightPanel, wxID_ANY, _("&Search"), wxDefaultPosition, wxDefaultSize, 0);
    m_searchLabel->Wrap(-1);
    searchSizer->Add(m_searchLabel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);

    // Without wxTE_PROCESS_ENTER the control sends no event for the Enter key, and
    // OnSearchTextEnter would not be called.
    m_searchText = new wxTextCtrl(m_rightPanel, ID_SEARCH_TEXT, wxEmptyString, wxDefaultPosition,
                                  wxDefaultSize, wxTE_PROCESS_ENTER);
    searchSizer->Add(m_searchText, 1, wxALIGN_CENTER_VERTICAL | wxTOP | wxBOTTOM | wxLEFT, 5);

    m_fieldChoice
        = new wxChoice(m_rightPanel, wxID_ANY, wxDefaultPosition, wxDefaultSize, GetSearchFieldNames(), 0);
    // A new wxChoice may have nothing selected and then reports index -1; this makes the first
    // search field the choice from the start. Setting it from code sends no event.
    m_fieldChoice->SetSelection(0);
    searchSizer->Add(m_fieldChoice, 0, wxALL, 5);

    m_findButton = new wxBitmapButton(m_rightPanel, ID_FIND, wxBitmap(magnifier16_xpm), wxDefaultPosition,
                                      wxDefaultSize, wxBU_AUTODRAW);
    // Find and Clear both start disabled because the search text is empty. This class does not
    // enable them again; that is up to the derived class.
    m_findButton->Enable(false);
    m_findButton->SetToolTip(_("Find"));
    searchSizer->Add(m_findButton, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);

    m_clearButton = new wxBitmapButton(m_rightPanel, ID_CLEAR_SEARCH, wxBitmap(stop16_xpm), wxDefaultPosition,
                                       wxDefaultSize, wxBU_AUTODRAW);
    m_clearButton->Enable(false);
    m_clearButton->SetToolTip(_("Clear"));
    searchSizer->Add(m_clearButton, 0, wxALIGN_CENTER_VERTICAL | wxTOP | wxBOTTOM | wxRIGHT, 5);

    rightSizer->Add(searchSizer, 0, wxEXPAND, 5);

    // List and thumbnail grid share this panel with equal proportions, so while both are shown
    // each gets half the height. A sizer gives no room to a hidden window: hide one and call
    // Layout, and the other fills the panel. Neither is hidden here.
    m_listPanel = new wxPanel(m_rightPanel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    auto* listSizer = new wxBoxSizer(wxVERTICAL);
    // A virtual list stores no rows. It has to be told its item count and asks its class for the
    // text of the rows it draws, so rows can't be inserted one by one. Single selection means that
    // selecting a row clears the previous one.
    m_itemList = new ItemList(m_listPanel, ID_ITEM_LIST, wxDefaultPosition, wxDefaultSize,
                              wxLC_REPORT | wxLC_VIRTUAL | wxLC_SINGLE_SEL | wxLC_HRULES | wxLC_VRULES);
    listSizer->Add(m_itemList, 1, wxEXPAND, 5);
    m_thumbnails = new ThumbGridCtrl(m_listPanel, ID_THUMBNAILS, wxDefaultPosition, wxDefaultSize,
                                     wxVSCROLL | wxHSCROLL);
    // One scroll unit is 5 pixels, so a scroll position of 12 stands for an offset of 60 pixels.
    m_thumbnails->SetScrollRate(5, 5);
    listSizer->Add(m_thumbnails, 1, wxEXPAND, 5);
    m_listPanel->SetSizer(listSizer);
    m_listPanel->Layout();
    listSizer->Fit(m_listPanel);
    rightSizer->Add(m_listPanel, 1, wxEXPAND, 5);
    m_rightPanel->SetSizer(rightSizer);
    m_rightPanel->Layout();
    rightSizer->Fit(m_rightPanel);

    // The panes sit side by side with the sash 219 pixels from the left, the number that
    // OnMainSplitterIdle uses again. Both panels must be children of this splitter, as they were
    // created above.
    m_mainSplitter->SplitVertically(m_leftPanel, m_rightPanel, 219);
    mainSizer->Add(m_mainSplitter, 1, wxEXPAND, 5);
    m_mainPanel->SetSizer(mainSizer);
    m_mainPanel->Layout();
    mainSizer->Fit(m_mainPanel);

    frameSizer->Add(m_mainPanel, 1, wxEXPAND, 5);
    // There is no Fit for the frame itself, so it keeps the size passed in, by default 880 by 500,
    // and the panels stretch to fill it.
    SetSizer(frameSizer);
    Layout();

    // The frame shows the help text of a highlighted menu item or tool in this bar, which is where
    // the help strings passed below appear.
    m_statusBar = CreateStatusBar(1, wxST_SIZEGRIP, wxID_ANY, wxS("status_line"));
    BuildMenus();
    BuildToolBar();
}

// Nothing needs deleting here: wxWidgets destroys the child windows and their sizers along with
// the frame.
MainFrameGUI::~MainFrameGUI() = default;

namespace {

// Creates one menu item and hands it to the menu, which owns it from then on. The returned pointer
// lets a caller set the check mark, which for a radio item works only once the item is in its
// menu, since the rest of its group is found there.
wxMenuItem* AppendItem(wxMenu* menu, int id, const wxString& label, const wxString& help,
                       wxItemKind kind = wxITEM_NORMAL, const char* const* image = nullptr)
{
    auto* item = new wxMenuItem(menu, id, label, help, kind);
    // The bitmap has to be set before Append, as wxWidgets does not guarantee that one set later
    // will show. A null image leaves the item without a picture.
    if (image)
        item->SetBitmap(wxBitmap(image));
    menu->Append(item);
    return item;
}

} // namespace

// Fills each menu in display order, appends it to the bar and gives the bar to the frame at the
// end. The member pointers stay usable for later changes, but the menus belong to the bar and must
// not be deleted through them.
void MainFrameGUI::BuildMenus()
{
    m_menuBar = new wxMenuBar(0);

    m_locationMenu = new wxMenu();
    AppendItem(m_locationMenu, ID_ADD_LOCATION, _("Add lo&cation..."),
               _("Add building, room, box or other location containing items"), wxITEM_NORMAL, house16_xpm);
    AppendItem(m_locationMenu, ID_ADD_ITEM, _("&Add item..."), _("Add item to selected location"),
               wxITEM_NORMAL, blankpage14_xpm);
    AppendItem(m_locationMenu, ID_CLONE_ITEM, _("&Clone item"),
               _("Makes an identical copy of item or location"), wxITEM_NORMAL, page16_xpm);
    m_locationMenu->AppendSeparator();
    AppendItem(m_locationMenu, ID_PROPERTIES, _("Pr&operties..."), _("Edit item or location"), wxITEM_NORMAL,
               pencil14_xpm);
    AppendItem(m_locationMenu, ID_DELETE, _("&Delete"), _("Delete selected item or location"), wxITEM_NORMAL,
               cross16_xpm);
    AppendItem(m_locationMenu, ID_MOVE, _("&Move..."),
               _("Move selected item or location to a different location"), wxITEM_NORMAL, housemove16_xpm);
    m_locationMenu->AppendSeparator();
    AppendItem(m_locationMenu, ID_PRINT, _("&Print..."), _("Print items on the list"), wxITEM_NORMAL,
               printer16_xpm);
    m_locationMenu->AppendSeparator();
    AppendItem(m_locationMenu, ID_EXIT, _("E&xit"), _("Exit program"), wxITEM_NORMAL, power16_xpm);
    m_menuBar->Append(m_locationMenu, _("&Location"));

    m_viewMenu = new wxMenu();
    // Neighbouring radio items form one group, which the separator after them ends, so checking
    // one of the two views clears the other.
    AppendItem(m_viewMenu, ID_LIST_VIEW, _("&List view"), _("Show items as list"), wxITEM_RADIO)->Check(true);
    AppendItem(m_viewMenu, ID_THUMBNAIL_VIEW, _("&Thumbnail view"), _("Show items as thumbnails"),
               wxITEM_RADIO);
    m_viewMenu->AppendSeparator();
    // Starts checked to match the constructor, which puts the photo pane into the left splitter.
    // The mark and the pane are not linked here; the handler has to keep them in step.
    AppendItem(m_viewMenu, ID_SHOW_PHOTO, _("&Show photo"),
               _("Show or hide image pane in bottom left corner"), wxITEM_CHECK)
        ->Check(true);
    AppendItem(m_viewMenu, ID_RESET_COLUMN_WIDTHS, _("&Reset column widths"), _("Resets the column widths"));
    m_viewMenu->AppendSeparator();
    // Checked because BuildToolBar creates a visible toolbar right after the menus.
    AppendItem(m_viewMenu, ID_SHOW_TOOLBAR, _("Show t&oolbar"), _("Show or hide toolbar"), wxITEM_CHECK)
        ->Check(true);
    m_toolbarTextMenu = new wxMenu();
    AppendItem(m_toolbarTextMenu, ID_TOOLBAR_TEXT_BESIDE, _("Text &beside icons"), wxEmptyString,
               wxITEM_RADIO);
    // The first item of a radio group would be checked by default, so this one is checked
    // explicitly. It matches the toolbar's starting style: wxTB_TEXT without wxTB_HORZ_LAYOUT puts
    // the text under the icons.
    AppendItem(m_toolbarTextMenu, ID_TOOLBAR_TEXT_UNDER, _("Text &under icons"), wxEmptyString, wxITEM_RADIO)
        ->Check(true);
    AppendItem(m_toolbarTextMenu, ID_TOOLBAR_TEXT_ONLY, _("&Text only"), wxEmptyString, wxITEM_RADIO);
    AppendItem(m_toolbarTextMenu, ID_TOOLBAR_NO_TEXT, _("&No Text"), wxEmptyString, wxITEM_RADIO);
    // The submenu hangs on an item of its own, which needs no fixed id because opening a submenu
    // sends no command. The item takes ownership of the submenu.
    m_viewMenu->Append(new wxMenuItem(m_viewMenu, wxID_ANY, _("Toolbar t&ext"), wxEmptyString, wxITEM_NORMAL,
                                      m_toolbarTextMenu));
    m_menuBar->Append(m_viewMenu, _("&View"));

    m_databaseMenu = new wxMenu();
    AppendItem(m_databaseMenu, ID_BACKUP, _("&Backup database..."), _("Save all data to backup file"),
               wxITEM_NORMAL, floppy16_xpm);
    AppendItem(m_databaseMenu, ID_RESTORE, _("&Restore backup..."), _("Load data from backup file"),
               wxITEM_NORMAL, cycle16_xpm);
    AppendItem(m_databaseMenu, ID_EXPORT, _("E&xport..."), _("Export data to various formats"), wxITEM_NORMAL,
               download16_xpm);
    m_databaseMenu->AppendSeparator();
    // Shares its picture with the Find button of the search bar but has its own id, so the two
    // reach different handlers.
    AppendItem(m_databaseMenu, ID_FIND_REPLACE, _("&Find and replace..."), wxEmptyString, wxITEM_NORMAL,
               magnifier16_xpm);
    m_databaseMenu->AppendSeparator();
    AppendItem(m_databaseMenu, ID_IMPORT_QHI, _("I&mport data from QHI..."),
               _("Import data from Quicken Home Inventory"), wxITEM_NORMAL, page16_xpm);
    m_menuBar->Append(m_databaseMenu, _("&Database"));

    m_helpMenu = new wxMenu();
    AppendItem(m_helpMenu, ID_USER_MANUAL, _("&User manual..."), _("User manual"), wxITEM_NORMAL,
               helppage16_xpm);
    AppendItem(m_helpMenu, ID_ABOUT, _("&About..."), _("About program"), wxITEM_NORMAL, star16_xpm);
    m_menuBar->Append(m_helpMenu, _("&Help"));

    // From here on the frame owns the menu bar and destroys it.
    SetMenuBar(m_menuBar);
}

// Adds tools for a subset of the menu commands under the same ids. Enabling or toggling a menu
// item does not change the tool with that id, so code that changes one has to change the other
// too.
void MainFrameGUI::BuildToolBar()
{
    // The frame owns this toolbar and places it outside the client area, so it is in none of the
    // sizers.
    m_toolBar = CreateToolBar(wxTB_HORIZONTAL | wxTB_FLAT | wxTB_TEXT, wxID_ANY, wxS("toolbar"));
    m_toolBar->SetToolBitmapSize(wxSize(24, 24));
    // The null bitmap leaves the greyed picture of a disabled tool to wxWidgets. The empty string
    // is the tooltip text, while the long help goes to the status bar.
    const auto add = [this](int id, const wxString& label, const char* const* image, const wxString& longHelp,
                            wxItemKind kind = wxITEM_NORMAL) {
        m_toolBar->AddTool(id, label, wxBitmap(image), wxNullBitmap, kind, wxEmptyString, longHelp);
    };
    add(ID_ADD_LOCATION, _("Add location"), houseadd24_xpm,
        _("Add building, room, box or other location containing items"));
    add(ID_ADD_ITEM, _("Add item"), pageadd24_xpm, _("Add item to selected location"));
    add(ID_CLONE_ITEM, _("Clone item"), pages24_xpm, _("Makes identical copy of item"));
    m_toolBar->AddSeparator();
    add(ID_PROPERTIES, _("Properties"), pencil24_xpm, _("Edit item or location"));
    add(ID_MOVE, _("Move"), housemove24_xpm, _("Move selected item or location to different location"));
    add(ID_DELETE, _("Delete"), cross24_xpm, _("Delete selected item or location"));
    m_toolBar->AddSeparator();
    add(ID_PRINT, _("Print"), printer24_xpm, _("Print items on the list"));
    m_toolBar->AddSeparator();
    // These two tools form a radio group of their own, separate from the two radio items in the
    // View menu.
    add(ID_LIST_VIEW, _("List view"), checklist24_xpm, _("Show items as list"), wxITEM_RADIO);
    add(ID_THUMBNAIL_VIEW, _("Thumbnail view"), picture24_xpm, _("Show items as thumbnails"), wxITEM_RADIO);
    // Must follow the last AddTool call, since tools added after it would not show until it is
    // called again.
    m_toolBar->Realize();
}

// Runs once and overwrites whatever sash position was set before the first idle event, so a stored
// position has to be applied after it.
void MainFrameGUI::OnMainSplitterIdle(wxIdleEvent&)
{
    m_mainSplitter->SetSashPosition(219);
    // The arguments must match those of Connect, or the handler is not found and stays connected.
    // The sash would then jump back to 219 at each idle event, undoing the user's dragging.
    m_mainSplitter->Disconnect(wxEVT_IDLE, wxIdleEventHandler(MainFrameGUI::OnMainSplitterIdle), nullptr,
                               this);
}

// Does the same for the sash between tree and photo: one correction to 212, which is above the
// tree's minimum height of 200, then the handler removes itself so that later dragging lasts.
void MainFrameGUI::OnLeftSplitterIdle(wxIdleEvent&)
{
    m_leftSplitter->SetSashPosition(212);
    m_leftSplitter->Disconnect(wxEVT_IDLE, wxIdleEventHandler(MainFrameGUI::OnLeftSplitterIdle), nullptr,
                               this);
}
