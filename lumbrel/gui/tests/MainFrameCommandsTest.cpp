// The enabling rules of the commands, the toolbar commands of the View
// menu, and the ways of closing the window.
#include <type_traits>

#include <wx/weakref.h>

#include "Item.h"
#include "MainFrameFixture.h"
#include "SearchFilter.h"

namespace {

// The frame's update-UI answers for the commands with rules, in this order.
const int ruledCommands[]
    = {ID_ADD_LOCATION, ID_ADD_ITEM,     ID_CLONE_ITEM,     ID_PROPERTIES, ID_DELETE, ID_MOVE, ID_PRINT,
       ID_EXPORT,       ID_FIND_REPLACE, ID_GO_TO_LOCATION, 990,           991,       992,     993};

class MainFrameCommandsTest : public MainFrameTest {
protected:
    void SetUp() override
    {
        MainFrameTest::SetUp();
        StoreInventory();
        Start();
        ASSERT_TRUE(m_boxes->boxes.empty());
    }

    // "1" for enabled, "0" for disabled, "-" for left alone, one per command.
    std::string States()
    {
        std::string states;
        for (int id : ruledCommands)
            states += Untouched(id) ? '-' : Enabled(id) ? '1' : '0';
        return states;
    }

    Location* Named(const wxString& name)
    {
        for (wxTreeItemId node = Tree()->GetRootItem(); node.IsOk(); node = Tree()->GetNext(node))
            if (Tree()->GetItemText(node) == name)
                return Tree()->GetLocation(node);
        return nullptr;
    }

    void TreeFocus(bool focused)
    {
        wxFocusEvent event(focused ? wxEVT_SET_FOCUS : wxEVT_KILL_FOCUS, ID_LOCATION_TREE);
        event.SetEventObject(Tree());
        Tree()->GetEventHandler()->ProcessEvent(event);
    }
};

} // namespace

TEST_F(MainFrameCommandsTest, EnablingFollowsTheSelectionTheFocusAndTheList)
{
    // Commands:                 AddLoc AddItem Clone Props Del Move Print Export F&R GoTo 990 991 992 993
    // The root with the tree focused: only Add location and the list commands.
    EXPECT_EQ(States(), "10000011100001");

    // A row selected while the list has the focus.
    TreeFocus(false);
    List()->SelectItem(List()->GetItemAt(1));
    EXPECT_EQ(States(), "10111111110001");

    // A location selected with the tree focused.
    TreeFocus(true);
    Tree()->SelectLocation(Named(wxS("Kitchen")));
    EXPECT_EQ(States(), "11111111111111");

    // The recycle bin: nothing that adds or lists, but an item of its list
    // can still be edited, deleted and moved from the list.
    Location* bin = Named(wxS("Recycle bin"));
    Tree()->SelectLocation(bin);
    List()->SetLocation(bin);
    List()->SelectItem(nullptr);
    EXPECT_EQ(States(), "00000000000001");
    TreeFocus(false);
    EXPECT_EQ(States(), "00011100000001");

    // A search that hides the bin's item: Empty recycle bin is disabled.
    GetSearchFilter().Set(wxS("NOTHING LIKE THIS"), 0);
    List()->UpdateList();
    EXPECT_EQ(States(), "00000000000000");
}

TEST_F(MainFrameCommandsTest, ShowToolbarTwiceGivesTheToolbarBackUnchanged)
{
    wxToolBar* toolbar = m_frame->GetToolBar();
    wxCommandEvent show(wxEVT_MENU, ID_SHOW_TOOLBAR);
    m_frame->ProcessWindowEvent(show);
    EXPECT_EQ(m_frame->GetToolBar(), nullptr);
    EXPECT_FALSE(toolbar->IsShown());
    m_frame->ProcessWindowEvent(show);
    EXPECT_EQ(m_frame->GetToolBar(), toolbar);
    EXPECT_TRUE(toolbar->IsShown());
    EXPECT_EQ(toolbar->GetToolsCount(), 12u);
    EXPECT_EQ(toolbar->GetWindowStyleFlag() & 0xFFFF, 0x0124);
}

TEST_F(MainFrameCommandsTest, TextStylesOfTheToolbar)
{
    wxToolBar* toolbar = m_frame->GetToolBar();
    const std::pair<int, long> cases[] = {{ID_TOOLBAR_TEXT_ONLY, 0x01A4},
                                          {ID_TOOLBAR_TEXT_BESIDE, 0x0924},
                                          {ID_TOOLBAR_NO_TEXT, 0x0024},
                                          {ID_TOOLBAR_TEXT_UNDER, 0x0124}};
    for (const auto& [id, style] : cases) {
        wxCommandEvent command(wxEVT_MENU, id);
        EXPECT_TRUE(m_frame->ProcessWindowEvent(command));
        EXPECT_EQ(toolbar->GetWindowStyleFlag() & 0xFFFF, style) << id;
    }
}

TEST_F(MainFrameCommandsTest, ExitClosesTheWindowAndStoresTheWidths)
{
    wxWeakRef<wxFrame> frame(m_frame);
    wxCommandEvent exit(wxEVT_MENU, ID_EXIT);
    m_frame->ProcessWindowEvent(exit);
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
    EXPECT_FALSE(frame);
    m_frame = nullptr;
    EXPECT_FALSE(GetDatabaseConnection().database->Connected());
    EXPECT_EQ(m_db->Value("select count(*) from column_widths;"), "13");
}

TEST_F(MainFrameCommandsTest, ACloseThatCannotBeVetoedDestroysTheWindow)
{
    wxWeakRef<wxFrame> frame(m_frame);
    EXPECT_TRUE(m_frame->Close(true));
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
    EXPECT_FALSE(frame);
    m_frame = nullptr;
    EXPECT_EQ(m_db->Value("select count(*) from column_widths;"), "13");
}
