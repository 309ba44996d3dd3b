// The vlxstore developer tool run on a table made by the data file class.
#include "DataFileSupport.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "VlxFields.h"

extern char** environ;

namespace {

// Runs the tool with the arguments; answers its exit status and its output.
int RunTool(std::vector<std::string> args, std::string& output)
{
    args.insert(args.begin(), VLX_STORE_TOOL);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return -1;
    }
    char buffer[4096];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST_F(DataFileTest, StoreToolPrintsHeaderAndRecords)
{
    {
        auto file = NewFile("shop.dat", 4);
        ASSERT_EQ(file->AddColumn("Name", ftString, 20, cfNullAllowed, "", u""), 0);
        ASSERT_EQ(file->AddColumn("Qty", ftLongInt, 0, cfNullAllowed, "", u""), 0);
        ASSERT_EQ(file->AddColumn("Notes", ftMemo, 0, 0, "", u""), 0);
        file->IndexNames.Add("ByName");
        file->EncryptionMode = temBlowfish;
        file->Password = u"pw";
        ASSERT_EQ(file->CreateFile(nullptr, nullptr), 0);
        std::string record(file->RecordSize, '\0');
        SetFieldString(record.data(), 0, 22, false, "Tea", 4, true);
        SetFieldInteger(record.data(), 22, 5, false, 12, 4, true);
        SetFieldInteger(record.data(), 27, 4, false, 3, 4, false);
        ASSERT_EQ(file->AppendRecord(record.data()), 1);
        ASSERT_EQ(file->Flush(), 0);
    }
    const std::string path = dir / "shop.dat";
    std::string header;
    ASSERT_EQ(RunTool({"header", path, "pw"}, header), 0);
    EXPECT_NE(header.find("level: 4\n"), std::string::npos) << header;
    EXPECT_NE(header.find("mode: 5\n"), std::string::npos);
    EXPECT_NE(header.find("records: 1\n"), std::string::npos);
    EXPECT_NE(header.find("column 2: Qty LongInt width 5 flags 0xA8 detail 2\n"), std::string::npos) << header;
    EXPECT_NE(header.find("index 1: ByName\n"), std::string::npos);

    std::string dump;
    ASSERT_EQ(RunTool({"dump", path, "pw"}, dump), 0);
    EXPECT_NE(dump.find("record 1:\n  Name = \"Tea\"\n  Qty = 12\n  Notes = block 3\n"), std::string::npos) << dump;

    std::string ignored;
    EXPECT_EQ(RunTool({"dump", path, "wrong"}, ignored), 1);
    EXPECT_EQ(RunTool({"list", path}, ignored), 2);
}
