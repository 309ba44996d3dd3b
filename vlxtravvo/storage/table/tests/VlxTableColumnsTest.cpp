/*
 * Checks the rules for table columns and the conversion of column records between header bytes and
 * TColumnDefinition, all in memory. Byte strings go through TVlxHeaderReader into definitions, and
 * definitions go back through TVlxHeaderWriter, whose bytes are then compared. Damaged input has
 * to end in an engine exception, which EngineCode turns into a number to compare. The rules on
 * nulls, widths, flags and names are checked with small tables of cases. No test depends on
 * another.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "VlxCommon.h"
#include "VlxTableColumns.h"

namespace {

// A level 1/2 column record laid out byte by byte.
std::string OldRecord12(uint8_t columnNo, const std::string& name, uint8_t widthMinusOne, uint8_t detail,
                        uint8_t type, uint8_t nibble)
{
    // A record is 46 bytes: a leading 1, the column number, the name as a length byte and up to 40
    // characters from offset 3, then width, detail and type. A longer name would run into the
    // width at 43.
    std::string r(46, '\0');
    r[0] = 1;
    r[1] = static_cast<char>(columnNo);
    r[2] = static_cast<char>(name.size());
    r.replace(3, name.size(), name);
    r[43] = static_cast<char>(widthMinusOne);
    r[44] = static_cast<char>(detail);
    // Type and flags share the last byte, the type in the low four bits and the old flags in the
    // high four.
    r[45] = static_cast<char>(type | (nibble << 4));
    return r;
}

// Returns 0 when the action does not throw, so an expected code also proves that an exception
// came. Exceptions of other types pass through and fail the test.
int32_t EngineCode(const std::function<void()>& action)
{
    try {
        action();
    } catch (const EVlxEngine& e) {
        return e.ErrorCode();
    }
    return 0;
}

} // namespace

TEST(VlxTableColumns, NullRulesByTypeAndLevel)
{
    using namespace VlxDataFile;
    // The level matters as much as the type: a String can be null only from level 4 on, an Int16
    // already at level 1.
    EXPECT_FALSE(CanBeNull(ftRecordId, 5));
    EXPECT_TRUE(CanBeNull(ftString, 4));
    EXPECT_FALSE(CanBeNull(ftString, 3));
    EXPECT_FALSE(CanBeNull(ftChar, 2));
    EXPECT_TRUE(CanBeNull(ftInt16, 1));
    EXPECT_TRUE(CanHaveFlagByte(ftInt16, 1));
    EXPECT_FALSE(CanHaveFlagByte(ftMemo, 4));
    EXPECT_FALSE(CanHaveFlagByte(ftString, 3));
    EXPECT_TRUE(CanHaveFlagByte(ftString, 4));
    EXPECT_FALSE(IsKnownType(14));
    EXPECT_FALSE(IsKnownType(15));
    EXPECT_TRUE(IsKnownType(ftGuid));
}

TEST(VlxTableColumns, WidthsThatHoldTheirTypes)
{
    using namespace VlxDataFile;
    // Widths here are full byte counts, with or without a flag byte. A LongInt fits in 5, its four
    // bytes and the flag, but not in 3 or 6. A Float needs 6 or 7 at level 1, while 6 is too small
    // at level 2.
    struct Case {
        uint8_t type;
        int32_t width, level;
        bool fits;
    } cases[] = {
        {ftFloat, 6, 1, true},       {ftFloat, 7, 1, true},     {ftFloat, 6, 2, false},
        {ftFloat, 9, 5, true},       {ftLongInt, 5, 3, true},   {ftLongInt, 3, 3, false},
        {ftLongInt, 6, 3, false},    {ftDateTime, 5, 4, false}, {ftGuid, 17, 5, true},
        {ftChar, 0, 1, false},       {ftString, 1, 2, true},    {ftString, 0, 2, false},
        {ftWideString, 1, 4, false}, {ftRelation, 0, 3, true},  {ftRelation, 1, 4, false},
        {ftTime, 5, 2, true},        {ftTime, 6, 5, false},     {14, 4, 4, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WidthFits(c.type, c.width, c.level), c.fits)
            << int(c.type) << " in " << c.width << " at level " << c.level;
}

TEST(VlxTableColumns, OwnTableNameSplitsAtTheEnginesSeparators)
{
    using namespace VlxDataFile;
    // Backslash, slash and colon all end the directory part. The extension is dropped in either
    // case, but only if it is .dat, so "notes.txt" keeps its own.
    EXPECT_EQ(OwnTableName("C:\\data\\Stock.DAT"), "Stock");
    EXPECT_EQ(OwnTableName("sub\\people.dat"), "people");
    EXPECT_EQ(OwnTableName("/srv/db/items.dat"), "items");
    EXPECT_EQ(OwnTableName("D:orders.dat"), "orders");
    EXPECT_EQ(OwnTableName("notes.txt"), "notes.txt");
    EXPECT_EQ(OwnTableName(".dat"), "");
}

TEST(VlxTableColumns, OldFlagsConvertBothWays)
{
    // The old bit 8 becomes 8 and 32 for an Int16, but 64 and 32 for link and record ID columns. A
    // level 1 Date gets 32 although it has no old flag at all.
    struct Case {
        uint32_t old;
        uint8_t type;
        int32_t level;
        uint32_t expected;
    } cases[] = {
        {0, ftInt16, 2, 0},
        {8, ftInt16, 2, 8 | 32},
        {8 | 1, ftLink, 2, 1 | 32 | 64},
        {8, ftRecordId, 3, 64 | 32},
        {0, ftDate, 1, 32}, // null without a flag byte
        {0, ftString, 3, 0},
        {0x0B, ftFloat, 4, 0x0B | 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.old);
        uint32_t flags = VlxDataFile::ConvertOldFlags(c.old, c.type, c.level);
        EXPECT_EQ(flags, c.expected);
    }
    // Going back, 64 folds into bit 8 and 32 is dropped: 1, 32 and 64 give 1 + 8 = 9.
    EXPECT_EQ(VlxDataFile::OldFlagsNibble(1 | 32 | 64), 9);
    EXPECT_EQ(VlxDataFile::OldFlagsNibble(8 | 2 | 32), 10);
}

TEST(VlxTableColumns, Level1RecordFromBytes)
{
    // OEM 0x81 is u-umlaut (ANSI 0xFC).
    std::string bytes = OldRecord12(1, std::string("Gr\x81n_"), 4, 0xF2, ftFloat, 8);
    std::string link(46, '\0');
    link[0] = 1;
    link[1] = 2;
    // A link column keeps the linked table in brackets after its own name, and reading splits the
    // two.
    const std::string stored = "Owner(Person)";
    link[2] = static_cast<char>(stored.size());
    link.replace(3, stored.size(), stored);
    link[38] = 7;
    // These two bytes form one little-endian number, 0x1234, read into LinkAttr4.
    link[41] = 0x34;
    link[42] = 0x12;
    link[43] = 3;
    link[44] = 1;
    link[45] = static_cast<char>(ftLink | (8 << 4));
    bytes += link;
    TVlxHeaderReader reader(bytes, "t.dat");
    // Reading must consume exactly 46 bytes, or the link record behind it would be read from the
    // wrong place.
    TColumnDefinition a = VlxDataFile::ReadOldColumnRecord(reader, 1);
    EXPECT_EQ(reader.Position(), 46u);
    EXPECT_EQ(a.Name, "Gr\xfcn");
    EXPECT_EQ(a.Type, ftFloat);
    EXPECT_EQ(a.TypeDetail, 2);
    EXPECT_EQ(a.Width, 4);
    EXPECT_EQ(a.Flags, 8u | 32u);
    TColumnDefinition b = VlxDataFile::ReadOldColumnRecord(reader, 1);
    EXPECT_EQ(b.Name, "Owner");
    EXPECT_EQ(b.LinkTable, "Person");
    EXPECT_EQ(b.LinkAttr1, 7);
    EXPECT_EQ(b.LinkAttr4, 0x1234);
    EXPECT_EQ(b.Flags, 32u | 64u);
    EXPECT_EQ(b.ColumnNo, 2);

    // Written back, both records give the same bytes.
    TVlxHeaderWriter writer;
    VlxDataFile::WriteOldColumnRecord(writer, a, 1);
    VlxDataFile::WriteOldColumnRecord(writer, b, 1);
    EXPECT_EQ(writer.Bytes.substr(46), link);
    // The trailing underscore of the stored name is dropped on reading and does not return. The
    // detail was read as 2 from 0xF2, and the writer fills the high four bits again.
    EXPECT_EQ(writer.Bytes.substr(0, 46), OldRecord12(1, std::string("Gr\x81n"), 4, 0xF2, ftFloat, 8));
}

TEST(VlxTableColumns, Level3RecordAndTime)
{
    // A level 3 record has 54 bytes, and type and flags have a byte each instead of sharing one.
    std::string r(54, '\0');
    r[0] = 1;
    r[1] = 3;
    r[2] = 4;
    r.replace(3, 4, "When");
    r[43] = 3; // width - 1
    r[45] = 5; // detail
    r[47] = ftTime;
    r[48] = 8;
    TVlxHeaderReader reader(r, "t.dat");
    TColumnDefinition c = VlxDataFile::ReadOldColumnRecord(reader, 3);
    EXPECT_EQ(reader.Position(), 54u);
    EXPECT_EQ(c.Name, "When");
    EXPECT_EQ(c.Type, ftTime);
    // The stored detail 5 is read as 3 for this Time column. Writing must turn it back into 5, or
    // the comparison of the bytes below fails.
    EXPECT_EQ(c.TypeDetail, 3);
    EXPECT_EQ(c.Flags, 8u | 32u);
    TVlxHeaderWriter writer;
    VlxDataFile::WriteOldColumnRecord(writer, c, 3);
    EXPECT_EQ(writer.Bytes, r);
}

TEST(VlxTableColumns, Level4RecordRoundTrip)
{
    TColumnDefinition c;
    c.Name = "Price";
    c.Width = 8;
    c.Type = ftFloat;
    c.Flags = 8 | 32;
    c.TypeDetail = 2;
    TColumnDefinition l;
    l.Name = "Ref";
    l.Width = 3;
    l.Type = ftLink;
    l.Flags = 64 | 32;
    l.LinkTable = "Other";
    TVlxHeaderWriter writer;
    VlxDataFile::WriteColumnRecord4(writer, c);
    VlxDataFile::WriteColumnRecord4(writer, l);
    // String8 name, width, type, flags with bit 7, then the type detail.
    EXPECT_EQ(writer.Bytes.substr(0, 16),
              std::string("\x05\x00Price\x08\x00\x03\xA8\x00\x00\x00\x02\x00", 16));
    TVlxHeaderReader reader(writer.Bytes, "t.dat");
    TColumnDefinition c2 = VlxDataFile::ReadColumnRecord4(reader);
    TColumnDefinition l2 = VlxDataFile::ReadColumnRecord4(reader);
    // Records have no fixed size at this level, so nothing left over shows that both were read to
    // their exact ends.
    EXPECT_EQ(reader.Remaining(), 0u);
    EXPECT_EQ(c2.Name, "Price");
    EXPECT_EQ(c2.TypeDetail, 2);
    // The writer adds 128 to the flags, which makes the byte 0xA8 above, and the reader leaves it
    // in.
    EXPECT_EQ(c2.Flags, 8u | 32u | 128u);
    EXPECT_EQ(l2.LinkTable, "Other");
    EXPECT_EQ(l2.Flags, 64u | 32u | 128u);
}

TEST(VlxTableColumns, Level4TextDisplayLengthFollowsTheFieldWidth)
{
    // {type, length, flag byte}: the width a column of that length gets, read
    // back as its display length (at most 40).
    struct Case {
        uint8_t Type;
        int32_t Length;
        bool FlagByte;
        int16_t Expected;
    } cases[] = {
        {ftString, 12, false, 12},  {ftString, 12, true, 12},       {ftString, 255, true, 40},
        {ftString, 300, true, 40},  {ftWideString, 12, false, 12},  {ftWideString, 12, true, 12},
        {ftWideString, 1, true, 1}, {ftWideString, 100, false, 40},
    };
    for (const Case& k : cases) {
        TColumnDefinition c;
        c.Name = "Text";
        c.Type = k.Type;
        c.Flags = k.FlagByte ? (cfFlagByte | cfNullAllowed) : 0;
        // Builds the width as a column of that length has it. A WideString of 12 with a flag byte
        // gets 2 * 12 + 2 + 1 - 1 = 26. TypeDetail is not set, since the reader works it out from
        // the width and must not count the flag byte as text.
        const int32_t value = k.Type == ftWideString ? 2 * k.Length + 2 : k.Length + (k.Length > 255 ? 2 : 1);
        c.Width = static_cast<int16_t>(value + (k.FlagByte ? 1 : 0) - 1);
        TVlxHeaderWriter writer;
        VlxDataFile::WriteColumnRecord4(writer, c);
        TVlxHeaderReader reader(writer.Bytes, "t.dat");
        EXPECT_EQ(VlxDataFile::ReadColumnRecord4(reader).TypeDetail, k.Expected)
            << "type " << int(k.Type) << " length " << k.Length << " flag byte " << k.FlagByte;
    }
}

TEST(VlxTableColumns, DamagedLengthsAreError134)
{
    // The byte strings are given with their lengths because some contain zero bytes, at which a
    // plain literal would end. In the first case all 11 characters are present and only the
    // field's limit of 10 is broken; the level-4 record ends halfway through its width.
    struct Case {
        const char* what;
        std::string bytes;
        std::function<void(TVlxHeaderReader&)> read;
    } cases[] = {
        {"Short length above its field",
         std::string("\x0B"
                     "abcdefghijk",
                     12),
         [](TVlxHeaderReader& r) { r.ReadShort(10); }},
        {"Short beyond the end",
         std::string("\x02"
                     "ab",
                     3),
         [](TVlxHeaderReader& r) { r.ReadShort(10); }},
        {"String8 huge", std::string("\xFF\xFF", 2), [](TVlxHeaderReader& r) { r.ReadString8(40); }},
        {"String8 beyond the end",
         std::string("\x05\x00"
                     "ab",
                     4),
         [](TVlxHeaderReader& r) { r.ReadString8(40); }},
        {"Wide16 huge",
         std::string("\xFF\x7F"
                     "a\0",
                     4),
         [](TVlxHeaderReader& r) { r.ReadWide16(40); }},
        {"integer cut", std::string("\x01\x02", 2), [](TVlxHeaderReader& r) { r.ReadInteger(); }},
        {"seek beyond", std::string("abc"), [](TVlxHeaderReader& r) { r.Seek(4); }},
        {"old record cut", std::string(45, '\0'),
         [](TVlxHeaderReader& r) { VlxDataFile::ReadOldColumnRecord(r, 2); }},
        {"level-4 record cut",
         std::string("\x03\x00"
                     "abc\x01",
                     6),
         [](TVlxHeaderReader& r) { VlxDataFile::ReadColumnRecord4(r); }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        TVlxHeaderReader reader(c.bytes, "bad.dat");
        EXPECT_EQ(EngineCode([&] { c.read(reader); }), 134);
    }
}

TEST(VlxTableColumns, NamesMadeUnique)
{
    // Names are compared without regard to case, and an empty name is replaced by "Column" and its
    // position.
    TTableDefinition columns(5);
    columns[0].Name = "Name";
    columns[1].Name = "NAME";
    columns[2].Name = "";
    columns[3].Name = "Name_2";
    columns[4].Name = std::string(40, 'x');
    columns.push_back(columns[4]);
    VlxDataFile::MakeColumnNamesUnique(columns);
    EXPECT_EQ(columns[0].Name, "Name");
    EXPECT_EQ(columns[1].Name, "NAME_3"); // Name_2 is taken by a later column
    EXPECT_EQ(columns[2].Name, "Column3");
    EXPECT_EQ(columns[3].Name, "Name_2");
    // Names stay within 40 characters, so the copy is cut to 38 to make room for "_2".
    EXPECT_EQ(columns[5].Name, std::string(38, 'x') + "_2");
}
