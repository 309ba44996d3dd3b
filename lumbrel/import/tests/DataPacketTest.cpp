// The data packet reader on hand-written packets, and the strict decoding of
// what another program wrote.
#include "PacketText.h"

#include <gtest/gtest.h>

#include "DataPacket.h"
#include "StrictText.h"

#include <random>

namespace {

// What one call of the reader left behind. The rows count even when ok is false, because rows read
// before a failure stay.
struct Read {
    bool ok = false;
    QhiRows rows;
    wxString error;
};

// Starts from an empty result each time, so no rows or message of an earlier packet can leak into
// a check.
Read ReadPacket(const std::string& utf8, const std::vector<wxString>& wanted,
                const wxString& table = wxS("T.dat"))
{
    Read result;
    result.ok = ReadDataPacketBytes(utf8, table, wanted, result.rows, result.error);
    return result;
}

QhiRow Row(std::initializer_list<const char*> values)
{
    QhiRow row;
    for (const char* value : values)
        row.push_back(wxString::FromUTF8(value));
    return row;
}

// The type texts leave their quotes unbalanced on purpose: placed inside a quoted attribute, they
// close it and add a second one, such as WIDTH="40".
const std::vector<std::pair<std::string, std::string>> kColumns
    = {{"CategoryID", "i4"}, {"CategoryName", "string\" WIDTH=\"40"}, {"Notes", "bin.hex\" SUBTYPE=\"Text"}};

} // namespace

TEST(DataPacket, ValuesByNameInTheWantedOrderWithEntitiesDecoded)
{
    // Values chosen to mislead a reader that searches for text: a quote, something that looks like
    // the next attribute, the end of an element, and entities that are themselves part of the
    // value and must come back undecoded.
    const std::vector<std::vector<std::string>> rows = {
        {"1", "Tools", ""},
        {"2", "a\"b", "x\" Next=\"y"},
        {"3", "\" />", "&amp; <tag> &#13;"},
        {"4", "Caf\xC3\xA9 \xE2\x82\xAC", "line 1\r\nline 2\nline 3"},
    };
    const Read read = ReadPacket(PacketText(kColumns, rows), {wxS("Notes"), wxS("CategoryID")});
    ASSERT_TRUE(read.ok) << read.error;
    const QhiRows expected = {
        Row({"", "1"}),
        Row({"x\" Next=\"y", "2"}),
        Row({"&amp; <tag> &#13;", "3"}),
        Row({"line 1\r\nline 2\nline 3", "4"}),
    };
    EXPECT_EQ(read.rows, expected);
    EXPECT_EQ(ReadPacket(PacketText(kColumns, rows), {wxS("CategoryName")}).rows,
              (QhiRows {Row({"Tools"}), Row({"a\"b"}), Row({"\" />"}), Row({"Caf\xC3\xA9 \xE2\x82\xAC"})}));

    // An empty table; nothing wanted.
    const Read empty = ReadPacket(PacketText(kColumns, {}), {wxS("CategoryID")});
    EXPECT_TRUE(empty.ok);
    EXPECT_TRUE(empty.rows.empty());
    // With nothing wanted the rows are still counted, one result row for each of the four records.
    EXPECT_EQ(ReadPacket(PacketText(kColumns, rows), {}).rows.size(), 4u);

    // A column named State gets its own value, not RowState's; the first of
    // two columns of one name wins.
    const Read state
        = ReadPacket(PacketText({{"State", "i4"}, {"Name", "string"}, {"State", "i4"}}, {{"7", "s", "8"}}),
                     {wxS("State"), wxS("Name")});
    EXPECT_EQ(state.rows, (QhiRows {Row({"7", "s"})}));
}

TEST(DataPacket, DamagedPacketsAreRefusedWithTheirMessage)
{
    const std::string good = PacketText(kColumns, {{"1", "Tools", "n"}, {"2", "Shop", "m"}});
    // Ends after the first two letters of Shop, so the second row's value has no closing quote.
    const std::string cutInRow = good.substr(0, good.find("Shop") + 2);
    // Ends right after the opening quote of the second row's name; its CategoryID is complete, its
    // Notes never come.
    const std::string cutInValue = good.substr(0, good.find("\"Shop") + 1);
    // Ends exactly where the second row's line begins, leaving the first row whole.
    const std::string cutBetweenRows = good.substr(0, good.find("    <ROW RowState=\"4\" CategoryID=\"2"));
    // Each packet has one damage. An invalid byte makes the whole packet undecodable, so it is
    // reported like a packet without the end of its FIELDS. The 20 characters taken out of the
    // second row are the complete CategoryName attribute with the space before it.
    const struct {
        const char* name;
        std::string packet;
        std::vector<wxString> wanted;
        wxString error;
        // Rows that are kept in spite of the failure: 0 when the columns already fail, 1 when the
        // second row does.
        size_t rows;
    } cases[] = {
        {"a missing wanted column",
         good,
         {wxS("CategoryID"), wxS("Price")},
         wxS("No value for column Price"),
         0},
        {"no end of the FIELDS",
         "<DATAPACKET><FIELDS><FIELD attrname=\"A\" />",
         {},
         wxS("Cannot find end of FIELDS definition in xml for table T.dat"),
         0},
        {"invalid UTF-8",
         std::string(good).replace(good.find("Tools"), 1, "\xFF"),
         {},
         wxS("Cannot find end of FIELDS definition in xml for table T.dat"),
         0},
        {"no FIELD line",
         "<FIELDS>\r\n</FIELDS><ROW RowState=\"4\" />",
         {},
         wxS("No columns found in T.dat"),
         0},
        {"a row without a column",
         std::string(good).replace(good.find(" CategoryName=\"Shop\""), 20, ""),
         {wxS("CategoryName")},
         wxS("No value for column CategoryName"),
         1},
        {"cut inside the last row's value",
         cutInRow,
         {wxS("CategoryName")},
         wxS("Unterminated string for column CategoryName"),
         1},
        {"cut before a wanted column",
         cutInValue,
         {wxS("CategoryID"), wxS("Notes")},
         wxS("No value for column Notes"),
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Read read = ReadPacket(c.packet, c.wanted);
        EXPECT_FALSE(read.ok);
        EXPECT_EQ(read.error, c.error);
        EXPECT_EQ(read.rows.size(), c.rows);
    }
    // Cut between two rows: the rows before the cut.
    const Read between = ReadPacket(cutBetweenRows, {wxS("CategoryName")});
    // A cut at a row border is not an error: the reader does not insist on the closing tags after
    // the last row.
    EXPECT_TRUE(between.ok) << between.error;
    EXPECT_EQ(between.rows, (QhiRows {Row({"Tools"})}));
}

TEST(DataPacket, EntitiesAreDecodedInOnePass)
{
    // The result of one replacement is never read again, so an escaped ampersand followed by lt;
    // gives the text of an entity and not a less-than sign. References without a usable character
    // stay as written: zero, a negative number, no digits, a surrogate, and 1114112, which is
    // 0x110000 and one past the last Unicode code point.
    const struct {
        const char* text;
        const char* decoded;
    } cases[] = {
        {"&amp;lt;", "&lt;"},
        {"&lt;&gt;&quot;&apos;", "<>\"'"},
        {"&#13;&#10;", "\r\n"},
        {"&#xE9;&#233;", "\xC3\xA9\xC3\xA9"},
        {"a & b", "a & b"},
        {"&unknown;", "&unknown;"},
        {"&#0;&#-1;&#x;&#xD800;&#1114112;", "&#0;&#-1;&#x;&#xD800;&#1114112;"},
        {"&amp", "&amp"},
        {"&&amp;;", "&&;"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeEntities(wxString::FromUTF8(c.text)), wxString::FromUTF8(c.decoded)) << c.text;
}

TEST(DataPacket, ColumnsAreFoundUnderTheirXmlNames)
{
    // Names XML does not allow come as XML names, the same in FIELDS and in
    // the rows; a name without escapes is taken as it stands.
    const std::string packet = PacketText(
        {{"First_x0020_Name", "string\" WIDTH=\"20"}, {"_x0052_owState", "string\" WIDTH=\"5"},
         {"a_x005F_x", "i4"}, {"_x0031_st_x0026_", "i4"}, {"Plain_x12", "i4"}},
        {{"Ann", "new", "1", "2", "3"}});
    // Hex 52 is R, so the second column is really named RowState and must give its own "new"
    // instead of the attribute of that name that every row carries. Hex 5F is the underscore
    // itself, which makes a_x005F_x the name a_x. Plain_x12 has neither four digits nor a closing
    // underscore and is no escape.
    const Read read = ReadPacket(packet, {wxS("Plain_x12"), wxS("1st&"), wxS("a_x"), wxS("RowState"),
                                          wxS("First Name")});
    EXPECT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.rows, (QhiRows {Row({"3", "2", "1", "new", "Ann"})}));

    // A decoded underscore does not begin another escape, so a_x005F_x0041_ stops at a_x0041_.
    // Escapes that are incomplete, not hexadecimal, zero or a surrogate stay as they are.
    const struct {
        const char* written;
        const char* name;
    } cases[] = {
        {"A_x0020_B", "A B"}, {"_x00E9_t_x00E9_", "\xC3\xA9t\xC3\xA9"}, {"a_x005F_x0041_", "a_x0041_"},
        {"_x", "_x"}, {"_x12G4_", "_x12G4_"}, {"_x0000_", "_x0000_"}, {"_xD800_", "_xD800_"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeXmlName(wxString::FromUTF8(c.written)), wxString::FromUTF8(c.name)) << c.written;
}

TEST(StrictText, SignaturesSelectTheEncodingAndInvalidBytesGiveNothing)
{
    const wxString expected = wxString::FromUTF8("<A\xC3\xA9>");
    // The byte strings with NULs need their lengths spelled out: four characters after the
    // signature make 2 + 8 = 10 bytes in UTF-16 and 4 + 16 = 20 in UTF-32. The cut one has 3 bytes
    // after its signature, one and a half units.
    const struct {
        const char* name;
        std::string bytes;
        bool ok;
    } cases[] = {
        {"UTF-8", "<A\xC3\xA9>", true},
        {"UTF-8 with signature", "\xEF\xBB\xBF<A\xC3\xA9>", true},
        {"UTF-16 LE", std::string("\xFF\xFE<\0A\0\xE9\0>\0", 10), true},
        {"UTF-16 BE", std::string("\xFE\xFF\0<\0A\0\xE9\0>", 10), true},
        {"UTF-32 LE", std::string("\xFF\xFE\0\0<\0\0\0A\0\0\0\xE9\0\0\0>\0\0\0", 20), true},
        {"UTF-32 BE", std::string("\0\0\xFE\xFF\0\0\0<\0\0\0A\0\0\0\xE9\0\0\0>", 20), true},
        {"Latin-1 byte", "<A\xE9>", false},
        {"cut UTF-16", std::string("\xFF\xFE<\0A", 5), false},
    };
    for (const auto& c : cases) {
        // Old content shows that a failed decoding empties the text instead of leaving it alone.
        wxString text = wxS("old");
        EXPECT_EQ(DecodeStrictText(c.bytes, text), c.ok) << c.name;
        EXPECT_EQ(text, c.ok ? expected : wxString()) << c.name;
    }
    wxString text = wxS("a\r\nb\r\r\nc\n");
    NormalizeLineEnds(text);
    EXPECT_EQ(text, wxS("a\nb\r\nc\n"));
    // The empty line in the middle counts, the lone CR stays within its line, and the last LF adds
    // no fourth line.
    const wxArrayString lines = SplitLines(wxS("a\r\n\nb\rc\n"));
    EXPECT_EQ(std::vector<wxString>(lines.begin(), lines.end()),
              (std::vector<wxString> {wxS("a"), wxString(), wxS("b\rc")}));
}

TEST(DataPacket, RandomlyDamagedPacketsAreReadWithinTheirBounds)
{
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < 20; ++i)
        rows.push_back({std::to_string(i), "name \" & < " + std::to_string(i), "memo\r\nline"});
    const std::string good = PacketText(kColumns, rows);
    // A fixed seed gives the same damage in every run, so a failing round can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round) {
        std::string packet = good;
        for (int k = 1 + int(random() % 8); k > 0; --k) {
            // Eight erasures take at most 160 bytes, far fewer than twenty rows have, so the
            // packet never becomes empty and the remainder is always defined.
            const size_t at = random() % packet.size();
            // About one change in three removes 1 to 20 bytes; the others write one of 14
            // characters that mean something to the reader.
            if (random() % 3 == 0)
                packet.erase(at, 1 + random() % 20);
            else
                packet[at] = "\"&;<>/ =#x0A\r\n"[random() % 14];
        }
        // The result is not checked, since a damaged packet may still be readable. A round fails
        // by crashing, hanging or throwing.
        ReadPacket(packet, {wxS("CategoryID"), wxS("Notes")});
    }
}
