// The item commands of the main window: adding an item with its defaults,
// cloning with notes and photos, deleting into the recycle bin and out of
// it, and Properties, which edits the location or the item.
#include <string>

#include "BrowsingFixture.h"
#include "ItemDialog.h"
#include "LocationDialog.h"
#include "SearchFilter.h"

namespace {

// Drives the item commands of the main window through menu ids and checks what they change in the
// list, in the item and location objects and in the database. Prepared answers for dialogs and
// message boxes are queued in m_script before a command runs, since the command meets the dialog
// while it is still running. Database rows that a test needs go in before StartBrowsing. Several
// tests end with CloseFrame and then read the tables with m_db, so ids needed there are copied out
// of the item objects first.
class MainFrameItemsTest : public BrowsingTest {
protected:
    void SetUp() override
    {
        BrowsingTest::SetUp();
        // The kettle gets one note here, so that the clone test has a note row to find under the
        // new id. The insert is committed before any window is started.
        Sql("insert into item_note (item_id, datum, description, cost) values (" + ItemNamed("Kettle")
            + ", '2020-01-02', 'Descaled', '3.00');\ncommit;\n");
    }

    // Returns the number as text, which is why callers compare with strings such as "0". The
    // condition is pasted in as SQL: text values need their own single quotes, and "1 = 1" counts
    // the whole table.
    std::string Count(const std::string& table, const std::string& condition)
    {
        return m_db->Value("select count(*) from " + table + " where " + condition + ";");
    }
};

} // namespace

// Goes through the dialog three times: accepted, cancelled, and accepted while a search hides the
// new item. The database is checked once at the end for all three rounds.
TEST_F(MainFrameItemsTest, AddItemStoresTheDefaultsAndTheDialogsFields)
{
    StartBrowsing();
    Tree()->SelectLocation(Named(wxS("Kitchen")));
    m_script->Expect<ItemDialog>([](ItemDialog& dialog) {
        EXPECT_EQ(dialog.GetTitle(), wxS("Item properties  (location: Kitchen)"));
        EXPECT_EQ(dialog.m_nameText->GetValue(), wxString());
        dialog.m_nameText->SetValue(wxS("Blender"));
        return int(wxID_OK);
    });
    Command(ID_ADD_ITEM);
    EXPECT_TRUE(m_script->dialogs.empty());
    EXPECT_TRUE(m_script->boxes.empty());
    EXPECT_EQ(Rows(), (std::vector<wxString> {wxS("Blender"), wxS("Kettle"), wxS("Toaster")}));
    EXPECT_EQ(SelectedName(), wxS("Blender"));
    // The new item stands at the front of its location's own items, so front() finds it whatever
    // the sorting of the list.
    EXPECT_EQ(Named(wxS("Kitchen"))->GetOwnItems().front()->GetProperty(wxS("Name")), wxS("Blender"));
    // The status bar counts the new row (its value is the default 0.00).
    EXPECT_EQ(Status(), wxS("3 items in Kitchen. Total value: 55.00"));

    // Cancel: nothing stored, nothing left behind.
    m_script->Expect<ItemDialog>([](ItemDialog& dialog) {
        // A name is typed before cancelling so that a stray row could be recognised: the count of
        // 'Cancelled' near the end must be 0.
        dialog.m_nameText->SetValue(wxS("Cancelled"));
        return int(wxID_CANCEL);
    });
    Command(ID_ADD_ITEM);
    EXPECT_EQ(Named(wxS("Kitchen"))->GetOwnItems().size(), 3u);

    // A new item that the search leaves out is stored and added all the
    // same; the list selects its first row then.
    Tree()->SelectLocation(Named(wxS("Garage")));
    // The filter is shared and set directly, not through the search bar, so the list has to be
    // told to update. Field 1 is the item name.
    GetSearchFilter().Set(wxS("bicycle"), 1);
    List()->UpdateList();
    m_script->Expect<ItemDialog>([](ItemDialog& dialog) {
        dialog.m_nameText->SetValue(wxS("Ladder"));
        return int(wxID_OK);
    });
    Command(ID_ADD_ITEM);
    EXPECT_EQ(Rows(), std::vector<wxString> {wxS("Bicycle")});
    EXPECT_EQ(SelectedName(), wxS("Bicycle"));
    // The list shows one row but the location owns two items, which proves that the ladder was
    // added and merely filtered out.
    EXPECT_EQ(Named(wxS("Garage"))->GetOwnItems().size(), 2u);

    CloseFrame();
    const std::string blender = ItemNamed("Blender");
    // Four properties: the name typed into the dialog and the three defaults checked in the loop
    // below.
    EXPECT_EQ(m_db->Value("select count(*) from item_property where item_id = " + blender + ";"), "4");
    for (const auto& [name, value] :
         {std::pair {"Quantity", "1"}, std::pair {"Category", "Other"}, std::pair {"Value", "0.00"}})
        EXPECT_EQ(m_db->Value("select property_value from item_property where item_id = " + blender
                              + " and property_name = '" + name + "';"),
                  value)
            << name;
    EXPECT_EQ(m_db->Value("select l.name from item i join location l on l.id = i.location_id where i.id = "
                          + blender + ";"),
              "Kitchen");
    EXPECT_EQ(Count("item_property", "property_value = 'Cancelled'"), "0");
    // Five items of the fixture plus the blender and the ladder make 7; the cancelled item adds
    // nothing.
    EXPECT_EQ(Count("item", "1 = 1"), "7");
}

TEST_F(MainFrameItemsTest, CloneCopiesPropertiesNotesAndPhotosUnderANewId)
{
    StartBrowsing();
    Tree()->SelectLocation(Named(wxS("Kitchen")));
    SelectItem(wxS("Kettle"));
    Item* kettle = List()->GetSelectedItem();
    // The 7 by 7 image serves as a marker. If selecting the clone changed the pane's image, the
    // size read by ShownPhoto below would give it away.
    PhotoPane()->SetImage(wxImage(7, 7));
    Command(ID_CLONE_ITEM);
    EXPECT_TRUE(m_script->boxes.empty());

    Item* clone = Named(wxS("Kitchen"))->GetOwnItems().front();
    ASSERT_NE(clone, kettle);
    EXPECT_NE(clone->GetId(), 0);
    EXPECT_NE(clone->GetId(), kettle->GetId());
    EXPECT_EQ(List()->GetSelectedItem(), clone);
    EXPECT_EQ(clone->GetProperty(wxS("Comment")), kettle->GetProperty(wxS("Comment")));
    EXPECT_EQ(ShownPhoto(), wxSize(7, 7)) << "the photo pane keeps what it showed";
    // The clone's thumbnails are read from its copied photo rows.
    ASSERT_EQ(clone->GetPhotoCount(), 2);
    ASSERT_NE(clone->GetThumbnail(1), nullptr);
    // Different image numbers show that the clone has photo rows of its own and does not share the
    // kettle's.
    EXPECT_NE(clone->GetThumbnail(1)->imageNumber, kettle->GetThumbnail(1)->imageNumber);
    // Both ids are turned into text while the window is open, so that nothing after CloseFrame
    // needs the item pointers.
    const std::string cloneId = std::to_string(clone->GetId());
    const std::string kettleId = std::to_string(kettle->GetId());

    CloseFrame();
    EXPECT_EQ(Count("item_property", "item_id = " + cloneId),
              Count("item_property", "item_id = " + kettleId));
    // The fixed number is needed beside the comparison above, which would also hold if both items
    // had no properties at all.
    EXPECT_EQ(Count("item_property", "item_id = " + cloneId), "6");
    EXPECT_EQ(Count("item_note", "item_id = " + cloneId + " and description = 'Descaled'"), "1");
    EXPECT_EQ(Count("item_image", "item_id = " + cloneId), "2");
}

// Covers both meanings of the one command: outside the bin it changes the item's location, inside
// the bin it destroys the item and its rows.
TEST_F(MainFrameItemsTest, DeleteMovesAnItemIntoTheRecycleBinAndDeletesItForGoodFromThere)
{
    StartBrowsing();
    Tree()->SelectLocation(Named(wxS("Kitchen")));
    SelectItem(wxS("Kettle"));
    Item* kettle = List()->GetSelectedItem();
    const std::string kettleId = std::to_string(kettle->GetId());
    Command(ID_DELETE);
    EXPECT_TRUE(m_script->boxes.empty()) << "no question";
    EXPECT_EQ(Rows(), std::vector<wxString> {wxS("Toaster")});
    EXPECT_EQ(kettle->GetLocation(), Named(wxS("Recycle bin")));

    // In the bin it goes for good, in memory and in the database.
    Tree()->SelectLocation(Named(wxS("Recycle bin")));
    EXPECT_EQ(Rows(), (std::vector<wxString> {wxS("Broken lamp"), wxS("Kettle")}));
    SelectItem(wxS("Broken lamp"));
    // The id is read before the command, because the lamp's object no longer exists afterwards.
    const std::string lampId = std::to_string(List()->GetSelectedItem()->GetId());
    Command(ID_DELETE);
    EXPECT_TRUE(m_script->boxes.empty());
    EXPECT_EQ(Rows(), std::vector<wxString> {wxS("Kettle")});
    EXPECT_EQ(Named(wxS("Recycle bin"))->GetOwnItems().size(), 1u);

    CloseFrame();
    // Location 1 is the recycle bin, so the kettle's row is kept and only points elsewhere.
    EXPECT_EQ(m_db->Value("select location_id from item where id = " + kettleId + ";"), "1");
    EXPECT_EQ(Count("item", "id = " + lampId), "0");
    EXPECT_EQ(Count("item_property", "item_id = " + lampId), "0");
}

TEST_F(MainFrameItemsTest, WithoutARecycleBinDeleteSaysSoAndChangesNothing)
{
    // Removes the bin's row before the window loads its locations; deleting then finds no place to
    // move the item to.
    Sql("delete from location where id = 1;\ncommit;\n");
    StartBrowsing();
    SelectItem(wxS("Toaster"));
    Item* toaster = List()->GetSelectedItem();
    Location* kitchen = toaster->GetLocation();
    Command(ID_DELETE);
    EXPECT_EQ(Boxes(), std::vector<std::string> {"Error|Recycle bin not found"});
    EXPECT_EQ(toaster->GetLocation(), kitchen);
    EXPECT_EQ(Stored("select count(*) from item where location_id = (select id from location where name = "
                     "'Kitchen');"),
              "2");
}

TEST_F(MainFrameItemsTest, AFailedStoreOfADeleteLeavesTheItemWhereItWas)
{
    // The trigger makes the database refuse the change to the item table, so the command has to
    // leave memory as it was.
    Sql(FailingTrigger("item"));
    StartBrowsing();
    Tree()->SelectLocation(Named(wxS("Kitchen")));
    SelectItem(wxS("Toaster"));
    Item* toaster = List()->GetSelectedItem();
    Command(ID_DELETE);
    ASSERT_EQ(m_script->boxes.size(), 1u);
    EXPECT_EQ(m_script->boxes[0].caption, wxS("Database Error"));
    EXPECT_EQ(toaster->GetLocation(), Named(wxS("Kitchen")));
    EXPECT_EQ(Rows(), (std::vector<wxString> {wxS("Kettle"), wxS("Toaster")}));
    EXPECT_EQ(Named(wxS("Recycle bin"))->GetOwnItems().size(), 1u);
    // The busy cursor must be ended on the failure path as well.
    EXPECT_FALSE(wxIsBusy());
}

TEST_F(MainFrameItemsTest, PropertiesEditsTheLocationWhileTheTreeHasTheFocusElseTheItem)
{
    StartBrowsing();
    Tree()->SelectLocation(Named(wxS("Kitchen")));
    m_script->Expect<LocationDialog>([](LocationDialog& dialog) {
        EXPECT_EQ(dialog.m_nameText->GetValue(), wxS("Kitchen"));
        return int(wxID_CANCEL);
    });
    Command(ID_PROPERTIES);

    // From here on a list row is the target, so the same command id must open the item's dialog
    // instead of the location's.
    SelectItem(wxS("Toaster"));
    m_script->Expect<ItemDialog>([](ItemDialog& dialog) {
        EXPECT_EQ(dialog.m_nameText->GetValue(), wxS("Toaster"));
        return int(wxID_CANCEL);
    });
    Command(ID_PROPERTIES);
    EXPECT_TRUE(m_script->dialogs.empty());
    // Two titles mean that one dialog was shown for each command and none besides.
    EXPECT_EQ(m_script->dialogTitles.size(), 2u);
    EXPECT_TRUE(m_script->boxes.empty());
}

TEST_F(MainFrameItemsTest, WithoutASelectedRowTheItemCommandsDoNothing)
{
    StartBrowsing();
    // With the focus on the tree, Properties and Delete would act on the location and the test
    // would not reach the item branch.
    TreeFocus(false);
    Tree()->SelectLocation(Named(wxS("Garage")));
    // The test depends on this: with a row selected the commands below would act and open dialogs.
    ASSERT_EQ(List()->GetSelectedItem(), nullptr);
    for (int command : {ID_PROPERTIES, ID_CLONE_ITEM, ID_DELETE, ID_MOVE, ID_GO_TO_LOCATION})
        Command(command);
    EXPECT_TRUE(m_script->dialogTitles.empty());
    EXPECT_TRUE(m_script->boxes.empty());
    EXPECT_EQ(Rows(), std::vector<wxString> {wxS("Bicycle")});
    EXPECT_EQ(Named(wxS("Garage"))->GetOwnItems().size(), 1u);
}
