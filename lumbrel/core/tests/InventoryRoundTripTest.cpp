// An inventory saved through the model loads back field for field: the tree
// with its ids, types, names and descriptions in order, every item with its
// location, photo count, properties and notes.
#include "StoreFixture.h"

#include "InventoryStore.h"
#include "PhotoStore.h"

#include <algorithm>
#include <map>

namespace {

wxString Utf8(const char* text)
{
    return wxString::FromUTF8(text);
}

// Takes the month as 1 to 12, while wxDateTime counts from 0: Day(2019, 3, 1) passes 2 for March.
// The time is midnight, which is also what a loaded note has.
wxDateTime Day(int year, int month, int day)
{
    return wxDateTime(static_cast<wxDateTime::wxDateTime_t>(day), static_cast<wxDateTime::Month>(month - 1),
                      year);
}

// The parent must have been saved before, because the row of the new location stores the parent's
// id. The new location starts with id 0 and gets its own id from the save.
Location* NewLocation(Location& parent, LocationType type, const wxString& name, const wxString& description)
{
    auto* location = new Location(type, name, 0, nullptr, description);
    parent.AddChild(location);
    SaveLocation(GetDatabaseConnection().database, location);
    return location;
}

// The item is put into its location before the save, since SaveItem refuses an item without one.
// Properties and notes are set first too, so that a single save writes them all.
Item* NewItem(Location& location, const std::vector<std::pair<wxString, wxString>>& properties,
              const ItemNoteArray& notes = {})
{
    auto* item = new Item(0, nullptr);
    location.AddItem(item);
    for (const auto& [name, value] : properties)
        item->SetProperty(name, value);
    item->GetNotes() = notes;
    SaveItem(GetDatabaseConnection().database, item);
    return item;
}

// Used for the trace of a failure; as the traces nest, a message shows the path from the root down
// to the location.
std::string Where(const Location& location)
{
    return "location " + std::to_string(location.GetId()) + " '" + location.GetName().utf8_string() + "'";
}

// Expects both items to have a location, as it follows that pointer unchecked.
void ExpectSameItem(const Item& saved, const Item& loaded)
{
    SCOPED_TRACE("item " + std::to_string(saved.GetId()));
    EXPECT_EQ(loaded.GetLocation()->GetId(), saved.GetLocation()->GetId());
    EXPECT_EQ(loaded.GetPhotoCount(), saved.GetPhotoCount());
    // Copied into vectors so that order counts and a failure prints the entries that differ.
    std::vector<std::pair<wxString, wxString>> savedProperties(saved.PropertiesBegin(),
                                                               saved.PropertiesEnd());
    std::vector<std::pair<wxString, wxString>> loadedProperties(loaded.PropertiesBegin(),
                                                                loaded.PropertiesEnd());
    EXPECT_EQ(loadedProperties, savedProperties);
    EXPECT_TRUE(loaded.GetProperties() == saved.GetProperties());

    const ItemNoteArray& savedNotes = saved.GetNotes();
    const ItemNoteArray& loadedNotes = loaded.GetNotes();
    // Must stop here on a difference, because the loop indexes both arrays by the size of the
    // saved one.
    ASSERT_EQ(loadedNotes.size(), savedNotes.size());
    for (size_t i = 0; i < savedNotes.size(); ++i) {
        SCOPED_TRACE("note " + std::to_string(i));
        EXPECT_EQ(loadedNotes[i].description, savedNotes[i].description);
        EXPECT_EQ(loadedNotes[i].cost, savedNotes[i].cost);
        // An undated note has to stay undated; the days are compared after both sides agree on
        // having one.
        ASSERT_EQ(loadedNotes[i].date.IsValid(), savedNotes[i].date.IsValid());
        if (savedNotes[i].date.IsValid()) {
            EXPECT_EQ(loadedNotes[i].date, savedNotes[i].date); // midnight of that day
        }
    }
}

// Walks both trees in step and compares children by position, so the saved tree has to be in load
// order first, see SortChildren. Items are matched by id instead.
void ExpectSameTree(const Location& saved, const Location& loaded)
{
    SCOPED_TRACE(Where(saved));
    EXPECT_EQ(loaded.GetId(), saved.GetId());
    EXPECT_EQ(loaded.GetType(), saved.GetType());
    EXPECT_EQ(loaded.GetName(), saved.GetName());
    EXPECT_EQ(loaded.GetDescription(), saved.GetDescription());
    // Equal sizes keep savedChild from running past its end in the loop below.
    ASSERT_EQ(loaded.GetChildren().size(), saved.GetChildren().size());
    auto savedChild = saved.GetChildren().begin();
    for (const Location* child : loaded.GetChildren()) {
        EXPECT_EQ(child->GetParent(), &loaded);
        ExpectSameTree(**savedChild++, *child);
    }

    // The order of the items within a location is not compared, so they are looked up by id.
    std::map<int, const Item*> savedItems;
    for (const Item* item : saved.GetOwnItems())
        savedItems[item->GetId()] = item;
    ASSERT_EQ(loaded.GetOwnItems().size(), savedItems.size());
    for (const Item* item : loaded.GetOwnItems()) {
        EXPECT_EQ(item->GetLocation(), &loaded);
        auto it = savedItems.find(item->GetId());
        // Stops before the iterator is dereferenced. Together with the equal sizes above, finding
        // the id of each loaded item means that none is missing, as long as no id is loaded twice.
        ASSERT_NE(it, savedItems.end()) << "unexpected item " << item->GetId();
        ExpectSameItem(*it->second, *item);
    }
}

// Children in the order a load gives them: by name, a recycle bin last.
void SortChildren(Location& location)
{
    // The children are copied first, because RemoveChild changes the container that would
    // otherwise be iterated.
    std::vector<Location*> children(location.GetChildren().begin(), location.GetChildren().end());
    for (Location* child : children)
        location.RemoveChild(child);
    // Sorted backwards, since AddChild puts a new child in front: adding Recycle bin, Häuschen,
    // Garage leaves Garage first and the bin last. With the names used here, plain name order is
    // enough to put the bin at the end.
    std::sort(children.begin(), children.end(),
              [](const Location* a, const Location* b) { return a->GetName() > b->GetName(); });
    for (Location* child : children) {
        location.AddChild(child);
        SortChildren(*child);
    }
}

} // namespace

using InventoryRoundTrip = StoreTest;

TEST_F(InventoryRoundTrip, LoadGivesBackWhatWasSavedFieldForField)
{
    Location saved(0, wxS("My Locations"), 0, nullptr);
    // Fills the root with what a new database holds, so that the bin is present on both sides of
    // the comparison.
    LoadLocations(Db(), &saved); // the shipped recycle bin

    Location* house = NewLocation(saved, 1, Utf8("H\xC3\xA4uschen"), wxS("built 1902,\nrebuilt 1950"));
    // The literal is split because a hex escape takes in all hex digits that follow: unsplit, \xBC
    // would swallow the "c" of "che".
    Location* kitchen = NewLocation(*house, 2,
                                    Utf8("K\xC3\xBC"
                                         "che"),
                                    wxString());
    Location* cellar = NewLocation(*house, 2, wxS("Cellar"), wxS("damp"));
    Location* garage = NewLocation(saved, 1, wxS("Garage"), wxString());
    NewLocation(*cellar, 3, wxS("Shelf"), wxS("top"));

    // 7998 letters and two more characters make 8000 characters, but 7998 + 3 + 4 = 8005 bytes in
    // UTF-8, so a limit of 8000 counted in bytes would refuse this text. The last character lies
    // outside the 16-bit range and needs a surrogate pair where wxString holds UTF-16.
    const wxString longValue = wxString(wxS('x'), 7998) + Utf8("\xE2\x82\xAC\xF0\x9F\x93\xA6");
    // The notes are listed as a load orders them, the undated one first and then by day, because
    // ExpectSameItem compares them by position.
    Item* full = NewItem(*kitchen,
                         {{wxS("Name"), Utf8("Caf\xC3\xA9 machine")},
                          {wxS("Category"), wxS("Kitchen")},
                          {wxS("Comment"), longValue},
                          {wxS("Quantity"), wxS("2")},
                          {wxS("Serial"), wxS("SN-1")},
                          {wxS("Barcode"), wxS("4006381333931")},
                          {wxS("Color"), wxS("red")},
                          {wxS("Year"), wxS("2019")},
                          {wxS("Expires"), wxS("2031-05-06")},
                          {wxS("Value"), Utf8("1.299,00 \xE2\x82\xAC")},
                          {wxS("Insured"), wxS("Home & Co")},
                          {wxS("Policy"), wxS("P-7")}},
                         {{wxS("undated"), wxDateTime(), wxString()},
                          {wxS("bought"), Day(2019, 3, 1), wxS("1299")},
                          {Utf8("repaired \xE2\x80\x93 pump"), Day(2021, 11, 30), wxS("45.50")},
                          {wxS("line one\nline two"), Day(2024, 2, 29), wxS("0")}});
    StorePhoto(GetDatabaseConnection(), full->GetId(), wxImage(8, 8), wxImage(4, 4), false);
    StorePhoto(GetDatabaseConnection(), full->GetId(), wxImage(8, 8), wxImage(4, 4), false);
    // StorePhoto gets just the item's id and cannot update the object, so the count is set by hand
    // to match the two rows.
    full->SetPhotoCount(2);

    // SaveItem trims trailing blanks in the object as well, so the comparison is with the values
    // as they stand after the save.
    NewItem(*kitchen,
            {{wxS("Name"), wxS("Kettle\t \n")}, {Utf8("Zustand"), wxS("gut")}, {wxS("a"), wxS(" b")}});
    NewItem(*cellar, {});
    NewItem(saved, {{wxS("Name"), wxS("at the top")}});
    // Items of every size, so that buffers kept from one item to the next
    // are seen shrinking and growing.
    for (int k = 0; k < 40; ++k) {
        // An item gets k % 7 properties, 0 to 6. The names run through (k + p) % 9, so up to six
        // in a row never repeat within one item: k = 13 gives p4, p5, p6, p7, p8 and p0.
        std::vector<std::pair<wxString, wxString>> properties;
        // The length k * p % 50 is 0 for p = 0, and the added "!" keeps such a value from being
        // blank, since blank properties are not stored. For k = 13 and p = 4 it is 52 % 50 = 2,
        // giving "vv!".
        for (int p = 0; p < k % 7; ++p)
            properties.emplace_back(wxString::Format(wxS("p%d"), (k + p) % 9),
                                    wxString(wxS('v'), static_cast<size_t>(k * p % 50)) + wxS("!"));
        ItemNoteArray notes;
        // The month grows with n, which keeps the notes in date order, and 1 + k % 28 stays within
        // 1 to 28, a day each month has. For k = 39 the three notes fall on the 12th of January,
        // February and March 2039.
        for (int n = 0; n < k % 4; ++n)
            notes.push_back({wxString::Format(wxS("note %d"), n), Day(2000 + k, 1 + n, 1 + k % 28),
                             wxString::Format(wxS("%d"), k * n)});
        NewItem(*garage, properties, notes);
    }
    // Needed before comparing: the children are still in the order in which they were added, not
    // in load order.
    SortChildren(saved);

    Location loaded(0, wxS("My Locations"), 0, nullptr);
    LoadLocations(Db(), &loaded);
    ExpectSameTree(saved, loaded);
    EXPECT_EQ(loaded.FindRecycleBin()->GetId(), 1);
}
