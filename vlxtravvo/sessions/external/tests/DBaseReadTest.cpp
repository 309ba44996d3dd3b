// Reading dBase files built byte by byte: every version the reader takes,
// the memo files of dBase III, dBase IV and FoxPro, deleted rows, logical
// and date fields, malformed headers and memo pointers, the columns a field
// becomes and the record images filled from fields.
#include "DBaseTestSupport.h"
#include "SysUnicode.h"
#include "VlxDBaseColumns.h"
#include "VlxFields.h"
#include "VlxTableColumns.h"

#include <gtest/gtest.h>

using namespace exttest;

namespace {

// Opens the file as a table and answers the number of the ETable raised
// (0 when it opened).
int OpenNumber(const std::string& file, std::string* message = nullptr)
{
    TDBaseTable table(&OsFileSystem());
    table.SetFileName(file);
    try {
        table.Open();
    } catch (const ETable& e) {
        // The caller's string is filled only on a refusal, so after a successful open it keeps
        // whatever it held before.
        if (message)
            *message = e.Message();
        table.Close();
        return e.ErrorNumber();
    }
    table.Close();
    return 0;
}

// With the deletion flag these widths make a record of 1 + 6 + 4 + 7 + 1 + 8 = 27 bytes. Row cuts
// longer values to the width, so a new test value must fit its field to arrive whole.
const std::vector<DbfField> kPlainFields
    = {{"NAME", 'C', 6}, {"QTY", 'N', 4}, {"PRICE", 'F', 7, 2}, {"OK", 'L', 1}, {"BORN", 'D', 8}};

} // namespace

TEST(DBaseReadTest, VersionThreeWithDeletedRowsLogicalsAndDates)
{
    TempDir dir;
    const auto& f = kPlainFields;
    // Six records are written and five expected, since the one flagged '*' is passed over. In the
    // logical field "T" and "j" stand for true, "y" for false and "?" for no value.
    WriteBytes(dir / "t.dbf",
               BuildDbf(0x03, f,
                        {Row(' ', f, {"Apple", "5", "1.50", "T", "20240131"}),
                         Row('*', f, {"gone", "1", "0.00", "T", "20000101"}),
                         Row(' ', f, {"\xE9t\xE9", "-12", "-3.25", "j", "        "}),
                         Row(' ', f, {"x", "0", "", "y", "19991231"}), Row(' ', f, {"y", "t", "", "?", ""}),
                         Row(' ', f, {"z", "", "", "", ""})}));
    std::vector<std::string> names;
    // Texts come back without their padding: "   5" in QTY reads as "5". A number field is not
    // checked on this road, so the stray "t" in QTY is delivered as it stands. A date is turned
    // round, 20240131 to 31.01.2024, and a blank one gives an empty text.
    EXPECT_EQ(ReadDbfRows(dir / "t.dbf", tcsAnsi, &names),
              (TextRows {{u"Apple", u"5", u"1.50", u"True", u"31.01.2024"},
                         {u"\u00e9t\u00e9", u"-12", u"-3.25", u"True", u""},
                         {u"x", u"0", u"", u"False", u"31.12.1999"},
                         {u"y", u"t", u"", u"", u""},
                         {u"z", u"", u"", u"", u""}}));
    EXPECT_EQ(names, (std::vector<std::string> {"NAME", "QTY", "PRICE", "OK", "BORN"}));
}

TEST(DBaseReadTest, ProgressCountsBytesOfTheDataFile)
{
    TempDir dir;
    const std::string bytes = BuildDbf(0x03, {{"A", 'C', 3}}, {" aaa", "*bbb", " ccc"});
    WriteBytes(dir / "p.dbf", bytes);
    TDBaseTable table(&OsFileSystem());
    table.SetFileName(dir / "p.dbf");
    table.Open();
    // The row count is a size in bytes here: a header of 65, three records of 4 and the end marker
    // make 78. It must not be used as a number of records.
    EXPECT_EQ(table.GetRowCount(), static_cast<int64_t>(bytes.size()));
    std::vector<int64_t> positions;
    for (table.First(); !table.Eof(); table.Next())
        positions.push_back(table.GetRowNo());
    // The position is the end of the record just read. The first ends at 69; the deleted second is
    // stepped over, so the next row ends at 77.
    EXPECT_EQ(positions, (std::vector<int64_t> {65 + 4, 65 + 12}));
    // At the end the position takes in the 0x1A byte as well, 78 of 78, so that progress measured
    // this way reaches its full value.
    EXPECT_EQ(table.GetRowNo(), table.GetRowCount());
    table.Close();
}

TEST(DBaseReadTest, OemCharacterSetConvertsTheTexts)
{
    TempDir dir;
    // Code page 850: 0x80 C-cedilla, 0x81 u-umlaut, 0xE1 sharp s.
    WriteBytes(dir / "oem.dbf", BuildDbf(0x03, {{"T", 'C', 3}}, {" \x80\x81\xE1"}));
    EXPECT_EQ(ReadDbfRows(dir / "oem.dbf", tcsOem), (TextRows {{u"\u00c7\u00fc\u00df"}}));
    // The same three bytes read as Windows-1252: 0x80 is the euro sign, 0xE1 an a with acute, and
    // 0x81, which has no character there, passes through as U+0081.
    EXPECT_EQ(ReadDbfRows(dir / "oem.dbf", tcsAnsi), (TextRows {{u"\u20ac\u0081\u00e1"}}));
}

TEST(DBaseReadTest, DBaseThreeMemos)
{
    TempDir dir;
    std::vector<int> blocks;
    const std::string long600 = std::string(600, 'q');
    // The memos start at blocks 1, 2, 3 and 4. The last needs 601 bytes with its end mark and so
    // fills blocks 4 and 5, which makes a file of 6 blocks. The third is given its length, 8,
    // because the literal would otherwise stop at the zero byte.
    WriteBytes(dir / "m.dbt",
               BuildDbt3({"line1\r\nline2", "a\nb\r\rc", std::string("cut\0here", 8), long600}, blocks));
    const std::vector<DbfField> f = {{"ID", 'N', 2}, {"NOTE", 'M', 10}};
    // Records 5 to 8 hold pointers that lead to no memo: blank, block 9999 in a file of 6 blocks,
    // letters, and a number too large for 32 bits.
    WriteBytes(dir / "m.dbf",
               BuildDbf(0x83, f,
                        {Row(' ', f, {"1", MemoRef(blocks[0])}), Row(' ', f, {"2", MemoRef(blocks[1])}),
                         Row(' ', f, {"3", MemoRef(blocks[2])}), Row(' ', f, {"4", MemoRef(blocks[3])}),
                         Row(' ', f, {"5", ""}), Row(' ', f, {"6", MemoRef(9999)}),
                         Row(' ', f, {"7", "garbage!"}), Row(' ', f, {"8", "9999999999"})}));
    // A lone LF or a lone CR becomes CR LF, so "\r\r" gives two line ends, while an existing CR LF
    // stays one. A zero byte ends the text, hence "cut". A bad pointer costs only its own memo:
    // the row is still delivered, with an empty text.
    EXPECT_EQ(ReadDbfRows(dir / "m.dbf"),
              (TextRows {{u"1", u"line1\r\nline2"},
                         {u"2", u"a\r\nb\r\n\r\nc"},
                         {u"3", u"cut"},
                         {u"4", AnsiToWide(long600)},
                         {u"5", u""},
                         {u"6", u""},
                         {u"7", u""},
                         {u"8", u""}}));
}

TEST(DBaseReadTest, DBaseFourMemosCarryTheirLength)
{
    TempDir dir;
    std::vector<int> blocks;
    // The stored length counts the 8 bytes before the text: "four\r\nfive" has 10 characters and
    // is stored as 18. The blocks are padded with zeros and not with 0x1A, so the length has to
    // end the text.
    WriteBytes(dir / "m.dbt", BuildDbt4({"four\r\nfive", "no end mark needed"}, blocks));
    WriteBytes(dir / "m.dbf",
               BuildDbf(0x8B, {{"NOTE", 'M', 10}}, {" " + MemoRef(blocks[0]), " " + MemoRef(blocks[1])}));
    EXPECT_EQ(ReadDbfRows(dir / "m.dbf"), (TextRows {{u"four\r\nfive"}, {u"no end mark needed"}}));

    // A stored length past the end of the file ends the text there; one
    // shorter than the header gives an empty memo.
    WriteBytes(dir / "l.dbt", BuildDbt4({"abc"}, blocks, 0x7FFFFFFF));
    WriteBytes(dir / "l.dbf", BuildDbf(0x8B, {{"NOTE", 'M', 10}}, {" " + MemoRef(blocks[0])}));
    // Behind "abc" the block holds 501 zero bytes up to the end of the file. None of them may show
    // up in the text.
    EXPECT_EQ(ReadDbfRows(dir / "l.dbf"), (TextRows {{u"abc"}}));
    // A length of 3 is less than the 8 bytes it should include; taking 8 off it would give -5,
    // which must not turn into a huge unsigned count.
    WriteBytes(dir / "l.dbt", BuildDbt4({"abc"}, blocks, 3));
    EXPECT_EQ(ReadDbfRows(dir / "l.dbf"), (TextRows {{u""}}));
}

TEST(DBaseReadTest, FoxProMemos)
{
    struct Case {
        const char* what;
        int blockSize;
        int headerBlockSize;
        int64_t storedLength;
        std::u16string second;
    };
    // The second text has 63 characters, 71 bytes with its 8-byte head, so it crosses a 64-byte
    // block. With blocks of 64 the memos start at blocks 8 and 9, because the 512-byte header
    // fills the first eight; with blocks of 512 they start at 1 and 2. A stored length of -1 means
    // the true one.
    const std::vector<Case> cases = {
        {"64-byte blocks", 64, 64, -1, u"second memo, longer than one block of sixty-four bytes, goes on"},
        {"the block size of the header", 512, 512, -1,
         u"second memo, longer than one block of sixty-four bytes, goes on"},
        {"no block size in the header: 64", 64, 0, -1,
         u"second memo, longer than one block of sixty-four bytes, goes on"},
        {"a length past the end of the file", 64, 64, 1 << 30,
         u"second memo, longer than one block of sixty-four bytes, goes on"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::vector<int> blocks;
        const std::string second = WideToAnsi(c.second);
        WriteBytes(dir / "f.fpt", BuildFpt({"first\r\n", second}, c.blockSize, c.headerBlockSize, blocks));
        // The stored length does not move the blocks, so the numbers from the first build stay
        // valid and those of the second can be dropped.
        if (c.storedLength >= 0) {
            std::vector<int> ignored;
            WriteBytes(
                dir / "f.fpt",
                BuildFpt({"first\r\n", second}, c.blockSize, c.headerBlockSize, ignored, c.storedLength));
        }
        WriteBytes(dir / "f.dbf",
                   BuildDbf(0xF5, {{"NOTE", 'M', 10}}, {" " + MemoRef(blocks[0]), " " + MemoRef(blocks[1])}));
        const TextRows rows = ReadDbfRows(dir / "f.dbf");
        ASSERT_EQ(rows.size(), 2u) << c.what;
        // An overlong length is written into both memos. The first would then run on towards the
        // second, so its text is checked only when the lengths are true.
        if (c.storedLength < 0) {
            EXPECT_EQ(rows[0][0], u"first\r\n") << c.what;
        }
        EXPECT_EQ(rows[1][0], c.second) << c.what;
    }
}

TEST(DBaseReadTest, MemoFilesAreFoundWhateverTheirLetterCase)
{
    TempDir dir;
    {
        // The block ends the life of the writing table before the file is opened again for
        // reading. No x.dbf exists at the start, so the structure is set up before the table is
        // opened for writing.
        TDBaseTable table(&OsFileSystem());
        table.SetFileName(dir / "x.dbf");
        table.CopyStructure({{"Note", ftMemo}}, 0);
        table.Writing = 1;
        table.Open();
        table.Append();
        table.SetFieldText(0, u"kept\r\nacross");
        table.Post();
        table.Close();
    }
    ASSERT_TRUE(Exists(dir / "x.dbt"));
    EXPECT_EQ(ReadDbfRows(dir / "x.dbf"), (TextRows {{u"kept\r\nacross"}}));

    // Without a memo file every memo reads as empty.
    std::filesystem::remove(dir / "x.dbt");
    // A missing memo file is no reason to refuse the table: the row is still there.
    EXPECT_EQ(ReadDbfRows(dir / "x.dbf"), (TextRows {{u""}}));
}

TEST(DBaseReadTest, MalformedFilesAreRefused)
{
    TempDir dir;
    const std::string good = BuildDbf(0x03, {{"A", 'C', 3}, {"B", 'N', 2}}, {" abc 1", " def 2"});
    // Two descriptors give a header of 97 bytes, and two records of 1 + 3 + 2 = 6 bytes give 12,
    // then the end marker: 110 in all. The patches below are chosen against these sizes.
    ASSERT_EQ(good.size(), 97u + 12 + 1);
    struct Case {
        const char* what;
        std::string bytes;
        int number;
    };
    // Overwrites bytes in place, so the file keeps its 110 bytes and a case differs from the sound
    // file only in the patched value. Values with zero bytes need an explicit length, or the
    // literal would end early.
    auto patched = [&good](size_t at, std::string bytes) {
        std::string b = good;
        b.replace(at, bytes.size(), bytes);
        return b;
    };
    // Each case breaks one rule that ties the header to the file. The least header is 32 + 1 = 33
    // bytes. A record size of 7 does not match fields that need 6. Three records would need 97 +
    // 18 = 115 bytes of the 110. The count near 2^32 times 6 no longer fits in 32 bits, so a
    // product that wrapped could pass for a small size.
    const std::vector<Case> cases = {
        {"an empty file", "", 2},
        {"a header cut short", good.substr(0, 20), 2},
        {"a header cut inside the descriptors", good.substr(0, 70), 2},
        {"version 0x30", patched(0, "\x30"), 153},
        {"version 0x04", patched(0, "\x04"), 153},
        {"a header size below 33", patched(8, std::string("\x20\x00", 2)), 2},
        {"a header size past the file", patched(8, std::string("\xFF\xFF", 2)), 2},
        {"a record size that the fields do not fill", patched(10, std::string("\x07\x00", 2)), 2},
        {"a record size of 0", patched(10, std::string("\x00\x00", 2)), 2},
        {"a field longer than the record", patched(32 + 16, "\xF0"), 2},
        {"more records than the file holds", patched(4, std::string("\x03\x00\x00\x00", 4)), 2},
        {"a record count near 2^32", patched(4, std::string("\xFF\xFF\xFF\xFF", 4)), 2},
    };
    for (const Case& c : cases) {
        WriteBytes(dir / "bad.dbf", c.bytes);
        std::string message;
        EXPECT_EQ(OpenNumber(dir / "bad.dbf", &message), c.number) << c.what;
        if (c.number == 153)
            // A version the reader does not take is named with its kind.
            EXPECT_NE(message.find("\"" + (dir / "bad.dbf") + "\" is a "), std::string::npos) << message;
        else
            EXPECT_EQ(message, "Cannot open dBase file \"" + (dir / "bad.dbf") + "\".") << c.what;
        // A refused open must leave the file byte for byte as it was.
        EXPECT_EQ(ReadBytes(dir / "bad.dbf"), c.bytes) << c.what;
    }
    EXPECT_EQ(OpenNumber(dir / "missing.dbf"), 1);
    EXPECT_EQ(OpenNumber(dir / "missing"), 1);
}

TEST(DBaseReadTest, TheRecordsOfTheFileDecideWhereReadingEnds)
{
    TempDir dir;
    // The header counts one record, the file holds two and a partial third.
    std::string bytes = BuildDbf(0x03, {{"A", 'C', 3}}, {" one", " two"});
    // A count lower than the records present is accepted, unlike one that is too high. Without its
    // end marker and with 3 of the 4 bytes of a third record, the file yields only the two whole
    // ones.
    bytes[4] = 1;
    bytes.pop_back();
    bytes += " th";
    WriteBytes(dir / "more.dbf", bytes);
    EXPECT_EQ(ReadDbfRows(dir / "more.dbf"), (TextRows {{u"one"}, {u"two"}}));

    // A record of one byte (no fields): the end marker is no record.
    WriteBytes(dir / "none.dbf", BuildDbf(0x03, {}, {" ", " "}));
    // Here the 0x1A is as long as a record, so size alone cannot tell it from a third one. The two
    // rows have no columns.
    EXPECT_EQ(ReadDbfRows(dir / "none.dbf"), (TextRows {{}, {}}));

    // The end of the descriptors is the 0x0D byte, also with room after it.
    std::string room = BuildDbf(0x03, {{"A", 'C', 3}}, {" abc"});
    room.insert(65, std::string(32, '\0'));
    room[8] = static_cast<char>(97);
    WriteBytes(dir / "room.dbf", room);
    EXPECT_EQ(ReadDbfRows(dir / "room.dbf"), (TextRows {{u"abc"}}));
}

TEST(DBaseReadTest, ColumnsMadeForFields)
{
    struct Case {
        DbfField field;
        int32_t type;
        int32_t sizeWord;
    };
    // Whole numbers are placed by width: up to 2 characters Byte, up to 4 Int16, up to 8 LongInt,
    // and Float at 9. Decimals force Float at a small width too, as F3.1 shows. The size word of a
    // Float is the width less 2, times 16, plus the decimals: N10.2 gives 8 * 16 + 2 = 130.
    const std::vector<Case> cases = {
        {{"C1", 'C', 1}, ftChar, 0},
        {{"C20", 'C', 20}, ftString, 20},
        {{"D", 'D', 8}, ftDate, 0},
        {{"L", 'L', 1}, ftBoolean, 0},
        {{"M", 'M', 10}, ftMemo, 0},
        {{"N1", 'N', 1}, ftByte, 0},
        {{"N2", 'N', 2}, ftByte, 0},
        {{"N3", 'N', 3}, ftInt16, 0},
        {{"N4", 'F', 4}, ftInt16, 0},
        {{"N5", 'N', 5}, ftLongInt, 0},
        {{"N8", 'N', 8}, ftLongInt, 0},
        {{"N9", 'N', 9}, ftFloat, 7 * 16},
        {{"N10.2", 'N', 10, 2}, ftFloat, 8 * 16 + 2},
        {{"F3.1", 'F', 3, 1}, ftFloat, 16 + 1},
    };
    for (const Case& c : cases) {
        TVlxDBaseField field;
        std::copy(c.field.name.begin(), c.field.name.end(), field.Bytes);
        field.Bytes[11] = static_cast<uint8_t>(c.field.type);
        field.Bytes[16] = static_cast<uint8_t>(c.field.length);
        field.Bytes[17] = static_cast<uint8_t>(c.field.decimals);
        const TVlxDbfColumnSpec spec = VlxDBase::ColumnForField(field);
        EXPECT_EQ(spec.Name, c.field.name);
        EXPECT_EQ(spec.Type, c.type) << c.field.name;
        EXPECT_EQ(spec.SizeWord, c.sizeWord) << c.field.name;
    }
    TVlxDBaseField general;
    general.Bytes[11] = 'G';
    try {
        VlxDBase::ColumnForField(general);
        ADD_FAILURE() << "a G field became a column";
    } catch (const ETable& e) {
        EXPECT_EQ(e.Message(), "Unknown field type in table: G");
        EXPECT_EQ(e.ErrorNumber(), 144);
    }
}

TEST(DBaseReadTest, RecordImagesFilledFromFields)
{
    TempDir dir;
    std::vector<int> blocks;
    WriteBytes(dir / "r.dbt", BuildDbt3({"memo\ntext"}, blocks));
    const std::vector<DbfField> fields
        = {{"C", 'C', 1},    {"S", 'C', 6},  {"B", 'N', 2}, {"I", 'N', 4}, {"L", 'N', 8},
           {"F", 'N', 9, 2}, {"OK", 'L', 1}, {"D", 'D', 8}, {"M", 'M', 10}};
    WriteBytes(
        dir / "r.dbf",
        BuildDbf(0x83, fields,
                 {Row(' ', fields,
                      {"x", "ab", "7", "-123", "-1000000", "1234.56", "N", "20240229", MemoRef(blocks[0])}),
                  Row(' ', fields, {"y", "", "0", "0", "0", "0.00", "?", "", ""}),
                  Row('*', fields, {"z", "", "-5", "0", "0", "0.00", "T", "20240101", ""}),
                  Row(' ', fields, {"z", "x", "1", "abc", "0", "0.00", "T", "20240101", ""})}));
    TVlxDBaseFile file;
    ASSERT_EQ(VlxDBase::OpenDbf(&OsFileSystem(), dir / "r.dbf", file), 0);
    const std::vector<TVlxDbfColumnSpec> specs = VlxDBase::DefineColumnsFromDbf(file);
    ASSERT_EQ(specs.size(), fields.size());
    // Value sizes of the engine's record fields, without value-present bytes.
    const std::vector<int32_t> sizes = {1, 7, 1, 2, 4, 8, 1, 4, 4};
    std::vector<TVlxDbfColumnLayout> layout;
    int32_t offset = 0;
    for (size_t c = 0; c < specs.size(); ++c) {
        layout.push_back({specs[c].Type, offset, sizes[c], false});
        offset += sizes[c];
    }
    std::vector<std::string> memos;
    // Stands in for the memo store: it keeps the text and hands back 10 for the first memo, 20 for
    // the second, so that a reference in the record image can be told from a block number. An
    // answer of 0 means stored.
    const TVlxDbfMemoWriter writeMemo = [&memos](int32_t, const std::string& text, int32_t& reference) {
        memos.push_back(text);
        reference = static_cast<int32_t>(memos.size()) * 10;
        return 0;
    };
    std::vector<uint8_t> record(static_cast<size_t>(offset));
    int32_t failed = -1;

    // Records are numbered from 1, and the conversion works on the record last read, so the read
    // has to come first.
    ASSERT_EQ(VlxDBase::ReadRecord(file, 1), 0);
    ASSERT_EQ(VlxDBase::DbfRecordToBuffer(file, layout, record.data(), record.size(), 3, writeMemo, failed),
              0);
    // On success the failed column is set to 0. That is free to mean none because columns are
    // counted from 1.
    EXPECT_EQ(failed, 0);
    char c = 0;
    std::string s;
    uint8_t b = 0;
    int16_t i16 = 0;
    int32_t i32 = 0;
    double f = 0;
    EXPECT_TRUE(GetFieldChar(record.data(), layout[0].Offset, 1, c, 3, false));
    EXPECT_EQ(c, 'x');
    EXPECT_TRUE(GetFieldString(record.data(), layout[1].Offset, 7, s, 3, false));
    EXPECT_EQ(s, "ab");
    EXPECT_TRUE(GetFieldByte(record.data(), layout[2].Offset, 1, b, 3, false));
    EXPECT_EQ(b, 7);
    EXPECT_TRUE(GetFieldSmallInt(record.data(), layout[3].Offset, 2, i16, 3, false));
    EXPECT_EQ(i16, -123);
    EXPECT_TRUE(GetFieldInteger(record.data(), layout[4].Offset, 4, i32, 3, false));
    EXPECT_EQ(i32, -1000000);
    EXPECT_TRUE(GetFieldFloat(record.data(), layout[5].Offset, 8, f, 3, false));
    EXPECT_DOUBLE_EQ(f, 1234.56);
    EXPECT_TRUE(GetFieldByte(record.data(), layout[6].Offset, 1, b, 3, false));
    EXPECT_EQ(b, 0);
    GetFieldInteger(record.data(), layout[7].Offset, 4, i32, 3, false);
    // A date is packed as year * 512 + month * 32 + day, which gives 1036381 for 29 February 2024.
    EXPECT_EQ(i32, 2024 * 512 + 2 * 32 + 29);
    GetFieldInteger(record.data(), layout[8].Offset, 4, i32, 3, false);
    EXPECT_EQ(i32, 10);
    // The line ends are already made CR LF when the writer gets the text.
    EXPECT_EQ(memos, std::vector<std::string> {"memo\r\ntext"});

    // A blank date is no date, a blank memo no memo, "?" no value.
    ASSERT_EQ(VlxDBase::ReadRecord(file, 2), 0);
    ASSERT_EQ(VlxDBase::DbfRecordToBuffer(file, layout, record.data(), record.size(), 3, writeMemo, failed),
              0);
    // The image still held the date and memo reference of record 1, so the zeros prove that blank
    // fields are written and not skipped.
    GetFieldInteger(record.data(), layout[7].Offset, 4, i32, 3, false);
    EXPECT_EQ(i32, 0);
    GetFieldInteger(record.data(), layout[8].Offset, 4, i32, 3, false);
    EXPECT_EQ(i32, 0);
    EXPECT_TRUE(GetFieldByte(record.data(), layout[6].Offset, 1, b, 3, false));
    EXPECT_EQ(b, 0);
    // A blank memo field does not call the writer, so no empty memo is stored.
    EXPECT_EQ(memos.size(), 1u);

    // -5 does not fit the Byte column of an N2 field: an error, never a
    // low byte.
    ASSERT_EQ(VlxDBase::ReadRecord(file, 3), 0);
    // Reading by number delivers deleted records too; a caller that wants only live ones has to
    // ask IsDeleted.
    EXPECT_TRUE(VlxDBase::IsDeleted(file));
    EXPECT_EQ(VlxDBase::DbfRecordToBuffer(file, layout, record.data(), record.size(), 3, writeMemo, failed),
              -81);
    EXPECT_EQ(failed, 3);

    ASSERT_EQ(VlxDBase::ReadRecord(file, 4), 0);
    // Text that is no number gives -46, whereas a number outside the column's range gave -81
    // above. The failed column is again counted from 1: "abc" stands in the fourth.
    EXPECT_EQ(VlxDBase::DbfRecordToBuffer(file, layout, record.data(), record.size(), 3, writeMemo, failed),
              -46);
    EXPECT_EQ(failed, 4);

    // A memo that cannot be stored stops it with the writer's error.
    ASSERT_EQ(VlxDBase::ReadRecord(file, 1), 0);
    const TVlxDbfMemoWriter failing = [](int32_t, const std::string&, int32_t&) { return -3; };
    EXPECT_EQ(VlxDBase::DbfRecordToBuffer(file, layout, record.data(), record.size(), 3, failing, failed),
              -3);
    EXPECT_EQ(failed, 9);

    // A layout outside the record image.
    layout[8].Offset = offset;
    // The memo reference would now take bytes 32 to 35 of a 32-byte image. The size passed in is
    // what lets the conversion refuse this with -49 and not write past the buffer.
    EXPECT_EQ(VlxDBase::DbfRecordToBuffer(file, layout, record.data(), record.size(), 3, writeMemo, failed),
              -49);
    VlxDBase::CloseDbf(file);
}

TEST(DBaseReadTest, AnImpossibleDateStopsTheRecord)
{
    TempDir dir;
    WriteBytes(dir / "d.dbf", BuildDbf(0x03, {{"D", 'D', 8}}, {" 20241301", " 2024ab01", " 20230229"}));
    TVlxDBaseFile file;
    ASSERT_EQ(VlxDBase::OpenDbf(&OsFileSystem(), dir / "d.dbf", file), 0);
    const std::vector<TVlxDbfColumnLayout> layout = {{ftDate, 0, 4, false}};
    uint8_t record[4] = {};
    int32_t failed = 0;
    // Month 13 and 29 February 2023, not a leap year, are digits that form no date and give -81;
    // "2024ab01" is not all digits and gives -46.
    const std::vector<int32_t> results = {-81, -46, -81};
    for (int k = 1; k <= 3; ++k) {
        ASSERT_EQ(VlxDBase::ReadRecord(file, k), 0);
        // No memo writer is needed, as the layout has no memo column.
        EXPECT_EQ(VlxDBase::DbfRecordToBuffer(file, layout, record, sizeof record, 3, nullptr, failed),
                  results[static_cast<size_t>(k - 1)]);
    }
}
