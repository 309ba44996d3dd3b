// What the built exchange tool does to the user's files when a run fails,
// and what its messages say: a refused or failed export leaves an existing
// target exactly as it was (and nothing new beside it), a completed one
// replaces it; messages name the table and the file as the user wrote
// them, say why a target cannot be written, which Boolean words a column
// takes, and what a dBase file the tool cannot read is.
#include "DBaseTestSupport.h"
#include "ProgramRunner.h"
#include "SysDateTime.h"
#include "ToolTestSupport.h"

#include <unistd.h>

#include <filesystem>
#include <set>

using namespace tooltest;
using DataSetTable = VlxDataSet::TVlxTable;

namespace {

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

class ToolTargetsAndMessages : public ToolTest {
protected:
    // Id AutoInc, Name String(20), Born Date, Note String(20); three people,
    // the second one's note holding a control character XML cannot carry.
    void MakePeople()
    {
        DataSetTable& table = Table("people.dat");
        table.FieldDefsVlx().Add("Id", dtAutoInc);
        table.FieldDefsVlx().Add("Name", dtString, 20);
        table.FieldDefsVlx().Add("Born", dtDate);
        table.FieldDefsVlx().Add("Note", dtString, 20);
        table.CreateTable();
        table.Open();
        const char* names[] = {"Ann", "Bob", "Cy"};
        for (int i = 0; i < 3; ++i) {
            table.Append();
            table.FieldByName("Name")->SetAsString(names[i]);
            table.FieldByName("Born")->SetAsDateTime(EncodeDate(1990 + i, 3, 1));
            table.FieldByName("Note")->SetAsString(i == 1 ? std::string("a\x01") : std::string("fine"));
            table.Post();
        }
        table.Close();
        database->CloseUnusedTables();
    }

    ProgramRun Run(const std::vector<std::string>& args, const std::string& prelude = std::string())
    {
        return RunProgram(args, Folder("db"), prelude);
    }

    std::set<std::string> FolderEntries()
    {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Folder("db")))
            names.insert(entry.path().filename().string());
        return names;
    }
};

} // namespace

// A run refused after the target was begun (a filter comparing a date with
// a number, a value XML cannot carry) leaves the earlier file byte for byte
// and no other file; a completed run replaces it.
TEST_F(ToolTargetsAndMessages, ARefusedExportKeepsTheEarlierFile)
{
    MakePeople();
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> files; // the target and its companions
    };
    const Case cases[] = {
        {{"people.dat", "out.txt", "-fsdf", "-s;", "-qd", "-cBorn < 10/2/1993"}, {"out.txt"}},
        {{"people.dat", "out", "-fmybase", "-cBorn < 10/2/1993"}, {"out.xml"}},
        {{"people.dat", "out", "-fmybase"}, {"out.xml"}},
        {{"people.dat", "out.dbf", "-fdbase", "-cBorn < 10/2/1993"}, {"out.dbf"}},
    };
    for (const Case& c : cases) {
        for (const std::string& file : c.files)
            exttest::WriteBytes(DbPath(file), "the user's earlier " + file);
        const std::set<std::string> before = FolderEntries();
        const ProgramRun run = Run(c.args);
        EXPECT_EQ(run.exitCode, 1) << c.args[1] << "\n" << run.output;
        for (const std::string& file : c.files)
            EXPECT_EQ(exttest::ReadBytes(DbPath(file)), "the user's earlier " + file) << run.output;
        EXPECT_EQ(FolderEntries(), before) << c.args[1];
    }

    const ProgramRun replaced = Run({"people.dat", "out.txt", "-fsdf", "-s;", "-qd", "-cBorn < 1.1.1991"});
    EXPECT_EQ(replaced.exitCode, 0) << replaced.output;
    EXPECT_EQ(exttest::ReadBytes(DbPath("out.txt")), "\"1\";\"Ann\";\"01.03.1990\";\"fine\"\r\n");
    const ProgramRun dbase = Run({"people.dat", "out.dbf", "-fdbase"});
    EXPECT_EQ(dbase.exitCode, 0) << dbase.output;
    EXPECT_EQ(exttest::ReadDbfRows(DbPath("out.dbf")).size(), 3u);
}

// Messages name the table and the file as they were typed, and say what is
// wrong with a target that cannot be written.
TEST_F(ToolTargetsAndMessages, MessagesNameTableFileAndWhatIsWrong)
{
    MakePeople();
    std::filesystem::create_directory(DbPath("box.txt"));
    exttest::WriteBytes(Folder("db") + "/../bad.txt", "9;Dan;notadate;x\r\n");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"../bad.txt", "people.dat", "-fsdf", "-s;"}, "Importing from file ../bad.txt into table people.dat: "},
        {{"people.dat", "nowhere/out.txt", "-fsdf", "-s;"},
         "Exporting from table \"people.dat\" into file \"nowhere/out.txt\": "},
        {{"people.dat", "nowhere/out.txt", "-fsdf", "-s;"},
         "there is no folder \"nowhere\" to write \"nowhere/out.txt\" in"},
        {{"people.dat", "nowhere/out", "-fmybase"}, "there is no folder \"nowhere\" to write \"nowhere/out.xml\" in"},
        {{"people.dat", "nowhere/out.dbf", "-fdbase"},
         "there is no folder \"nowhere\" to write \"nowhere/out.dbf\" in"},
        {{"people.dat", "box.txt", "-fsdf", "-s;"}, "\"box.txt\" is a folder, not a file"},
    };
    for (const Case& c : cases) {
        const ProgramRun run = Run(c.args);
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_TRUE(Contains(run.output, c.message)) << c.message << "\n" << run.output;
        EXPECT_FALSE(Contains(run.output, " table : ")) << run.output;
        EXPECT_FALSE(Contains(run.output, "table \"\"")) << run.output;
    }
}

// A target the user may not write (checked as another user than the
// administrator, who may write anything) is named as such and kept.
TEST_F(ToolTargetsAndMessages, AReadOnlyTargetIsNamedAndKept)
{
    if (geteuid() == 0 && access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "needs setpriv";
    // A folder the other user reaches: under the system's temporary folder,
    // open to everyone.
    std::string folder = "/tmp/vlx-readonly-XXXXXX";
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    std::filesystem::permissions(folder, std::filesystem::perms::all);
    {
        // The table belongs to the folder the other user works in.
        TVlxDatabase other(nullptr);
        other.SetDatabaseName("OpenDB");
        other.SetLocation(folder);
        other.SetConnected(true);
        DataSetTable table;
        table.SetDatabaseName("OpenDB");
        table.SetTableName("t.dat");
        table.FieldDefsVlx().Add("Name", dtString, 10);
        table.CreateTable();
        other.SetConnected(false);
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        std::filesystem::permissions(entry.path(), std::filesystem::perms::all);
    exttest::WriteBytes(folder + "/kept.txt", "kept");
    std::filesystem::permissions(folder + "/kept.txt", std::filesystem::perms(0444));
    const std::string asUser = "export TMPDIR='" + folder + "'"
        + (geteuid() == 0 ? "; exec setpriv --reuid=65534 --regid=65534 --clear-groups \"$0\" \"$@\"" : "");
    const ProgramRun run = RunProgram({"t.dat", "kept.txt", "-fsdf", "-s;"}, folder, asUser);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_TRUE(Contains(run.output, "the file \"kept.txt\" is not writable")) << run.output;
    EXPECT_EQ(exttest::ReadBytes(folder + "/kept.txt"), "kept");
    std::filesystem::remove_all(folder);
}

// A Boolean column names the words it takes; a dBase file of a kind the
// tool cannot read is named with its kind and version byte.
TEST_F(ToolTargetsAndMessages, BooleansAndUnreadableDBaseFilesSayWhy)
{
    DataSetTable& table = Table("flags.dat");
    table.FieldDefsVlx().Add("Id", dtInteger);
    table.FieldDefsVlx().Add("Ok", dtBoolean);
    table.CreateTable();
    database->CloseUnusedTables();
    exttest::WriteBytes(DbPath("flags.txt"), "1;True\r\n2;yes\r\n");
    const ProgramRun words = Run({"flags.txt", "flags.dat", "-fsdf", "-s;"});
    EXPECT_EQ(words.exitCode, 1) << words.output;
    EXPECT_TRUE(Contains(words.output, "row 2, field Ok, text \"yes\": \"True\" or \"False\" expected"))
        << words.output;
    EXPECT_EQ(Rows("flags.dat"), std::vector<std::string> {"1|True"});

    using exttest::DbfField;
    const std::vector<DbfField> fields = {{"ID", 'N', 4}};
    exttest::WriteBytes(DbPath("fx.dbf"), exttest::BuildDbf(0x30, fields, {exttest::Row(' ', fields, {"1"})}));
    const ProgramRun foxPro = Run({"fx.dbf", "flags.dat", "-fdbase"});
    EXPECT_EQ(foxPro.exitCode, 1) << foxPro.output;
    EXPECT_TRUE(Contains(foxPro.output, "\"fx.dbf\" is a Visual FoxPro table (version byte 0x30), which cannot "
                                        "be read"))
        << foxPro.output;
}
