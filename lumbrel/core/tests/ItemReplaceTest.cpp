/*
 * Runs text replacement on a stored item and compares the returned count, the values in memory and
 * the rows in the database. The cases share one item and run in order, so each expected name and
 * comment builds on the replacements before it.
 */
#include "StoreFixture.h"

#include "InventoryStore.h"

using ItemReplace = StoreTest;

TEST_F(ItemReplace, ReplacesCaseSensitivelyAndSavesOnlyWhenSomethingChanged)
{
    Location root(0, wxS("My Locations"), 0, nullptr);
    auto* room = new Location(1, wxS("Room"), 0, nullptr);
    root.AddChild(room);
    SaveLocation(Db(), room);
    auto* item = new Item(0, nullptr);
    room->AddItem(item);
    item->SetProperty(wxS("Name"), wxS("oak table"));
    item->SetProperty(wxS("Comment"), wxS("Oak"));
    SaveItem(Db(), item);
    // Read after SaveItem, because the item is created with id 0 and the row queries need the id
    // it was stored under.
    const std::string id = std::to_string(item->GetId());

    // Fields count from 1, while 0 and -1 both cover all properties. An empty search text replaces
    // nothing.
    struct Case {
        int field;
        const char* from;
        const char* to;
        int count;
        const char* name;
        const char* comment;
    } cases[] = {
        {0, "x", "y", 0, "oak table", "Oak"},
        {0, "", "y", 0, "oak table", "Oak"},
        {0, "oak", "pine", 1, "pine table", "Oak"},
        {3, "Oak", "Elm", 1, "pine table", "Elm"},   // field 3 is "Comment"
        {1, "Elm", "Ash", 0, "pine table", "Elm"},   // not in "Name"
        {6, "a", "b", 0, "pine table", "Elm"},       // "Barcode" is absent
        {14, "pine", "fir", 0, "pine table", "Elm"}, // beyond the table
        {-1, "e", "ee", 2, "pinee tablee", "Elm"},   // resumes after each inserted text
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        // A value changed in memory only: it reaches the database with a save.
        const std::string serial = "S" + std::to_string(++round);
        item->SetProperty(wxS("Serial"), wxString(serial));
        EXPECT_EQ(item->ReplaceText(c.field, wxString::FromUTF8(c.from), wxString::FromUTF8(c.to)), c.count);
        EXPECT_EQ(item->GetProperty(wxS("Name")), wxString::FromUTF8(c.name));
        EXPECT_EQ(item->GetProperty(wxS("Comment")), wxString::FromUTF8(c.comment));
        // The serial is new in each round, S1 to S8, so its row exists only if this round's
        // ReplaceText saved the item.
        EXPECT_EQ(Rows("item_property where property_name = 'Serial' and property_value = '" + serial + "'"),
                  c.count ? 1 : 0);
        if (c.count) {
            EXPECT_EQ(Rows("item_property where item_id = " + id
                           + " and property_name = 'Name' and property_value = '" + c.name + "'"),
                      1);
        }
    }
}
