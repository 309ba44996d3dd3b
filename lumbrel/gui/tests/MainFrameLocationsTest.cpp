// The location commands of the main window: adding, editing and removing a
// location, expanding and collapsing, and emptying the recycle bin, with the
// views never showing a destroyed item.
#include <string>

#include <wx/textctrl.h>

#include "Application.h"
#include "BrowsingFixture.h"
#include "LocationDialog.h"
#include "LocationMenu.h"
#include "SearchFilter.h"

namespace {

// Runs the location commands of the main window on the tree and checks three places afterwards:
// the location objects, what list, grid and photo pane show, and the stored rows. Removing a
// location or emptying the bin destroys items that the views may still be showing, so those tests
// repaint at once, before idle processing can tidy up. Answers to dialogs and questions are queued
// in m_script before the command. Changes made by SQL must come before StartBrowsing, which loads
// the data.
const char* const removeQuestion
    = "Once you remove location, all its items\nare permanently removed from the "
      "database.\n\nAre you sure you wish to remove location?";

class MainFrameLocationsTest : public BrowsingTest {
protected:
    // Gives the count as text. The condition is raw SQL, so text values in it need their own
    // quotes.
    std::string Count(const std::string& table, const std::string& condition)
    {
        return m_db->Value("select count(*) from " + table + " where " + condition + ";");
    }

    // Shows the window and paints it now, as a repaint before the next idle
    // time would.
    void Paint()
    {
        // Refresh only marks the window as outdated; the Update calls do the painting, with no
        // event loop in between. List and grid are updated on their own because they draw the
        // items.
        m_frame->Refresh();
        m_frame->Update();
        List()->Update();
        Grid()->Update();
    }
};

} // namespace

TEST_F(MainFrameLocationsTest, AddLocationStoresTheNewLocationFirstAmongItsSiblings)
{
    StartBrowsing();
    // The new location goes below the selected one, so the checks on the children of "My
    // Locations" depend on the root being selected.
    ASSERT_EQ(Tree()->GetSelection(), Tree()->GetRootItem());
    m_script->Expect<LocationDialog>([](LocationDialog& dialog) {
        EXPECT_EQ(dialog.m_nameText->GetValue(), wxS("New Location"));
        return int(wxID_CANCEL);
    });
    Command(ID_ADD_LOCATION);
    EXPECT_EQ(ChildNames(*Named(wxS("My Locations"))),
              (std::vector<wxString> {wxS("Garage"), wxS("House"), wxS("Recycle bin")}));

    m_script->Expect<LocationDialog>([](LocationDialog& dialog) {
        dialog.m_nameText->SetValue(wxS("Attic"));
        return int(wxID_OK);
    });
    Command(ID_ADD_LOCATION);
    EXPECT_TRUE(m_script->boxes.empty());
    Location* attic = Named(wxS("Attic"));
    ASSERT_NE(attic, nullptr);
    EXPECT_NE(attic->GetId(), 0);
    EXPECT_EQ(ChildNames(*Named(wxS("My Locations"))),
              (std::vector<wxString> {wxS("Attic"), wxS("Garage"), wxS("House"), wxS("Recycle bin")}));
    EXPECT_EQ(Tree()->GetSelectedLocation(), attic);
    EXPECT_EQ(List()->GetLocation(), attic);
    EXPECT_EQ(Status(), wxS("0 items in Attic. Total value: 0.00"));

    CloseFrame();
    // Parent 0 is the root under which the location was added, and 1 is the type it is stored
    // with.
    EXPECT_EQ(m_db->Value("select parent_id || ' ' || type_id from location where name = 'Attic';"), "0 1");
    // The cancelled dialog offered this name, so a row carrying it would be a leftover of the
    // first round.
    EXPECT_EQ(Count("location", "name = 'New Location'"), "0");
}

TEST_F(MainFrameLocationsTest, ThePopupsPropertiesEditsTheSelectedLocationButNeverTheRoot)
{
    StartBrowsing();
    Command(ID_LOCATION_PROPERTIES); // the root: no dialog
    EXPECT_TRUE(m_script->dialogTitles.empty());

    // The popup's command must edit the location even without the focus on the tree, unlike
    // ID_PROPERTIES, which would then turn to the item.
    TreeFocus(false);
    Tree()->SelectLocation(Named(wxS("Kitchen")));
    m_script->Expect<LocationDialog>([](LocationDialog& dialog) {
        dialog.m_nameText->SetValue(wxS("Scullery"));
        return int(wxID_OK);
    });
    Command(ID_LOCATION_PROPERTIES);
    EXPECT_TRUE(m_script->boxes.empty());
    EXPECT_EQ(Tree()->GetItemText(Tree()->GetSelection()), wxS("Scullery"));
    EXPECT_EQ(Stored("select count(*) from location where name = 'Scullery';"), "1");
}

TEST_F(MainFrameLocationsTest, ExpandAndCollapseTheSelectedBranch)
{
    StartBrowsing();
    Tree()->SelectLocation(Named(wxS("House")));
    Command(ID_COLLAPSE);
    const wxTreeItemId house = Tree()->GetSelection();
    EXPECT_FALSE(Tree()->IsExpanded(house));
    Command(ID_EXPAND);
    EXPECT_TRUE(Tree()->IsExpanded(house));
    Tree()->SelectLocation(Named(wxS("Cellar")));
    // Expanding the house also leaves the cellar below it open, not just the house's own node.
    EXPECT_TRUE(Tree()->IsExpanded(Tree()->GetSelection()));
}

TEST_F(MainFrameLocationsTest, RemoveAsksThenTakesTheWholeBranchFromMemoryAndTheDatabase)
{
    StartBrowsing();
    ShowMainFrame(*wxTheApp, m_frame);
    YieldFor();
    // A shown frame's first focus comes at the window system's pace, and on
    // a busy display it may land elsewhere first: give it to the tree.
    for (int round = 0; round < 500 && !Tree()->IsFocused(); ++round) {
        Tree()->SetFocus();
        YieldFor(1);
    }
    // The plain Delete command below picks its target by focus; without it on the tree the test
    // would delete an item or nothing.
    ASSERT_TRUE(Tree()->IsFocused());
    Tree()->SelectLocation(Named(wxS("House")));
    // Read now, because the location object is gone once the removal is confirmed.
    const std::string houseId = std::to_string(Named(wxS("House"))->GetId());

    m_script->boxAnswers = {wxID_NO};
    Command(ID_DELETE); // the tree has the focus
    ASSERT_EQ(m_script->boxes.size(), 1u);
    EXPECT_EQ(m_script->boxes[0].caption, wxS("Remove: House"));
    EXPECT_EQ(m_script->boxes[0].message, wxString::FromUTF8(removeQuestion));
    // The mask checks that these style bits are set and ignores others.
    EXPECT_EQ(m_script->boxes[0].style & (wxYES_NO | wxICON_EXCLAMATION), wxYES_NO | wxICON_EXCLAMATION);
    EXPECT_NE(Named(wxS("House")), nullptr);

    // In thumbnail view, with the kettle's photos in the grid.
    Command(ID_THUMBNAIL_VIEW);
    ASSERT_EQ(Grid()->GetCount(), 2);
    m_script->boxAnswers = {wxID_YES};
    // The popup's own delete command, so this second round does not rely on the focus.
    Command(ID_LOCATION_DELETE);
    Paint(); // before the tree's idle-time selection
    EXPECT_EQ(Named(wxS("House")), nullptr);
    EXPECT_EQ(Named(wxS("Kitchen")), nullptr);
    EXPECT_EQ(ChildNames(*Named(wxS("My Locations"))),
              (std::vector<wxString> {wxS("Garage"), wxS("Recycle bin")}));
    EXPECT_EQ(Tree()->GetSelectedLocation(), Named(wxS("My Locations")));
    EXPECT_EQ(Rows(), std::vector<wxString> {wxS("Bicycle")});
    EXPECT_EQ(Grid()->GetCount(), 0);
    // Lets the idle-time selection run, after which the root must still be the selected location.
    YieldFor();
    EXPECT_EQ(Tree()->GetSelectedLocation(), Named(wxS("My Locations")));

    CloseFrame();
    // Finds the house and its direct children; deeper locations, whose parent is another one, are
    // looked up by name in the next check.
    EXPECT_EQ(Count("location", "id = " + houseId + " or parent_id = " + houseId), "0");
    EXPECT_EQ(Count("location", "name in ('Kitchen', 'Cellar', 'Box of tools')"), "0");
    EXPECT_EQ(Count("item", "1 = 1"), "2"); // the bicycle and the broken lamp
    EXPECT_EQ(Count("item_property", "property_value in ('Kettle', 'Toaster', 'Hammer')"), "0");
    // The fixture's photos belong to the kettle, so none may be left once it is gone.
    EXPECT_EQ(Count("item_image", "1 = 1"), "0");
}

TEST_F(MainFrameLocationsTest, RemovingALocationBelowTheShownOneShowsTheRestAtOnce)
{
    StartBrowsing();
    ShowMainFrame(*wxTheApp, m_frame);
    YieldFor();
    // The list shows the house while the kitchen is removed through the
    // popup of the kitchen's node.
    Tree()->SelectLocation(Named(wxS("Kitchen")));
    // Tree and list are set to different locations on purpose: the list shows the house with all
    // items below it, three in number, and loses two of them with the kitchen.
    List()->SetLocation(Named(wxS("House")));
    m_script->boxAnswers = {wxID_YES};
    Command(ID_LOCATION_DELETE);
    Paint();
    EXPECT_EQ(Named(wxS("Kitchen")), nullptr);
    EXPECT_EQ(Tree()->GetSelectedLocation(), Named(wxS("House")));
    EXPECT_EQ(Rows(), std::vector<wxString> {wxS("Hammer")});
}

TEST_F(MainFrameLocationsTest, EmptyingTheBinAsksWithTheCountAndDeletesOnlyTheListedItems)
{
    // Location 1 is the recycle bin. With the lamp already there it now holds three items.
    Sql("update item set location_id = 1 where id in (" + ItemNamed("Hammer") + ", " + ItemNamed("Kettle")
        + ");\ncommit;\n");
    StartBrowsing();
    Tree()->SelectLocation(Named(wxS("Recycle bin")));
    EXPECT_EQ(Rows(), (std::vector<wxString> {wxS("Broken lamp"), wxS("Hammer"), wxS("Kettle")}));

    m_script->boxAnswers = {wxID_NO};
    Command(ID_EMPTY_RECYCLE_BIN);
    EXPECT_EQ(Boxes(),
              std::vector<std::string> {
                  "Empty recycle bin|Are you sure you want to permanently delete these 3 items?"});
    EXPECT_EQ(Rows().size(), 3u);

    // Only those that match the search.
    GetSearchFilter().Set(wxS("k"), 1); // "Item name": the lamp and the kettle
    List()->UpdateList();
    Command(ID_THUMBNAIL_VIEW);
    m_script->boxes.clear();
    m_script->boxAnswers = {wxID_YES};
    Command(ID_EMPTY_RECYCLE_BIN);
    EXPECT_EQ(Boxes(),
              std::vector<std::string> {
                  "Empty recycle bin|Are you sure you want to permanently delete these 2 items?"});
    // "Broken lamp" and "Kettle" contain a k, upper or lower case, and "Hammer" does not: of three
    // items two are deleted.
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(Grid()->GetCount(), 0);
    EXPECT_EQ(ShownPhoto(), wxSize(0, 0));
    // The search has to be cleared to see that the hammer survived; under the filter it was hidden
    // all along.
    GetSearchFilter().Set(wxString(), 0);
    List()->UpdateList();
    EXPECT_EQ(Rows(), std::vector<wxString> {wxS("Hammer")});

    // One item is asked about in the singular.
    m_script->boxes.clear();
    m_script->boxAnswers = {wxID_NO};
    Command(ID_EMPTY_RECYCLE_BIN);
    EXPECT_EQ(Boxes(),
              std::vector<std::string> {
                  "Empty recycle bin|Are you sure you want to permanently delete this item?"});

    CloseFrame();
    EXPECT_EQ(Count("item", "location_id = 1"), "1");
    EXPECT_EQ(Count("item_image", "1 = 1"), "0");
}

TEST_F(MainFrameLocationsTest, AFailureWhileEmptyingTheBinLeavesTheRestAndShowsOnlyThem)
{
    // The trigger condition names the kettle alone, so the lamp can be deleted and the run fails
    // partway through.
    Sql("update item set location_id = 1 where id = " + ItemNamed("Kettle") + ";\ncommit;\n"
        + FailingTrigger("item", "old.id = " + ItemNamed("Kettle")));
    StartBrowsing();
    ShowMainFrame(*wxTheApp, m_frame);
    YieldFor();
    Tree()->SelectLocation(Named(wxS("Recycle bin")));
    Command(ID_THUMBNAIL_VIEW);
    ASSERT_EQ(Grid()->GetCount(), 2);
    m_script->boxAnswers = {wxID_YES};
    Command(ID_EMPTY_RECYCLE_BIN);
    Paint();
    // The first box is the question, the second the error.
    ASSERT_EQ(m_script->boxes.size(), 2u);
    EXPECT_EQ(m_script->boxes[1].caption, wxS("Database Error"));
    EXPECT_EQ(Rows(), std::vector<wxString> {wxS("Kettle")});
    // These are the kettle's two photos: the grid must keep the surviving item and drop just the
    // deleted one.
    EXPECT_EQ(Grid()->GetCount(), 2);
    EXPECT_FALSE(wxIsBusy());
    // The lamp's deletion stays in force although the kettle's failed, so one row remains in the
    // bin.
    EXPECT_EQ(Stored("select count(*) from item where location_id = 1;"), "1");
}
