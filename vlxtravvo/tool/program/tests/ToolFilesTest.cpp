// The built exchange tool moving records between an engine table and files:
// every format exported and read back by a reader that is not ours
// (Python's csv module, python3-dbfread, xmllint and Python's XML parser),
// imports into an engine table with field assignments and a filter, the
// single-file database road the inventory program takes, and a write that
// fails half-way.
#include "CompoundBuilder.h"
#include "CompoundTestSupport.h"
#include "ProgramRunner.h"
#include "ReaderPrograms.h"
#include "ToolTestSupport.h"

#include <cstdio>
#include <fstream>
#include <sstream>

using namespace tooltest;
using DataSetTable = VlxDataSet::TVlxTable;

namespace {

// Makes tables in the fixture's database folder, runs the built program on them and compares its
// printed text, its exit code and the files it leaves. The program starts in that same folder, so
// a bare name in the arguments and DbPath in a check mean the same file. Written files go to
// Python or xmllint, while imported tables are read back with Rows. The banner and the dots are
// part of the expected text, so where the output is compared whole, one additional line fails the
// test.
const std::string kBanner = "\nMosslight Vellox Database Data Exchange Version 2.0.0 (VLX 7.0.7)\n\n";
const std::string kHint = "Type vlxtravvo -h for help\n";

// The expected progress line. In these runs it is two dots longer than the record count: 7 for
// five records, 5 for three.
std::string Dots(int n)
{
    return std::string(static_cast<size_t>(n), '.');
}

class ToolFilesTest : public ToolTest {
protected:
    // people.dat: Id RecordId, Name String(20), City String(255), Age
    // LongInt, Member Boolean; five people, one without Member.
    void MakePeople()
    {
        DataSetTable& table = Table("people.dat");
        Define(table);
        table.CreateTable();
        table.Open();
        struct Person {
            const char* name;
            const char* city;
            int32_t age;
            int member; // -1: none
        };
        // Each row after Ann's tests one hazard: an apostrophe, the separator together with
        // quotes, a missing Boolean, XML markup, and a byte above 0x7F that is the cp1252 u-umlaut
        // and comes back from Python as the UTF-8 pair C3 BC.
        const Person people[] = {{"Ann", "Oslo", 31, 1},
                                 {"O'Brien", "Cork; \"East\"", 44, 0},
                                 {"Zoe", "Graz", 19, -1},
                                 {"Tom & Jerry", "<Rome>", 7, 1},
                                 {"M\xFCller", "Wien", 58, 0}};
        for (const Person& p : people) {
            table.Append();
            table.FieldByName("Name")->SetAsString(p.name);
            table.FieldByName("City")->SetAsString(p.city);
            table.FieldByName("Age")->SetAsInteger(p.age);
            // Left unassigned, Member stays null, which the formats write differently from False.
            if (p.member >= 0)
                table.FieldByName("Member")->SetAsBoolean(p.member == 1);
            table.Post();
        }
        table.Close();
        database->CloseUnusedTables();
    }
    // Shared by the source table and the import targets, so whole rows of the two can be compared.
    static void Define(DataSetTable& table)
    {
        table.FieldDefsVlx().Add("Id", dtAutoInc);
        table.FieldDefsVlx().Add("Name", dtString, 20);
        table.FieldDefsVlx().Add("City", dtString, 255);
        table.FieldDefsVlx().Add("Age", dtInteger);
        table.FieldDefsVlx().Add("Member", dtBoolean);
    }
    void MakeEmpty(const std::string& name)
    {
        DataSetTable& table = Table(name);
        Define(table);
        table.CreateTable();
    }

    ProgramRun Run(const std::vector<std::string>& args, const std::string& prelude = std::string())
    {
        return RunProgram(args, Folder("db"), prelude);
    }
};

} // namespace

TEST_F(ToolFilesTest, DelimitedTextReadByPythonsCsvModule)
{
    MakePeople();
    const ProgramRun run = Run({"people.dat", "people.txt", "-fsdf", "-s;", "-qd", "-r"});
    EXPECT_EQ(run.output,
              kBanner + "Exporting people.dat to people.txt:\n" + Dots(7)
                  + "\nBatch move has moved 5 records.\n\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(Python(kCsvReader, {DbPath("people.txt"), ";"}),
              "Id|Name|City|Age|Member\n"
              "1|Ann|Oslo|31|True\n"
              "2|O'Brien|Cork; \"East\"|44|False\n"
              "3|Zoe|Graz|19|\n"
              "4|Tom & Jerry|<Rome>|7|True\n"
              "5|M\xC3\xBCller|Wien|58|False\n");

    // The quote option shows in the file: none, or the character given.
    EXPECT_EQ(Run({"people.dat", "plain.txt", "-fsdf", "-s,", "-q"}).exitCode, 0);
    // A result of 0 from rfind means the text starts the file: without -r there is no line of
    // column names before Ann's record.
    EXPECT_EQ(ReadFile(DbPath("plain.txt")).rfind("1,Ann,Oslo,31,True", 0), 0u);
    EXPECT_EQ(Run({"people.dat", "semi.txt", "-fsdf", "-s,", "-q;"}).exitCode, 0);
    // With ; as the quote character and a comma as the separator, Ann's name stands as ,;Ann;, in
    // the file.
    EXPECT_NE(ReadFile(DbPath("semi.txt")).find(";Ann;"), std::string::npos);
}

TEST_F(ToolFilesTest, DBaseReadByDbfread)
{
    MakePeople();
    const ProgramRun run = Run({"people.dat", "people.dbf", "-fdbase"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Batch move has moved 5 records."), std::string::npos);
    // A null Boolean is written as F; String(255) gets a 254-character field.
    EXPECT_EQ(Python(kDbfReader, {DbPath("people.dbf")}),
              "ID|NAME|CITY|AGE|MEMBER\n"
              "1|Ann|Oslo|31|True\n"
              "2|O'Brien|Cork; \"East\"|44|False\n"
              "3|Zoe|Graz|19|False\n"
              "4|Tom & Jerry|<Rome>|7|True\n"
              "5|M\xC3\xBCller|Wien|58|False\n");
    // Fields count from 0, so index 2 is City, after Id and Name.
    EXPECT_EQ(Python("import sys, dbfread\n"
                     "print(dbfread.DBF(sys.argv[1]).fields[2].length)\n",
                     {DbPath("people.dbf")}),
              "254\n");
}

TEST_F(ToolFilesTest, DataPacketWellFormedAndParsed)
{
    MakePeople();
    const ProgramRun run = Run({"people.dat", "dump", "-fmybase"});
    EXPECT_EQ(run.output,
              kBanner + "Exporting people.dat to dump:\n" + Dots(7)
                  + "\nBatch move has moved 5 records.\n\n");
    // The target was given as dump and the program prints it so, but the file it writes is
    // dump.xml.
    const std::string packet = DbPath("dump.xml");
    EXPECT_EQ(std::system(("xmllint --noout '" + packet + "'").c_str()), 0);
    // The packet's Booleans are TRUE and FALSE, and empty for none.
    EXPECT_EQ(Python(kPacketReader, {packet}),
              "Id|Name|City|Age|Member\n"
              "1|Ann|Oslo|31|TRUE\n"
              "2|O'Brien|Cork; \"East\"|44|FALSE\n"
              "3|Zoe|Graz|19|\n"
              "4|Tom & Jerry|<Rome>|7|TRUE\n"
              "5|M\xC3\xBCller|Wien|58|FALSE\n");
}

TEST_F(ToolFilesTest, ImportsWithAssignmentsAndAFilter)
{
    MakePeople();
    ASSERT_EQ(Run({"people.dat", "people.txt", "-fsdf", "-s;", "-qd", "-r"}).exitCode, 0);
    ASSERT_EQ(Run({"people.dat", "people.dbf", "-fdbase"}).exitCode, 0);

    // Every row, ids kept from the file.
    MakeEmpty("all.dat");
    const ProgramRun all = Run({"people.txt", "all.dat", "-fsdf", "-s;", "-qd", "-r"});
    EXPECT_EQ(all.output,
              kBanner + "Importing to all.dat from people.txt:\n" + Dots(7)
                  + "\nBatch move has moved 5 records.\n\n");
    EXPECT_EQ(Rows("all.dat"), Rows("people.dat"));

    // Columns by assignment, rows by condition.
    MakeEmpty("some.dat");
    // In the text file $2 is Name and $3 is City, so the two columns land swapped. Ages 31, 44 and
    // 58 pass the condition, 19 and 7 do not, which leaves three rows. No shell sees these
    // arguments, so the $ signs arrive as written.
    const ProgramRun some = Run({"people.txt", "some.dat", "-fsdf", "-s;", "-qd", "-r",
                                 "-a\"City=$2\",Name=$3,Age=$4", "-c$Age > 30"});
    EXPECT_EQ(some.exitCode, 0) << some.output;
    EXPECT_NE(some.output.find("Batch move has moved 3 records."), std::string::npos) << some.output;
    const std::vector<std::string> rows = Rows("some.dat");
    ASSERT_EQ(rows.size(), 3u);
    // The comparison starts at the first "|" and so skips the Id. Member has no assignment and
    // ends the row empty.
    EXPECT_EQ(rows[0].substr(rows[0].find('|')), "|Oslo|Ann|31|");

    // dBase: the rows of the dBase file come in again, except one flagged
    // deleted.
    {
        // Opening for both reading and writing keeps the file's content, so one byte can be
        // changed in place. The block closes the stream, and so flushes it, before the program
        // reads the file.
        std::fstream dbf(DbPath("people.dbf"), std::ios::in | std::ios::out | std::ios::binary);
        char head[12] = {};
        dbf.read(head, sizeof head);
        // A dBase header holds its own length in bytes 8 and 9 and the record length in 10 and 11,
        // low byte first. The casts matter where char is signed: C1 00 must give 193, not a
        // negative number.
        const uint16_t headerSize = static_cast<uint8_t>(head[8]) | static_cast<uint8_t>(head[9]) << 8;
        const uint16_t recordSize = static_cast<uint8_t>(head[10]) | static_cast<uint8_t>(head[11]) << 8;
        // Records follow the header directly and each begins with its deletion flag, so one record
        // length further on lies O'Brien's. The seek is also needed because a file stream must be
        // repositioned between a read and a write.
        dbf.seekp(headerSize + recordSize); // the second record's flag
        dbf.put('*');
    }
    MakeEmpty("fromdbf.dat");
    const ProgramRun fromDbf = Run({"people.dbf", "fromdbf.dat", "-fdbase"});
    EXPECT_EQ(fromDbf.exitCode, 0) << fromDbf.output;
    std::vector<std::string> dbfRows = Rows("fromdbf.dat");
    ASSERT_EQ(dbfRows.size(), 4u);
    for (const std::string& row : dbfRows)
        EXPECT_EQ(row.find("O'Brien"), std::string::npos) << row;

    // A bad assignment stops the run before any row.
    const ProgramRun bad = Run({"people.txt", "fromdbf.dat", "-fsdf", "-s;", "-aName=City"});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.output.find("Wrong source column name 'City'\n" + kHint), std::string::npos) << bad.output;
    // Still the four rows of the dBase import: the refused run added none.
    EXPECT_EQ(Rows("fromdbf.dat").size(), 4u);
}

TEST_F(ToolFilesTest, SingleFileDatabaseToPacket)
{
    CompoundSettingsGuard compound;
    const std::string container = Folder("old") + "/home.qhi";
    builder::Container().Save(container);
    {
        // The block ends the table and the database object before the program opens the same
        // container. The table is declared later and so is destroyed first.
        TVlxDatabase old(nullptr);
        old.SetDatabaseName("Old");
        old.SetLocation(container);
        DataSetTable item;
        item.SetDatabaseName("Old");
        item.SetTableName("Item.dat");
        item.FieldDefsVlx().Add("ItemID", dtInteger);
        item.FieldDefsVlx().Add("ItemName", dtString, 40);
        item.CreateTable();
        item.Open();
        for (int32_t i = 1; i <= 3; ++i) {
            item.Append();
            item.FieldByName("ItemID")->SetAsInteger(i);
            // Written without escaping, the second name would close its attribute and start
            // another called Next, and the reader would print 2|a|b instead of the whole value.
            item.FieldByName("ItemName")->SetAsString(i == 2 ? "a\" Next=\"b" : "Lamp " + std::to_string(i));
            item.Post();
        }
        item.Close();
    }
    const std::string out = Folder("exchange");
    const ProgramRun run = Run({"Item.dat", out + "/dump", "-d" + container, "-fmybase"});
    EXPECT_EQ(run.output,
              kBanner + "Exporting Item.dat to " + out + "/dump:\n" + Dots(5)
                  + "\nBatch move has moved 3 records.\n\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(ReadFile(container).substr(0, 4), std::string("\x81\x75\xE4\x39", 4));
    EXPECT_EQ(std::system(("xmllint --noout '" + out + "/dump.xml'").c_str()), 0);
    EXPECT_EQ(Python(kPacketReader, {out + "/dump.xml"}),
              "ItemID|ItemName\n1|Lamp 1\n2|a\" Next=\"b\n3|Lamp 3\n");
}

TEST_F(ToolFilesTest, WriteFailureHalfWayExitsOne)
{
    // Enough records for a file well above the limit of 8 KB.
    DataSetTable& table = Table("big.dat");
    table.FieldDefsVlx().Add("Name", dtString, 100);
    table.CreateTable();
    table.Open();
    // 400 names of 90 letters make at least 36,000 bytes, more than four times the limit, so the
    // failure comes after writing has begun.
    for (int32_t i = 0; i < 400; ++i) {
        table.Append();
        table.FieldByName("Name")->SetAsString(std::string(90, static_cast<char>('a' + i % 26)));
        table.Post();
    }
    table.Close();
    database->CloseUnusedTables();

    // bash counts ulimit -f in units of 1024 bytes. Going over the limit raises SIGXFSZ, which by
    // default kills the process; ignored signals stay ignored across exec, so the program gets a
    // failed write instead and can report it. Without the trap the exit code would be 128 plus the
    // signal number, not 1. The big table is made in the test's own process, outside the limit.
    const ProgramRun run = Run({"big.dat", "big.txt", "-fsdf", "-s;"}, "trap \"\" XFSZ; ulimit -f 8");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_EQ(run.output.find("Batch move has moved"), std::string::npos) << run.output;
    // Only the first two dots are fixed, since the check does not depend on how far the export got
    // before it failed.
    const std::string head = kBanner + "Exporting big.dat to big.txt:\n..";
    EXPECT_EQ(run.output.substr(0, head.size()), head);
    // The last characters must be the hint and one empty line: the start position steps back by
    // the hint's length plus one for the additional newline.
    EXPECT_EQ(run.output.substr(run.output.size() - kHint.size() - 1), kHint + "\n");
    // No file is left that a reader could take for the table.
    EXPECT_FALSE(flattest::Exists(DbPath("big.txt")));

    // The same for a data packet; the exit code says it failed.
    const ProgramRun packet = Run({"big.dat", "big", "-fmybase"}, "trap \"\" XFSZ; ulimit -f 8");
    EXPECT_EQ(packet.exitCode, 1) << packet.output;
    EXPECT_FALSE(flattest::Exists(DbPath("big.xml")));
}
