/*
 * Checks loading, saving and deleting of the inventory against a real test database, with rows put
 * in or counted by plain SQL beside the store functions. Locations form a tree under a root with
 * id 0 that exists in memory, and the items hang on the locations. A save gives a new object its
 * id, so a parent has to be saved before what lies in it; later saves with that id update. The
 * failure cases check that a save or delete leaves no half-done state behind.
 */
#include "StoreFixture.h"

#include "InventoryStore.h"
#include "JXError.h"
#include "PhotoStore.h"

namespace {

// Gives null if no direct child has the name; deeper levels are not searched.
Location* Child(Location& location, const wxString& name)
{
    for (Location* child : location.GetChildren())
        if (child->GetName() == name)
            return child;
    return nullptr;
}

// EXPECT_EQ does not end the function, so the empty case is tested again before front(), which
// would be undefined on an empty container.
Item* OnlyItem(Location& location)
{
    EXPECT_EQ(location.GetOwnItems().size(), 1u);
    return location.GetOwnItems().empty() ? nullptr : location.GetOwnItems().front();
}

} // namespace

using InventoryStore = StoreTest;

TEST_F(InventoryStore, LoadsChildrenByNameWithTheBinLast)
{
    // The rows go in against name order, Office before Garage, so neither insertion order nor id
    // order can produce the expected result. A parent_id of 0 means the root.
    Exec("insert into location (id, type_id, name, parent_id) values (10, 1, 'Office', 0)");
    Exec("insert into location (id, type_id, name, parent_id) values (11, 1, 'Garage', 0)");
    Exec(
        "insert into location (id, type_id, name, parent_id, location_description) values (12, 3, 'Shelf', 11, 'top')");
    Location root(0, wxS("My Locations"), 0, nullptr);
    LoadLocations(Db(), &root);

    EXPECT_EQ(ChildNames(root), (std::vector<wxString> {wxS("Garage"), wxS("Office"), wxS("Recycle bin")}));
    Location* garage = Child(root, wxS("Garage"));
    ASSERT_NE(garage, nullptr);
    EXPECT_EQ(garage->GetId(), 11);
    EXPECT_EQ(garage->GetParent(), &root);
    ASSERT_EQ(garage->GetChildren().size(), 1u);
    const Location* shelf = garage->GetChildren().front();
    EXPECT_EQ(shelf->GetType(), 3);
    EXPECT_EQ(shelf->GetDescription(), wxS("top"));
    // The description of this row is NULL and loads as an empty string.
    EXPECT_EQ(Child(root, wxS("Office"))->GetDescription(), wxString());
    EXPECT_EQ(root.FindRecycleBin()->GetId(), 1);

    // AddChild puts the newcomer in front whatever its name; sorting by name is the work of the
    // load.
    root.AddChild(new Location(1, wxS("Zoo"), 0, nullptr));
    EXPECT_EQ(ChildNames(root).front(), wxS("Zoo"));
}

TEST_F(InventoryStore, LoadsItemsWithPropertiesNotesAndPhotoCounts)
{
    Exec("insert into location (id, type_id, name, parent_id) values (10, 1, 'Office', 0)");
    Exec("insert into item (id, location_id) values (100, 10)");
    Exec("insert into item (id, location_id) values (101, 10)");
    Exec("insert into item_property values (100, 'Name', 'Desk')");
    // A date written as day.month.year is turned into 2010-12-31 on load. The text "soon." below
    // also holds a dot but is no date, so it must come through unchanged.
    Exec("insert into item_property values (100, 'Expires', '31.12.2010')");
    Exec("insert into item_property values (100, 'Comment', 'scratched  ')");
    Exec("insert into item_property values (101, 'Expires', 'soon.')");
    Exec("insert into item_property values (101, 'Serial', 'x  ')");
    // The later note is inserted first, so that the order checked below has to come from the
    // dates.
    Exec("insert into item_note values (100, '2020-05-01', 'repaired', '12.50')");
    Exec("insert into item_note values (100, '2019-01-02', 'bought', '')");
    Exec("insert into item_note values (100, NULL, 'undated', NULL)");
    // These rows hold no image data, which shows that the photo count is taken from the number of
    // rows.
    for (int number : {1, 2, 3})
        Exec("insert into item_image (image_number, item_id) values (" + std::to_string(number) + ", 100)");

    Location root(0, wxS("My Locations"), 0, nullptr);
    LoadLocations(Db(), &root);
    Location* office = Child(root, wxS("Office"));
    ASSERT_NE(office, nullptr);
    ASSERT_EQ(office->GetOwnItems().size(), 2u);
    Item* desk = nullptr;
    Item* other = nullptr;
    // Picks the items by id, so the test does not depend on the order in which a location holds
    // them.
    for (Item* item : office->GetOwnItems())
        (item->GetId() == 100 ? desk : other) = item;
    // One of the two pointers would still be null if the ids were not 100 and something else.
    ASSERT_TRUE(desk && other);

    EXPECT_EQ(desk->GetLocation(), office);
    EXPECT_EQ(desk->GetPhotoCount(), 3);
    EXPECT_EQ(other->GetPhotoCount(), 0);
    EXPECT_EQ(desk->GetProperty(wxS("Name")), wxS("Desk"));
    EXPECT_EQ(desk->GetProperty(wxS("Expires")), wxS("2010-12-31"));
    EXPECT_EQ(desk->GetProperty(wxS("Comment")), wxS("scratched"));
    EXPECT_EQ(other->GetProperty(wxS("Expires")), wxS("soon."));
    EXPECT_EQ(other->GetProperty(wxS("Serial")), wxS("x  ")); // only "Comment" is trimmed on load

    const ItemNoteArray& notes = desk->GetNotes();
    ASSERT_EQ(notes.size(), 3u);
    // Ordered by date; the engine puts NULL first.
    EXPECT_FALSE(notes[0].date.IsValid());
    EXPECT_EQ(notes[0].description, wxS("undated"));
    // A NULL cost loads as an empty string, not as zero.
    EXPECT_EQ(notes[0].cost, wxString());
    EXPECT_EQ(notes[1].description, wxS("bought"));
    EXPECT_EQ(notes[1].date.Format(wxS("%Y-%m-%d")), wxS("2019-01-02"));
    EXPECT_EQ(notes[2].cost, wxS("12.50"));
}

TEST_F(InventoryStore, ThumbnailsAreReadOnlyWhenFirstAsked)
{
    Exec("insert into location (id, type_id, name, parent_id) values (10, 1, 'Office', 0)");
    Exec("insert into item (id, location_id) values (100, 10)");
    for (int i = 0; i < 3; ++i)
        StorePhoto(GetDatabaseConnection(), 100, wxImage(20, 10), wxImage(8, 4), false);

    Location root(0, wxS("My Locations"), 0, nullptr);
    LoadLocations(Db(), &root);
    Item* item = OnlyItem(*Child(root, wxS("Office")));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetPhotoCount(), 3);

    // Nothing was read at load: once the rows are gone, the first access finds
    // a different number of photos and gives nothing.
    Exec("delete from item_image");
    EXPECT_EQ(item->GetThumbnail(0), nullptr);
    // The failed access leaves the count as it was loaded.
    EXPECT_EQ(item->GetPhotoCount(), 3);
}

TEST_F(InventoryStore, LazyThumbnailsComeFromTheDatabase)
{
    Exec("insert into location (id, type_id, name, parent_id) values (10, 1, 'Office', 0)");
    Exec("insert into item (id, location_id) values (100, 10)");
    // The last argument says whose photo it is: false means the id is an item's, true a
    // location's. StorePhoto returns the new image number.
    const int first = StorePhoto(GetDatabaseConnection(), 100, wxImage(20, 10), wxImage(8, 4), false);
    // A thumbnail size unlike the first one's lets the test notice if the two were swapped.
    const int second = StorePhoto(GetDatabaseConnection(), 100, wxImage(20, 10), wxImage(6, 6), false);

    Location root(0, wxS("My Locations"), 0, nullptr);
    LoadLocations(Db(), &root);
    Item* item = OnlyItem(*Child(root, wxS("Office")));
    ASSERT_NE(item, nullptr);
    // Asking for index 1 first shows that one access makes the whole list available, in the order
    // in which the photos were stored.
    ThumbnailEntry* entry = item->GetThumbnail(1);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->imageNumber, second);
    EXPECT_EQ(entry->thumbnail.GetSize(), wxSize(6, 6));
    EXPECT_EQ(item->GetThumbnail(0)->imageNumber, first);
}

TEST_F(InventoryStore, SelfParentedLocationIsSkipped)
{
    // This row has the root's own id and itself as parent, so following it would never end.
    Exec("insert into location (id, type_id, name, parent_id) values (0, 1, 'Loop', 0)");
    Exec("insert into location (id, type_id, name, parent_id) values (20, 1, 'A', 21)");
    Exec("insert into location (id, type_id, name, parent_id) values (21, 1, 'B', 0)");
    Exec("insert into location (id, type_id, name, parent_id) values (22, 1, 'C', 20)");
    Exec("update location set parent_id = 22 where id = 21"); // B -> C -> A -> B, unreachable
    Exec("insert into location (id, type_id, name, parent_id) values (30, 1, 'Shed', 0)");
    // A location that is its own parent is left out, while its neighbour Shed still loads.
    Exec("insert into location (id, type_id, name, parent_id) values (31, 1, 'Self', 31)");
    Location root(0, wxS("My Locations"), 0, nullptr);
    LoadLocations(Db(), &root);
    // By name alone the bin would come before Shed; it is placed last in spite of its name.
    EXPECT_EQ(ChildNames(root), (std::vector<wxString> {wxS("Shed"), wxS("Recycle bin")}));
}

TEST_F(InventoryStore, SavingANewItemTakesTheIdAndASecondSaveUpdates)
{
    Location root(0, wxS("My Locations"), 0, nullptr);
    auto* office = new Location(1, wxS("Office"), 0, nullptr);
    root.AddChild(office);
    // The office needs its id before the item is saved, as the item's row refers to it.
    SaveLocation(Db(), office);
    ASSERT_NE(office->GetId(), 0);

    auto* item = new Item(0, nullptr);
    office->AddItem(item);
    item->SetProperty(wxS("Name"), wxS("Lamp  "));
    // A value of blanks alone is trimmed to nothing and then gets no row, so two of the three
    // properties are stored.
    item->SetProperty(wxS("Serial"), wxS("   "));
    item->SetProperty(wxS("Value"), wxS("30"));
    item->GetNotes().push_back({wxS("bought"), wxDateTime(3, wxDateTime::Apr, 2021), wxS("30")});
    item->GetNotes().push_back({wxS("no date"), wxDateTime(), wxString()});
    SaveItem(Db(), item);

    const int id = item->GetId();
    ASSERT_NE(id, 0);
    // A step of 0 reads the generator without advancing it, so this checks that the item's id is
    // the last one drawn.
    EXPECT_EQ(Number("select gen_id(gen_item_id, 0) from rdb$database"), id);
    EXPECT_EQ(item->GetProperty(wxS("Name")), wxS("Lamp")); // trimmed in memory too
    EXPECT_EQ(item->GetProperty(wxS("Serial")), wxString());
    EXPECT_EQ(Rows("item where id = " + std::to_string(id)
                   + " and location_id = " + std::to_string(office->GetId())),
              1);
    EXPECT_EQ(Rows("item_property where item_id = " + std::to_string(id)), 2);
    EXPECT_EQ(Rows("item_property where property_name = 'Serial'"), 0);
    EXPECT_EQ(Rows("item_note where datum = '2021-04-03'"), 1);
    EXPECT_EQ(Rows("item_note where datum is null and description = 'no date'"), 1);

    item->SetProperty(wxS("Value"), wxS("45"));
    // The second save has to remove rows as well as write them: the old notes disappear and the
    // value 30 gives way to 45, while the item and its two properties are not doubled.
    item->GetNotes().clear();
    SaveItem(Db(), item);
    EXPECT_EQ(item->GetId(), id);
    EXPECT_EQ(Rows("item"), 1);
    EXPECT_EQ(Rows("item_property where property_name = 'Value' and property_value = '45'"), 1);
    EXPECT_EQ(Rows("item_property"), 2);
    EXPECT_EQ(Rows("item_note"), 0);

    // What was stored loads back the same.
    Location again(0, wxS("My Locations"), 0, nullptr);
    LoadLocations(Db(), &again);
    Item* loaded = OnlyItem(*Child(again, wxS("Office")));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetId(), id);
    EXPECT_EQ(loaded->GetProperty(wxS("Name")), wxS("Lamp"));
    EXPECT_EQ(loaded->GetProperty(wxS("Value")), wxS("45"));
}

TEST_F(InventoryStore, SaveItemErrors)
{
    // An item outside any location has no location id to store and is refused.
    Item loose(0, nullptr);
    try {
        SaveItem(Db(), &loose);
        FAIL() << "no exception";
    } catch (const JXError& e) {
        EXPECT_STREQ(e.what(), "No parent for item");
    }

    // The replaced procedure never reaches SUSPEND and so returns no row. SaveItem then cannot
    // learn the id of the new item and has to fail instead of going on with the properties.
    Exec(
        "ALTER PROCEDURE SAVE_ITEM (ID INTEGER, LOCATION_ID INTEGER) RETURNS (ITEM_ID INTEGER) AS BEGIN IF (1 = 0) THEN SUSPEND; END");
    Location room(1, wxS("Room"), 1, nullptr);
    auto* item = new Item(0, nullptr);
    room.AddItem(item);
    item->SetProperty(wxS("Name"), wxS("x"));
    try {
        SaveItem(Db(), item);
        FAIL() << "no exception";
    } catch (const JXError& e) {
        EXPECT_STREQ(e.what(), "Item ID not retrieved.");
    }
    // The failed save must not leave the property behind.
    EXPECT_EQ(Rows("item_property"), 0);
}

TEST_F(InventoryStore, FailedSaveRollsBackTheWholeItem)
{
    Location room(1, wxS("Room"), 1, nullptr);
    auto* item = new Item(0, nullptr);
    room.AddItem(item);
    item->SetProperty(wxS("Name"), wxS("first"));
    // This first save provides the stored state that both failures below have to leave intact.
    SaveItem(Db(), item);
    const int id = item->GetId();

    // A text longer than its column is refused before anything is written.
    item->SetProperty(wxS("Name"), wxS("second"));
    item->SetProperty(wxS("Comment"), wxString(wxS('x'), 9000));
    // The length is refused by the program itself, hence JXError. Finding "first" still stored
    // shows that the valid change of Name was not written either.
    EXPECT_THROW(SaveItem(Db(), item), JXError);
    EXPECT_EQ(Rows("item_property where property_value = 'first'"), 1);
    EXPECT_EQ(Rows("item_property"), 1);

    // The database refusing the last row undoes the rows before it.
    item->SetProperty(wxS("Comment"), wxS("refused"));
    Exec("create exception e_test 'injected failure'");
    // The trigger refuses one value, while the new Name would be accepted by itself. If "first" is
    // still there afterwards, the save was undone as a whole and not just for the refused row.
    Exec("create trigger property_fail for item_property before insert as begin "
         "if (new.property_value = 'refused') then exception e_test; end");
    // This time the engine refuses, so the exception is the one of the database layer.
    EXPECT_THROW(SaveItem(Db(), item), DBC::Exception);
    // The object keeps its id, so a later save would still update the same item.
    EXPECT_EQ(item->GetId(), id);
    EXPECT_EQ(Rows("item_property where property_value = 'first'"), 1);
    EXPECT_EQ(Rows("item_property"), 1);
}

TEST_F(InventoryStore, SaveLocationStoresParentIdZeroAtTheTop)
{
    Location root(0, wxS("My Locations"), 0, nullptr);
    auto* top = new Location(1, wxS("House"), 0, nullptr, wxS("old"));
    root.AddChild(top);
    SaveLocation(Db(), top);
    // Has no parent object at all, yet is stored with parent id 0 just like a child of the root.
    Location orphan(2, wxS("Orphan"), 0, nullptr);
    SaveLocation(Db(), &orphan);
    auto* room = new Location(2, wxString::FromUTF8("Küche"), 0, nullptr);
    top->AddChild(room);
    // Saved after its parent, whose id goes into this row; the check below compares the two.
    SaveLocation(Db(), room);

    EXPECT_EQ(Number("select parent_id from location where id = " + std::to_string(top->GetId())), 0);
    EXPECT_EQ(Number("select parent_id from location where id = " + std::to_string(orphan.GetId())), 0);
    EXPECT_EQ(Number("select parent_id from location where id = " + std::to_string(room->GetId())),
              top->GetId());

    const int id = top->GetId();
    // Saving under the existing id must change the row in place: the new name is found once and
    // the old one no longer.
    top->SetName(wxS("Home"));
    top->SetDescription(wxS("new"));
    SaveLocation(Db(), top);
    EXPECT_EQ(top->GetId(), id);
    EXPECT_EQ(Rows("location where name = 'Home' and location_description = 'new'"), 1);
    EXPECT_EQ(Rows("location where name = 'House'"), 0);

    Location loaded(0, wxS("My Locations"), 0, nullptr);
    LoadLocations(Db(), &loaded);
    Location* home = Child(loaded, wxS("Home"));
    ASSERT_NE(home, nullptr);
    ASSERT_EQ(home->GetChildren().size(), 1u);
    EXPECT_EQ(home->GetChildren().front()->GetName(), wxString::FromUTF8("Küche"));
}

TEST_F(InventoryStore, DeletingALocationTakesEverythingBelow)
{
    Location root(0, wxS("My Locations"), 0, nullptr);
    auto* house = new Location(1, wxS("House"), 0, nullptr);
    root.AddChild(house);
    SaveLocation(Db(), house);
    auto* room = new Location(2, wxS("Room"), 0, nullptr);
    house->AddChild(room);
    SaveLocation(Db(), room);
    auto* keep = new Location(1, wxS("Keep"), 0, nullptr);
    root.AddChild(keep);
    SaveLocation(Db(), keep);
    // Each of the three locations gets one item with one property, one note and one photo, and a
    // photo of its own. That makes six photos, two of them belonging to Keep.
    for (Location* where : {house, room, keep}) {
        auto* item = new Item(0, nullptr);
        where->AddItem(item);
        item->SetProperty(wxS("Name"), where->GetName());
        item->GetNotes().push_back({wxS("n"), wxDateTime(1, wxDateTime::Jan, 2020), wxS("1")});
        SaveItem(Db(), item);
        // Comes after SaveItem, because the photo's row refers to the item by its id.
        item->SavePhoto(wxImage(4, 4), wxImage(2, 2));
        StorePhoto(GetDatabaseConnection(), where->GetId(), wxImage(4, 4), wxImage(2, 2), true);
    }

    // Room is not named in the call; it has to go because it lies below House, together with the
    // items and photos of both.
    DeleteLocation(Db(), house);
    EXPECT_EQ(IsqlValue("select count(*) from location;"), "2"); // Keep and the recycle bin
    EXPECT_EQ(IsqlValue("select count(*) from item;"), "1");
    EXPECT_EQ(IsqlValue("select count(*) from item_property;"), "1");
    EXPECT_EQ(IsqlValue("select count(*) from item_note;"), "1");
    // What remains is one photo of Keep and one of its item.
    EXPECT_EQ(IsqlValue("select count(*) from item_image;"), "2");
    EXPECT_EQ(Rows("item_image where location_id = " + std::to_string(keep->GetId())), 1);

    Item* kept = keep->GetOwnItems().front();
    // Takes the item's property, note and photo with it. The photo left over at the end is the
    // location's own.
    DeleteItem(Db(), kept);
    EXPECT_EQ(Rows("item"), 0);
    EXPECT_EQ(Rows("item_property"), 0);
    EXPECT_EQ(Rows("item_note"), 0);
    EXPECT_EQ(Rows("item_image"), 1);
}

TEST_F(InventoryStore, DeletingUnstoredObjectsRunsNoSql)
{
    // Both objects still have id 0, which marks them as not stored, so there is nothing to delete.
    Location location(1, wxS("new"), 0, nullptr);
    Item item(0, nullptr);
    Detach(); // any statement would fail now
    EXPECT_NO_THROW(DeleteLocation(GetDatabaseConnection().database, &location));
    EXPECT_NO_THROW(DeleteItem(GetDatabaseConnection().database, &item));
    Attach();
}

TEST_F(InventoryStore, LowestId)
{
    // Removes the recycle bin, whose id 1 would otherwise be the lowest throughout. With locations
    // and items both empty the answer is -1.
    Exec("delete from location");
    EXPECT_EQ(GetLowestId(Db()), -1);
    for (int id = 7; id <= 8; ++id)
        Exec("insert into item (id, location_id) values (" + std::to_string(id) + ", 0)");
    EXPECT_EQ(GetLowestId(Db()), 7);
    // Adds 5, 6 and 9 and leaves out 7 and 8, which are already there.
    for (int id = 5; id <= 9; ++id)
        if (id < 7 || id > 8)
            Exec("insert into item (id, location_id) values (" + std::to_string(id) + ", 0)");
    Exec("insert into location (id, type_id, name, parent_id) values (3, 1, 'a', 0)");
    Exec("insert into location (id, type_id, name, parent_id) values (4, 1, 'b', 0)");
    // The minimum is taken over both tables: the items now start at 5 and the locations at 3, so
    // the answer is 3.
    EXPECT_EQ(GetLowestId(Db()), 3);
}
