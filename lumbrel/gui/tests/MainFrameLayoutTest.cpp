// The main window's layout: menus, toolbar and search bar entry by entry,
// and every event of the layout's table reaching its handler.
#include <functional>
#include <string>
#include <vector>

#include <wx/bmpbuttn.h>
#include <wx/choice.h>
#include <wx/splitter.h>
#include <wx/weakref.h>

#include "ImagePanel.h"
#include "MainFrameFixture.h"
#include "MoveDialogGUI.h"

namespace {

// Compares the main window's layout with tables written out by hand and checks that events sent to
// the frame arrive at the right handlers. The MainFrameTest cases start the window through their
// fixture and walk its menus, toolbar and search bar position by position. The MainFrameLayout
// cases create bare frames, either RecordingFrame, whose handlers note their names, or plain
// MainFrameGUI, whose handlers let events pass. Those frames are destroyed at the end of the test
// and need a round of pending and idle processing to be really deleted, so that none is left for
// the next test.
struct MenuEntry {
    int id; // wxID_SEPARATOR for a separator, wxID_ANY for the submenu
    // Compared with the mnemonic marks included, so moving an & to another letter fails the test.
    const char* label;
    const char* help;
    wxItemKind kind;
    // Read for check and radio items alone; for others the value has no effect.
    bool checked;
    // Tells whether the item has an icon, not which one.
    bool bitmap;
};

// Only the id matters here: ExpectMenu goes on to the next entry once it has seen that the item is
// a separator.
constexpr MenuEntry separator {wxID_SEPARATOR, "", "", wxITEM_SEPARATOR, false, false};

// The order of the entries is part of the check. Ids are written as plain numbers, so renumbering
// a command shows up here even where code using its ID_ name would still compile. A new menu item
// needs an entry at its exact position, and one placed before "Toolbar t&ext" also shifts the
// position that MenusHoldTheirEntriesInOrder uses to find the submenu.
const std::vector<std::pair<const char*, std::vector<MenuEntry>>> menus = {
    {"&Location",
     {{1008, "Add lo&cation...", "Add building, room, box or other location containing items", wxITEM_NORMAL,
       false, true},
      {1010, "&Add item...", "Add item to selected location", wxITEM_NORMAL, false, true},
      {1011, "&Clone item", "Makes an identical copy of item or location", wxITEM_NORMAL, false, true},
      separator,
      {1012, "Pr&operties...", "Edit item or location", wxITEM_NORMAL, false, true},
      {1013, "&Delete", "Delete selected item or location", wxITEM_NORMAL, false, true},
      {1014, "&Move...", "Move selected item or location to a different location", wxITEM_NORMAL, false,
       true},
      separator,
      {1015, "&Print...", "Print items on the list", wxITEM_NORMAL, false, true},
      separator,
      {1016, "E&xit", "Exit program", wxITEM_NORMAL, false, true}}},
    {"&View",
     {{1018, "&List view", "Show items as list", wxITEM_RADIO, true, false},
      {1019, "&Thumbnail view", "Show items as thumbnails", wxITEM_RADIO, false, false},
      separator,
      {1020, "&Show photo", "Show or hide image pane in bottom left corner", wxITEM_CHECK, true, false},
      {1017, "&Reset column widths", "Resets the column widths", wxITEM_NORMAL, false, false},
      separator,
      {1021, "Show t&oolbar", "Show or hide toolbar", wxITEM_CHECK, true, false},
      {wxID_ANY, "Toolbar t&ext", "", wxITEM_NORMAL, false, false}}},
    {"&Database",
     {{1026, "&Backup database...", "Save all data to backup file", wxITEM_NORMAL, false, true},
      {1027, "&Restore backup...", "Load data from backup file", wxITEM_NORMAL, false, true},
      {1029, "E&xport...", "Export data to various formats", wxITEM_NORMAL, false, true},
      separator,
      {1028, "&Find and replace...", "", wxITEM_NORMAL, false, true},
      separator,
      {1030, "I&mport data from QHI...", "Import data from Quicken Home Inventory", wxITEM_NORMAL, false,
       true}}},
    {"&Help",
     {{1031, "&User manual...", "User manual", wxITEM_NORMAL, false, true},
      {1032, "&About...", "About program", wxITEM_NORMAL, false, true}}},
};

// The content of the submenu under "Toolbar t&ext". The four entries are radio items, so one is
// checked at a time, and at the start it is the text under the icons.
const std::vector<MenuEntry> toolbarTextMenu = {
    {1022, "Text &beside icons", "", wxITEM_RADIO, false, false},
    {1023, "Text &under icons", "", wxITEM_RADIO, true, false},
    {1024, "&Text only", "", wxITEM_RADIO, false, false},
    {1025, "&No Text", "", wxITEM_RADIO, false, false},
};

// Walks menu and table side by side. A failed ASSERT leaves this function but not the calling
// test, so the remaining menus are still compared.
void ExpectMenu(const wxMenu* menu, const std::vector<MenuEntry>& expected)
{
    ASSERT_EQ(menu->GetMenuItemCount(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const wxMenuItem* item = menu->FindItemByPosition(i);
        const MenuEntry& entry = expected[i];
        // Adds the label to failure messages, since the checks in this loop look alike for all
        // entries.
        SCOPED_TRACE(entry.label);
        if (entry.id == wxID_SEPARATOR) {
            // Separators have an empty label, so the trace above says nothing about them and the
            // position is printed instead.
            EXPECT_TRUE(item->IsSeparator()) << i;
            continue;
        }
        if (entry.id == wxID_ANY) {
            EXPECT_TRUE(item->IsSubMenu());
            // The submenu's own id is not fixed, so it is only required to lie outside 990 to
            // 1032, the range in which it could be mistaken for one of the window's commands.
            EXPECT_FALSE(item->GetId() >= 990 && item->GetId() <= 1032);
        } else {
            EXPECT_EQ(item->GetId(), entry.id);
        }
        EXPECT_EQ(item->GetItemLabel(), wxString::FromUTF8(entry.label));
        EXPECT_EQ(item->GetHelp(), wxString::FromUTF8(entry.help));
        EXPECT_EQ(item->GetKind(), entry.kind);
        if (item->IsCheckable()) {
            EXPECT_EQ(item->IsChecked(), entry.checked);
        }
        EXPECT_EQ(item->GetBitmap().IsOk(), entry.bitmap);
    }
}

// One expected toolbar entry. Labels carry no mnemonic marks here, unlike those in MenuEntry.
struct Tool {
    int id;
    const char* label;
    wxItemKind kind;
    // Kept apart from the menu's help because the two differ for some commands: for 1011 the menu
    // speaks of "item or location", the tool of "item" alone.
    const char* longHelp;
};

// Twelve entries, separators included, in toolbar order. Move (1014) stands before Delete (1013)
// here, while the Location menu has them the other way round.
const std::vector<Tool> tools = {
    {1008, "Add location", wxITEM_NORMAL, "Add building, room, box or other location containing items"},
    {1010, "Add item", wxITEM_NORMAL, "Add item to selected location"},
    {1011, "Clone item", wxITEM_NORMAL, "Makes identical copy of item"},
    {wxID_SEPARATOR, "", wxITEM_SEPARATOR, ""},
    {1012, "Properties", wxITEM_NORMAL, "Edit item or location"},
    {1014, "Move", wxITEM_NORMAL, "Move selected item or location to different location"},
    {1013, "Delete", wxITEM_NORMAL, "Delete selected item or location"},
    {wxID_SEPARATOR, "", wxITEM_SEPARATOR, ""},
    {1015, "Print", wxITEM_NORMAL, "Print items on the list"},
    {wxID_SEPARATOR, "", wxITEM_SEPARATOR, ""},
    {1018, "List view", wxITEM_RADIO, "Show items as list"},
    {1019, "Thumbnail view", wxITEM_RADIO, "Show items as thumbnails"},
};

// A layout whose every handler records its name and takes the event.
class RecordingFrame : public MainFrameGUI {
public:
    // The frame has no parent, so whoever creates it must end it with Destroy.
    RecordingFrame() : MainFrameGUI(nullptr) {}
    // Handler names in the order of the calls. It keeps growing until a test clears it.
    std::vector<std::string> calls;

protected:
// Defines an override that notes its own name, which #Handler turns into a string. It does not
// call Skip, so the event counts as processed and Send returns true. Because of override, a
// handler renamed or given another event type in MainFrameGUI stops this from compiling.
#define RECORD(Handler, Event)                                                                               \
    void Handler(Event&) override                                                                            \
    {                                                                                                        \
        calls.push_back(#Handler);                                                                           \
    }
    // This replaces the usual reaction to closing: the frame outlives a close event and has to be
    // destroyed by the test.
    RECORD(OnClose, wxCloseEvent)
    RECORD(OnSearchTextChanged, wxCommandEvent)
    RECORD(OnSearchTextEnter, wxCommandEvent)
    RECORD(OnFind, wxCommandEvent)
    RECORD(OnClearSearch, wxCommandEvent)
    RECORD(OnColumnClick, wxListEvent)
    RECORD(OnItemActivated, wxListEvent)
    RECORD(OnItemRightClick, wxListEvent)
    RECORD(OnItemSelected, wxListEvent)
    RECORD(OnGoToLocation, wxCommandEvent)
    RECORD(OnAddLocation, wxCommandEvent)
    RECORD(OnExpand, wxCommandEvent)
    RECORD(OnCollapse, wxCommandEvent)
    RECORD(OnAddItem, wxCommandEvent)
    RECORD(OnCloneItem, wxCommandEvent)
    RECORD(OnProperties, wxCommandEvent)
    RECORD(OnDelete, wxCommandEvent)
    RECORD(OnMove, wxCommandEvent)
    RECORD(OnPrint, wxCommandEvent)
    RECORD(OnExit, wxCommandEvent)
    RECORD(OnListView, wxCommandEvent)
    RECORD(OnThumbnailView, wxCommandEvent)
    RECORD(OnShowPhoto, wxCommandEvent)
    RECORD(OnResetColumnWidths, wxCommandEvent)
    RECORD(OnShowToolbar, wxCommandEvent)
    RECORD(OnToolbarTextBeside, wxCommandEvent)
    RECORD(OnToolbarTextUnder, wxCommandEvent)
    RECORD(OnToolbarTextOnly, wxCommandEvent)
    RECORD(OnToolbarNoText, wxCommandEvent)
    RECORD(OnBackup, wxCommandEvent)
    RECORD(OnRestore, wxCommandEvent)
    RECORD(OnFindReplace, wxCommandEvent)
    RECORD(OnExport, wxCommandEvent)
    RECORD(OnImportQhi, wxCommandEvent)
    RECORD(OnUserManual, wxCommandEvent)
    RECORD(OnAbout, wxCommandEvent)
#undef RECORD
};

// Sends an event to the frame as a control or a menu would.
bool Send(wxWindow* frame, wxEvent& event, wxObject* source)
{
    // The event object tells a handler where the event came from; the callers vary it to imitate a
    // tool, a menu or the frame itself.
    event.SetEventObject(source);
    // True when a handler took the event, false when none was found or the handler skipped it.
    return frame->ProcessWindowEvent(event);
}

} // namespace

TEST_F(MainFrameTest, MenusHoldTheirEntriesInOrder)
{
    Start();
    const wxMenuBar* bar = m_frame->GetMenuBar();
    // Asserted because the loop uses the table's size to index the menu bar.
    ASSERT_EQ(bar->GetMenuCount(), menus.size());
    for (size_t i = 0; i < menus.size(); ++i) {
        EXPECT_EQ(bar->GetMenuLabel(i), wxString::FromUTF8(menus[i].first));
        ExpectMenu(bar->GetMenu(i), menus[i].second);
    }
    // Menu 1 is View, and position 7 counts its separators: two views, separator, photo, column
    // widths, separator, toolbar, then the submenu. ExpectMenu above checked only the submenu's
    // entry, not what it holds.
    const wxMenuItem* submenu = bar->GetMenu(1)->FindItemByPosition(7);
    ExpectMenu(submenu->GetSubMenu(), toolbarTextMenu);
}

TEST_F(MainFrameTest, TheToolbarHoldsItsToolsWithMoveBeforeDelete)
{
    Start();
    wxToolBar* toolbar = m_frame->GetToolBar();
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(toolbar->GetName(), wxS("toolbar"));
    // wxWidgets keeps the styles particular to a kind of window in the low 16 bits. The mask
    // leaves out general window styles such as borders.
    EXPECT_EQ(toolbar->GetWindowStyleFlag() & 0xFFFF, 0x0124);
    EXPECT_EQ(toolbar->GetToolBitmapSize(), wxSize(24, 24));
    // Separators count as tools, so the sizes match only if the table lists them too.
    ASSERT_EQ(toolbar->GetToolsCount(), tools.size());
    for (size_t i = 0; i < tools.size(); ++i) {
        const wxToolBarToolBase* tool = toolbar->GetToolByPos(static_cast<int>(i));
        SCOPED_TRACE(tools[i].label);
        if (tools[i].id == wxID_SEPARATOR) {
            EXPECT_TRUE(tool->IsSeparator());
            continue;
        }
        EXPECT_EQ(tool->GetId(), tools[i].id);
        EXPECT_EQ(tool->GetLabel(), wxString::FromUTF8(tools[i].label));
        EXPECT_EQ(tool->GetKind(), tools[i].kind);
        // The tools have no tooltip text; their description is in the long help.
        EXPECT_EQ(tool->GetShortHelp(), wxString());
        EXPECT_EQ(tool->GetLongHelp(), wxString::FromUTF8(tools[i].longHelp));
        EXPECT_TRUE(tool->GetNormalBitmap().IsOk());
    }
    EXPECT_TRUE(toolbar->GetToolState(1018)); // the first radio tool is pressed
    EXPECT_FALSE(toolbar->GetToolState(1019));
    EXPECT_EQ(m_frame->GetStatusBar()->GetName(), wxS("status_line"));
    EXPECT_EQ(m_frame->GetStatusBar()->GetFieldsCount(), 1);
}

TEST_F(MainFrameTest, TheSearchBarStartsEmptyWithFindAndClearDisabled)
{
    Start();
    const wxString fields[] = {
        wxS("in all fields"), wxS("Item name"),  wxS("Category"),     wxS("Comment"), wxS("Quantity"),
        wxS("Serial"),        wxS("Bar code"),   wxS("Color"),        wxS("Year"),    wxS("Warranty expires"),
        wxS("Value"),         wxS("Insured by"), wxS("Policy number")};
    auto* text = Find<wxTextCtrl>(ID_SEARCH_TEXT);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetValue(), wxString());
    wxChoice* choice = nullptr;
    // The field chooser is looked up by type among the siblings of the text box, so the search bar
    // must hold exactly one wxChoice for this to be unambiguous.
    for (wxWindow* child : text->GetParent()->GetChildren())
        if (auto* c = dynamic_cast<wxChoice*>(child))
            choice = c;
    ASSERT_NE(choice, nullptr);
    // Thirteen entries, as many as the array above has; a longer list would make the loop miss the
    // extra ones.
    ASSERT_EQ(choice->GetCount(), 13u);
    // The position matters as well as the text: entry 0 searches all fields and entry 1 the item
    // name, the same numbers that other tests hand to the search filter.
    for (unsigned i = 0; i < 13; ++i)
        EXPECT_EQ(choice->GetString(i), fields[i]);
    EXPECT_EQ(choice->GetSelection(), 0);
    auto* find = Find<wxBitmapButton>(ID_FIND);
    auto* clear = Find<wxBitmapButton>(ID_CLEAR_SEARCH);
    ASSERT_TRUE(find && clear);
    EXPECT_FALSE(find->IsEnabled());
    EXPECT_FALSE(clear->IsEnabled());
    EXPECT_EQ(find->GetToolTipText(), wxS("Find"));
    EXPECT_EQ(clear->GetToolTipText(), wxS("Clear"));
}

// Sends one event for each entry of the tables below straight to the frame and compares the
// recorded names, so no control or menu has to be operated.
TEST(MainFrameLayout, EveryEventOfTheTableReachesItsHandler)
{
    auto* frame = new RecordingFrame;
    struct Case {
        wxEventType type;
        int id;
        const char* handler;
    };
    // A handler added to the layout needs a line here and a RECORD line in RecordingFrame.
    const std::vector<Case> cases = {
        {wxEVT_TEXT, ID_SEARCH_TEXT, "OnSearchTextChanged"},
        {wxEVT_TEXT_ENTER, ID_SEARCH_TEXT, "OnSearchTextEnter"},
        {wxEVT_BUTTON, ID_FIND, "OnFind"},
        {wxEVT_BUTTON, ID_CLEAR_SEARCH, "OnClearSearch"},
        {wxEVT_MENU, 1006, "OnExpand"},
        {wxEVT_MENU, 1007, "OnCollapse"},
        {wxEVT_MENU, 1008, "OnAddLocation"},
        {wxEVT_MENU, 1009, "OnGoToLocation"},
        {wxEVT_MENU, 1010, "OnAddItem"},
        {wxEVT_MENU, 1011, "OnCloneItem"},
        {wxEVT_MENU, 1012, "OnProperties"},
        {wxEVT_MENU, 1013, "OnDelete"},
        {wxEVT_MENU, 1014, "OnMove"},
        {wxEVT_MENU, 1015, "OnPrint"},
        {wxEVT_MENU, 1016, "OnExit"},
        {wxEVT_MENU, 1017, "OnResetColumnWidths"},
        {wxEVT_MENU, 1018, "OnListView"},
        {wxEVT_MENU, 1019, "OnThumbnailView"},
        {wxEVT_MENU, 1020, "OnShowPhoto"},
        {wxEVT_MENU, 1021, "OnShowToolbar"},
        {wxEVT_MENU, 1022, "OnToolbarTextBeside"},
        {wxEVT_MENU, 1023, "OnToolbarTextUnder"},
        {wxEVT_MENU, 1024, "OnToolbarTextOnly"},
        {wxEVT_MENU, 1025, "OnToolbarNoText"},
        {wxEVT_MENU, 1026, "OnBackup"},
        {wxEVT_MENU, 1027, "OnRestore"},
        {wxEVT_MENU, 1028, "OnFindReplace"},
        {wxEVT_MENU, 1029, "OnExport"},
        {wxEVT_MENU, 1030, "OnImportQhi"},
        {wxEVT_MENU, 1031, "OnUserManual"},
        {wxEVT_MENU, 1032, "OnAbout"},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so the comparison below demands exactly one call, and of the
        // right handler.
        frame->calls.clear();
        wxCommandEvent event(c.type, c.id);
        EXPECT_TRUE(Send(frame, event, frame));
        EXPECT_EQ(frame->calls, std::vector<std::string> {c.handler}) << c.id;
    }
    // List handlers take a wxListEvent, so these events cannot go through the loop above, which
    // builds wxCommandEvent objects.
    const std::vector<std::pair<wxEventType, const char*>> listEvents
        = {{wxEVT_LIST_COL_CLICK, "OnColumnClick"},
           {wxEVT_LIST_ITEM_ACTIVATED, "OnItemActivated"},
           {wxEVT_LIST_ITEM_RIGHT_CLICK, "OnItemRightClick"},
           {wxEVT_LIST_ITEM_SELECTED, "OnItemSelected"}};
    for (const auto& [type, handler] : listEvents) {
        frame->calls.clear();
        wxListEvent event(type, ID_ITEM_LIST);
        EXPECT_TRUE(Send(frame, event, frame));
        EXPECT_EQ(frame->calls, std::vector<std::string> {handler});
    }
    // The tool and the menu item of Move reach the one handler.
    frame->calls.clear();
    // Both events carry the same id and differ only in their source; two recorded calls show that
    // the source plays no part in finding the handler.
    wxCommandEvent fromTool(wxEVT_MENU, ID_MOVE);
    Send(frame, fromTool, frame->GetToolBar());
    wxCommandEvent fromMenu(wxEVT_MENU, ID_MOVE);
    Send(frame, fromMenu, frame->GetMenuBar()->GetMenu(0));
    EXPECT_EQ(frame->calls, (std::vector<std::string> {"OnMove", "OnMove"}));
    // Ids without an entry reach no handler.
    frame->calls.clear();
    // The id of the tree control is a valid id of the window but has no menu handler, so the event
    // must come back unprocessed.
    wxCommandEvent stranger(wxEVT_MENU, ID_LOCATION_TREE);
    EXPECT_FALSE(Send(frame, stranger, frame));
    EXPECT_TRUE(frame->calls.empty());

    wxCloseEvent close(wxEVT_CLOSE_WINDOW, frame->GetId());
    Send(frame, close, frame);
    EXPECT_EQ(frame->calls, std::vector<std::string> {"OnClose"});
    // OnClose is overridden and only records, so the frame still exists here. Destroy merely
    // schedules a top-level window for deletion; the idle processing below carries it out.
    frame->Destroy();
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
}

TEST(MainFrameLayout, HandlersNotOverriddenLetTheEventGoOn)
{
    auto* frame = new MainFrameGUI(nullptr);
    // Becomes null when the frame is deleted, which makes the deletion visible without touching a
    // dead pointer.
    wxWeakRef<wxFrame> alive(frame);
    EXPECT_EQ(frame->GetName(), wxS("frame"));
    EXPECT_EQ(frame->GetSize(), wxSize(880, 500));
    wxCommandEvent about(wxEVT_MENU, ID_ABOUT);
    EXPECT_FALSE(Send(frame, about, frame)); // skipped: nobody took it
    // A close request that no override takes destroys the frame.
    EXPECT_TRUE(frame->Close(false));
    // Closing only marks the frame for deletion, so the pointer is checked after this round of
    // events.
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
    EXPECT_FALSE(alive);
}

TEST(MainFrameLayout, SplittersTakeTheirSashPositionsAtTheFirstIdleEvent)
{
    auto* frame = new MainFrameGUI(nullptr);
    // The outer splitter comes first, then the one in its left pane.
    const std::vector<wxSplitterWindow*> splitters = Splitters(frame);
    ASSERT_EQ(splitters.size(), 2u);
    wxSplitterWindow* main = splitters[0];
    wxSplitterWindow* left = splitters[1];
    EXPECT_EQ(main->GetSplitMode(), wxSPLIT_VERTICAL);
    EXPECT_EQ(left->GetSplitMode(), wxSPLIT_HORIZONTAL);
    EXPECT_EQ(main->GetMinimumPaneSize(), 100);
    EXPECT_NE(dynamic_cast<ImagePanel*>(left->GetWindow2()), nullptr);
    frame->SetSize(800, 550);
    frame->Show();
    // Both sashes are first put somewhere else, so that the positions found after the idle event,
    // 219 instead of 250 and 212 instead of 300, can only come from its handler.
    main->SetSashPosition(250);
    left->SetSashPosition(300);
    // Sent by hand to each splitter, so the test does not depend on when the event loop becomes
    // idle.
    wxIdleEvent idle;
    main->ProcessWindowEvent(idle);
    left->ProcessWindowEvent(idle);
    EXPECT_EQ(main->GetSashPosition(), 219);
    EXPECT_EQ(left->GetSashPosition(), 212);
    // Only once.
    main->SetSashPosition(260);
    // A second idle event must leave the sash at 260. If the handler stayed active, it would undo
    // each move the user makes.
    main->ProcessWindowEvent(idle);
    EXPECT_EQ(main->GetSashPosition(), 260);
    frame->Destroy();
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
}

TEST(MoveDialogLayout, HoldsTheLabelTheTreeAndTheButtons)
{
    // The using lines make the dialog's members and its constructors reachable for the test
    // without changing the class itself.
    struct Probe : MoveDialogGUI {
        using MoveDialogGUI::m_cancelButton;
        using MoveDialogGUI::m_locationTree;
        using MoveDialogGUI::m_moveToLabel;
        using MoveDialogGUI::m_okButton;
        using MoveDialogGUI::MoveDialogGUI;
    };
    auto* dialog = new Probe(nullptr, wxID_ANY, wxS("Move"));
    EXPECT_EQ(dialog->GetSize(), wxSize(296, 304));
    EXPECT_EQ(dialog->GetName(), wxS("dialog"));
    EXPECT_TRUE(dialog->HasFlag(wxRESIZE_BORDER));
    EXPECT_EQ(dialog->m_moveToLabel->GetLabel(), wxS("Move to:"));
    EXPECT_EQ(dialog->m_okButton->GetId(), wxID_OK);
    EXPECT_EQ(dialog->m_cancelButton->GetId(), wxID_CANCEL);
    EXPECT_TRUE(dialog->m_locationTree->HasFlag(wxSUNKEN_BORDER));
    // The dialog starts with an empty tree; filling it with locations is left to the code that
    // opens it.
    EXPECT_EQ(dialog->m_locationTree->GetCount(), 0u);
    dialog->Destroy();
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
}
