// Writing dBase files: the byte checklist of data and memo files from both
// writers (the external table and the field-by-field road of whole-table
// exports), the field made for each engine column type, field names, the
// memo block rules, numbers that do not fit, and an independent reader
// (python3-dbfread) listing the same values.
#include "DBaseTestSupport.h"
#include "SysUnicode.h"
#include "VlxDBaseColumns.h"
#include "VlxDBaseNumber.h"
#include "VlxTableColumns.h"

#include <gtest/gtest.h>

using namespace exttest;

namespace {

// The fields take 10, 6, 1, 8 and 10 bytes. With the deletion mark a record is 36 bytes long, and
// the header is 32 * 6 + 1 = 193 bytes. The expected fixture bytes rest on this order and these
// types, so a change here breaks both fixture tests.
const std::vector<TVlxDBaseColumnSource> kFixtureColumns
    = {{"Name", ftString, 10}, {"Qty", ftInt16}, {"Ok", ftBoolean}, {"Born", ftDate}, {"Note", ftMemo}};

// Returns a table already open for writing. The name, the columns and Writing are set first
// because Open creates the files from them. The count 0 passed to CopyStructure takes every
// column. A test that wants the files under their final names has to call Close first.
std::unique_ptr<TDBaseTable> CreateTable(const std::string& file,
                                         const std::vector<TVlxDBaseColumnSource>& columns)
{
    auto table = std::make_unique<TDBaseTable>(&OsFileSystem());
    table->SetFileName(file);
    table->CopyStructure(columns, 0);
    table->Writing = 1;
    table->Open();
    return table;
}

// Values go to the fields by position, counted from 0; fields beyond the last value keep what
// Append gave them. When SetFieldText throws, Post is not reached and no record is written.
void PostRow(TDBaseTable& table, const std::vector<std::u16string>& values)
{
    table.Append();
    for (size_t c = 0; c < values.size(); ++c)
        table.SetFieldText(static_cast<int32_t>(c), values[c]);
    table.Post();
}

} // namespace

TEST(DBaseWriteTest, TheExternalTableWritesTheChecklistBytes)
{
    TempDir dir;
    auto table = CreateTable(dir / "items", kFixtureColumns);
    // The files are written beside their names until Close moves them.
    EXPECT_FALSE(Exists(dir / "items.dbf"));
    // The rest of the working name is not known here, so the file is found by its extension. Since
    // items.dbf does not exist yet, the working file is the only .dbf in the folder. The rfind
    // call with start 0 below tests for a prefix.
    std::string written;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        if (entry.path().extension() == ".dbf")
            written = entry.path().string();
    ASSERT_EQ(written.rfind(dir / ".items.~", 0), 0u) << written;
    // The memo file shares the data file's working name; only the last four characters, ".dbf",
    // differ.
    const std::string writtenMemo = written.substr(0, written.size() - 4) + ".dbt";
    // Complete after the header: 0x0D at 192 and 0x1A at 193.
    const std::string empty = ReadBytes(written);
    ASSERT_EQ(empty.size(), 194u);
    // The last four of these bytes are the record count, still 0. The explicit length 8 is needed
    // because the literal would otherwise end at its first zero byte.
    EXPECT_EQ(empty.substr(0, 8), std::string("\x83\x5A\x06\x1A\0\0\0\0", 8));
    EXPECT_EQ(empty.substr(192), "\x0D\x1A");
    // A new memo file is one 512-byte header block. Its first four bytes hold the number of the
    // next free block, 1, because block 0 is the header itself.
    EXPECT_EQ(ReadBytes(writtenMemo), Le32Bytes(1) + std::string(508, '\0'));

    PostRow(*table, {u"Apple", u"5", u"True", u"31.01.2024", u"hi"});
    // Both files are complete after each record.
    EXPECT_EQ(ReadBytes(written), ExpectedFixtureDbf());
    EXPECT_EQ(ReadBytes(writtenMemo), ExpectedFixtureDbt());
    table->Close();
    EXPECT_FALSE(Exists(written));
    EXPECT_EQ(ReadBytes(dir / "items.dbf"), ExpectedFixtureDbf());
    EXPECT_EQ(ReadBytes(dir / "items.dbt"), ExpectedFixtureDbt());
    // Warnings can still be read after Close; the table keeps them.
    EXPECT_EQ(table->WarningCount(), 0);
}

// Here the caller drives each step that the table class otherwise takes: define the fields, create
// the files, clear the record, fill it, append it, close the memo file and finish the data file.
// Comparing with the same expected bytes keeps the two writers from drifting apart.
TEST(DBaseWriteTest, TheFieldByFieldRoadWritesTheSameBytes)
{
    TempDir dir;
    TVlxDBaseFile file;
    ASSERT_EQ(VlxDBase::DefineDbfFromColumns(file, kFixtureColumns, 0), 0);
    ASSERT_EQ(VlxDBase::CreateDbf(&OsFileSystem(), dir / "items.dbf", file), 0);
    VlxDBase::ClearRecord(file);
    const std::vector<std::string> texts = {"Apple", "5", "True", "31.01.2024", "hi"};
    // FillField counts fields from 1, whereas SetFieldText counts columns from 0, hence c + 1. The
    // texts are single-byte strings here, and the final false leaves them in the ANSI character
    // set.
    for (size_t c = 0; c < texts.size(); ++c)
        EXPECT_EQ(
            VlxDBase::FillField(file, static_cast<int32_t>(c + 1), kFixtureColumns[c].Type, texts[c], false),
            VlxDBase::dfOk);
    ASSERT_EQ(VlxDBase::AppendRecord(file, 1), 0);
    ASSERT_EQ(VlxDBase::CloseMemoFile(file), 0);
    ASSERT_EQ(VlxDBase::FinishWrite(file), 0);
    EXPECT_EQ(ReadBytes(dir / "items.dbf"), ExpectedFixtureDbf());
    EXPECT_EQ(ReadBytes(dir / "items.dbt"), ExpectedFixtureDbt());
}

// Integer fields are as wide as their longest value with its sign: -32768 needs 6 characters,
// -2147483648 needs 11 and the smallest 64-bit number 20. A float takes its digits plus 2, for
// sign and point, up to 15: 8 digits give 10, while 20 digits would give 22 and are held at 15.
// Strings stop at 254, and a date with time keeps only the 8 characters of its date.
TEST(DBaseWriteTest, FieldsMadeForEveryColumnType)
{
    struct Case {
        TVlxDBaseColumnSource column;
        char type;
        int32_t length;
        int32_t decimals;
    };
    const std::vector<Case> cases = {
        {{"", ftChar}, 'C', 1, 0},
        {{"", ftString, 30}, 'C', 30, 0},
        {{"", ftWideString, 254}, 'C', 254, 0},
        {{"", ftString, 300}, 'C', 254, 0},
        {{"", ftWideString, 1000}, 'C', 254, 0},
        {{"", ftInt16}, 'N', 6, 0},
        {{"", ftFloat, 0, 8, 2}, 'N', 10, 2},
        {{"", ftFloat, 0, 20, 4}, 'N', 15, 4},
        {{"", ftByte}, 'N', 3, 0},
        {{"", ftBoolean}, 'L', 1, 0},
        {{"", ftDate}, 'D', 8, 0},
        {{"", ftDateTime}, 'D', 8, 0},
        {{"", ftMemo}, 'M', 10, 0},
        {{"", ftWideMemo}, 'M', 10, 0},
        {{"", ftEnum}, 'C', 40, 0},
        {{"", ftRecordId}, 'N', 10, 0},
        {{"", ftLink}, 'N', 10, 0},
        {{"", ftBlob}, 'C', 9, 0},
        {{"", ftRelation}, 'C', 254, 0},
        {{"", ftTime}, 'C', 5, 0},
        {{"", ftLongInt}, 'N', 11, 0},
        {{"", ftInt64}, 'N', 20, 0},
        {{"", ftGuid}, 'C', 38, 0},
    };
    for (const Case& c : cases) {
        char type = 0;
        int32_t length = 0;
        int32_t decimals = 0;
        ASSERT_TRUE(VlxDBase::FieldForColumnType(c.column, type, length, decimals)) << c.column.Type;
        EXPECT_EQ(type, c.type) << c.column.Type;
        EXPECT_EQ(length, c.length) << c.column.Type;
        EXPECT_EQ(decimals, c.decimals) << c.column.Type;
    }
    char type = 0;
    int32_t length = 0;
    int32_t decimals = 0;
    // A type without a field makes the function return false. CopyStructure, tried below, turns
    // the same situation into an ETable that names the type number, even when an earlier column
    // was acceptable.
    EXPECT_FALSE(VlxDBase::FieldForColumnType({"", 14}, type, length, decimals));

    TempDir dir;
    TDBaseTable table(&OsFileSystem());
    try {
        table.CopyStructure({{"A", ftString, 3}, {"B", 15}}, 0);
        ADD_FAILURE() << "a type without a field was taken";
    } catch (const ETable& e) {
        EXPECT_EQ(e.ErrorNumber(), 144);
        EXPECT_EQ(e.Message(), "Unknown field type 15");
    }
}

TEST(DBaseWriteTest, HeaderOfTheColumnsChosen)
{
    // The count 2 limits the definition to the first two of three columns. The first name is split
    // into two literals because a hex escape would otherwise swallow the "e" that follows it.
    TVlxDBaseFile file;
    // A long string is capped at 254 and the fields after it stay aligned.
    ASSERT_EQ(VlxDBase::DefineDbfFromColumns(file,
                                             {{"Gr\xF6\xDF"
                                               "e-A",
                                               ftString, 300},
                                              {"\xE4rger-und-mehr-text", ftInt16},
                                              {"Memo", ftMemo}},
                                             2),
              0);
    EXPECT_EQ(file.Version(), VlxDBase::kVersionPlain) << "the memo column was not among the first two";
    ASSERT_EQ(file.FieldCount(), 2);
    // Names are put in upper case, umlauts and sharp s become two letters, and hyphens are
    // dropped. The cut to ten characters comes after that expansion, so the second name ends at
    // AERGERUNDM.
    EXPECT_EQ(file.Fields[0].Name(), "GROESSEA");
    EXPECT_EQ(file.Fields[1].Name(), "AERGERUNDM");
    // Offsets count from the record's start, where the deletion mark takes byte 0: 1 + 254 = 255.
    // The 6 bytes of the second field then bring the record to 261, and the header is 32 * 3 + 1 =
    // 97.
    EXPECT_EQ(file.Fields[1].Offset, 255);
    EXPECT_EQ(kxLE::GetU32(file.Fields[1].Bytes + 12), 255u);
    EXPECT_EQ(file.RecordSize(), 261);
    EXPECT_EQ(file.HeaderSize(), 97);

    // The same file object is defined again, so nothing of the earlier columns may survive. One
    // memo column is enough to change the version byte.
    ASSERT_EQ(VlxDBase::DefineDbfFromColumns(file, {{"A", ftString, 3}, {"Memo", ftWideMemo}}, 0), 0);
    EXPECT_EQ(file.Version(), VlxDBase::kVersionWithMemo);

    // More than the format's 16-bit sizes can describe.
    std::vector<TVlxDBaseColumnSource> many(300, {"S", ftString, 254});
    // 300 * 254 + 1 = 76201 bytes exceed the 65535 a record size can state, although the header,
    // 32 * 301 + 1 = 9633 bytes, would fit. The failure comes back as a negative number, not as an
    // exception.
    EXPECT_EQ(VlxDBase::DefineDbfFromColumns(file, many, 0), -152);
}

// The case's memo stands between two others, so a wrong block count shows up in the position of
// the memo after it. At least one 0x1A must follow the text: 511 + 1 bytes fill a block exactly,
// while 512 + 1 need a second one.
TEST(DBaseWriteTest, MemoBlocks)
{
    struct Case {
        const char* what;
        std::string text;
        std::string stored; // the memo bytes before the 0x1A padding
        size_t blocks;
    };
    // The blank stands right after the 255th character, so the line is cut there and the blank
    // must be restored. The row of 300 "x" has no blank at its cut, and an added one would change
    // the text.
    const std::string cutAtBlank = std::string(255, 'a') + " tail";
    const std::vector<Case> cases = {
        {"an empty memo still takes a block", "", "", 1},
        {"511 characters and their end mark fill one block", std::string(511, 'a'), std::string(511, 'a'), 1},
        {"512 characters take a second block for the end mark", std::string(512, 'b'), std::string(512, 'b'),
         2},
        {"600 characters without line breaks take two blocks", std::string(600, 'c'), std::string(600, 'c'),
         2},
        {"line feeds alone are written as CR LF", "l1\nl2\rl3\r\nl4", "l1\r\nl2\r\nl3\r\nl4", 1},
        {"a line cut at 255 characters gets nothing back", std::string(300, 'x'), std::string(300, 'x'), 1},
        {"a line cut at a blank gets its blank back", cutAtBlank, cutAtBlank, 1},
    };
    for (const Case& c : cases) {
        TempDir dir;
        {
            auto table = CreateTable(dir / "m.dbf", {{"Note", ftMemo}, {"N", ftString, 2}});
            PostRow(*table, {u"first", u"a"});
            PostRow(*table, {AnsiToWide(c.text), u"b"});
            PostRow(*table, {u"after", u"c"});
            table->Close();
        }
        const std::string dbt = ReadBytes(dir / "m.dbt");
        // Block 0 is the header, block 1 holds "first", the case starts at block 2 and "after"
        // takes the one block behind it. That makes 3 + blocks in all, which is also the next free
        // block number in the header.
        ASSERT_EQ(dbt.size(), (3 + c.blocks) * 512) << c.what;
        EXPECT_EQ(Le32Bytes(static_cast<uint32_t>(3 + c.blocks)), dbt.substr(0, 4)) << c.what;
        std::string expected = c.stored;
        expected.resize(c.blocks * 512, '\x1A');
        EXPECT_EQ(dbt.substr(1024, c.blocks * 512), expected) << c.what;
        EXPECT_EQ(dbt.substr((2 + c.blocks) * 512, 5), "after") << c.what;
        const std::string dbf = ReadBytes(dir / "m.dbf");
        // Two fields give a header of 32 * 3 + 1 = 97 bytes, and the deletion mark puts the first
        // memo reference at 98. Records are 1 + 10 + 2 = 13 bytes long, so steps of 13 reach the
        // references of records 2 and 3.
        EXPECT_EQ(dbf.substr(98 + 13, 10), MemoRef(2)) << c.what;
        EXPECT_EQ(dbf.substr(98 + 26, 10), MemoRef(static_cast<int>(2 + c.blocks))) << c.what;
        // And it reads back as written.
        const TextRows rows = ReadDbfRows(dir / "m.dbf");
        ASSERT_EQ(rows.size(), 3u) << c.what;
        // The comparison is with the stored text, not the original one, because single line feeds
        // and carriage returns have become CR LF on the way.
        EXPECT_EQ(rows[1][0], AnsiToWide(c.stored)) << c.what;
    }
}

TEST(DBaseWriteTest, NumbersBooleansDatesAndBlanks)
{
    TempDir dir;
    auto table = CreateTable(dir / "v.dbf",
                             {{"Price", ftFloat, 0, 4, 2},
                              {"Big", ftInt64},
                              {"Ok", ftBoolean},
                              {"Day", ftDateTime},
                              {"At", ftTime},
                              {"Text", ftString, 4}});
    PostRow(*table, {u"12.345", u"-9000000000000000001", u"", u"", u"14:05:09.007", u"abcdef"});
    PostRow(*table, {u"123456.7", u"12", u"ja", u"29.02.2024_10:00:00.000", u"", u""});
    PostRow(*table, {u"-0.001", u"+0012", u"nein", u"01.01.1900", u"", u" x "});
    PostRow(*table, {u"1.5E2", u"", u"t", u"", u"", u""});
    // Unlike PostRow with empty texts, this record never calls SetFieldText, so it shows what
    // Append alone leaves in each field.
    table->Append(); // nothing set: blanks, F for the logical field
    table->Post();
    // The inner handler checks number and message, then rethrows so that EXPECT_THROW sees the
    // exception. No Post follows, and the size check below confirms that the file still holds five
    // records.
    EXPECT_THROW(
        {
            try {
                table->SetFieldText(0, u"abc");
            } catch (const ETable& e) {
                EXPECT_EQ(e.ErrorNumber(), 46);
                EXPECT_EQ(e.Message(), "\"abc\" is not a valid number");
                throw;
            }
        },
        ETable);
    table->Close();
    // Only the number that does not fit is reported: 123456.70 needs 9 characters and the field
    // has 6. Cutting "abcdef" to 4 characters or dropping the seconds of a time gives no warning.
    // The record number in the message counts from 1.
    ASSERT_EQ(table->WarningCount(), 1);
    EXPECT_EQ(table->Warnings()[0], "The value exceeds the allowed range: field PRICE of record 2");

    const std::string dbf = ReadBytes(dir / "v.dbf");
    // Six fields make a header of 225 bytes, and each record takes 45. With the closing 0x1A the
    // file comes to 225 + 5 * 45 + 1 = 451 bytes.
    const size_t header = 32 * 7 + 1;
    const size_t size = 1 + 6 + 20 + 1 + 8 + 5 + 4;
    ASSERT_EQ(dbf.size(), header + 5 * size + 1);
    auto record = [&](size_t k) { return dbf.substr(header + (k - 1) * size, size); };
    // 12.345 rounds up to 12.35, and the 19-digit integer keeps its last digit, which a double
    // could not hold. In record 3, -0.001 rounds to zero and loses its minus sign.
    EXPECT_EQ(record(1), "  12.35-9000000000000000001F        14:05abcd");
    EXPECT_EQ(record(2), " ******                  12T20240229     " + std::string(4, ' '));
    EXPECT_EQ(record(3), "   0.00                  12F19000101      x  ");
    EXPECT_EQ(record(4), " 150.00                    T             " + std::string(4, ' '));
    EXPECT_EQ(record(5), "                           F             " + std::string(4, ' '));
}

TEST(DBaseWriteTest, TheFieldByFieldRoadFormsEachType)
{
    TempDir dir;
    TVlxDBaseFile file;
    const std::vector<TVlxDBaseColumnSource> columns
        = {{"Qty", ftInt16}, {"Ok", ftBoolean},         {"Id", ftRecordId},
           {"Born", ftDate}, {"Val", ftFloat, 0, 6, 1}, {"Name", ftString, 5}};
    ASSERT_EQ(VlxDBase::DefineDbfFromColumns(file, columns, 0), 0);
    ASSERT_EQ(VlxDBase::CreateDbf(&OsFileSystem(), dir / "f.dbf", file), 0);
    // The results list may be shorter than the texts; fields beyond its end are expected to answer
    // dfOk. An empty list therefore means that every field succeeds.
    struct Case {
        std::vector<std::string> texts;
        std::string record;
        std::vector<int32_t> results;
        bool oem = false;
    };
    // A number that is too long fills its field with asterisks, while a text that is no number
    // leaves it blank; both are told apart by the result. For the logical field "", "Nein" and
    // "false" give F, but "maybe" gives T.
    const std::vector<Case> cases = {
        {{"5", "True", "1234567890", "31.01.2024", "2.25", "ab"},
         "      5T123456789020240131     2.3ab   ",
         {}},
        {{"1234567", "", "", "", "", ""}, " ******F" + std::string(31, ' '), {VlxDBase::dfTooLong}},
        {{"-1", "Nein", "12", "", "1e9", "\xE4\xF6\xFC\xDF"},
         "     -1F        12        ********\x84\x94\x81\xE1 ",
         {VlxDBase::dfOk, VlxDBase::dfOk, VlxDBase::dfOk, VlxDBase::dfOk, VlxDBase::dfTooLong},
         true},
        {{"0", "false", "", "", "x", ""},
         "      0F" + std::string(31, ' '),
         {0, 0, 0, 0, VlxDBase::dfNotANumber}},
        {{"0", "maybe", "", "", "", ""}, "      0T" + std::string(31, ' '), {}},
    };
    for (const Case& c : cases) {
        // All cases share one record buffer, so it has to be cleared first or values of the case
        // before would remain. Nothing is appended; the check is on the buffer itself.
        VlxDBase::ClearRecord(file);
        for (size_t i = 0; i < c.texts.size(); ++i) {
            const int32_t result
                = VlxDBase::FillField(file, static_cast<int32_t>(i + 1), columns[i].Type, c.texts[i], c.oem);
            const int32_t expected = i < c.results.size() ? c.results[i] : VlxDBase::dfOk;
            EXPECT_EQ(result, expected) << c.texts[i];
        }
        EXPECT_EQ(file.Record, c.record);
    }
    VlxDBase::CloseDbf(file);
}

// Rounding works on the decimal digits, with halves going away from zero: 0.125 gives 0.13 and
// -0.125 gives -0.13. The length is checked after rounding, so 9.995 becomes 10.00, which fits 5
// characters but not 4. Twenty nines stay exact, which a double could not manage. An empty text is
// a valid blank, whereas a lone "-" is not a number.
TEST(DBaseWriteTest, DecimalTextsAreFormattedExactly)
{
    struct Case {
        std::string text;
        int32_t length;
        int32_t decimals;
        std::string field;
        int32_t result;
    };
    const std::vector<Case> cases = {
        {"0.125", 6, 2, "  0.13", VlxDBase::dfOk},
        {"-0.125", 6, 2, " -0.13", VlxDBase::dfOk},
        {"9.995", 5, 2, "10.00", VlxDBase::dfOk},
        {"9.995", 4, 2, "****", VlxDBase::dfTooLong},
        {"99999999999999999999", 20, 0, "99999999999999999999", VlxDBase::dfOk},
        {"  7  ", 3, 0, "  7", VlxDBase::dfOk},
        {"3,5", 4, 1, " 3.5", VlxDBase::dfOk},
        {"-0.0001", 5, 2, " 0.00", VlxDBase::dfOk},
        {"2.5E-1", 5, 2, " 0.25", VlxDBase::dfOk},
        {"1E400", 5, 0, "     ", VlxDBase::dfNotANumber},
        {".5", 3, 0, "  1", VlxDBase::dfOk},
        {"5.", 3, 1, "5.0", VlxDBase::dfOk},
        {"", 3, 0, "   ", VlxDBase::dfOk},
        {"1 2", 3, 0, "   ", VlxDBase::dfNotANumber},
        {"-", 3, 0, "   ", VlxDBase::dfNotANumber},
    };
    for (const Case& c : cases) {
        std::string field;
        EXPECT_EQ(VlxDBase::FormatNumberField(c.text, c.length, c.decimals, field), c.result) << c.text;
        EXPECT_EQ(field, c.field) << c.text;
    }
}

TEST(DBaseWriteTest, AppendStartsAnEmptyRecordAndReadingModeRefusesIt)
{
    TempDir dir;
    auto table = CreateTable(dir / "a.dbf", {{"A", ftString, 3}, {"B", ftBoolean}, {"C", ftInt16}});
    PostRow(*table, {u"abc", u"True", u"7"});
    // Only the first field is set, so the "True" and "7" of the row before would show up if Append
    // did not reset the record.
    table->Append();
    table->SetFieldText(0, u"x");
    table->Post();
    table->Close();
    EXPECT_EQ(ReadDbfRows(dir / "a.dbf"), (TextRows {{u"abc", u"True", u"7"}, {u"x", u"False", u""}}));

    TDBaseTable reading(&OsFileSystem());
    reading.SetFileName(dir / "a.dbf");
    reading.Open();
    EXPECT_THROW(reading.Append(), ETable);
    EXPECT_THROW(reading.Post(), ETable);
    reading.Close();
}

// The extension .dbf is added only to a name that has none. Open does not create missing folders;
// its message gives the folder and the completed file name. Close may be called after such a
// failed Open.
TEST(DBaseWriteTest, FileNamesAndCreationFailures)
{
    TempDir dir;
    TDBaseTable named(&OsFileSystem());
    named.SetFileName(dir / "plain");
    EXPECT_EQ(named.FileName(), dir / "plain.dbf");
    named.SetFileName(dir / "keep.ext");
    EXPECT_EQ(named.FileName(), dir / "keep.ext");

    TDBaseTable table(&OsFileSystem());
    table.SetFileName(dir / "missing/folder/x");
    table.CopyStructure({{"A", ftString, 3}}, 0);
    table.Writing = 1;
    try {
        table.Open();
        ADD_FAILURE() << "created in a missing folder";
    } catch (const ETable& e) {
        EXPECT_EQ(e.Message(), "External table error: there is no folder \"" + (dir / "missing/folder")
                                   + "\" to write \"" + (dir / "missing/folder/x.dbf") + "\" in");
        EXPECT_EQ(e.ErrorNumber(), 153);
    }
    table.Close();
}

// The table is closed in its own block because the files get their final names only then. In the
// second row the empty number and date come back as null, but the empty logical value was written
// as F and reads as False. The JSON output escapes all characters beyond ASCII, so the comparison
// does not depend on the console's encoding.
TEST(DBaseWriteTest, DbfreadListsTheSameValues)
{
    TempDir dir;
    {
        auto table = CreateTable(dir / "items",
                                 {{"Name", ftString, 12},
                                  {"Qty", ftInt16},
                                  {"Price", ftFloat, 0, 6, 2},
                                  {"Ok", ftBoolean},
                                  {"Born", ftDate},
                                  {"Note", ftMemo}});
        PostRow(*table, {u"Caf\u00e9 \u20ac", u"5", u"3.5", u"True", u"31.01.2024", u"line 1\r\nline 2"});
        PostRow(*table, {u"", u"-12", u"", u"", u"", u""});
        PostRow(*table,
                {u"long", u"0", u"1234.5", u"False", u"29.02.2000", AnsiToWide(std::string(600, 'm'))});
        table->Close();
    }
    int code = 0;
    const std::string output = RunProgram(
        {DebianPython(), "-c",
         "import dbfread,json,sys\n"
         "t = dbfread.DBF(sys.argv[1], encoding='cp1252')\n"
         "print(t.dbversion, [f.name + ':' + f.type for f in t.fields])\n"
         "for r in t:\n"
         "    print(json.dumps([(v if isinstance(v, str) or v is None else str(v)) for v in r.values()]))",
         dir / "items.dbf"},
        code);
    // The output includes the program's error stream, so a Python traceback, for instance when
    // dbfread is not installed, appears in the failure message.
    ASSERT_EQ(code, 0) << output;
    EXPECT_EQ(
        output,
        "FoxBASE+/dBASE III PLUS, with memo ['NAME:C', 'QTY:N', 'PRICE:N', 'OK:L', 'BORN:D', 'NOTE:M']\n"
        "[\"Caf\\u00e9 \\u20ac\", \"5\", \"3.5\", \"True\", \"2024-01-31\", \"line 1\\r\\nline 2\"]\n"
        "[\"\", \"-12\", null, \"False\", null, \"\"]\n"
        "[\"long\", \"0\", \"1234.5\", \"False\", \"2000-02-29\", \""
            + std::string(600, 'm') + "\"]\n");
}
