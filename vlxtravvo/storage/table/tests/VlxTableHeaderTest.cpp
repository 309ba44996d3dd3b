/*
 * Checks the shared header code for levels 1 to 4 and the level-5 helpers for index names and
 * block length. Level1Header builds a small header byte by byte, independently of the writer, and
 * the tests read it, write it again or damage single bytes. Reading has a fixed order:
 * ReadFixedHeader leaves the reader at the first column record, and ReadColumnRecords goes on from
 * there with the column count just read. Failures are compared as engine error codes.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ByteFixtures.h"
#include "VlxCommon.h"
#include "VlxTableHeader.h"

namespace {

// Stores a length byte followed by the text, overwriting in place so that the size of the header
// stays the same. The bytes behind the text keep their zeros.
void PutShort(std::string& b, size_t at, const std::string& text)
{
    b[at] = static_cast<char>(text.size());
    b.replace(at + 1, text.size(), text);
}

int32_t EngineCode(const std::function<void()>& action)
{
    try {
        action();
    } catch (const EVlxEngine& e) {
        return e.ErrorCode();
    }
    return 0;
}

// A level-1 header laid out by hand: no magic, count at 0, columns at 75.
std::string Level1Header()
{
    // 75 bytes of fixed part and two column records of 46 bytes, 167 in all. Within a record the
    // name is at 2, the width at 43 and the type at 45.
    std::string b(75 + 2 * 46, '\0');
    Put32(b, 0, 12);               // record count
    Put16(b, 4, 9);                // record size
    Put16(b, 6, 0x8002);           // column count, bit 15 ignored
    // 0x0021 has a bit set above the low four, so a reader that took the whole word would see 33
    // names instead of 1.
    Put16(b, 8, 0x0021);           // index names: low four bits count
    PutShort(b, 10, "BY\x8ENAME"); // OEM A-umlaut
    size_t c = 75;
    b[c] = 1;
    b[c + 1] = 1;
    PutShort(b, c + 2, "Name");
    b[c + 43] = 5;
    b[c + 45] = ftChar;
    c += 46;
    b[c] = 1;
    b[c + 1] = 2;
    PutShort(b, c + 2, "Notes");
    b[c + 43] = 3;
    b[c + 45] = ftMemo;
    return b;
}

} // namespace

TEST(VlxTableHeader, LevelDetection)
{
    // Eight zero bytes carry no magic number, and that alone makes a file level 1.
    std::string b(8, '\0');
    EXPECT_EQ(VlxDataFile::DetectLevel(b, "t.dat"), 1);
    Put32(b, 0, VlxTableMagic);
    for (uint16_t level : {2, 3, 4, 5}) {
        Put16(b, 4, level);
        EXPECT_EQ(VlxDataFile::DetectLevel(b, "t.dat"), level);
    }
    Put16(b, 4, 6);
    EXPECT_EQ(EngineCode([&] { VlxDataFile::DetectLevel(b, "t.dat"); }), 134);
    // Two bytes can't hold the 4-byte magic, so such a file is refused instead of being taken for
    // level 1.
    EXPECT_EQ(EngineCode([&] { VlxDataFile::DetectLevel(std::string("\x64\xAA", 2), "t.dat"); }), 134);
}

TEST(VlxTableHeader, Level1FixtureReads)
{
    const std::string b = Level1Header();
    TVlxHeaderReader reader(b, "t.dat");
    TVlxTableHeaderFixed h = VlxDataFile::ReadFixedHeader(reader, 1);
    EXPECT_EQ(h.RecordCount, 12);
    EXPECT_EQ(h.RecordSize, 9);
    EXPECT_EQ(h.ColumnCount, 2);
    EXPECT_EQ(h.IndexNameCount, 1);
    ASSERT_EQ(h.IndexNames.size(), 1u);
    // The name is converted on reading: A-umlaut is 8E in the OEM code page and C4 in
    // Windows-1252.
    EXPECT_EQ(h.IndexNames[0], "BY\xC4NAME");
    EXPECT_EQ(reader.Position(), 75u);
    TTableDefinition columns = VlxDataFile::ReadColumnRecords(reader, 1, h.ColumnCount);
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(columns[0].Name, "Name");
    EXPECT_EQ(columns[1].Type, ftMemo);

    // Written again, the same bytes come out.
    TVlxHeaderWriter writer;
    VlxDataFile::WriteFixedHeader(writer, h);
    VlxDataFile::WriteColumnRecords(writer, columns, 1);
    // The writer leaves out the bits that the reader ignored, so 0x8002 comes back as 2 and 0x0021
    // as 1. Everything else must match, including the name turned back to OEM.
    std::string expected = b;
    Put16(expected, 6, 2);
    Put16(expected, 8, 1);
    EXPECT_EQ(writer.Bytes, expected);
}

TEST(VlxTableHeader, Level3And4Offsets)
{
    for (int32_t level : {2, 3, 4}) {
        SCOPED_TRACE(level);
        TVlxTableHeaderFixed h;
        h.Level = level;
        h.LanguageDriver = "ANS";
        h.RecordCount = 3;
        h.RecordSize = 40;
        h.ColumnCount = 1;
        h.Capacity = 500;
        h.IndexNames = {"ByName", "ById"};
        TColumnDefinition c;
        c.ColumnNo = 1;
        c.Name = "Title";
        c.Type = ftString;
        c.Width = 39;
        c.TypeDetail = 39;
        TVlxHeaderWriter writer;
        VlxDataFile::WriteFixedHeader(writer, h);
        // Level 3 adds 4 bytes to level 2, room for the length byte and the three letters of the
        // language driver.
        EXPECT_EQ(writer.Bytes.size(), level == 2 ? 691u : level == 3 ? 695u : 2274u);
        VlxDataFile::WriteColumnRecords(writer, {c}, level);
        TVlxHeaderReader reader(writer.Bytes, "t.dat");
        EXPECT_EQ(VlxDataFile::DetectLevel(writer.Bytes, "t.dat"), level);
        TVlxTableHeaderFixed r = VlxDataFile::ReadFixedHeader(reader, level);
        EXPECT_EQ(r.RecordCount, 3);
        EXPECT_EQ(r.RecordSize, 40);
        // Only level 4 stores a capacity; the older levels report 10000000 whatever was set before
        // writing. In the same way the language driver is lost in level 2.
        EXPECT_EQ(r.Capacity, level == 4 ? 500 : 10000000);
        EXPECT_EQ(r.LanguageDriver, level >= 3 ? "ANS" : "");
        EXPECT_EQ(r.IndexNames, h.IndexNames);
        TTableDefinition columns = VlxDataFile::ReadColumnRecords(reader, level, 1);
        EXPECT_EQ(columns[0].Name, "Title");
        EXPECT_EQ(columns[0].Width, 39);
        EXPECT_EQ(reader.Remaining(), 0u);
    }
}

TEST(VlxTableHeader, ImplausibleHeaders)
{
    // code is 134 for a corrupt header, while the memo width of 9 instead of 3 has its own code,
    // 124.
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
        int32_t code;
    } cases[] = {
        {"column count 0", [](std::string& b) { Put16(b, 6, 0); }, 134},
        {"column count 1001", [](std::string& b) { Put16(b, 6, 1001); }, 134},
        {"record size 0", [](std::string& b) { Put16(b, 4, 0); }, 134},
        {"negative record count", [](std::string& b) { Put32(b, 0, 0x80000000u); }, 134},
        {"index name longer than its entry", [](std::string& b) { b[10] = 13; }, 134},
        {"memo of an old width", [](std::string& b) { b[75 + 46 + 43] = 9; }, 124},
        {"cut inside the columns", [](std::string& b) { b.resize(75 + 50); }, 134},
        {"more columns than stored", [](std::string& b) { Put16(b, 6, 3); }, 134},
        {"only unused types",
         [](std::string& b) {
             // Both columns get unused types, which leaves no usable column. A single one is
             // accepted, as UnusedTypesKeptWithTheirWidthsAndRecordCount shows.
             b[75 + 45] = 14;
             b[75 + 46 + 45] = 15;
         },
         134},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string b = Level1Header();
        c.damage(b);
        // Both reading steps run inside the action, because some damage shows up in the fixed part
        // and some not before the column records.
        EXPECT_EQ(EngineCode([&] {
                      TVlxHeaderReader reader(b, "t.dat");
                      TVlxTableHeaderFixed h = VlxDataFile::ReadFixedHeader(reader, 1);
                      VlxDataFile::ReadColumnRecords(reader, 1, h.ColumnCount);
                  }),
                  c.code);
    }
    // The other fields get plausible values, so that the count of 51 index names at offset 22 is
    // what fails.
    std::string b(2274, '\0');
    Put32(b, 0, VlxTableMagic);
    Put16(b, 4, 4);
    Put16(b, 14, 10);
    Put16(b, 16, 1);
    Put32(b, 18, 1);
    Put16(b, 22, 51); // more index names than the area holds
    EXPECT_EQ(EngineCode([&] {
                  TVlxHeaderReader reader(b, "t.dat");
                  VlxDataFile::ReadFixedHeader(reader, 4);
              }),
              134);
}

TEST(VlxTableHeader, UnusedTypesKeptWithTheirWidthsAndRecordCount)
{
    // A column of an unused type keeps its place and width: the bytes of
    // the columns after it stay where they are.
    std::string b = Level1Header();
    b[75 + 45] = 14;
    TVlxHeaderReader reader(b, "t.dat");
    TVlxTableHeaderFixed h = VlxDataFile::ReadFixedHeader(reader, 1);
    TTableDefinition columns = VlxDataFile::ReadColumnRecords(reader, 1, h.ColumnCount);
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(columns[0].Type, 14);
    EXPECT_EQ(columns[1].Name, "Notes");
    EXPECT_EQ(columns[1].ColumnNo, 2);

    // The file size caps the count: 49 bytes behind the header hold 5 whole records of 9, and the
    // 4 left over are ignored. With room for 102 the stored 3 stands, and a file shorter than its
    // header gives 0.
    EXPECT_EQ(VlxDataFile::RecordCountInFile(12, 75 + 5 * 9 + 4, 75, 9), 5);
    EXPECT_EQ(VlxDataFile::RecordCountInFile(3, 1000, 75, 9), 3);
    EXPECT_EQ(VlxDataFile::RecordCountInFile(3, 10, 75, 9), 0);
}

TEST(VlxTableHeader, Level5IndexNamesAndBlockLength)
{
    TVlxHeaderWriter writer;
    // 44 characters fill an entry completely: 2 + 44 * 2 = 90 bytes. Fifty such entries from
    // offset 25 on end at 4525.
    std::vector<std::u16string> names {u"ByName", u"Stra\u00dfe", std::u16string(44, u'k')};
    VlxDataFile::WriteIndexNames5(writer, names);
    ASSERT_EQ(writer.Bytes.size(), 4525u);
    EXPECT_EQ(writer.Bytes.substr(23, 6),
              std::string("\x03\x00\x06\x00"
                          "B\x00",
                          6));
    EXPECT_EQ(writer.Bytes.substr(25 + 90, 4), std::string("\x06\x00S\x00", 4));
    TVlxHeaderReader reader(writer.Bytes, "t.dat");
    EXPECT_EQ(VlxDataFile::ReadIndexNames5(reader), names);
    EXPECT_EQ(reader.Position(), 4525u);

    std::string bad = writer.Bytes;
    bad[23] = 51;
    TVlxHeaderReader badCount(bad, "t.dat");
    EXPECT_EQ(EngineCode([&] { VlxDataFile::ReadIndexNames5(badCount); }), 134);
    bad = writer.Bytes;
    bad[25] = 45; // first name longer than its entry
    TVlxHeaderReader badName(bad, "t.dat");
    EXPECT_EQ(EngineCode([&] { VlxDataFile::ReadIndexNames5(badName); }), 134);

    // 3663 is where the length jumps: 4529 + 3663 is exactly 8192, and since 8192 bytes of padding
    // are not enough, the end moves to 24576 with 16384 bytes of padding. 3664 ends there too,
    // with 16383.
    for (int32_t size : {0, 100, 3663, 3664, 20000}) {
        SCOPED_TRACE(size);
        const int32_t length = VlxDataFile::Level5BlockLength(size);
        EXPECT_EQ((4529 + length) % 8192, 0);
        EXPECT_GT(length - size, 8192);
        EXPECT_LE(length - size, 16384);
        EXPECT_TRUE(VlxDataFile::Level5BlockLengthFits(length, 4529 + length));
        EXPECT_FALSE(VlxDataFile::Level5BlockLengthFits(length, 4529 + length - 1));
    }
    // Adding 4529 to this length would overflow 32 bits, and a wrapped, negative end must not pass
    // for one inside the file.
    EXPECT_FALSE(VlxDataFile::Level5BlockLengthFits(0x7FFFFFFF, 1 << 20));
    // -4529 puts the end at 0, which is a multiple of 8192 and inside the file, so only a check of
    // the length itself can refuse it.
    EXPECT_FALSE(VlxDataFile::Level5BlockLengthFits(-4529, 1 << 20));
}
