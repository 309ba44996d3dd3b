// The line kinds and the text formers shared by the readers.
#include <gtest/gtest.h>

#include "ExtractorStatements.h"
#include "HexSequences.h"
#include "ImportLineFormat.h"

#include <clocale>
#include <string>

TEST(ImportLineFormat, KindOfLine)
{
    // These marks count anywhere in the line, as in "xx *** ERROR". A line holding both an image
    // and an SQL mark is an image line, and a mark short of one star is none at all.
    const struct {
        const char* line;
        ImportLineKind kind;
    } cases[] = {
        {"*** SQL: insert into item(id,location_id) values (-1, 0)", ImportLineKind::Sql},
        {" *** SQL: insert", ImportLineKind::Sql},
        {"*** IMG:-5:C0x3A\\a.jpg:", ImportLineKind::Image},
        {"*** IMG:-5:*** SQL: x", ImportLineKind::Image},
        {"xx *** ERROR", ImportLineKind::Error},
        {"", ImportLineKind::Other},
        {"** SQL: insert", ImportLineKind::Other},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KindOfLine(wxString::FromUTF8(c.line)), c.kind) << c.line;

    // The program's own lines by how they start: old values inside them do
    // not count.
    const struct {
        // Here the mark must be the very first text: one blank before it makes the line Other, and
        // a mark inside a quoted value changes nothing.
        const char* line;
        ImportLineKind kind;
    } own[] = {
        {"*** SQL: insert into item(id,location_id) values (-1, 0)", ImportLineKind::Sql},
        {"*** SQL: insert into item_property(item_id,property_name,property_value) values (-1, 'Name', "
         "'*** IMG:-1:C0x3A\a.jpg:')",
         ImportLineKind::Sql},
        {"*** SQL: insert into category(name) select '*** ERROR' from rdb$database", ImportLineKind::Sql},
        {"*** IMG:-5:C0x3A\a.jpg:", ImportLineKind::Image},
        {"*** ERROR", ImportLineKind::Error},
        {" *** SQL: insert", ImportLineKind::Other},
        {"xx *** ERROR", ImportLineKind::Other},
        {"", ImportLineKind::Other},
    };
    for (const auto& c : own)
        EXPECT_EQ(KindOfOwnLine(wxString::FromUTF8(c.line)), c.kind) << c.line;
}

TEST(ImportLineFormat, QuotesAmountsDatesAndCategoryLines)
{
    // Each apostrophe is doubled whether or not it already has a neighbour, so two become four.
    // Calling this twice on one value would therefore store extra apostrophes.
    wxString name = wxS("O'Neil's ''x");
    EXPECT_EQ(DoubleSingleQuotes(name), wxS("O''Neil''s ''''x"));
    EXPECT_EQ(name, wxS("O''Neil''s ''''x")) << "the text given is changed";

    EXPECT_EQ(CategoryLine(wxS("O'Brien")),
              wxS("*** SQL: insert into category(name) select 'O''Brien' from rdb$database where not exists "
                  "(select 1 from category where name = 'O''Brien');"));

    // Three bytes per date: day, month, and years since 1900. The first is 7, 3, 105, which gives
    // 2005-3-7 without leading zeros. The explicit lengths set how many bytes go into the record.
    const std::string record = std::string("\x07\x03\x69", 3) + std::string("\x05\x03\x65\xFF\xFF\xFF", 6);
    EXPECT_EQ(DateFromBytes(record, 0), "2005-3-7");
    EXPECT_EQ(DateFromBytes(record, 3), "2001-3-5");
    // Read as signed, 0xFF would be -1 and the year 1899.
    EXPECT_EQ(DateFromBytes(record, 6), "2155-255-255") << "bytes are unsigned";
}

TEST(ImportLineFormat, AmountsInTheCLocaleWhateverTheUsersLocale)
{
    const struct {
        double value;
        const char* text;
    } cases[] = {{12.5, "12.50"}, {0.05, "0.05"},       {1234, "1234.00"},           {-3.1, "-3.10"},
                 {0, "0.00"},     {1e7, "10000000.00"}, {21474836.47, "21474836.47"}};
    // German writes a decimal comma, which would split an amount in two inside an SQL value list.
    for (const char* locale : {"C", "de_DE.UTF-8"}) {
        // Copied into a string because the next setlocale call may overwrite the text behind the
        // pointer.
        const std::string previous = std::setlocale(LC_ALL, nullptr);
        // A null result means the locale was left as it was, so there is nothing to restore before
        // going on.
        if (!std::setlocale(LC_ALL, locale)) {
            ADD_FAILURE() << "locale " << locale << " is not installed";
            continue;
        }
        for (const auto& c : cases)
            EXPECT_EQ(FormatAmount(c.value), c.text) << c.value << " in " << locale;
        // The locale belongs to the whole process and would otherwise reach the tests that follow.
        std::setlocale(LC_ALL, previous.c_str());
    }
}

TEST(ImportLineFormat, EscapedImagePathsDecodeToThePath)
{
    const char* paths[]
        = {"C:\\Photos\\0x1.jpg", "D:\\0x00\\a:b.jpg", "\\\\server\\share\\0X41.jpg", "0x", "plain.jpg"};
    // A colon becomes 0x3A. The x of a literal "0x" becomes 0x78, so "0x1" turns into "00x781" and
    // decoding cannot take the original text for a sequence.
    EXPECT_EQ(EscapeImagePath(wxS("C:\\Photos\\0x1.jpg")), wxS("C0x3A\\Photos\\00x781.jpg"));
    for (const char* path : paths) {
        wxString escaped = EscapeImagePath(wxString::FromUTF8(path));
        // Colons separate the fields of an image line, so none may remain in the path.
        EXPECT_FALSE(escaped.Contains(wxS(":"))) << path;
        EXPECT_TRUE(DecodeHexSequences(escaped)) << path;
        EXPECT_EQ(escaped, wxString::FromUTF8(path));
    }
}

TEST(ExtractorStatements, OnlySingleInsertsIntoTheImportTables)
{
    // Keywords and table names may be in any letter case with any white space between them. A
    // semicolon is accepted inside quotes or once at the end; a second one, a comment or a quoted
    // table name gets the statement refused.
    const struct {
        const char* statement;
        bool allowed;
    } cases[] = {
        {"insert into item(id,location_id) values (-5, 7)", true},
        {"INSERT INTO item_note(item_id,description,cost,datum) values (-5,'Shop', NULL, NULL)", true},
        {"insert into category(name) select 'a;b' from rdb$database where not exists (select 1 from category "
         "where name = 'a;b');",
         true},
        {"  Insert\tInto  LOCATION (id) values (1) ;  ", true},
        {"insert into item_property(item_id,property_name,property_value) values (-5, 'Name', 'it''s; \"x')",
         true},
        {"delete from item", false},
        {"insert into users (name) values ('x')", false},
        {"insert into items(id) values (1)", false},
        {"insert into \"ITEM\"(id) values (1)", false},
        {"insert item(id) values (1)", false},
        {"insert into item(id,location_id) values (-5, 7); delete from item", false},
        {"insert into item(id,location_id) values (-5, 7);;", false},
        {"insert into item(id) values (1) /* ; */", false},
        {"update item set id = 1", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsAllowedImportStatement(wxString::FromUTF8(c.statement)), c.allowed) << c.statement;
    // Only the first 50 characters of the line are shown: 80 go in, 50 come out.
    EXPECT_EQ(StatementNotAllowedText(wxString(wxS('x'), 80)),
              wxS("Statement not allowed in import: ") + wxString(wxS('x'), 50));
}
