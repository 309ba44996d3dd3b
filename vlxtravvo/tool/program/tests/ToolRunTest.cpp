// The built exchange tool end to end: its console output byte for byte, its
// exit code, and the tables it leaves, read back in this process after the
// tool has ended.
#include "ProgramRunner.h"
#include "ToolTestSupport.h"

using namespace tooltest;
using DataSetTable = VlxDataSet::TVlxTable;

namespace {

const std::string kBanner = "\nMosslight Vellox Database Data Exchange Version 2.0.0 (VLX 7.0.7)\n\n";
const std::string kHint = "Type vlxtravvo -h for help\n";

struct Person {
    std::string name, city;
    int32_t age;
};

const std::vector<Person> kPeople = {{"Ann", "Oslo", 31},
                                     {"O'Brien", "Cork", 44},
                                     {"Zoe", "Graz", 19},
                                     {"Tom & Jerry", "Rome", 7},
                                     {"M\xFCller", "Wien", 58}};

class ToolRunTest : public ToolTest {
protected:
    // people.dat at level 4: Id RecordId, Name String(20), City String(20),
    // Age LongInt, an index on Name; the five people above.
    void MakePeople(const std::string& tableName = "people.dat")
    {
        DataSetTable& table = Table(tableName);
        table.FieldDefsVlx().Add("Id", dtAutoInc);
        table.FieldDefsVlx().Add("Name", dtString, 20);
        table.FieldDefsVlx().Add("City", dtString, 20);
        table.FieldDefsVlx().Add("Age", dtInteger);
        table.IndexDefs().Add("ByName", "Name", TIndexOptions {});
        table.CreateTable();
        table.Open();
        for (const Person& p : kPeople) {
            table.Append();
            table.FieldByName("Name")->SetAsString(p.name);
            table.FieldByName("City")->SetAsString(p.city);
            table.FieldByName("Age")->SetAsInteger(p.age);
            table.Post();
        }
        table.Close();
    }

    ProgramRun Run(const std::vector<std::string>& args) { return RunProgram(args, Folder("db")); }
};

std::vector<std::string> PeopleRows(int32_t firstId = 1)
{
    std::vector<std::string> rows;
    for (const Person& p : kPeople)
        rows.push_back(std::to_string(firstId++) + "|" + p.name + "|" + p.city + "|" + std::to_string(p.age));
    return rows;
}

} // namespace

TEST_F(ToolRunTest, HelpAndCommandLineErrors)
{
    const ProgramRun help = Run({});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.output.substr(0, kBanner.size()), kBanner);
    EXPECT_NE(help.output.find("\nType vlxtravvo -h2 to get extended syntax help.\n\n"), std::string::npos);

    const ProgramRun bad = Run({"people.dat", "out.txt", "-x"});
    EXPECT_EQ(bad.output, kBanner + "Invalid option x.\n" + kHint + "\n");
    EXPECT_EQ(bad.exitCode, 2);

    const ProgramRun refused = Run({"a.txt", "b.csv"});
    EXPECT_EQ(refused.exitCode, 2);
}

TEST_F(ToolRunTest, CopyBetweenEngineTables)
{
    MakePeople();
    database->SetConnected(false);

    // -mc: the copy is made from the source's columns, indexes and level.
    const ProgramRun created = Run({"people.dat", "copy.dat", "-fvlx", "-mc"});
    EXPECT_EQ(created.output,
              kBanner + "Exporting people.dat to copy.dat:\n......\nBatch move has moved 5 records.\n\n");
    EXPECT_EQ(created.exitCode, 0);
    EXPECT_EQ(Rows("copy.dat"), PeopleRows());
    DataSetTable& copy = Table("copy.dat");
    copy.Open();
    EXPECT_EQ(copy.TableLevel(), 4);
    EXPECT_EQ(copy.FieldDefsVlx().Items(0)->DataTypeVlx(), dtAutoInc);
    EXPECT_GE(copy.IndexDefs().IndexOf("ByName"), 0);
    copy.Close();
    database->CloseUnusedTables();

    // -ma appends (with new record ids: the copy holds the source's ids);
    // with -mc again the table is made anew.
    EXPECT_EQ(Run({"people.dat", "copy.dat", "-fvlx", "-ma", "-n"}).exitCode, 0);
    EXPECT_EQ(Rows("copy.dat").size(), 10u);
    EXPECT_EQ(Run({"people.dat", "copy.dat", "-fvlx", "-mc"}).exitCode, 0);
    EXPECT_EQ(Rows("copy.dat"), PeopleRows());

    // Without -m the second table takes the first one's records; the first
    // stays as it was.
    const ProgramRun imported = Run({"people.dat", "copy.dat", "-fvlx", "-n"});
    EXPECT_EQ(imported.output,
              kBanner
                  + "Importing to copy.dat from people.dat:\n......\nBatch move has moved 5 records.\n\n");
    EXPECT_EQ(Rows("copy.dat").size(), 10u);
    EXPECT_EQ(Rows("people.dat"), PeopleRows());
}

TEST_F(ToolRunTest, MissingTableFailsWithExitCodeOne)
{
    const ProgramRun run = Run({"nothere.dat", "out.txt", "-fsdf", "-s;"});
    EXPECT_EQ(run.exitCode, 1);
    const std::string head = kBanner + "Exporting nothere.dat to out.txt:\n";
    ASSERT_EQ(run.output.substr(0, head.size()), head);
    EXPECT_NE(run.output.find("Opening table \"nothere.dat\""), std::string::npos) << run.output;
    EXPECT_EQ(run.output.substr(run.output.size() - kHint.size() - 1), kHint + "\n");
    EXPECT_EQ(run.output.find("Batch move has moved"), std::string::npos);
    EXPECT_FALSE(flattest::Exists(DbPath("out.txt")));
}
