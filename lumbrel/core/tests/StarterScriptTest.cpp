// scripts/run-lumbrel.sh: the shipped database is copied into a folder on
// this machine on the first start only, and a LUMBREL_DIRECTORY that names
// a server is passed on as it is, with nothing made in the working folder.
#include <gtest/gtest.h>

#include "DbTesting.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs the starter from the working folder with a stand-in program that
// prints the folder it is given.
std::string RunStarter(const dbtesting::TempFolder& folder, const std::string& directory)
{
    int exitCode = -1;
    const std::string output = dbtesting::RunProgram(
        {"/usr/bin/env", "HOME=" + folder.File("home"), "XDG_DATA_HOME=", "FIREBIRD_LOCK=",
         "LUMBREL_DIRECTORY=" + directory, "/bin/sh", "-c", "cd \"$0\" && exec bash \"$1\" \"$2\"",
         folder.File("work"), std::string(SUITE_SOURCE_DIR) + "/scripts/run-lumbrel.sh", folder.File("build")},
        &exitCode);
    EXPECT_EQ(exitCode, 0) << output;
    return output;
}

} // namespace

TEST(StarterScript, CopiesTheDatabaseOnlyIntoAFolderOnThisMachine)
{
    dbtesting::TempFolder folder;
    fs::create_directories(folder.File("build/bin"));
    fs::create_directories(folder.File("work"));
    fs::create_directories(folder.File("home"));
    dbtesting::WriteFile(folder.File("build/bin/lumbrel.fdb"), "shipped");
    dbtesting::WriteFile(folder.File("build/bin/lumbrel"), "#!/bin/sh\nprintf '%s' \"$LUMBREL_DIRECTORY\"\n");
    fs::permissions(folder.File("build/bin/lumbrel"), fs::perms::owner_all);

    for (const std::string server : {"localhost/3051:/srv/inventory", "dbhost:/srv/inventory"}) {
        EXPECT_EQ(RunStarter(folder, server), server);
        EXPECT_TRUE(fs::is_empty(folder.File("work"))) << server;
    }

    const std::string local = folder.File("data");
    EXPECT_EQ(RunStarter(folder, local), local);
    EXPECT_EQ(ReadFile(local + "/lumbrel.fdb"), "shipped");
    dbtesting::WriteFile(local + "/lumbrel.fdb", "in use");
    RunStarter(folder, local);
    EXPECT_EQ(ReadFile(local + "/lumbrel.fdb"), "in use");
    EXPECT_EQ(RunStarter(folder, ""), folder.File("home") + "/.local/share/lumbrel");
}
