/*
 * Checks a single item: its properties as text, dates and numbers, the search match, copying and
 * iteration order. Properties are stored as text under a name, and the typed getters read that
 * text when called, so the tests set a text and look at what each getter makes of it. The location
 * name is the exception, as it comes from the location the item is in.
 */
#include "ModelFixture.h"

#include "PropertyNames.h"

#include <limits>

#include <clocale>
#include <string>

using ItemModel = ModelTest;

TEST_F(ItemModel, LocationPropertyIsTheLocationName)
{
    Location garage(1, wxS("Garage"), 7, nullptr);
    Item* item = AddItem(garage, {{"Name", "Drill"}});
    EXPECT_EQ(item->GetProperty(wxS("Location")), wxS("Garage"));
    // A stored value under this name does not hide the real one: the getter still answers with the
    // name of the item's location.
    item->SetProperty(wxS("Location"), wxS("stored"));
    EXPECT_EQ(item->GetProperty(wxS("Location")), wxS("Garage"));

    // Without a location the property is empty, just like a property that was not set.
    Item loose(0, nullptr);
    EXPECT_EQ(loose.GetProperty(wxS("Location")), wxString());
    EXPECT_EQ(loose.GetProperty(wxS("Serial")), wxString());
}

TEST_F(ItemModel, Matches)
{
    Location room(2, wxS("Kitchen"), 3, nullptr);
    Item* item = AddItem(room, {{"Name", "Stool"}, {"Comment", "Old chair"}, {"Color", "grün"}});
    // Fields are property table positions plus one, so 1 is "Name" and 13 is "Location"; 0 and -1
    // search all stored properties. Empty text matches even field 13, where other text finds
    // nothing. Item text is upper-cased for the comparison but the search text is not, so "chair"
    // fails where "CHAIR" is found.
    struct Case {
        const char* text;
        int field;
        bool matches;
    } cases[] = {
        {"", 0, true},                                // empty text matches everything
        {"", 13, true},         {"CHAIR", 0, true},   // all fields
        {"CHAIR", -1, true},    {"CHAIR", 3, true},   // field 3 is "Comment"
        {"CHAIR", 1, false},                          // "Name" holds no chair
        {"CHAIR", 13, false},                         // "Location" is never a stored property
        {"KITCHEN", 0, false},                        // the location name is not searched
        {"KITCHEN", 13, false}, {"STOOL", 14, false}, // beyond the table
        {"STOOL", -2, false},   {"chair", 0, false},  // the text is expected upper case
        {"OLD CHAIR", 0, true}, {"SERIAL", 5, false}, // absent property
    };
    for (const Case& c : cases)
        EXPECT_EQ(item->Matches(wxString::FromUTF8(c.text), c.field), c.matches)
            << c.text << " in " << c.field;
}

TEST_F(ItemModel, MatchesUpperCasesNonAsciiLetters)
{
    // Copied into a string because a later setlocale call may overwrite the text behind the
    // returned pointer.
    const std::string saved = std::setlocale(LC_CTYPE, nullptr);
    if (!std::setlocale(LC_CTYPE, "C.UTF-8"))
        GTEST_SKIP() << "locale C.UTF-8 is not available";
    Item item(1, nullptr);
    item.SetProperty(wxS("Color"), wxString::FromUTF8("grün"));
    EXPECT_TRUE(item.Matches(wxString::FromUTF8("GRÜN"), 7));
    std::setlocale(LC_CTYPE, saved.c_str());
}

TEST_F(ItemModel, DateProperties)
{
    Item item(1, nullptr);
    // A date is read from the start of the text in year-month-day form, and text after it is
    // ignored. The leap day shows that the month and day are not swapped or shifted.
    struct Case {
        const char* stored;
        bool valid;
    } cases[] = {
        {"2016-02-29", true}, {"2016-02-29 and more", true}, {"29.02.2016", false}, {"", false},
        {"soon", false},
    };
    for (const Case& c : cases) {
        item.SetProperty(wxS("Expires"), wxString::FromUTF8(c.stored));
        const wxDateTime date = item.GetDateProperty(wxS("Expires"));
        // Stops the test on a mismatch, since the fields of an invalid date must not be read.
        ASSERT_EQ(date.IsValid(), c.valid) << c.stored;
        if (c.valid) {
            EXPECT_EQ(date.GetYear(), 2016);
            EXPECT_EQ(date.GetMonth(), wxDateTime::Feb);
            EXPECT_EQ(date.GetDay(), 29);
        }
    }
    EXPECT_FALSE(item.GetDateProperty(wxS("Absent")).IsValid());

    // The time of day is dropped, so 23:59 still gives the same day, and an invalid date is stored
    // as empty text.
    item.SetDateProperty(wxS("Expires"), wxDateTime(31, wxDateTime::Dec, 2010, 23, 59));
    EXPECT_EQ(item.GetProperty(wxS("Expires")), wxS("2010-12-31"));
    item.SetDateProperty(wxS("Expires"), wxDateTime());
    EXPECT_EQ(item.GetProperty(wxS("Expires")), wxString());
}

TEST_F(ItemModel, CloneCopiesEverythingButIdAndThumbnails)
{
    Location room(2, wxS("Study"), 3, nullptr);
    Item* item = AddItem(room, {{"Name", "Lamp"}, {"Value", "30"}}, 42);
    item->GetNotes().push_back({wxS("bought"), wxDateTime(1, wxDateTime::Mar, 2020), wxS("30")});
    item->SetPhotoCount(2);

    // The copy starts with id 0 instead of 42 but points to the same location as the original.
    Item clone(*item);
    EXPECT_EQ(clone.GetId(), 0);
    EXPECT_EQ(clone.GetLocation(), &room);
    EXPECT_EQ(clone.GetPhotoCount(), 2);
    EXPECT_EQ(clone.GetProperty(wxS("Name")), wxS("Lamp"));
    EXPECT_EQ(clone.GetProperty(wxS("Value")), wxS("30"));
    ASSERT_EQ(clone.GetNotes().size(), 1u);
    EXPECT_EQ(clone.GetNotes()[0].description, wxS("bought"));
    // The clone is a copy: changing it leaves the original alone.
    clone.SetProperty(wxS("Name"), wxS("Other"));
    EXPECT_EQ(item->GetProperty(wxS("Name")), wxS("Lamp"));
}

TEST_F(ItemModel, PropertiesIterateInNameOrder)
{
    Item item(1, nullptr);
    item.SetProperty(wxS("Value"), wxS("1"));
    item.SetProperty(wxS("Category"), wxS("2"));
    item.SetProperty(wxS("custom"), wxS("3"));
    item.SetProperty(wxS("Name"), wxS("4"));
    std::vector<wxString> names;
    for (auto it = item.PropertiesBegin(); it != item.PropertiesEnd(); ++it)
        names.push_back(it->first);
    // Names are ordered by character code, which puts "custom" after "Value" because lower-case
    // letters follow upper-case ones.
    EXPECT_EQ(names, (std::vector<wxString> {wxS("Category"), wxS("Name"), wxS("Value"), wxS("custom")}));
}

TEST(ItemNumbers, ItemReadsItsPropertyAndTreatsAbsentAsEmpty)
{
    Item item(1, nullptr);
    item.SetProperty(wxS("Value"), wxS("1,299.99"));
    EXPECT_DOUBLE_EQ(item.GetNumericValue(wxS("Value"), false), 1299.99);
    // An absent property is read like empty text: the flag chooses between 0 and the largest
    // double.
    EXPECT_EQ(item.GetNumericValue(wxS("Quantity"), false), 0.0);
    EXPECT_EQ(item.GetNumericValue(wxS("Quantity"), true), std::numeric_limits<double>::max());
}
