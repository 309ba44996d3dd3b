// Values reach the other side as they were, through the built exchange
// tool, from files other programs make (Python's csv module, a dBase file
// written byte by byte as the format allows) and read back by readers that
// are not ours (python3-dbfread, Python's XML parser, xmllint): the bytes
// of a text imported into a blob, dBase logicals never set and blanks in
// front of a text, TABs and missing values in the XML packet, UTF-8 text
// files; and rows, headers or empty record ids the columns cannot take are
// refused by name.
#include "DBaseTestSupport.h"
#include "ProgramRunner.h"
#include "ReaderPrograms.h"
#include "SysUnicode.h"
#include "ToolTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace tooltest;
using DataSetTable = VlxDataSet::TVlxTable;

namespace {

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

class ToolValuesArrive : public ToolTest {
protected:
    ProgramRun Run(const std::vector<std::string>& args) { return RunProgram(args, Folder("db")); }

    void Write(const std::string& file, const std::string& bytes) { exttest::WriteBytes(DbPath(file), bytes); }

    // A table of the columns (name, type, size) without records.
    void MakeTable(const std::string& tableName, const std::vector<std::tuple<std::string, TVlxDataType, int>>& columns)
    {
        DataSetTable& table = Table(tableName);
        for (const auto& [name, type, size] : columns)
            table.FieldDefsVlx().Add(name, type, size);
        table.CreateTable();
        database->CloseUnusedTables();
    }

    // One field of every record as wide text, read through a dataset table.
    std::vector<std::u16string> WideColumn(const std::string& tableName, const std::string& field)
    {
        DataSetTable& table = Table(tableName);
        table.Open();
        std::vector<std::u16string> values;
        for (table.First(); !table.Eof(); table.Next())
            values.push_back(table.FieldByName(field)->AsWideString());
        table.Close();
        database->CloseUnusedTables();
        return values;
    }

    // The same as text (Windows-1252).
    std::vector<std::string> Column(const std::string& tableName, const std::string& field)
    {
        std::vector<std::string> values;
        for (const std::u16string& value : WideColumn(tableName, field))
            values.push_back(WideToAnsi(value));
        return values;
    }
};

} // namespace

// Text into a blob column: the dataset reads back exactly the bytes the
// file held, also after the table was copied into another engine table,
// the one format that carries blobs out again; a dBase text field the same.
TEST_F(ToolValuesArrive, TextIntoABlobIsTheBlobsBytes)
{
    MakeTable("blobs.dat", {{"Id", dtInteger, 0}, {"B", dtBlob, 0}});
    const std::vector<std::string> bytes = {"00ff10", "hello", "abc", "\x80\x81\xFF", "x"};
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i)
        text += std::to_string(i + 1) + ";" + bytes[i] + "\r\n";
    Write("blobs.txt", text);
    const ProgramRun imported = Run({"blobs.txt", "blobs.dat", "-fsdf", "-s;"});
    ASSERT_EQ(imported.exitCode, 0) << imported.output;

    std::vector<std::string> expected;
    for (size_t i = 0; i < bytes.size(); ++i)
        expected.push_back(std::to_string(i + 1) + "|" + bytes[i]);
    EXPECT_EQ(Rows("blobs.dat"), expected);

    const ProgramRun copied = Run({"blobs.dat", "copy.dat", "-fvlx", "-mc"});
    ASSERT_EQ(copied.exitCode, 0) << copied.output;
    EXPECT_EQ(Rows("copy.dat"), expected);

    using exttest::DbfField;
    const std::vector<DbfField> fields = {{"ID", 'N', 4}, {"B", 'C', 9}};
    Write("blobs.dbf", exttest::BuildDbf(0x03, fields, {exttest::Row(' ', fields, {"7", "hello"})}));
    MakeTable("fromdbf.dat", {{"Id", dtInteger, 0}, {"B", dtBlob, 0}});
    const ProgramRun fromDBase = Run({"blobs.dbf", "fromdbf.dat", "-fdbase"});
    ASSERT_EQ(fromDBase.exitCode, 0) << fromDBase.output;
    EXPECT_EQ(Rows("fromdbf.dat"), std::vector<std::string> {"7|hello"});
}

// dBase logicals "?" and blank are values never set; a character field loses
// its padding behind the text, never the blanks in front. dbfread reads the
// same file the same way.
TEST_F(ToolValuesArrive, DBaseLogicalsNeverSetAreNullAndLeadingBlanksStay)
{
    using exttest::DbfField;
    const std::vector<DbfField> fields = {{"NAME", 'C', 6}, {"OK", 'L', 1}};
    const std::vector<std::vector<std::string>> values
        = {{"  x  ", "?"}, {"ab", " "}, {"c", "T"}, {" y", "F"}, {"z", "t"}};
    std::vector<std::string> records;
    for (const auto& row : values)
        records.push_back(exttest::Row(' ', fields, row));
    Write("flags.dbf", exttest::BuildDbf(0x03, fields, records));
    EXPECT_EQ(Python(kDbfReader, {DbPath("flags.dbf")}),
              "NAME|OK\n  x|None\nab|None\nc|True\n y|False\nz|True\n");

    MakeTable("flags.dat", {{"Name", dtString, 6}, {"Ok", dtBoolean, 0}});
    const ProgramRun run = Run({"flags.dbf", "flags.dat", "-fdbase"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Rows("flags.dat"), (std::vector<std::string> {"  x|", "ab|", "c|True", " y|False", "z|True"}));

    DataSetTable& table = Table("flags.dat");
    table.Open();
    int nulls = 0;
    for (table.First(); !table.Eof(); table.Next())
        nulls += table.FieldByName("Ok")->IsNull() ? 1 : 0;
    table.Close();
    database->CloseUnusedTables();
    EXPECT_EQ(nulls, 2);
}

// The XML packet writes TAB, CR and LF inside values as character
// references, so a reader's attribute normalisation keeps them; a missing
// value is an empty attribute in every column, never a value.
TEST_F(ToolValuesArrive, ThePacketKeepsTabsAndWritesNoValueForNull)
{
    DataSetTable& table = Table("notes.dat");
    table.FieldDefsVlx().Add("S", dtString, 20);
    table.FieldDefsVlx().Add("At", dtDateTime);
    table.FieldDefsVlx().Add("Ok", dtBoolean);
    table.FieldDefsVlx().Add("Day", dtDate);
    table.CreateTable();
    table.Open();
    table.Append();
    table.FieldByName("S")->SetAsString("a\tb\r\nc");
    table.Post();
    table.Close();
    database->CloseUnusedTables();

    const ProgramRun run = Run({"notes.dat", "notes", "-fmybase"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string packet = exttest::ReadBytes(DbPath("notes.xml"));
    EXPECT_TRUE(Contains(packet, "<ROW RowState=\"4\" S=\"a&#9;b&#13;&#10;c\" At=\"\" Ok=\"\" Day=\"\" />"))
        << packet;
    EXPECT_EQ(std::system(("xmllint --noout '" + DbPath("notes.xml") + "'").c_str()), 0);
    EXPECT_EQ(Python(kPacketReader, {DbPath("notes.xml")}), "S|At|Ok|Day\na\tb\r\nc|||\n");
}

// A UTF-8 text file (as Python's csv module writes it, with or without the
// byte-order mark) is read as UTF-8: String columns get the Windows-1252
// letters and a "?" for a character it lacks (the run says so and exits 1),
// WideString columns every character.
TEST_F(ToolValuesArrive, AUtf8TextFileIsReadAsUtf8)
{
    MakeTable("names.dat", {{"Id", dtInteger, 0}, {"S", dtString, 20}, {"W", dtWideString, 20}});
    for (const std::string encoding : {"utf-8", "utf-8-sig"}) {
        Python("import csv, sys\n"
               "with open(sys.argv[1], \"w\", encoding=sys.argv[2], newline=\"\") as f:\n"
               "  w = csv.writer(f, delimiter=\";\")\n"
               "  w.writerow([\"Id\", \"S\", \"W\"])\n"
               "  w.writerow([1, \"M\\u00fcller\", \"a\\U0001F600b\"])\n"
               "  w.writerow([2, \"caf\\u00e9 \\u20ac\", \"\\u00fc\"])\n",
               {DbPath("names.txt"), encoding});
        const ProgramRun run = Run({"names.txt", "names.dat", "-fsdf", "-s;", "-qd", "-r"});
        EXPECT_EQ(run.exitCode, 0) << encoding << "\n" << run.output;
    }
    EXPECT_EQ(Column("names.dat", "S"),
              (std::vector<std::string> {"M\xFCller", "caf\xE9 \x80", "M\xFCller", "caf\xE9 \x80"}));
    EXPECT_EQ(WideColumn("names.dat", "W"),
              (std::vector<std::u16string> {u"a\U0001F600b", u"\u00FC", u"a\U0001F600b", u"\u00FC"}));

    Write("lacking.txt", "3;a\xF0\x9F\x98\x80" "b;x\r\n");
    const ProgramRun lacking = Run({"lacking.txt", "names.dat", "-fsdf", "-s;"});
    EXPECT_EQ(lacking.exitCode, 1) << lacking.output;
    EXPECT_TRUE(Contains(lacking.output, "Batch move has moved 1 records.\nValues the table does not hold as "
                                         "they were given: field Column2: 1 value with characters that "
                                         "Windows-1252 lacks, stored as ?\n"))
        << lacking.output;
    EXPECT_EQ(Column("names.dat", "S").back(), "a?b");
}

// A row with more values than the file has columns or, without column
// lines, than the table has, and a first row that names the table's columns
// in another order, are refused by the row and by the names; the table keeps
// only what came before.  Empty values past the table's columns lose
// nothing, and column lines choose the values they take.
TEST_F(ToolValuesArrive, RowsAndHeadersTheColumnsCannotTakeAreRefused)
{
    MakeTable("t.dat", {{"Id", dtInteger, 0}, {"N", dtString, 10}, {"S", dtString, 10}});
    struct Case {
        const char* file;
        std::vector<std::string> options;
        const char* message;
        size_t rowsAfter;
    };
    const Case cases[] = {
        {"1;a;b\r\n2;c;d;e\r\n", {}, "row 2 holds 4 values, more than the file's 3 columns", 1},
        {"6;a;b;c\r\n7;d;e;f\r\n", {}, "row 1 holds 4 values, more than the table's 3 columns", 1},
        {"Id;N;S\r\n3;a;b;;\r\n4;c;d;x\r\n", {"-r"}, "row 2 holds 4 values, more than the file's 3 columns", 2},
        {"Id;N;S;X\r\n6;a;b;;\r\n7;d;e;f\r\n", {"-r"}, "row 2 holds 4 values, more than the table's 3 columns",
         3},
        {"N;S;Id\r\nx;y;5\r\n", {"-r"},
         "The first row of file \"t.txt\" names columns of the table at other places: N (column 1 of the file, 2 "
         "of the table), S (column 2 of the file, 3 of the table), Id (column 3 of the file, 1 of the table); map "
         "them with -a",
         3},
    };
    for (const Case& c : cases) {
        Write("t.txt", c.file);
        std::vector<std::string> args = {"t.txt", "t.dat", "-fsdf", "-s;"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ProgramRun run = Run(args);
        EXPECT_EQ(run.exitCode, 1) << c.file << "\n" << run.output;
        EXPECT_TRUE(Contains(run.output, c.message)) << c.file << "\n" << run.output;
        EXPECT_EQ(Rows("t.dat").size(), c.rowsAfter) << c.file;
    }
    // Mapped by name, the same file goes in.
    const ProgramRun mapped = Run({"t.txt", "t.dat", "-fsdf", "-s;", "-r", "-aN=$1,S=$2,Id=$3"});
    EXPECT_EQ(mapped.exitCode, 0) << mapped.output;
    EXPECT_EQ(Rows("t.dat").back(), "5|x|y");

    Write("t.txt", "8;a;b;\r\n9;c;d;;\r\n");
    const ProgramRun emptyPast = Run({"t.txt", "t.dat", "-fsdf", "-s;"});
    EXPECT_EQ(emptyPast.exitCode, 0) << emptyPast.output;
    Write("t.txt", "10;e;f;g\r\n");
    const ProgramRun chosen = Run({"t.txt", "t.dat", "-fsdf", "-s;", "-aId=$1,N=$2,S=$3"});
    EXPECT_EQ(chosen.exitCode, 0) << chosen.output;
    const std::vector<std::string> rows = Rows("t.dat");
    EXPECT_EQ(std::vector<std::string>(rows.end() - 3, rows.end()),
              (std::vector<std::string> {"8|a|b", "9|c|d", "10|e|f"}));
}

// A dBase file or an engine table with more fields than the target, or
// naming the target's columns at other places, taken by position, would
// leave values behind or fill fields with each other's values: refused
// before any record is written, naming the fields. Column lines choose
// what goes in.
TEST_F(ToolValuesArrive, SourcesTheTargetCannotTakeByPositionAreRefused)
{
    MakeTable("wide.dat", {{"Id", dtInteger, 0}, {"N", dtString, 10}, {"S", dtString, 10}, {"X", dtString, 10}});
    Write("wide.txt", "1;a;b;x1\r\n2;c;d;x2\r\n");
    ASSERT_EQ(Run({"wide.txt", "wide.dat", "-fsdf", "-s;"}).exitCode, 0);
    ASSERT_EQ(Run({"wide.dat", "wide.dbf", "-fdbase"}).exitCode, 0);
    MakeTable("swap.dat", {{"Id", dtInteger, 0}, {"S", dtString, 10}, {"N", dtString, 10}});
    ASSERT_EQ(Run({"wide.txt", "swap.dat", "-fsdf", "-s;", "-aId=$1,S=$3,N=$2"}).exitCode, 0);
    ASSERT_EQ(Run({"swap.dat", "swap.dbf", "-fdbase"}).exitCode, 0);
    MakeTable("t.dat", {{"Id", dtInteger, 0}, {"N", dtString, 10}, {"S", dtString, 10}});
    const char* const swapped = "S (column 2 of the source, 3 of the target), N (column 3 of the source, 2 of the "
                                "target); map them with -a";
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"wide.dbf", "t.dat", "-fdbase"}, "the file has 4 fields, more than the table's 3 columns: X"},
        {{"wide.dat", "t.dat"}, "The source has 4 columns, more than the target's 3: X; map them with -a"},
        {{"wide.dat", "t.dat", "-fvlx", "-ma"}, "The source has 4 columns, more than the target's 3: X; map them "
                                                 "with -a"},
        {{"swap.dbf", "t.dat", "-fdbase"},
         "The fields of file \"swap.dbf\" name columns of the table at other places: S (column 2 of the file, 3 of "
         "the table), N (column 3 of the file, 2 of the table); map them with -a"},
        {{"swap.dat", "t.dat"}, swapped},
        {{"swap.dat", "t.dat", "-fvlx", "-ma"}, swapped},
    };
    for (const Case& c : cases) {
        const ProgramRun run = Run(c.args);
        EXPECT_EQ(run.exitCode, 1) << c.args[0] << "\n" << run.output;
        EXPECT_TRUE(Contains(run.output, c.message)) << run.output;
        EXPECT_TRUE(Rows("t.dat").empty()) << c.args[0];
    }
    const ProgramRun chosen = Run({"wide.dbf", "t.dat", "-fdbase", "-aId=$1,N=$2,S=$4"});
    EXPECT_EQ(chosen.exitCode, 0) << chosen.output;
    EXPECT_EQ(Rows("t.dat"), (std::vector<std::string> {"1|a|x1", "2|c|x2"}));
    const ProgramRun narrower = Run({"t.dat", "wide.dat", "-fvlx", "-ma"});
    EXPECT_EQ(narrower.exitCode, 0) << narrower.output;
    const ProgramRun named = Run({"swap.dat", "t.dat", "-aId=Id,N=N,S=S"});
    EXPECT_EQ(named.exitCode, 0) << named.output;
    EXPECT_EQ(Rows("t.dat").back(), "2|c|d");
}

// An empty record id in the file would be stored as 0 for every such
// record: the row is refused by its number and the field, the rows before
// it stay.
TEST_F(ToolValuesArrive, AnEmptyRecordIdIsRefused)
{
    MakeTable("ids.dat", {{"Id", dtAutoInc, 0}, {"N", dtString, 10}});
    Write("ids.txt", "1;a\r\n;b\r\n;c\r\n");
    const ProgramRun run = Run({"ids.txt", "ids.dat", "-fsdf", "-s;"});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_TRUE(Contains(run.output, "row 2, field Id, text \"\": \"Id\" does not accept NULL values"))
        << run.output;
    EXPECT_EQ(Rows("ids.dat"), std::vector<std::string> {"1|a"});
}
