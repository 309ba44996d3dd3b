// Converting the nine old tables into import lines, on hand-written packets.
#include "PacketText.h"
#include "ImportTestSupport.h"

#include "DataPacket.h"
#include "QhiTables.h"
#include "StrictText.h"

#include <map>

namespace {

using Columns = std::vector<std::pair<std::string, std::string>>;
using Rows = std::vector<std::vector<std::string>>;

// PacketText writes type texts unescaped, so the quote inside this one closes fieldtype and the
// rest becomes a WIDTH attribute of its own. The other tables use the same trick.
const Columns kCategory = {{"CategoryID", "i4"}, {"CategoryName", "string\" WIDTH=\"40"}};
const Columns kLocation = {{"LocationID", "i4"}, {"LocationName", "string\" WIDTH=\"40"}};
const Columns kLink = {{"leftID", "i4"}, {"rightID", "i4"}};
// Item.dat with its columns out of the usual order and an unwanted Blob.
const Columns kItem = {{"ItemID", "i4"},
                       {"Picture", "bin.hex\" SUBTYPE=\"Binary"},
                       {"ItemName", "string\" WIDTH=\"40"},
                       {"PurchasePrice", "i4"},
                       {"ReplacementPrice", "i4"},
                       {"PurchaseDate", "date"},
                       {"PurchaseLocation", "string\" WIDTH=\"40"},
                       {"Notes", "bin.hex\" SUBTYPE=\"Text"},
                       {"Model", "string\" WIDTH=\"40"},
                       {"SerialNumber", "string\" WIDTH=\"40"}};
const Columns kPolicy = {{"PolicyID", "i4"},
                         {"CompanyName", "string\" WIDTH=\"40"},
                         {"PolicyName", "string\" WIDTH=\"40"},
                         {"PolicyNumber", "string\" WIDTH=\"40"}};
const Columns kImage = {{"ImageID", "i4"}, {"ImagePathName", "string\" WIDTH=\"255"}};

// The packets of an old database, by table name; tables not given are empty.
class OldDatabase {
public:
    std::map<std::string, std::string> packets;
    std::vector<std::string> tablesRead;

    void Set(const std::string& table, const Columns& columns, const Rows& rows)
    {
        packets[table] = PacketText(columns, rows);
    }

    // Stands in for the export of a table: it turns the stored packet into rows the way the
    // conversion expects. The returned function holds this object and prompts by reference, so
    // both must outlive it.
    QhiTableReader Reader(ScriptedPrompts& prompts)
    {
        return [this, &prompts](const wxString& table, const std::vector<wxString>& wanted, QhiRows& rows) {
            // Noted before the table is read, so a table that fails is still the last entry in the
            // list.
            tablesRead.push_back(table.utf8_string());
            std::string packet = packets[table.utf8_string()];
            // A table that was not set still needs its column descriptions, because a missing
            // wanted column is an error even when there are no rows.
            if (packet.empty())
                packet = PacketText(EmptyColumns(table.utf8_string()), {});
            wxString text, error;
            DecodeStrictText(packet, text);
            NormalizeLineEnds(text);
            if (ReadDataPacket(text, table, wanted, rows, error))
                return true;
            // The reader shows the message itself, and false merely tells the conversion to stop.
            // A second message from the conversion would break the tests that expect exactly one.
            prompts.Message(error, wxS("Extract error"), wxOK | wxICON_ERROR, nullptr);
            return false;
        };
    }

    // Any name not listed falls through to the link columns, so a new table with other columns
    // needs a branch here.
    static Columns EmptyColumns(const std::string& table)
    {
        if (table == "Category.dat")
            return kCategory;
        if (table == "Location.dat")
            return kLocation;
        if (table == "Item.dat")
            return kItem;
        if (table == "Policy.dat")
            return kPolicy;
        if (table == "Image.dat")
            return kImage;
        return kLink;
    }
};

const std::string P1 = "*** SQL: insert into category(name) select '";
const std::string P2 = "*** SQL: insert into location(id,type_id,name,parent_id) values (";
const std::string P3 = "*** SQL: insert into item(id,location_id) values (";
const std::string P4 = "*** SQL: insert into item_property(item_id,property_name,property_value) values (";
const std::string P5 = "*** SQL: insert into item_note(item_id,description,cost,datum) values (";

std::string CategoryText(const std::string& name)
{
    return P1 + name + "' from rdb$database where not exists (select 1 from category where name = '" + name
        + "');";
}

std::vector<std::string> Utf8(const wxArrayString& lines)
{
    std::vector<std::string> result;
    for (const wxString& line : lines)
        result.push_back(line.utf8_string());
    return result;
}

} // namespace

TEST(QhiTables, TheNineTablesBecomeTheseLines)
{
    OldDatabase old;
    // Id 1 appears twice. Both rows give a category line, but items linked to 1 get the first
    // name, O'Brien.
    old.Set("Category.dat", kCategory, {{"1", "O'Brien"}, {"2", "Caf\xC3\xA9 & <Bar> \" />"}, {"1", "dup"}});
    // The id with a blank and a plus sign must match the plain 20 in the link table. The name that
    // looks like an attribute shows that quotes in values survive the packet.
    old.Set("Location.dat", kLocation, {{"10", "Attic "}, {" +20", "Tom \" Next=\"x"}});
    // Each row makes an item, in this order, with ids -3 to -6. An empty location and the unknown
    // 99 both fall back to the target 7. Item 100 is placed twice and so becomes two items.
    old.Set("ItemLocation.dat", kLink, {{"100", "10"}, {"101", ""}, {"100", "20"}, {"102", "99"}});
    // Prices are whole cents: 1250 becomes 12.50, while 12.5 and abc count as no price. Names lose
    // blanks at the end but not at the front. The second row for 100 adds nothing, and items 103
    // and 104, which have no placement, get their ids here.
    old.Set("Item.dat", kItem,
            {
                {"100", "", "  Lamp  ", "1250", "2000", "20050307", " Shop ", "bought used", "X100", "SN-1 "},
                {"101", "", "", "12.5", "abc", "2005", "", "", "", ""},
                {"102", "", "", "", "", "", "Shop", "", "", ""},
                {"103", "", "Unplaced", "", "", "", "", "line 1\r\nline 2", "", ""},
                {"100", "", "again", "", "", "", "", "", "", ""},
                {"104", "", "", "", "", "", "", "", "", ""},
            });
    // Category 3 and item 999 do not exist; such links are passed over without a message.
    old.Set("CategoryItem.dat", kLink, {{"1", "100"}, {"2", "100"}, {"3", "100"}, {"1", "999"}});
    // The insurer is the company name or, if that is empty, the policy name: policy 5 gives Home
    // plan and policy 6 gives Acme. Policy 7 has neither and gives no line.
    old.Set("Policy.dat", kPolicy,
            {{"5", "", "Home plan", "HP-1 "}, {"6", "Acme", "x", ""}, {"7", " ", "", ""}});
    old.Set("ItemPolicy.dat", kLink, {{"100", "5"}, {"101", "6"}, {"102", "7"}, {"103", "8"}});
    // In the expected picture lines the colon is written as 0x3A, as colons separate the parts of
    // the line. The letter x is written as 0x78, so the 0x1 in this file name becomes 00x781 and
    // cannot be taken for an escape.
    old.Set("Image.dat", kImage, {{"50", "C:\\Photos\\0x1.jpg"}, {"51", "  "}, {"52", "D:\\a b\\c.jpg"}});
    // One picture may belong to several items, so 50 gives two lines. The blank path of 51, the
    // unknown item 999 and the unknown picture 53 give none.
    old.Set("ImageItem.dat", kLink,
            {{"50", "100"}, {"50", "103"}, {"51", "100"}, {"52", "999"}, {"53", "100"}});

    ScriptedPrompts prompts;
    wxArrayString lines;
    int nextId = -1;
    EXPECT_TRUE(ConvertQhiTables(prompts, lines, old.Reader(prompts), nextId, 7));
    EXPECT_TRUE(prompts.messages.empty());
    // The order matters: links are resolved against ids handed out by tables read earlier.
    EXPECT_EQ(old.tablesRead,
              (std::vector<std::string> {"Category.dat", "Location.dat", "ItemLocation.dat", "Item.dat",
                                         "CategoryItem.dat", "Policy.dat", "ItemPolicy.dat", "Image.dat",
                                         "ImageItem.dat"}));
    const std::vector<std::string> expected = {
        CategoryText("O''Brien"),
        CategoryText("Caf\xC3\xA9 & <Bar> \" />"),
        CategoryText("dup"),
        P2 + "-1, 2, 'Attic ', 7)",
        P2 + "-2, 2, 'Tom \" Next=\"x', 7)",
        P3 + "-3, -1)",
        P3 + "-4, 7)",
        P3 + "-5, -2)",
        P3 + "-6, 7)",
        // 100: placed twice; everything goes to its first id.
        P4 + "-3, 'Value', 20.00)",
        P4 + "-3, 'Name', '  Lamp')",
        P4 + "-3, 'Comment', 'X100\r\n\r\nbought used')",
        P4 + "-3, 'Serial', 'SN-1')",
        P5 + "-3,' Shop', 12.50, '2005-03-07')",
        // 101: no integer price, a year only.
        P5 + "-4,NULL, NULL, '2005--')",
        // 102: a purchase place only.
        P5 + "-6,'Shop', NULL, NULL)",
        // 103: not placed, so after every placed item.
        P3 + "-7, 7)",
        P4 + "-7, 'Name', 'Unplaced')",
        P4 + "-7, 'Comment', 'line 1\r\nline 2')",
        // 104: nothing but its placement.
        P3 + "-8, 7)",
        P4 + "-3, 'Category', 'O''Brien')",
        P4 + "-3, 'Category', 'Caf\xC3\xA9 & <Bar> \" />')",
        P4 + "-3, 'Insured', 'Home plan')",
        P4 + "-3, 'Policy', 'HP-1')",
        P4 + "-4, 'Insured', 'Acme')",
        "*** IMG:-3:C0x3A\\Photos\\00x781.jpg:",
        "*** IMG:-7:C0x3A\\Photos\\00x781.jpg:",
    };
    EXPECT_EQ(Utf8(lines), expected);
    // Two locations, four placements and two unplaced items use eight ids, from -1 to -8.
    EXPECT_EQ(nextId, -9);
}

TEST(QhiTables, AnEmptyDatabaseGivesNoLines)
{
    OldDatabase old;
    ScriptedPrompts prompts;
    wxArrayString lines;
    int nextId = -4;
    EXPECT_TRUE(ConvertQhiTables(prompts, lines, old.Reader(prompts), nextId, 0));
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(nextId, -4);
    // All nine tables are read even when the first ones are empty.
    EXPECT_EQ(old.tablesRead.size(), 9u);
}

TEST(QhiTables, AValueThatMustBeAnIntegerStopsTheConversion)
{
    // Each case has one bad row, and the message must quote the value exactly as it stands,
    // including the blank after the 1. The left id of a link is checked first: the row x, y
    // complains about x, and y is reported only once the left side is valid.
    const struct {
        const char* table;
        Columns columns;
        Rows rows;
        const char* message;
    } cases[] = {
        {"Category.dat", kCategory, {{"1a", "x"}}, "Cannot convert value to integer for category ID: 1a"},
        {"Location.dat", kLocation, {{"12a", "x"}}, "Cannot convert value to integer for location ID: 12a"},
        {"ItemLocation.dat", kLink, {{"", "1"}}, "Cannot convert value to integer for item ID: "},
        {"Item.dat",
         kItem,
         {{"2147483648", "", "", "", "", "", "", "", "", ""}},
         "Cannot convert value to integer for item ID: 2147483648"},
        {"CategoryItem.dat", kLink, {{"x", "y"}}, "Cannot convert value to integer for category ID: x"},
        {"CategoryItem.dat", kLink, {{"1", "y"}}, "Cannot convert value to integer for item ID: y"},
        {"Policy.dat", kPolicy, {{"1 ", "", "", ""}}, "Cannot convert value to integer for policy ID: 1 "},
        {"ItemPolicy.dat",
         kLink,
         {{"-", "1"}},
         "Cannot convert value to integer for item (itempolicy) ID: -"},
        {"ItemPolicy.dat",
         kLink,
         {{"1", "1.0"}},
         "Cannot convert value to integer for policy (itempolicy) ID: 1.0"},
        {"Image.dat", kImage, {{"0x10", "p"}}, "Cannot convert value to integer for image ID: 0x10"},
        {"ImageItem.dat", kLink, {{"a", "1"}}, "Cannot convert value to integer for image (imageitem) ID: a"},
        {"ImageItem.dat", kLink, {{"1", "b"}}, "Cannot convert value to integer for item (imageitem) ID: b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        OldDatabase old;
        // A good category has to come before the bad row, to show that lines already made stay.
        // When Category.dat is itself the bad table, both rows must go into it, as a second Set
        // would replace the first.
        if (std::string(c.table) == "Category.dat") {
            old.Set(c.table, c.columns, {{"1", "Tools"}, c.rows[0]});
        } else {
            old.Set("Category.dat", kCategory, {{"1", "Tools"}});
            old.Set(c.table, c.columns, c.rows);
        }
        ScriptedPrompts prompts;
        wxArrayString lines;
        int nextId = -1;
        EXPECT_FALSE(ConvertQhiTables(prompts, lines, old.Reader(prompts), nextId, 7));
        ASSERT_EQ(prompts.messages.size(), 1u);
        EXPECT_EQ(prompts.messages[0].caption, wxS("Extract error"));
        EXPECT_EQ(prompts.messages[0].style, wxOK | wxICON_ERROR);
        EXPECT_EQ(prompts.messages[0].text.utf8_string(), c.message);
        ASSERT_FALSE(lines.empty()) << "the category lines stay";
        EXPECT_EQ(lines[0].utf8_string(), CategoryText("Tools"));
        // No case gets as far as using an id: the bad value is found before its row takes one, and
        // categories need none.
        EXPECT_EQ(nextId, -1);
    }

    // A table that cannot be read ends the conversion after its message.
    OldDatabase old;
    // Only the id column is described, so the first other column wanted, CompanyName, is reported
    // although the table has no rows.
    old.Set("Policy.dat", {{"PolicyID", "i4"}}, {});
    ScriptedPrompts prompts;
    wxArrayString lines;
    int nextId = -1;
    EXPECT_FALSE(ConvertQhiTables(prompts, lines, old.Reader(prompts), nextId, 7));
    // As the last table asked for is the one that failed, the three after it were not read.
    EXPECT_EQ(old.tablesRead.back(), "Policy.dat");
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, wxS("No value for column CompanyName"));
}

TEST(QhiTables, OldIntegers)
{
    // Blanks and one sign may stand before the digits, but nothing may follow them. Both ends of
    // the int range are accepted and one step beyond either is refused, not wrapped. The last text
    // is a full-width digit one, which must not count as a digit.
    const struct {
        const char* text;
        bool ok;
        int value;
    } cases[] = {{"12", true, 12},
                 {" \t-7", true, -7},
                 {"+0", true, 0},
                 {"2147483647", true, INT_MAX},
                 {"-2147483648", true, INT_MIN},
                 {"2147483648", false, 0},
                 {"-2147483649", false, 0},
                 {"99999999999999999999", false, 0},
                 {"", false, 0},
                 {" ", false, 0},
                 {"-", false, 0},
                 {"12 ", false, 0},
                 {"1e3", false, 0},
                 {"12a", false, 0},
                 {"\xEF\xBC\x91", false, 0}};
    for (const auto& c : cases) {
        int value = 0;
        EXPECT_EQ(ReadOldInteger(wxString::FromUTF8(c.text), value), c.ok) << c.text;
        // The value is compared for accepted texts alone; the 0 in the refused rows is a filler
        // and promises nothing about what a failed read leaves behind.
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}
