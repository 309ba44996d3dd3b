// Structure changes survive a kill at any write, in a folder and in a
// single-file database: a writer process (tests/peer/CrashWriter.cpp)
// creates a table, or builds, drops or rebuilds an index over a table's
// records, and is ended with SIGKILL at a chosen write of the file layer
// (whole, or torn in the middle). A fresh process then does what a user would: opens the
// database, checks the table, drops what the killed writer left and makes
// it again, and checks once more. Nothing may stand in its way (no "already
// exists", no table that can be neither opened nor deleted), and the
// table's records stay as they were. A killed table creation leaves no
// table or a whole one.
//
// The first writes of a table's opening make its lock file: a kill there
// must not lock anybody out of the table.
//
// In CI a few write points spread over each run; elsewhere every one. The
// index is built over VLX_STRUCTURE_ROWS records (300 unless set).
#include "CrashRunner.h"
#include "CrashWorkload.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

using namespace crashwork;
namespace fs = std::filesystem;

namespace {

constexpr uint64_t kSeed = 20261218;
constexpr int32_t kMaxOps = 6;

enum class Kind { Folder, SingleFile };

std::string KindName(Kind kind)
{
    return kind == Kind::Folder ? "Folder" : "SingleFile";
}

bool InCi()
{
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

// The writes to kill at, from `first` to one past `last` (a kill that
// never comes): every one, or in CI `sampled` of them spread evenly.
std::vector<int64_t> WritePoints(int64_t first, int64_t last, int64_t sampled)
{
    std::vector<int64_t> points;
    const int64_t count = last + 2 - first;
    if (!InCi() || count <= sampled) {
        for (int64_t w = first; w <= last + 1; ++w)
            points.push_back(w);
        return points;
    }
    for (int64_t i = 0; i < sampled; ++i)
        points.push_back(first + (count - 1) * i / (sampled - 1));
    return points;
}

const std::vector<std::string> kSkipLocks {"VLX_KILL_SKIP=.net,.mov,.rnt,.rmv"};

std::vector<std::string> KillAt(int64_t write, bool torn, bool skipLocks = true)
{
    std::vector<std::string> env {"VLX_KILL_AT_WRITE=" + std::to_string(write) + (torn ? "/2" : "")};
    if (skipLocks)
        env.push_back(kSkipLocks[0]);
    return env;
}

class StructureCrashTest : public ::testing::TestWithParam<Kind> {
protected:
    std::string Database(const std::string& folder) const
    {
        return DatabaseIn(folder, GetParam() == Kind::SingleFile);
    }

    // A base holding Stock with its two indexes and `rows` appended records.
    void MakeStock(int32_t rows)
    {
        const std::string db = Database(dir / "base");
        const ChildRun created = RunWriter({"create", db, std::to_string(kSeed), "3", std::to_string(kMaxOps)});
        ASSERT_TRUE(created.Has("created")) << created.Text();
        const ChildRun appended
            = RunWriter({"append", db, std::to_string(kSeed), std::to_string(rows), "1000000000"}, kSkipLocks);
        ASSERT_TRUE(appended.Has("closed")) << appended.Text();
    }

    std::string Round(const std::string& name)
    {
        const std::string folder = dir / name;
        fs::remove_all(folder);
        fs::copy(dir / "base", folder, fs::copy_options::recursive);
        return Database(folder);
    }

    // The writer's run without a kill: the writes of its opening, and the
    // last write of its change (made when the database closes).
    std::pair<int64_t, int64_t> Count(const std::string& mode, const std::vector<std::string>& env = kSkipLocks)
    {
        const ChildRun counted = RunWriter({mode, Round("counted")}, env);
        EXPECT_GE(counted.Number("closed"), 0) << counted.Text();
        fs::remove_all(dir / "counted");
        return {counted.Number("open"), counted.Number("closed")};
    }

    // Kills the writer at the write, then lets a fresh process repair and
    // check; what the repair printed.
    Checked KillAndRepair(const std::string& mode, const std::string& repair, int64_t write, bool torn,
                          bool skipLocks = true)
    {
        const std::string name = "w" + std::to_string(write);
        const std::string db = Round(name);
        const ChildRun run = RunWriter({mode, db}, KillAt(write, torn, skipLocks));
        EXPECT_TRUE(run.Killed || run.Number("closed") >= 0) << "write " << write << ":\n" << run.Text();
        fs::create_directories(dir / (name + "/scratch"));
        const Checked checked = ReadCheck(RunWriter({repair, db, dir / (name + "/scratch")}));
        fs::remove_all(dir / name);
        return checked;
    }

    TempDir dir;
};

} // namespace

TEST_P(StructureCrashTest, AKillAtAnyWriteOfATableCreationLeavesNoTableOrAWholeOne)
{
    Database(dir / "base");
    const auto [opened, done] = Count("table");
    ASSERT_GT(done, opened + 1);
    int points = 0, broken = 0, absent = 0;
    for (const int64_t write : WritePoints(opened + 1, done, 8)) {
        const bool torn = write % 2 == 0;
        const Checked checked = KillAndRepair("table", "retable", write, torn);
        ++points;
        // The table the killed creation left opens and checks clean, or
        // there is none; either way it can be deleted and made again.
        const bool whole = checked.Sound && checked.Report.find("unopened") == std::string::npos;
        absent += checked.Report.find("absent\n") != std::string::npos ? 1 : 0;
        broken += whole ? 0 : 1;
        EXPECT_TRUE(whole) << "write " << write << (torn ? " (torn)" : "") << ":\n" << checked.Report;
    }
    if (!InCi())
        std::cout << KindName(GetParam()) << ": " << points << " kills in a table creation, " << broken
                  << " left a table that was not whole (" << absent << " left no table)\n";
}

TEST_P(StructureCrashTest, AKillAtAnyWriteOfAnIndexBuildLeavesTheRecordsAndLetsTheIndexBeMadeAgain)
{
    const char* rows = std::getenv("VLX_STRUCTURE_ROWS");
    MakeStock(rows && std::atoi(rows) > 0 ? std::atoi(rows) : 300);
    const Checked base = CheckDatabase(Database(dir / "base"), dir / "scratch");
    ASSERT_TRUE(base.Sound) << base.Report;
    const auto [opened, done] = Count("index");
    ASSERT_GT(done, opened + 1);
    int unrepaired = 0, points = 0;
    for (const int64_t write : WritePoints(opened + 1, done, 8)) {
        const bool torn = write % 2 == 1;
        const Checked checked = KillAndRepair("index", "reindex", write, torn);
        ++points;
        const bool kept = checked.Sound && checked.Digests.size() == 2 && checked.Digests[0] == base.Digest
            && checked.Digests[1] == base.Digest;
        if (!kept)
            ++unrepaired;
        EXPECT_TRUE(kept) << "write " << write << (torn ? " (torn)" : "") << ":\n" << checked.Report;
    }
    if (!InCi())
        std::cout << KindName(GetParam()) << ": " << points << " kills in an index build over "
                  << (rows ? rows : "300") << " records, " << unrepaired
                  << " left a state the user could not open or repair\n";
}

// A kill inside a drop or a rebuild of an index leaves the records, the
// indexes listed whole, and no index file that no index names once the
// table is opened again; the index can be dropped and built again.
TEST_P(StructureCrashTest, AKillAtAnyWriteOfAnIndexDropOrRebuildLeavesTheRecordsAndNoStrayIndexFile)
{
    MakeStock(40);
    const Checked base = CheckDatabase(Database(dir / "base"), dir / "scratch");
    ASSERT_TRUE(base.Sound) << base.Report;
    for (const std::string mode : {"dropindex", "rebuild"}) {
        const auto [opened, done] = Count(mode);
        ASSERT_GT(done, opened) << mode;
        int unrepaired = 0, points = 0;
        for (const int64_t write : WritePoints(opened + 1, done, 4)) {
            const bool torn = write % 2 == 1;
            const Checked checked = KillAndRepair(mode, "redrop", write, torn);
            ++points;
            const bool kept = checked.Sound && checked.Digests.size() == 2 && checked.Digests[0] == base.Digest
                && checked.Digests[1] == base.Digest;
            unrepaired += kept ? 0 : 1;
            EXPECT_TRUE(kept) << mode << " write " << write << (torn ? " (torn)" : "") << ":\n"
                              << checked.Report;
        }
        if (!InCi())
            std::cout << KindName(GetParam()) << ": " << points << " kills in " << mode << ", " << unrepaired
                      << " left a state the user could not open or repair\n";
    }
}

// The writes of a table's opening, lock files counted too: the lock and
// change files are made there. A kill at any of them leaves the table open
// to the next process.
TEST_P(StructureCrashTest, AKillWhileALockFileIsMadeLocksNobodyOut)
{
    MakeStock(20);
    const Checked base = CheckDatabase(Database(dir / "base"), dir / "scratch");
    ASSERT_TRUE(base.Sound) << base.Report;
    const auto [opened, done] = Count("index", {});
    ASSERT_GT(opened, 1);
    for (int64_t write = 1; write <= opened; ++write) {
        const Checked checked = KillAndRepair("index", "check", write, write % 2 == 0, false);
        ASSERT_TRUE(checked.Sound) << "write " << write << ":\n" << checked.Report;
        EXPECT_EQ(checked.Digest, base.Digest) << "write " << write;
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, StructureCrashTest, ::testing::Values(Kind::Folder, Kind::SingleFile),
                         [](const ::testing::TestParamInfo<Kind>& info) { return KindName(info.param); });
