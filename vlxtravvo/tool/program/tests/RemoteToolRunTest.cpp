// Tables of a database on a server: a dataset table reads the same records
// over the wire as locally, and the exchange tool cannot export such a
// table to a file (the server has no form of the export), so it fails
// visibly with exit code 1 and leaves no file that looks like a finished
// export. The server is the flat interface's loopback server in another
// process, serving the tables of the same folder.
#include "ProgramRunner.h"
#include "RemoteTestSupport.h"
#include "ToolTestSupport.h"

using namespace tooltest;

namespace {

class RemoteToolRun : public ToolTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.Ready());
        VlxDataSet::TVlxTable& table = Table("Items.dat");
        table.FieldDefsVlx().Add("Name", dtString, 20);
        table.FieldDefsVlx().Add("Qty", dtInteger);
        table.CreateTable();
        table.Open();
        for (int i = 1; i <= 3; ++i) {
            table.Append();
            table.FieldByName("Name")->SetAsString("item " + std::to_string(i));
            table.FieldByName("Qty")->SetAsInteger(i);
            table.Post();
        }
        table.Close();
        database->SetConnected(false);
    }

    SocketFolder sockets;
    TestServerProcess server {sockets.ServerSocket("local"), std::string(), VLX_FLAT_LOOPBACK_SERVER};
};

} // namespace

TEST_F(RemoteToolRun, AnExportFromAServerTableFailsWithExitCodeOne)
{
    const std::string out = Folder("out");
    for (const std::string format : {"mybase", "sdf", "dbase"}) {
        const ProgramRun run
            = RunProgram({"Items.dat", out + "/items", "-d" + Folder("db") + "@local", "-f" + format, "-s;"}, out,
                         "export VELLOX_PIPE_DIR='" + sockets.Path() + "'");
        EXPECT_EQ(run.exitCode, 1) << format << "\n" << run.output;
        EXPECT_NE(run.output.find("This function is not supported by the remote server"), std::string::npos)
            << format << "\n"
            << run.output;
        EXPECT_EQ(run.output.find("Batch move has moved"), std::string::npos) << run.output;
        for (const auto& entry : std::filesystem::directory_iterator(out))
            ADD_FAILURE() << format << " left " << entry.path();
    }
}

TEST_F(RemoteToolRun, ADataSetTableOfAServerReadsWhatItReadsLocally)
{
    const std::vector<std::string> local = Rows("Items.dat");
    ASSERT_EQ(local.size(), 3u);

    TVlxDatabase remoteDatabase(nullptr);
    remoteDatabase.SetDatabaseName("ServerDB");
    remoteDatabase.SetLocation(Folder("db") + "@local");
    remoteDatabase.SetConnected(true);
    {
        VlxDataSet::TVlxTable table;
        table.SetDatabaseName("ServerDB");
        table.SetTableName("Items.dat");
        table.Open();
        std::vector<std::string> remote;
        for (table.First(); !table.Eof(); table.Next())
            remote.push_back(table.FieldByName("Name")->AsString() + "|"
                             + table.FieldByName("Qty")->AsString());
        table.Close();
        EXPECT_EQ(remote, local);
    }
    remoteDatabase.SetConnected(false);
}

// A name with "@" is a server's only when it is not a path that exists
// here; the server part may end in the folder's "/"; every reason the
// client finds for not reaching a server is named.
TEST_F(RemoteToolRun, ServerNamesAreLocalPathsFirstAndFailuresSayWhy)
{
    const std::string out = Folder("out");
    const std::string env = "export VELLOX_PIPE_DIR='" + sockets.Path() + "'";

    // A local folder whose name holds "@".
    const std::string atFolder = Folder("me@home");
    std::filesystem::copy(Folder("db"), atFolder, std::filesystem::copy_options::recursive);
    const ProgramRun local = RunProgram({atFolder + "/Items.dat", "items.txt", "-fsdf", "-s;"}, out, env);
    EXPECT_EQ(local.exitCode, 0) << local.output;
    EXPECT_TRUE(std::filesystem::exists(out + "/items.txt")) << local.output;

    // The table of the server, named with its folder's "/": the server is
    // reached (and refuses the export, which it has no form of).
    const ProgramRun reached = RunProgram({Folder("db") + "@local/Items.dat", "items2.txt", "-fsdf", "-s;"}, out, env);
    EXPECT_EQ(reached.exitCode, 1) << reached.output;
    EXPECT_NE(reached.output.find("This function is not supported by the remote server"), std::string::npos)
        << reached.output;

    std::filesystem::create_directory(out + "/open");
    std::filesystem::permissions(out + "/open", std::filesystem::perms::all);
    const std::string longFolder = out + "/" + std::string(100, 'x');
    std::filesystem::create_directory(longFolder);
    struct Case {
        std::string database;
        std::string pipeFolder;
        std::string reason;
    };
    const Case cases[] = {
        {"inv@bad!name", sockets.Path(), "\"bad!name\" is no server name"},
        {"inv@nosuch", sockets.Path(), "no server \"nosuch\" runs (there is no socket \""},
        {"inv@local", out + "/open", "The socket folder \"" + out + "/open\" is not private to this user"},
        {"inv@local", longFolder,
         "the socket path \"" + longFolder + "/local/VelloxServer\" is longer than a socket address takes"},
        {"inv@local", out + "/missing", "no server runs: the socket folder \"" + out + "/missing\" does not exist"},
    };
    for (const Case& c : cases) {
        const ProgramRun run = RunProgram({"Items.dat", "x.txt", "-d" + c.database, "-fsdf", "-s;"}, out,
                                          "export VELLOX_PIPE_DIR='" + c.pipeFolder + "'");
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_NE(run.output.find("The database server cannot be reached: " + c.reason), std::string::npos)
            << c.reason << "\n"
            << run.output;
    }
}
