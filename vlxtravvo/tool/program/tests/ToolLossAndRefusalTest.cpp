// The built exchange tool never loses data silently: a value a file cannot
// hold as it is still gets written, and the run names the field and the
// count and exits 1; a file no reader accepts is never left; a run that
// would destroy a table or select by accident is refused; messages name the
// file as the user wrote it and the row, field and text that failed. The
// files are read by readers that are not ours (xmllint, Python's csv module
// and XML parser, python3-dbfread).
#include "ProgramRunner.h"
#include "ReaderPrograms.h"
#include "SysDateTime.h"
#include "ToolTestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace tooltest;
using DataSetTable = VlxDataSet::TVlxTable;

namespace {

const std::string kHint = "Type vlxtravvo -h for help\n";

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

class ToolLossAndRefusalTest : public ToolTest {
protected:
    // Id RecordId, Name String(20), City String(20), Age LongInt, Born Date;
    // five people.
    void MakePeople(const std::string& tableName)
    {
        struct Person {
            const char* name;
            const char* city;
            int32_t age;
            int year;
        };
        const Person people[] = {{"Ann", "Oslo", 31, 1990},
                                 {"Bob", "Cork; East", 44, 1995},
                                 {"M\xFCller", "Wien", 19, 1991},
                                 {"Tom", "Rome", 7, 1999},
                                 {"Zoe", "Graz", 58, 1993}};
        DataSetTable& table = Table(tableName);
        table.FieldDefsVlx().Add("Id", dtAutoInc);
        table.FieldDefsVlx().Add("Name", dtString, 20);
        table.FieldDefsVlx().Add("City", dtString, 20);
        table.FieldDefsVlx().Add("Age", dtInteger);
        table.FieldDefsVlx().Add("Born", dtDate);
        table.CreateTable();
        table.Open();
        for (const Person& p : people) {
            table.Append();
            table.FieldByName("Name")->SetAsString(p.name);
            table.FieldByName("City")->SetAsString(p.city);
            table.FieldByName("Age")->SetAsInteger(p.age);
            table.FieldByName("Born")->SetAsDateTime(EncodeDate(p.year, 3, 1));
            table.Post();
        }
        table.Close();
        database->CloseUnusedTables();
    }

    // A table of String columns with the rows given.
    void MakeTexts(const std::string& tableName, const std::vector<std::pair<std::string, int32_t>>& columns,
                   const std::vector<std::vector<std::string>>& rows)
    {
        DataSetTable& table = Table(tableName);
        for (const auto& [name, size] : columns)
            table.FieldDefsVlx().Add(name, dtString, size);
        table.CreateTable();
        table.Open();
        for (const std::vector<std::string>& row : rows) {
            table.Append();
            for (size_t i = 0; i < row.size(); ++i)
                table.Fields().Fields(static_cast<int32_t>(i))->SetAsString(row[i]);
            table.Post();
        }
        table.Close();
        database->CloseUnusedTables();
    }

    // A table with one Time column of the precision, holding the times.
    void MakeTimes(const std::string& tableName, int32_t precision, const std::vector<TDateTime>& times)
    {
        DataSetTable& table = Table(tableName);
        table.FieldDefsVlx().Add("Id", dtAutoInc);
        table.FieldDefsVlx().Add("T", dtTime)->SetPrecision(precision);
        table.CreateTable();
        table.Open();
        for (TDateTime time : times) {
            table.Append();
            table.FieldByName("T")->SetAsDateTime(time);
            table.Post();
        }
        table.Close();
        database->CloseUnusedTables();
    }

    ProgramRun Run(const std::vector<std::string>& args, const std::string& prelude = std::string())
    {
        return RunProgram(args, Folder("db"), prelude);
    }

    bool Exists(const std::string& file) { return std::filesystem::exists(DbPath(file)); }
};

} // namespace

// A target named as an engine table is written as one: without -f the
// format follows the names, another format is refused before anything is
// touched.
TEST_F(ToolLossAndRefusalTest, AnEngineTargetIsOnlyWrittenAsAnEngineTable)
{
    MakePeople("people.dat");
    MakePeople("victim.dat");
    const std::vector<std::string> before = Rows("victim.dat");

    const ProgramRun refused = Run({"people.dat", "victim.dat", "-ma", "-fdbase"});
    EXPECT_EQ(refused.exitCode, 2) << refused.output;
    EXPECT_TRUE(Contains(refused.output, "victim.dat is a Vellox table and can only be written as one."))
        << refused.output;
    EXPECT_EQ(Rows("victim.dat"), before);

    const ProgramRun appended = Run({"people.dat", "victim.dat", "-ma", "-n"});
    EXPECT_EQ(appended.exitCode, 0) << appended.output;
    EXPECT_TRUE(Contains(appended.output, "Batch move has moved 5 records.")) << appended.output;
    EXPECT_EQ(Rows("victim.dat").size(), 10u);
}

// A copy that replaces an engine table is refused before the table is
// touched when its filter or its column lines are refused; the same copy
// allowed replaces it.
TEST_F(ToolLossAndRefusalTest, ARefusedCopyLeavesTheEngineTargetAsItWas)
{
    MakePeople("people.dat");
    MakePeople("copy.dat");
    ASSERT_EQ(Run({"people.dat", "copy.dat", "-ma", "-n"}).exitCode, 0);
    const std::vector<std::string> before = Rows("copy.dat");
    ASSERT_EQ(before.size(), 10u);
    struct Case {
        std::vector<std::string> options;
        std::string message;
    };
    const Case cases[] = {
        {{"-cNoSuch > 3"}, "Unknown identifier \"NoSuch\""},
        {{"-cBorn < 10/2/1993"}, "Type mismatch"},
        {{"-aAge=NoSuch"}, "Unknown source column name \"NoSuch\"."},
        {{"-aNoSuch=Age"}, "Unknown target column name \"NoSuch\"."},
        {{"-aId=Age", "-n"}, "cannot assign to AutoInc field \"Id\""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args {"people.dat", "copy.dat", "-fvlx", "-mc"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ProgramRun run = Run(args);
        EXPECT_EQ(run.exitCode, 1) << c.message << "\n" << run.output;
        EXPECT_TRUE(Contains(run.output, c.message)) << run.output;
        EXPECT_EQ(Rows("copy.dat"), before) << c.message;
    }

    const ProgramRun copied = Run({"people.dat", "copy.dat", "-fvlx", "-mc", "-cBorn < 10.2.1993"});
    EXPECT_EQ(copied.exitCode, 0) << copied.output;
    EXPECT_EQ(Rows("copy.dat").size(), 2u);
}

// A copy that makes its target anew and fails partway (the third record
// holds a value the target's column refuses) leaves no new table, and an
// existing target as it was; the copy that succeeds replaces the target and
// leaves no other table behind. A table is not made anew from itself.
TEST_F(ToolLossAndRefusalTest, AFailedCopyLeavesNoNewTableAndTheOldOneAsItWas)
{
    DataSetTable& source = Table("src.dat");
    source.FieldDefsVlx().Add("Id", dtAutoInc);
    source.FieldDefsVlx().Add("S", dtString, 10);
    source.FieldDefsVlx().Add("K", dtInteger);
    source.CreateTable();
    source.Open();
    for (const char* text : {"12", "13", "x"}) {
        source.Append();
        source.FieldByName("S")->SetAsString(text);
        source.FieldByName("K")->SetAsInteger(1);
        source.Post();
    }
    source.Close();
    database->CloseUnusedTables();
    MakePeople("copy.dat");
    const std::vector<std::string> before = Rows("copy.dat");
    auto filesOf = [&](const std::string& prefix) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Folder("db")))
            if (entry.path().filename().string().rfind(prefix, 0) == 0)
                names.push_back(entry.path().filename().string());
        return names;
    };

    const ProgramRun made = Run({"src.dat", "new.dat", "-fvlx", "-mc", "-aK=S"});
    EXPECT_EQ(made.exitCode, 1) << made.output;
    EXPECT_TRUE(Contains(made.output, "(new.dat is not made)")) << made.output;
    EXPECT_TRUE(filesOf("new").empty());

    const ProgramRun replaced = Run({"src.dat", "copy.dat", "-fvlx", "-mc", "-aK=S"});
    EXPECT_EQ(replaced.exitCode, 1) << replaced.output;
    EXPECT_TRUE(Contains(replaced.output, "(copy.dat is as it was)")) << replaced.output;
    EXPECT_EQ(Rows("copy.dat"), before);
    EXPECT_TRUE(filesOf("copy~").empty());

    const ProgramRun copied = Run({"src.dat", "copy.dat", "-fvlx", "-mc"});
    EXPECT_EQ(copied.exitCode, 0) << copied.output;
    EXPECT_TRUE(Contains(copied.output, "Batch move has moved 3 records.")) << copied.output;
    EXPECT_EQ(Rows("copy.dat"), Rows("src.dat"));
    EXPECT_TRUE(filesOf("copy~").empty());

    const ProgramRun itself = Run({"copy.dat", "./copy.dat", "-fvlx", "-mc"});
    EXPECT_EQ(itself.exitCode, 1) << itself.output;
    EXPECT_TRUE(Contains(itself.output, "./copy.dat cannot be made anew from itself.")) << itself.output;
    EXPECT_EQ(Rows("copy.dat"), Rows("src.dat"));
    EXPECT_TRUE(filesOf("copy~").empty());
}

// dBase: a number too long for its field is written as "*", a text cut to
// its field; the run says so by field and count and exits 1. The file is
// complete and dbfread reads it.
TEST_F(ToolLossAndRefusalTest, DBaseReportsNumbersStarredAndTextsCut)
{
    DataSetTable& table = Table("stock.dat");
    table.FieldDefsVlx().Add("Name", dtString, 300);
    table.FieldDefsVlx().Add("Qty", dtFloat)->SetPrecision(2);
    table.CreateTable();
    table.Open();
    const std::pair<std::string, double> rows[] = {{"short", 1.5}, {std::string(300, 'x'), 1e20}, {"ok", -3e19}};
    for (const auto& [name, qty] : rows) {
        table.Append();
        table.FieldByName("Name")->SetAsString(name);
        table.FieldByName("Qty")->SetAsFloat(qty);
        table.Post();
    }
    table.Close();
    database->CloseUnusedTables();

    const ProgramRun run = Run({"stock.dat", "stock.dbf"});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_TRUE(Contains(run.output, "Batch move has moved 3 records.\n"
                                     "Values the file does not hold as they were given: field NAME: 1 value "
                                     "cut to 254 characters; field QTY: 2 values too large for the field, "
                                     "written as *\n\n"))
        << run.output;
    EXPECT_EQ(Python(kDbfReader, {DbPath("stock.dbf")}),
              "NAME|QTY\nshort|1.5\n" + std::string(254, 'x') + "|None\nok|None\n");
}

// The XML packet is well-formed whatever the column names: a name XML does
// not allow is written as an XML name, the same in FIELDS and in the rows.
// A value XML cannot carry refuses the run and leaves no packet.
TEST_F(ToolLossAndRefusalTest, ThePacketIsWellFormedOrNotWritten)
{
    MakeTexts("names.dat", {{"First Name", 20}, {"RowState", 5}, {"1st", 5}, {"a_x", 5}},
              {{"Ann", "new", "A", "b"}});
    const ProgramRun run = Run({"names.dat", "dump", "-fmybase"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(std::system(("xmllint --noout '" + DbPath("dump.xml") + "'").c_str()), 0);
    EXPECT_EQ(Python(kPacketReader, {DbPath("dump.xml")}),
              "First_x0020_Name|_x0052_owState|_x0031_st|a_x005F_x\nAnn|new|A|b\n");
    const std::string packet = ReadFile(DbPath("dump.xml"));
    EXPECT_TRUE(Contains(packet, "<ROW RowState=\"4\" First_x0020_Name=\"Ann\" _x0052_owState=\"new\" "
                                 "_x0031_st=\"A\" a_x005F_x=\"b\" />"))
        << packet;

    MakeTexts("controls.dat", {{"Note", 20}}, {{"fine"}, {std::string("a\x01") + "b"}});
    const ProgramRun refused = Run({"controls.dat", "controls", "-fmybase"});
    EXPECT_EQ(refused.exitCode, 1) << refused.output;
    EXPECT_TRUE(Contains(refused.output, "field Note of record 2 holds the character 0x01, which XML cannot "
                                         "carry"))
        << refused.output;
    EXPECT_FALSE(Exists("controls.xml"));
}

// dBase field names are unique after their cut, and the run says which
// column got which name; dbfread takes the file.
TEST_F(ToolLossAndRefusalTest, DBaseFieldNamesAreUniqueAfterTheCut)
{
    MakeTexts("long.dat", {{"Description1", 10}, {"Description2", 10}, {"DESCRIPTI1", 10}},
              {{"one", "two", "three"}});
    const ProgramRun run = Run({"long.dat", "long.dbf", "-fdbase"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "Batch move has moved 1 records.\n"
                                     "Column Description2 is the dBase field DESCRIPTI2 (DESCRIPTIO is another "
                                     "column's).\n"))
        << run.output;
    EXPECT_EQ(Python(kDbfReader, {DbPath("long.dbf")}), "DESCRIPTIO|DESCRIPTI2|DESCRIPTI1\none|two|three\n");
}

// The header names its code page, so a reader that is not told the
// encoding reads the letters right.
TEST_F(ToolLossAndRefusalTest, TheDBaseHeaderNamesItsCodePage)
{
    MakePeople("people.dat");
    ASSERT_EQ(Run({"people.dat", "people.dbf", "-fdbase"}).exitCode, 0);
    EXPECT_EQ(Python("import sys, dbfread\n"
                     "table = dbfread.DBF(sys.argv[1])\n"
                     "print(table.encoding, [r[\"NAME\"] for r in table])\n",
                     {DbPath("people.dbf")}),
              "cp1252 ['Ann', 'Bob', 'M\xC3\xBCller', 'Tom', 'Zoe']\n");
}

// The help's filters are written as the filter reads dates; a date compared
// with a number (10/2/1993 is a quotient) is refused, not a selection.
TEST_F(ToolLossAndRefusalTest, DatesInFiltersAreDatesOrRefused)
{
    const ProgramRun help = Run({"-h2"});
    EXPECT_TRUE(Contains(help.output, "\"-cDateOfBirth > 1.1.1900\"")) << help.output;
    EXPECT_TRUE(Contains(Run({"-h1"}).output, "Date < 10.2.1999 and Name like 'Smi*'"));

    MakePeople("people.dat");
    const ProgramRun dated = Run({"people.dat", "early.txt", "-fsdf", "-s;", "-qd", "-cBorn < 10.2.1993"});
    EXPECT_EQ(dated.exitCode, 0) << dated.output;
    EXPECT_TRUE(Contains(dated.output, "Batch move has moved 2 records.")) << dated.output;
    const ProgramRun example = Run({"people.dat", "all.txt", "-fsdf", "-s;", "-qd", "-cBorn > 1.1.1900"});
    EXPECT_TRUE(Contains(example.output, "Batch move has moved 5 records.")) << example.output;

    // A quotient or a sum is a number, refused in the same words whether the
    // filter goes to a file export or to another engine table.
    struct Case {
        const char* filter;
        const char* mismatch;
    };
    for (const Case& c : {Case {"-cBorn < 10/2/1993", "Type mismatch: Float->Date"},
                          Case {"-cBorn < 10-5", "Type mismatch: HugeInt->Date"},
                          Case {"-c10-5 > Born", "Type mismatch: Date->HugeInt"}}) {
        const ProgramRun quotient = Run({"people.dat", "wrong.txt", "-fsdf", "-s;", "-qd", c.filter});
        EXPECT_EQ(quotient.exitCode, 1) << quotient.output;
        EXPECT_TRUE(Contains(quotient.output, c.mismatch)) << quotient.output;
        EXPECT_FALSE(Contains(quotient.output, "Batch move has moved")) << quotient.output;
        const ProgramRun copy = Run({"people.dat", "wrong.dat", "-fvlx", "-mc", c.filter});
        EXPECT_EQ(copy.exitCode, 1) << copy.output;
        EXPECT_TRUE(Contains(copy.output, c.mismatch)) << copy.output;
    }
}

// Imports keep record ids; an id the target holds already stops the run
// with the id named, unless -n gives the records new ids (the steps of the
// project README's first export).
TEST_F(ToolLossAndRefusalTest, AnAppendNeverDoublesARecordId)
{
    MakePeople("people.dat");
    ASSERT_EQ(Run({"people.dat", "people.txt", "-fsdf", "-s;", "-qd", "-r"}).exitCode, 0);
    const ProgramRun copied = Run({"people.dat", "big.dat", "-fvlx", "-mc", "-c$Age > 20"});
    ASSERT_EQ(copied.exitCode, 0) << copied.output;
    ASSERT_EQ(Rows("big.dat").size(), 3u);

    const ProgramRun doubled = Run({"people.txt", "big.dat", "-fsdf", "-s;", "-qd", "-r"});
    EXPECT_EQ(doubled.exitCode, 1) << doubled.output;
    EXPECT_TRUE(Contains(doubled.output, "row 1: Records must be unique with respect to \"record id 1\""))
        << doubled.output;
    EXPECT_EQ(Rows("big.dat").size(), 3u);

    const ProgramRun renewed = Run({"people.txt", "big.dat", "-fsdf", "-s;", "-qd", "-r", "-n"});
    EXPECT_EQ(renewed.exitCode, 0) << renewed.output;
    std::vector<std::string> ids;
    for (const std::string& row : Rows("big.dat"))
        ids.push_back(row.substr(0, row.find('|')));
    EXPECT_EQ(ids.size(), 8u);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());

    // A table into itself would double every id.
    const ProgramRun itself = Run({"people.dat", "people.dat", "-fvlx"});
    EXPECT_EQ(itself.exitCode, 1) << itself.output;
    EXPECT_TRUE(Contains(itself.output, "record id 1")) << itself.output;
    EXPECT_EQ(Rows("people.dat").size(), 5u);
}

// Column lines that leave the record id out give the records new ids: the
// file has none to keep.
TEST_F(ToolLossAndRefusalTest, ColumnLinesWithoutTheIdGiveNewIds)
{
    MakePeople("people.dat");
    std::ofstream(DbPath("names.txt")) << "Zed;Lima\r\nYan;Kiev\r\n";
    const ProgramRun run = Run({"names.txt", "people.dat", "-fsdf", "-s;", "-aName=$1,City=$2"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::vector<std::string> rows = Rows("people.dat");
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[5], "6|Zed|Lima||");
    EXPECT_EQ(rows[6], "7|Yan|Kiev||");
}

// A row the table refuses is named with its row number, field and text; a
// table that cannot grow is named, not the file read; a text file needs
// its separator.
TEST_F(ToolLossAndRefusalTest, ImportMessagesNameRowFieldTextAndFile)
{
    MakePeople("people.dat");
    DataSetTable& empty = Table("empty.dat");
    empty.FieldDefsVlx().Add("Id", dtAutoInc);
    empty.FieldDefsVlx().Add("Name", dtString, 20);
    empty.FieldDefsVlx().Add("Age", dtInteger);
    empty.CreateTable();
    database->CloseUnusedTables();
    std::ofstream(DbPath("ages.txt")) << "1;Ann;31\r\n2;Bob;abc\r\n";
    const ProgramRun refused = Run({"ages.txt", "empty.dat", "-fsdf", "-s;"});
    EXPECT_EQ(refused.exitCode, 1) << refused.output;
    EXPECT_TRUE(Contains(refused.output, "row 2, field Age, text \"abc\": ")) << refused.output;
    EXPECT_EQ(Rows("empty.dat").size(), 1u);

    const ProgramRun noSeparator = Run({"people.dat", "people.txt", "-fsdf"});
    EXPECT_EQ(noSeparator.exitCode, 2);
    EXPECT_TRUE(Contains(noSeparator.output, "give the separator of the text file with -s")) << noSeparator.output;
    EXPECT_FALSE(Exists("people.txt"));

    // Enough rows that the table outgrows a limit of 64 KB on file sizes;
    // the file read is in the folder above.
    std::string rows;
    for (int i = 0; i < 4000; ++i)
        rows += std::to_string(i + 10) + ";" + std::string(18, static_cast<char>('a' + i % 26)) + ";1\r\n";
    std::ofstream(Folder("db") + "/../many.txt") << rows;
    const ProgramRun full = Run({"../many.txt", "empty.dat", "-fsdf", "-s;"}, "trap \"\" XFSZ; ulimit -f 64");
    EXPECT_EQ(full.exitCode, 1) << full.output;
    EXPECT_FALSE(Contains(full.output, "many.txt\"")) << full.output;
    EXPECT_TRUE(Contains(full.output, "empty.dat")) << full.output;
}

// -d takes a single-file database only: any other file or a folder is
// refused rather than the table read from the working folder.
TEST_F(ToolLossAndRefusalTest, TheDatabaseOptionRefusesWhatIsNoDatabase)
{
    MakePeople("people.dat");
    std::ofstream(DbPath("notes.txt")) << "not a database";
    for (const std::string& location : {std::string("notes.txt"), Folder("db")}) {
        const ProgramRun run = Run({"people.dat", "out.txt", "-fsdf", "-s;", "-d" + location});
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_TRUE(Contains(run.output, "\"" + location + "\" is not a single-file database.")) << run.output;
        EXPECT_FALSE(Exists("out.txt"));
    }
}

// Relative names of every format are taken from the working folder.
TEST_F(ToolLossAndRefusalTest, RelativeFileNamesAreTakenFromTheWorkingFolder)
{
    MakePeople("people.dat");
    const std::string parent = Folder("db") + "/..";
    for (const std::vector<std::string>& args :
         {std::vector<std::string> {"db/people.dat", "rel.dbf", "-fdbase"},
          std::vector<std::string> {"db/people.dat", "rel.txt", "-fsdf", "-s;", "-qd"},
          std::vector<std::string> {"db/people.dat", "rel", "-fmybase"}}) {
        const ProgramRun run = RunProgram(args, parent);
        EXPECT_EQ(run.exitCode, 0) << run.output;
    }
    for (const char* file : {"rel.dbf", "rel.txt", "rel.xml"}) {
        EXPECT_TRUE(std::filesystem::exists(parent + "/" + file)) << file;
        EXPECT_FALSE(Exists(file)) << file;
    }
    MakePeople("back.dat");
    const ProgramRun back = RunProgram({"rel.dbf", "db/back.dat", "-fdbase", "-n"}, parent);
    EXPECT_EQ(back.exitCode, 0) << back.output;
    EXPECT_EQ(Rows("back.dat").size(), 10u);
}

// A time set through the dataset never rounds into the next day.
TEST_F(ToolLossAndRefusalTest, ATimeNeverRoundsPastTheDay)
{
    MakeTimes("late.dat", 4, {EncodeTime(23, 59, 59, 999), EncodeTime(12, 0, 0, 400)});
    MakeTimes("seconds.dat", 3, {});
    const ProgramRun run = Run({"late.dat", "seconds.dat", "-ma", "-n"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Rows("seconds.dat"), (std::vector<std::string> {"1|23:59:59", "2|12:00:00"}));
}

// Messages show paths with "/", as the user wrote them.
TEST_F(ToolLossAndRefusalTest, MessagesShowPathsAsTyped)
{
    const std::string missing = Folder("db") + "/victim.dat";
    const ProgramRun run = Run({missing, "out.txt", "-fsdf", "-s;"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(Contains(run.output, "\"" + missing + "\"")) << run.output;
    EXPECT_FALSE(Contains(run.output, "\\")) << run.output;
}

// Delimited text without a quote character: a value holding the separator
// is written as it is, and the run says so; quoted, the same value goes
// through and Python's csv module reads it whole.
TEST_F(ToolLossAndRefusalTest, UnquotedTextReportsValuesItSplits)
{
    MakePeople("people.dat");
    const ProgramRun bare = Run({"people.dat", "bare.txt", "-fsdf", "-s;"});
    EXPECT_EQ(bare.exitCode, 1) << bare.output;
    EXPECT_TRUE(Contains(bare.output, "Values the file does not hold as they were given: field City: 1 value "
                                      "holding the separator or a line break, written without quotes\n"))
        << bare.output;
    const ProgramRun quoted = Run({"people.dat", "quoted.txt", "-fsdf", "-s;", "-qd"});
    EXPECT_EQ(quoted.exitCode, 0) << quoted.output;
    EXPECT_TRUE(Contains(Python(kCsvReader, {DbPath("quoted.txt"), ";"}), "2|Bob|Cork; East|44|01.03.1995\n"));
}
