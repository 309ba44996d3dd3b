// The paged old file reader on files written byte by byte: the exact lines,
// records assembled across pieces and pages, and damaged files.
#include "IdbBuilder.h"
#include "ImportTestSupport.h"

#include "ImportLineFormat.h"
#include "QhiPages.h"
#include "QhiRecords.h"

#include "DbTesting.h"
#include "Location.h"

#include <cmath>
#include <limits>
#include <random>

using idb::Fields;

namespace {

// P2 to P5 are the fixed beginnings of the expected lines; each test appends the values and the
// closing bracket. These lines end without a semicolon, unlike the category line below.
const std::string P2 = "*** SQL: insert into location(id,type_id,name,parent_id) values (";
const std::string P3 = "*** SQL: insert into item(id,location_id) values (";
const std::string P4 = "*** SQL: insert into item_property(item_id,property_name,property_value) values (";
const std::string P5 = "*** SQL: insert into item_note(item_id,description,cost,datum) values (";

// The name goes in twice, as the value to insert and in the test that keeps a second category of
// that name out. It is pasted in unchanged, so a name with a quote must be passed with the quote
// already doubled.
std::string CategoryText(const std::string& name)
{
    return "*** SQL: insert into category(name) select '" + name
        + "' from rdb$database where not exists (select 1 from category where name = '" + name + "');";
}

// Loads the bytes into a fresh importer and returns its lines as UTF-8. The nextId variable
// belongs to the caller and is moved on by the import, so a test can check how many ids were used.
// Messages stay in prompts for the caller to judge; only a false result fails here.
std::vector<std::string> Import(const std::string& file, int& nextId, ScriptedPrompts& prompts,
                                int target = 7)
{
    QhiImporter importer(prompts);
    importer.LoadBytes(file);
    wxArrayString lines;
    EXPECT_TRUE(importer.Import(lines, nextId, target));
    std::vector<std::string> result;
    for (const wxString& line : lines)
        result.push_back(line.utf8_string());
    return result;
}

// For files that must import silently: any message fails the test. The id is taken by value, so
// what the import leaves in it is lost; use the overload above to check that.
std::vector<std::string> Import(const std::string& file, int nextId = -1)
{
    ScriptedPrompts prompts;
    const auto lines = Import(file, nextId, prompts);
    EXPECT_TRUE(prompts.messages.empty());
    return lines;
}

} // namespace

TEST(QhiPages, WritesTheExactLines)
{
    // Records are added out of id order on purpose. Locations 9 and 4 and items 11 and 10 must
    // come out sorted by their old id, so location 4 gets the first new id.
    idb::Builder file;
    file.Add(idb::Location(9, "Garage \x9D\x80"))
        .Add(idb::Location(4, "O'Neil's room \xE9"))
        .Add(idb::Category(2, "  Tools "))
        .Add(idb::Category(3, "   "))
        .Add(idb::Category(5, ""))
        .Add(idb::Policy(30, Fields().Text(2, "P-2").Text(4, "P-4").Text(1, "Ins-1")))
        .Add(idb::Policy(31, Fields().Text(4, "P-4").Text(8, "Ins-8").Text(1, "Ins-1")))
        .Add(idb::Policy(32, Fields().Text(3, "only field 3")))
        .Add(idb::Item(11,
                       Fields()
                           .Number(0, 2)
                           .Number(1, 9)
                           .Number(2, 30)
                           .Amount(5, 12.5)
                           .Amount(6, 1234)
                           .Date(7, 7, 3, 105)
                           .Text(8, " Shop ")
                           .Text(9, " O'Neil ")
                           .Text(10, "first")
                           .Text(11, "second")
                           .Text(13, "third ")
                           .Text(12, "SN 1")))
        .Add(
            idb::Item(10, Fields().Number(1, 99).Number(0, 77).Number(2, 31).Amount(6, 3).Date(7, 1, 1, 100)))
        .Add(idb::Item(12, Fields().Number(2, 32).Text(13, "  ").Number(0, 5)))
        .Add(idb::Price(50, Fields().Date(1, 5, 3, 101).Amount(2, 99.999)))
        .Add(idb::Price(51, Fields().Date(1, 5, 3, 101)))
        .Add(idb::Link(10, 50))
        .Add(idb::Link(10, 51))
        .Add(idb::Link(10, 52))
        .Add(idb::Link(10, 50));
    // New ids count downwards. Two locations take -3 and -4, three items take -5 to -7, and
    // categories take none, which leaves -8 at the end.
    int nextId = -3;
    ScriptedPrompts prompts;
    const auto lines = Import(file.Build(), nextId, prompts);
    EXPECT_TRUE(prompts.messages.empty());
    // Item 10 has an amount and a date but no text in field 8, so it gets no purchase note. Of its
    // four links, 50 appears twice and gives two equal lines, 51 has no amount and 52 has no
    // record, so neither gives one. The amount 99.999 is rounded to 100.00, and the date 5, 3, 101
    // becomes 2001-3-5: day, month, years since 1900.
    const std::vector<std::string> expected = {
        P2 + "-3, 2, 'O''Neil''s room \xC3\xA9', 7)",
        P2 + "-4, 2, 'Garage \xC2\x9D\xE2\x82\xAC', 7)", // a byte without a character in the code page
        CategoryText("Tools"),
        CategoryText(""),
        CategoryText(""),
        // Item 10: an unknown location and category; policy 31.
        P3 + "-5, 7)",
        P4 + "-5, 'Insured', 'Ins-8')",
        P4 + "-5, 'Policy', 'P-4')",
        P5 + "-5, 'Price update', 100.00, '2001-3-5')",
        P5 + "-5, 'Price update', 100.00, '2001-3-5')",
        // Item 11: everything.
        P3 + "-6, -4)",
        P4 + "-6, 'Value', 12.50)",
        P4 + "-6, 'Name', 'O''Neil')",
        P4 + "-6, 'Category', 'Tools')",
        P4 + "-6, 'Comment', 'first\r\nsecond\r\nthird')",
        P4 + "-6, 'Serial', 'SN 1')",
        P5 + "-6, 'Shop', 1234.00, '2005-3-7')",
        P4 + "-6, 'Insured', 'Ins-1')",
        P4 + "-6, 'Policy', 'P-2')",
        // Item 12: a blank comment and a policy without the texts used.
        P3 + "-7, 7)",
        P4 + "-7, 'Category', '')",
        P4 + "-7, 'Comment', '')",
    };
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(nextId, -8);
}

TEST(QhiPages, RecordsAreAssembledFromPiecesAcrossPages)
{
    // A 250-byte first piece and a continuation piece of length 10.
    std::string big = idb::Item(1, Fields().Text(9, std::string(236, 'n')));
    // 13 bytes before the fields, 2 for the field number, 236 of text, its zero and a 2-byte end
    // make 254, which is 3 more than a first piece holds.
    ASSERT_EQ(big.size(), 254u);
    big[0] = char(250);
    // The length byte does not count itself, so 250 stands for 251 bytes. The second piece's 10
    // covers 7 filler bytes and the 3 bytes left over from the record.
    const std::string pieces
        = big.substr(0, 251) + std::string(1, char(10)) + std::string(7, '\x77') + big.substr(251);
    ScriptedPrompts prompts;
    QhiImporter importer(prompts);
    importer.LoadBytes(idb::File({idb::Page(-1, 2, pieces)}));
    ASSERT_EQ(importer.Records().at(1).size(), 1u);
    // The first piece is kept whole with its length byte, while the continuation adds just its 3
    // data bytes: its own length byte and the 7 after it must not end up in the record.
    EXPECT_EQ(importer.Records().at(1).at(1).size(), 251u + 3u);

    // Records long enough to cross pages, with the chain's pages out of file
    // order, and one record ending exactly with a full piece.
    idb::Builder builder;
    std::vector<std::string> expected;
    // The names run from 300 to 1445 bytes. With 18 bytes around the text, even the shortest
    // record needs a second piece, and the longest is bigger than a 1024-byte page.
    for (int i = 0; i < 6; ++i) {
        const std::string name = std::string(300 + 229 * i, char('a' + i));
        builder.Add(idb::Item(i, Fields().Text(9, name)));
        expected.push_back(P3 + std::to_string(-1 - i) + ", 7)");
        expected.push_back(P4 + std::to_string(-1 - i) + ", 'Name', '" + name + "')");
    }
    // The text is 476 bytes long, so the record is 494: a full first piece of 251 and a full
    // continuation of 243. No shorter piece marks its end, so the reader has to finish it by other
    // means.
    std::string exact = idb::Item(6, Fields().Text(9, std::string(251 + 243 - 13 - 2 - 1 - 2, 'z')));
    ASSERT_EQ(exact.size(), 251u + 243u);
    builder.Add(exact);
    expected.push_back(P3 + "-7, 7)");
    expected.push_back(P4 + "-7, 'Name', '" + std::string(251 + 243 - 18, 'z') + "')");
    // With fewer pages the reversal below would hardly change the order, and the test would pass
    // without showing that the chain is followed.
    ASSERT_GE(builder.PageCount(), 4u);
    // Page 0 stays in front, since reading starts there; the others are reversed. Four pages, for
    // example, get the positions 0, 3, 2, 1.
    std::vector<int32_t> positions = {0};
    for (size_t k = builder.PageCount() - 1; k >= 1; --k)
        positions.push_back(int32_t(k));
    EXPECT_EQ(Import(builder.Build(positions)), expected);

    // A page whose piece count is 0 between the pieces of one record drops
    // that record; the next page starts afresh.
    std::string one = idb::Item(1, Fields().Text(9, std::string(300, 'x')));
    one[0] = char(250);
    std::string two = idb::Item(2, Fields().Text(9, "kept"));
    two[0] = char(two.size() - 1);
    // The chain runs from page 0 to 2 to 1, not in file order. The first page holds 251 bytes of
    // record 1, and the other 67 lie on the page that claims no pieces, so they are not read and
    // the record stays incomplete.
    const std::string file
        = idb::File({idb::Page(2, 1, one.substr(0, 251)), idb::Page(-1, 1, two),
                     idb::Page(1, 0, std::string(1, char(60)) + std::string(7, 'h') + one.substr(251))});
    EXPECT_EQ(Import(file), (std::vector<std::string> {P3 + "-1, 7)", P4 + "-1, 'Name', 'kept')"}));

    // Page 0 with next -1 and no pieces; a file shorter than one page.
    EXPECT_TRUE(Import(idb::File({idb::Page(-1, 0, "")})).empty());
    EXPECT_TRUE(Import(std::string(1500, '\0')).empty());
    EXPECT_TRUE(Import(std::string()).empty());
}

TEST(QhiPages, DamagedFilesGiveFewerLinesNeverACrash)
{
    // A complete one-piece item, its length byte set to its size less one, ready to be put into a
    // page by hand. Most cases place it beside the damage to show what must survive.
    const std::string kept = [] {
        std::string record = idb::Item(1, Fields().Text(9, "kept"));
        record[0] = char(record.size() - 1);
        return record;
    }();
    const std::vector<std::string> keptLines = {P3 + "-1, 7)", P4 + "-1, 'Name', 'kept')"};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Builds an item from raw field bytes, starting at offset 13, and sets the length byte to
    // match. The damage then lies within the fields, not in the piece length.
    const auto item = [](int id, const std::string& from13) {
        std::string record = idb::Record(1, id, from13);
        record[0] = char(record.size() - 1);
        return record;
    };
    // Damage costs as little as possible: a field that cannot be read is dropped, but the item and
    // the fields before it stay. The continuation case is stricter: the intact record after the
    // bad piece is lost too, hence its empty list. An amount that is not finite gives no value
    // line, yet inside a note it becomes NULL, because the note still has its shop and date.
    const struct {
        const char* name;
        std::string file;
        std::vector<std::string> lines;
    } cases[] = {
        {"a chain cycle", idb::File({idb::Page(1, 1, kept), idb::Page(0, 0, "")}), keptLines},
        {"a chain cycle through the first page only", idb::File({idb::Page(0, 1, kept)}), keptLines},
        {"the next page past the end", idb::File({idb::Page(5, 1, kept)}), keptLines},
        {"a negative next page", idb::File({idb::Page(-7, 1, kept)}), keptLines},
        {"a page cut by the file's end", idb::File({idb::Page(1, 1, kept)}) + std::string(1000, '\x01'),
         keptLines},
        {"a piece count larger than the page", idb::File({idb::Page(-1, 32767, kept)}), keptLines},
        {"a piece running past the page",
         idb::File({idb::Page(-1, 2, kept + std::string(1024 - 18 - kept.size(), '\xF0'))}), keptLines},
        {"a continuation with L < 7",
         idb::File({idb::Page(1, 1, std::string(1, char(250)) + std::string(250, '\x01')),
                    idb::Page(-1, 2, std::string(1, char(3)) + "abc" + kept)}),
         {}},
        {"records too short to use",
         idb::File({idb::Page(-1, 4, std::string {2, 1, 0} + std::string {6, 3, 0, 1, 0, 0, 0} + kept)}),
         keptLines},
        {"a text without its terminating zero",
         idb::File(
             {idb::Page(-1, 1, item(1, Fields().Number(1, 3).Raw(std::string("\x09\x00nozero", 8)).Open()))}),
         {P3 + "-1, 7)"}},
        {"values past the record's end",
         idb::File({idb::Page(-1, 2,
                              item(1, Fields().Text(9, "n").Raw(std::string("\x05\x00\x01\x02", 4)).Open())
                                  + item(2, Fields().Raw(std::string("\x00", 1)).Open()))}),
         {P3 + "-1, 7)", P4 + "-1, 'Name', 'n')", P3 + "-2, 7)"}},
        {"a location name without its zero",
         idb::File({idb::Page(-1, 1,
                              [] {
                                  // The name starts at offset 15, after two zero bytes, and runs
                                  // to the record's end. Unlike an item's text without a zero,
                                  // which is dropped, it is kept.
                                  std::string record = idb::Record(5, 1, std::string(2, '\0') + "Attic");
                                  record[0] = char(record.size() - 1);
                                  return record;
                              }())}),
         {P2 + "-1, 2, 'Attic', 7)"}},
        {"amounts that are not numbers",
         idb::File(
             {idb::Page(-1, 2,
                        item(1, Fields().Amount(5, nan).Amount(6, inf).Date(7, 1, 2, 103).Text(8, "s").End())
                            + item(2, Fields().Amount(5, -inf).End()))}),
         {P3 + "-1, 7)", P5 + "-1, 's', NULL, '2003-2-1')", P3 + "-2, 7)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // This overload also fails on any message, so damage must be passed over without telling
        // the user.
        EXPECT_EQ(Import(c.file), c.lines);
    }
}

TEST(QhiPages, UnknownItemFieldsAreReportedOnceWithTheirCount)
{
    idb::Builder file;
    // Only the two bytes of an unknown number are skipped, which is why the name after the 3 is
    // still read.
    file.Add(idb::Item(1, Fields().Raw(idb::Le16(3)).Text(9, "a").Raw(idb::Le16(14) + idb::Le16(-5))))
        .Add(idb::Item(2, Fields().Raw(idb::Le16(20)).Text(9, "b")));
    int nextId = -1;
    ScriptedPrompts prompts;
    const auto lines = Import(file.Build(), nextId, prompts);
    // Record 1: 3, then "a", then 14 and -5 read as field numbers, the -5
    // followed by the end; record 2: 20.
    EXPECT_EQ(lines,
              (std::vector<std::string> {P3 + "-1, 7)", P4 + "-1, 'Name', 'a')", P3 + "-2, 7)",
                                         P4 + "-2, 'Name', 'b')"}));
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].caption, wxS("Message"));
    // The text names the first unknown number met, while the count covers all four: 3, 14, -5 and
    // 20 over both records.
    EXPECT_EQ(prompts.messages[0].text, wxS("Unknown item type: 3 (4 occurrences)"));
    EXPECT_EQ(prompts.messages[0].style, long(wxOK));
    EXPECT_EQ(prompts.messages[0].parent, nullptr);
}

TEST(QhiPages, TheFileIsOpenedOrTheFailureShown)
{
    dbtesting::TempFolder folder;
    idb::Builder builder;
    builder.Add(idb::Location(1, "Attic"));
    WriteTextFile(folder.File("home.idb"), builder.Build());
    // The 12 is the target's id; it must turn up as the parent in the line below.
    Location target(2, wxS("Target"), 12, nullptr);
    // The window pointer is a mere marker, compared at the end to see that the message got the
    // right parent. Nothing may dereference it.
    ScriptedPrompts prompts(reinterpret_cast<wxWindow*>(0x1));
    wxArrayString lines;
    int nextId = -5;
    EXPECT_TRUE(ImportQhiFile(prompts, lines, wxString::FromUTF8(folder.File("home.idb")), nextId, target));
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              wxS("*** SQL: insert into location(id,type_id,name,parent_id) values (-5, 2, 'Attic', 12)"));
    EXPECT_EQ(nextId, -6);

    const wxString missing = wxString::FromUTF8(folder.File("missing.idb"));
    EXPECT_FALSE(ImportQhiFile(prompts, lines, missing, nextId, target));
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].caption, wxS("Extract error"));
    EXPECT_EQ(prompts.messages[0].text, wxS("Cannot open: ") + missing);
    EXPECT_EQ(prompts.messages[0].style, wxOK | wxICON_ERROR);
    EXPECT_EQ(prompts.messages[0].parent, prompts.GetParent());
    // A failed open leaves the lines of the earlier import in place.
    EXPECT_EQ(lines.size(), 1u);
}

TEST(QhiPages, RandomlyDamagedFilesAreReadWithinTheirBounds)
{
    // Every kind of record used in these tests is present, so the damage can reach the code for
    // each. The item names grow from 0 to 440 bytes, which brings in records of more than one
    // piece.
    idb::Builder builder;
    builder.Add(idb::Location(1, "Attic")).Add(idb::Category(2, "Tools"));
    builder.Add(idb::Policy(3, Fields().Text(2, "p").Text(8, "i").Amount(0, 1)));
    for (int i = 0; i < 12; ++i)
        builder.Add(idb::Item(10 + i,
                              Fields()
                                  .Number(0, 2)
                                  .Number(1, 1)
                                  .Number(2, 3)
                                  .Amount(5, i)
                                  .Amount(6, 2)
                                  .Date(7, 1, 2, 100)
                                  .Text(8, "shop")
                                  .Text(9, std::string(40 * i, 'n'))
                                  .Text(10, "c")));
    builder.Add(idb::Price(40, Fields().Date(1, 1, 1, 101).Amount(2, 3))).Add(idb::Link(10, 40));
    const std::string good = builder.Build();
    // The fixed seed and plain remainders, in place of the library's distributions, give the same
    // files on every run, so a failing round can be repeated.
    std::mt19937 random(20240611);
    ScriptedPrompts prompts;
    for (int round = 0; round < 1500; ++round) {
        std::string file = good;
        const int changes = 1 + int(random() % 12);
        for (int k = 0; k < changes; ++k)
            file[1024 + random() % (file.size() - 1024)] = char(random() % 256);
        // Every fifth round, 300 in all, also cuts the file at a random length of at least 1024
        // bytes.
        if (round % 5 == 0)
            file.resize(1024 + random() % (file.size() - 1024));
        int nextId = -1;
        // The lines are not compared, since random damage has no known result. The import must
        // return true and come back without a crash; messages are allowed, as prompts is not
        // checked.
        Import(file, nextId, prompts);
    }
}
