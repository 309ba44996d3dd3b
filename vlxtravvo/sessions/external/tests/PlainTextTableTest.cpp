// Delimited text tables: the bytes written, the reading grammar, column
// names, the OEM character set, and failures of options, files and streams.
#include "ExternalTestSupport.h"
#include "SysUnicode.h"
#include "VlxPlainTextTable.h"
#include "VlxTableColumns.h"

#include <gtest/gtest.h>

using namespace exttest;

namespace {

using Rows = std::vector<std::vector<std::string>>;

// The member order matters, since the tests fill this by position: {',', 0} means a comma and no
// quote character. Empty braces give comma, double quote, no name row and ANSI.
struct Options {
    char separator = ',';
    char quote = '"';
    bool nameRow = false;
    TVlxCharSet charSet = tcsAnsi;
};

// Has to run before Open, which already checks the separator and, when reading, takes the column
// names according to ColumnNameRow.
void Configure(TPlainTextTable& table, const Options& o)
{
    table.SeparatorChar = o.separator;
    table.QuoteChar = o.quote;
    table.ColumnNameRow = o.nameRow;
    table.CharSet = o.charSet;
}

// Every row of a file as the table delivers it (all values, also those
// beyond the columns), and the column names.
Rows ReadAll(const std::string& file, const Options& o, std::vector<std::string>* names = nullptr)
{
    TPlainTextTable table;
    Configure(table, o);
    table.SetFileName(file);
    table.Writing = 0;
    table.Open();
    // The columns are known only after Open, which takes them from the file, so the names cannot
    // be asked for earlier. The caller's list is cleared first because one test passes the same
    // list several times.
    if (names) {
        names->clear();
        for (int32_t c = 0; c < table.GetColumnCount(); ++c)
            names->push_back(table.GetColumnName(c));
    }
    Rows rows;
    for (table.First(); !table.Eof(); table.Next())
        rows.push_back(table.CurrentRow());
    table.Close();
    return rows;
}

// Each call overwrites the same in.txt, so cases run in a loop do not see each other's bytes.
Rows ReadBytesAsRows(const TempDir& dir, const std::string& bytes, const Options& o)
{
    WriteBytes(dir / "in.txt", bytes);
    return ReadAll(dir / "in.txt", o);
}

struct Column {
    std::string name;
    int32_t type;
};

const std::vector<Column> kColumns = {{"Name", ftString}, {"Qty", ftInt16}, {"Price", ftFloat},
                                      {"Born", ftDate},   {"Note", ftMemo}, {"Empty", ftString}};

// Each row has one value per column. Together they cover a line break, a quote and a separator
// inside a value, characters beyond ASCII, blanks at both ends and empty values in the middle and
// at the end.
const std::vector<std::vector<std::u16string>> kRows = {
    {u"Apple", u"5", u"3.5", u"31.01.2024", u"l1\r\nl2", u""},
    {u"Say \"hi\"; ok", u"-12", u"0", u"", u"", u"x"},
    {u"Caf\u00e9 \u20ac5", u"", u"", u"01.02.2003", u"  spaced  ", u""},
};

void WriteFixture(const std::string& file, const Options& o)
{
    TPlainTextTable table;
    Configure(table, o);
    table.SetFileName(file);
    // Columns are declared before Open because the name row is made from them. The size 10 does
    // not cut values: the 12 characters of the second row's name are written in full.
    for (const Column& c : kColumns)
        table.AddColumn(c.name, c.type, 10);
    table.Writing = 1;
    table.Open();
    for (const auto& row : kRows) {
        table.Append();
        for (size_t c = 0; c < row.size(); ++c)
            table.SetFieldText(static_cast<int32_t>(c), row[c]);
        table.Post();
    }
    table.Close();
}

} // namespace

TEST(PlainTextTableTest, WritesTheFixtureByteForByte)
{
    TempDir dir;
    // The name has no extension, so .txt is added, and no file may appear under the bare name.
    WriteFixture(dir / "fixture", {';', '"', true, tcsAnsi});
    EXPECT_FALSE(Exists(dir / "fixture"));
    // Names and filled values are quoted, numbers included, while an empty value is written as
    // nothing between its separators. Inner quotes are doubled. The literal is split after \x80
    // because the following "5" would otherwise be read as part of the hex escape.
    EXPECT_EQ(ReadBytes(dir / "fixture.txt"),
              "\"Name\";\"Qty\";\"Price\";\"Born\";\"Note\";\"Empty\"\r\n"
              "\"Apple\";\"5\";\"3.5\";\"31.01.2024\";\"l1\r\nl2\";\r\n"
              "\"Say \"\"hi\"\"; ok\";\"-12\";\"0\";;;\"x\"\r\n"
              "\"Caf\xE9 \x80"
              "5\";;;\"01.02.2003\";\"  spaced  \";\r\n");

    // Without quote character and column-name row every value stands bare.
    WriteFixture(dir / "bare.csv", {',', 0, false, tcsAnsi});
    // With no quote character nothing is escaped: the line break in the note goes out as it is,
    // and a reader would take it for the end of a row. This file is therefore compared only as
    // bytes.
    EXPECT_EQ(ReadBytes(dir / "bare.csv"),
              "Apple,5,3.5,31.01.2024,l1\r\nl2,\r\n"
              "Say \"hi\"; ok,-12,0,,,x\r\n"
              "Caf\xE9 \x80"
              "5,,,01.02.2003,  spaced  ,\r\n");
}

TEST(PlainTextTableTest, PythonCsvReadsTheSameFields)
{
    TempDir dir;
    WriteFixture(dir / "fixture.txt", {';', '"', true, tcsAnsi});
    int code = 0;
    // Opening with newline='' stops Python from translating the CR LF inside the quoted note, and
    // csv.reader gets only the separator because the double quote is its default.
    const std::string output = RunProgram({DebianPython(), "-c",
                                           "import csv,json,sys\n"
                                           "with open(sys.argv[1], newline='', encoding='cp1252') as f:\n"
                                           "    print(json.dumps(list(csv.reader(f, delimiter=';'))))",
                                           dir / "fixture.txt"},
                                          code);
    ASSERT_EQ(code, 0) << output;
    EXPECT_EQ(output,
              "[[\"Name\", \"Qty\", \"Price\", \"Born\", \"Note\", \"Empty\"], "
              "[\"Apple\", \"5\", \"3.5\", \"31.01.2024\", \"l1\\r\\nl2\", \"\"], "
              "[\"Say \\\"hi\\\"; ok\", \"-12\", \"0\", \"\", \"\", \"x\"], "
              "[\"Caf\\u00e9 \\u20ac5\", \"\", \"\", \"01.02.2003\", \"  spaced  \", \"\"]]\n");
}

TEST(PlainTextTableTest, ValuesRoundTripThroughWritingAndReading)
{
    TempDir dir;
    const Options o {';', '"', true, tcsAnsi};
    WriteFixture(dir / "fixture.txt", o);

    TPlainTextTable table;
    Configure(table, o);
    table.SetFileName(dir / "fixture.txt");
    table.Open();
    ASSERT_EQ(table.GetColumnCount(), 6);
    for (size_t c = 0; c < kColumns.size(); ++c)
        EXPECT_EQ(table.GetColumnName(static_cast<int32_t>(c)), kColumns[c].name);
    // The row count is the file's size in bytes, not a number of rows. GetRowNo is likewise only
    // required to grow from row to row, so neither may be used as an index into the rows.
    EXPECT_EQ(table.GetRowCount(), static_cast<int64_t>(ReadBytes(dir / "fixture.txt").size()));
    size_t r = 0;
    int64_t lastPosition = 0;
    for (table.First(); !table.Eof(); table.Next(), ++r) {
        // Stops the test if the table delivers too many rows, before kRows is read past its end.
        ASSERT_LT(r, kRows.size());
        for (size_t c = 0; c < kRows[r].size(); ++c)
            EXPECT_EQ(table.GetFieldText(static_cast<int32_t>(c)), kRows[r][c])
                << "row " << r << " column " << c;
        EXPECT_GT(table.GetRowNo(), lastPosition);
        lastPosition = table.GetRowNo();
    }
    EXPECT_EQ(r, kRows.size());
    // First starts over, past the column-name row.
    table.First();
    EXPECT_EQ(table.GetFieldText(0), u"Apple");
    table.Close();
}

// Rows are compared with all their values, including those beyond the columns. A blank line is
// skipped between rows, but as the first line it counts as a row with one empty value, because the
// first line decides the columns. Trimming applies to plain values only and removes tabs as well
// as blanks.
TEST(PlainTextTableTest, ReadingGrammar)
{
    TempDir dir;
    struct Case {
        const char* what;
        std::string bytes;
        Options options;
        Rows rows;
    };
    const std::vector<Case> cases = {
        {"blank lines between rows give no rows; a missing last line break still ends a row",
         "a,b\r\n\r\n\n\rc,d",
         {},
         {{"a", "b"}, {"c", "d"}}},
        {"a blank first line gives one empty value", "\r\na,b\r\n", {}, {{""}, {"a", "b"}}},
        {"a byte 0 reads as a blank, in plain and in quoted values",
         std::string("x\0y,\"\0a\0\0b\0\"\n", 13),
         {},
         {{"x y", " a  b "}}},
        {"text after a closing quote is dropped", "\"ab\"cd,e\r\n", {}, {{"ab", "e"}}},
        {"plain values are trimmed, quoted ones are not",
         "  a  ,\" b \",\t c\t\r\n",
         {},
         {{"a", " b ", "c"}}},
        {"separators and line breaks inside quotes belong to the value",
         "\"x,y\r\nz\",\"a\"\"b\"\r\n",
         {},
         {{"x,y\r\nz", "a\"b"}}},
        {"an unclosed quote takes the rest of the file", "\"open,x\r\ny", {}, {{"open,x\r\ny"}}},
        {"without quote character a quote is an ordinary character",
         "\"a,b\"\r\n",
         {',', 0},
         {{"\"a", "b\""}}},
        {"an empty value between two separators", "a,,b\r\n", {}, {{"a", "", "b"}}},
        {"CR alone ends rows", "a\rb\rc", {}, {{"a"}, {"b"}, {"c"}}},
        {"another separator and quote", "'1;2';3\r\n", {';', '\''}, {{"1;2", "3"}}},
        {"an empty file has no rows", "", {}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadBytesAsRows(dir, c.bytes, c.options), c.rows) << c.what;
}

// Quoted values read the same wherever the file's read buffer (64 KiB)
// ends: in a run, on a doubled quote, on the closing quote, on a byte 0;
// and a byte 0 far into the file still reads as a blank.
TEST(PlainTextTableTest, QuotedValuesAcrossTheReadBuffersEnd)
{
    TempDir dir;
    // The length 15 is given because the literal holds a zero byte, which would otherwise end the
    // string.
    const std::string row("\"ab\"\"c\0d\",\"e\"\r\n", 15);
    // The first line grows by one byte per pass, so the 15 passes move the buffer's end over every
    // byte of the row. With lead 0 the rows start at byte 3, and 65536 - 3 = 4368 * 15 + 13 puts
    // the end just before the CR. Using lead + 1 keeps the first line from being blank.
    for (size_t lead = 0; lead < row.size(); ++lead) {
        const std::string first(lead + 1, 'p');
        std::string bytes = first + "\r\n";
        Rows expected = {{first}};
        // 70000 bytes exceed the 65536 of the buffer, so every pass needs a second fill.
        while (bytes.size() < 70000) {
            bytes += row;
            expected.push_back({"ab\"c d", "e"});
        }
        // The file ends inside a quoted value, right after a doubled quote. That pair must still
        // give one quote character and not be taken for the closing quote.
        bytes += "\"open\"\"";
        expected.push_back({"open\""});
        ASSERT_EQ(ReadBytesAsRows(dir, bytes, {}), expected) << lead;
    }
    // Bytes 0 only far past the first buffer, in a plain and a quoted value.
    std::string bytes;
    Rows expected;
    // 150000 bytes go beyond two full buffers (131072), so the zero bytes first turn up in the
    // third.
    while (bytes.size() < 150000) {
        bytes += "\"abc\",d\r\n";
        expected.push_back({"abc", "d"});
    }
    bytes += std::string("x\0y,\"\0z\"\r\n", 10);
    expected.push_back({"x y", " z"});
    EXPECT_EQ(ReadBytesAsRows(dir, bytes, {}), expected);
}

// Without a name row the first line is data as well and sets the number of columns. A shorter row
// is filled up with empty values, as with "1,2" here, while a longer one keeps its extra values.
// With a name row the first line is not delivered, so a file of names alone has two columns and no
// rows.
TEST(PlainTextTableTest, ColumnsComeFromTheNameRowOrTheFirstLine)
{
    TempDir dir;
    std::vector<std::string> names;
    WriteBytes(dir / "plain.txt", "a,b,c\r\n1,2\r\n4,5,6,7\r\n");
    EXPECT_EQ(ReadAll(dir / "plain.txt", {}, &names),
              (Rows {{"a", "b", "c"}, {"1", "2", ""}, {"4", "5", "6", "7"}}));
    EXPECT_EQ(names, (std::vector<std::string> {"Column1", "Column2", "Column3"}));

    WriteBytes(dir / "named.txt", "Id;Name\r\n1;x\r\n2\r\n");
    EXPECT_EQ(ReadAll(dir / "named.txt", {';', '"', true}, &names), (Rows {{"1", "x"}, {"2", ""}}));
    EXPECT_EQ(names, (std::vector<std::string> {"Id", "Name"}));

    WriteBytes(dir / "onlynames.txt", "Id;Name\r\n");
    EXPECT_EQ(ReadAll(dir / "onlynames.txt", {';', '"', true}, &names), Rows {});
    EXPECT_EQ(names.size(), 2u);
}

TEST(PlainTextTableTest, OemCharacterSetConvertsNamesAndValuesBothWays)
{
    TempDir dir;
    const Options oem {';', '"', true, tcsOem};
    {
        TPlainTextTable table;
        Configure(table, oem);
        table.SetFileName(dir / "oem.txt");
        // The name is given in ANSI bytes and the value below as UTF-16, so both conversions into
        // the OEM set are tested. The literal is split to keep the "e" out of the hex escape.
        table.AddColumn("Gr\xF6\xDF"
                        "e",
                        ftString, 10);
        table.Writing = 1;
        table.Open();
        table.Append();
        table.SetFieldText(0, u"\u00fcber");
        table.Post();
        table.Close();
    }
    // Code page 850: o-umlaut 0x94, sharp s 0xE1, u-umlaut 0x81.
    EXPECT_EQ(ReadBytes(dir / "oem.txt"),
              "\"Gr\x94\xE1"
              "e\"\r\n\"\x81"
              "ber\"\r\n");
    std::vector<std::string> names;
    const Rows rows = ReadAll(dir / "oem.txt", oem, &names);
    // Reading turns both back into ANSI, so the sharp s is 0xDF again and not the 0xE1 of the
    // file.
    EXPECT_EQ(names,
              std::vector<std::string> {"Gr\xF6\xDF"
                                        "e"});
    EXPECT_EQ(rows,
              Rows {{"\xFC"
                     "ber"}});
}

TEST(PlainTextTableTest, FileNamesAndModes)
{
    TempDir dir;
    WriteFixture(dir / "x.csv", {});
    EXPECT_TRUE(Exists(dir / "x.csv"));
    EXPECT_FALSE(Exists(dir / "x.csv.txt"));

    // An existing file is replaced, not appended to.
    WriteBytes(dir / "old.txt", std::string(5000, 'z'));
    WriteFixture(dir / "old", {',', 0});
    // No value or column name of the fixture contains a "z", so a single one found here would be
    // left over from the old file.
    EXPECT_EQ(ReadBytes(dir / "old.txt").find('z'), std::string::npos);

    TPlainTextTable reading;
    reading.SetFileName(dir / "x.csv");
    reading.Open();
    // Writing was not set, so the table is in reading mode, where Append and Post are refused. The
    // inner handlers check the message and rethrow for EXPECT_THROW.
    EXPECT_THROW(
        {
            try {
                reading.Append();
            } catch (const ETable& e) {
                EXPECT_EQ(e.Message(), "Must be in writing mode to append");
                EXPECT_EQ(e.ErrorNumber(), 0);
                throw;
            }
        },
        ETable);
    EXPECT_THROW(
        {
            try {
                reading.Post();
            } catch (const ETable& e) {
                EXPECT_EQ(e.Message(), "Cannot post in non-writing mode");
                throw;
            }
        },
        ETable);
    reading.Close();
    reading.Close(); // twice is harmless

    TPlainTextTable missing;
    missing.SetFileName(dir / "missing.txt");
    EXPECT_THROW(missing.Open(), EFOpenError);
    missing.Close();
}

TEST(PlainTextTableTest, SeparatorZeroFailsBeforeAnyFileIsTouched)
{
    TempDir dir;
    WriteBytes(dir / "keep.txt", "precious\r\n");
    // Both modes are tried because opening for writing replaces an existing file; the error has to
    // come before that, or the content checked at the end would be lost.
    for (uint8_t writing : {0, 1}) {
        TPlainTextTable table;
        table.SeparatorChar = 0;
        table.SetFileName(dir / "keep.txt");
        table.AddColumn("A", ftString, 5);
        table.Writing = writing;
        try {
            table.Open();
            ADD_FAILURE() << "opened with separator 0";
        } catch (const ETextFileParser& e) {
            EXPECT_EQ(e.Message(), "Null-character is not allowed as a separator");
        }
        table.Close();
    }
    EXPECT_EQ(ReadBytes(dir / "keep.txt"), "precious\r\n");
}

TEST(PlainTextTableTest, ARowThatCannotBeReadEndsTheReadingWithError2)
{
    TempDir dir;
    WriteBytes(dir / "in.txt", "a,b\r\ncccccccccccccccc,d\r\ne,f\r\n");
    // Reads end after 12 bytes: the 5 of the first row and seven of the sixteen "c". The stream
    // then answers 0 bytes, just as at a real end of file, so the table must not deliver the
    // shortened row as the last one. The -1 leaves writing unlimited.
    FailingStreams failing(12, -1);
    TPlainTextTable table;
    table.SetFileName(dir / "in.txt");
    table.Open();
    table.First();
    EXPECT_EQ(table.CurrentRow(), (std::vector<std::string> {"a", "b"}));
    // The second attempt must fail in the same way; the error may not turn into a normal end of
    // the rows.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            table.Next();
            ADD_FAILURE() << "a partial row was delivered";
        } catch (const ETable& e) {
            EXPECT_EQ(e.ErrorNumber(), 2);
            EXPECT_EQ(e.Message(), "Error while reading from file \"" + (dir / "in.txt") + "\"");
        }
    }
    table.Close();
}

TEST(PlainTextTableTest, AWriteThatFailsIsReportedByFlushOrClose)
{
    TempDir dir;
    {
        // Small enough to stay in the buffer: the failure comes from Close.
        FailingStreams failing(-1, 20);
        TPlainTextTable table;
        OpenOneColumn(table, dir / "small.txt");
        // Each row is 10 characters and CR LF, so 60 bytes are waiting when the stream accepts
        // only 20.
        PostRows(table, 5, u"0123456789");
        EXPECT_THROW(table.Close(), EWriteError);
        // The error is reported once; after the failed Close a second one must pass quietly.
        table.Close();
    }
    {
        FailingStreams failing(-1, 100);
        TPlainTextTable table;
        OpenOneColumn(table, dir / "flushed.txt");
        // 20 rows of 12 bytes make 240, well over the limit of 100, so Flush is certain to meet
        // it.
        PostRows(table, 20, u"0123456789");
        EXPECT_THROW(table.Flush(), EWriteError);
        // Every later write fails too, and so does Close.
        EXPECT_THROW(table.Post(), EWriteError);
        EXPECT_THROW(table.Close(), EWriteError);
    }
}

TEST(PlainTextTableTest, ValuesGoOnlyToDeclaredColumns)
{
    TempDir dir;
    TPlainTextTable table;
    table.SetFileName(dir / "cols.txt");
    table.AddColumn("A", ftString, 5);
    table.Writing = 1;
    table.Open();
    table.Append();
    // With one column only index 0 is valid. The huge index must be refused by comparison with the
    // column count, not by making the row longer to reach it.
    EXPECT_THROW(table.SetFieldText(1, u"x"), ETable);
    EXPECT_THROW(table.SetFieldText(-1, u"x"), ETable);
    EXPECT_THROW(table.SetFieldText(1 << 30, u"x"), ETable);
    // A character the ANSI code page lacks becomes "?".
    table.SetFieldText(0, u"\u4e2d");
    table.Post();
    table.Close();
    // The refused values leave no trace in the row. The table's options were not touched, so this
    // also shows that by default it writes neither quotes nor a name row.
    EXPECT_EQ(ReadBytes(dir / "cols.txt"), "?\r\n");
}
