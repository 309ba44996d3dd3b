// Commits survive a kill at any moment, in a folder and in a single-file
// database. A writer process (tests/peer/CrashWriter.cpp) makes
// transactions of inserts, updates and deletes on a table with two indexes
// and a memo column, and is ended with SIGKILL at a chosen write of the file
// layer (whole, or torn in the middle). A fresh process then opens the
// database, checks the table (the table check finds nothing, every index
// holds exactly the keys of the records) and reads its rows, which must be
// those of exactly the transactions committed: all of a transaction or
// nothing of it.
//
// In CI: every write of one whole commit (with a flush half way through
// the transaction) and a few random writes of a longer run, for both kinds
// of database. The long runs (skipped unless VLX_CRASH_ROUNDS is set) make
// that many kills at random writes and as many at random moments per kind
// and print the figures.
#include "CrashRunner.h"
#include "CrashWorkload.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace crashwork;
namespace fs = std::filesystem;

namespace {

constexpr uint64_t kSeed = 20261217;
constexpr int32_t kBaseTransactions = 3;

uint64_t DigestAfter(int32_t transactions, int32_t maxOps)
{
    int32_t nextId = 0;
    return Digest(ModelAfter(kSeed, transactions, maxOps, nextId));
}

enum class Kind { Folder, SingleFile };

std::string KindName(Kind kind)
{
    return kind == Kind::Folder ? "Folder" : "SingleFile";
}

class CrashTest : public ::testing::TestWithParam<Kind> {
protected:
    // A database of the first transactions of the run in `base`.
    void MakeBase(int32_t transactions, int32_t maxOps)
    {
        fs::create_directories(dir / "base");
        const ChildRun created = RunWriter({"create", Database(dir / "base"), std::to_string(kSeed),
                                            std::to_string(transactions), std::to_string(maxOps)});
        ASSERT_TRUE(created.Has("created")) << created.Text();
    }

    // The database inside a round's folder.
    std::string Database(const std::string& folder) const
    {
        return DatabaseIn(folder, GetParam() == Kind::SingleFile);
    }

    // A fresh copy of the base database for one round.
    std::string Round(const std::string& name)
    {
        const std::string folder = dir / name;
        fs::remove_all(folder);
        fs::copy(dir / "base", folder, fs::copy_options::recursive);
        return Database(folder);
    }

    static std::vector<std::string> KillAt(int64_t write, bool torn)
    {
        return {"VLX_KILL_AT_WRITE=" + std::to_string(write) + (torn ? "/2" : ""),
                "VLX_KILL_SKIP=.net,.mov,.rnt,.rmv"};
    }

    TempDir dir;
};

} // namespace

// Every write of one transaction and its commit: before the commit's moment
// the table is as it was, from it on the transaction is there whole.
TEST_P(CrashTest, AKillAtEveryWriteOfACommitLeavesTheTableWholeBeforeOrAfterIt)
{
    constexpr int32_t kMaxOps = 6;
    // The first transaction after a few that has every kind of change, with
    // memo chains of more than one block.
    int32_t k = kBaseTransactions + 1;
    {
        int32_t nextId = 0;
        Model model = ModelAfter(kSeed, k - 1, kMaxOps, nextId);
        for (;; ++k) {
            bool insert = false, update = false, remove = false, longNote = false;
            for (const Op& op : Transaction(kSeed, k, kMaxOps, model, nextId)) {
                insert |= op.What == Op::Insert;
                update |= op.What == Op::Update;
                remove |= op.What == Op::Delete;
                longNote |= op.Value.Note.size() > 600;
            }
            if (insert && update && remove && longNote)
                break;
            ASSERT_LT(k, 100);
        }
    }
    MakeBase(k - 1, kMaxOps);
    const std::vector<std::string> args {
        "run", "", std::to_string(kSeed), std::to_string(k), std::to_string(k), std::to_string(kMaxOps), "2"};
    auto runArgs = [&](const std::string& db) {
        std::vector<std::string> a = args;
        a[1] = db;
        return a;
    };
    const ChildRun counted = RunWriter(runArgs(Round("counted")), {"VLX_KILL_SKIP=.net,.mov,.rnt,.rmv"});
    ASSERT_TRUE(counted.Has("closed")) << counted.Text();
    const int64_t first = counted.Number("open") + 1;
    const int64_t last = counted.Number("done " + std::to_string(k));
    ASSERT_GT(last, first) << counted.Text();

    const uint64_t before = DigestAfter(k - 1, kMaxOps), after = DigestAfter(k, kMaxOps);
    // One write further than the transaction makes: the writer is killed
    // after the commit returned, or not at all.
    int64_t madeFrom = -1;
    for (int64_t write = first; write <= last + 1; ++write) {
        const std::string round = "w" + std::to_string(write);
        const std::string db = Round(round);
        const bool torn = write % 2 == 1;
        const ChildRun run = RunWriter(runArgs(db), KillAt(write, torn));
        ASSERT_TRUE(run.Killed || write > last) << "write " << write << ":\n" << run.Text();
        const Checked checked = CheckDatabase(db, dir / (round + "/scratch"));
        ASSERT_TRUE(checked.Sound) << "write " << write << (torn ? " (torn)" : "") << ":\n" << checked.Report;
        ASSERT_TRUE(checked.Digest == before || checked.Digest == after)
            << "write " << write << ": the table holds part of the transaction\n"
            << checked.Report;
        if (checked.Digest == after && madeFrom < 0)
            madeFrom = write;
        if (madeFrom >= 0) {
            EXPECT_EQ(checked.Digest, after) << "write " << write << ": a made transaction came undone";
        }
        fs::remove_all(dir / round);
    }
    EXPECT_GT(madeFrom, first) << "the transaction counts as made only once its commit wrote something";
    EXPECT_LE(madeFrom, last + 1);
}

// Random writes of a longer run, with flushes at random moments inside the
// transactions: the table holds the transactions reported made, and at
// most the one whose commit was under way.
TEST_P(CrashTest, AKillAtRandomWritesKeepsExactlyTheCommittedTransactions)
{
    constexpr int32_t kMaxOps = 10, kLast = 12;
    MakeBase(kBaseTransactions, kMaxOps);
    // Early flushes one change in four; a single-file database's container
    // commits whenever it is idle for 5 ms, in the middle of transactions.
    const std::vector<std::string> tail {std::to_string(kSeed),
                                         std::to_string(kBaseTransactions + 1),
                                         std::to_string(kLast),
                                         std::to_string(kMaxOps),
                                         "0",
                                         "4",
                                         "5"};
    auto runArgs = [&](const std::string& db) {
        std::vector<std::string> a {"run", db};
        a.insert(a.end(), tail.begin(), tail.end());
        return a;
    };
    const ChildRun counted = RunWriter(runArgs(Round("counted")), {"VLX_KILL_SKIP=.net,.mov,.rnt,.rmv"});
    ASSERT_TRUE(counted.Has("closed")) << counted.Text();
    const int64_t first = counted.Number("open") + 1;
    const int64_t last = counted.Number("done " + std::to_string(kLast));
    std::mt19937_64 random(static_cast<uint64_t>(GetParam() == Kind::Folder ? 1 : 2));
    for (int round = 0; round < 4; ++round) {
        const int64_t write
            = first + static_cast<int64_t>(random() % static_cast<uint64_t>(last - first + 1));
        const std::string name = "r" + std::to_string(round);
        const std::string db = Round(name);
        const ChildRun run = RunWriter(runArgs(db), KillAt(write, round % 2 == 1));
        const int32_t done = run.LastDone(kBaseTransactions);
        const Checked checked = CheckDatabase(db, dir / (name + "/scratch"));
        ASSERT_TRUE(checked.Sound) << "write " << write << ":\n" << checked.Report;
        const bool underWay = run.Has("commit " + std::to_string(done + 1));
        EXPECT_TRUE(checked.Digest == DigestAfter(done, kMaxOps)
                    || (underWay && checked.Digest == DigestAfter(done + 1, kMaxOps)))
            << "write " << write << ", transactions made " << done << "\n"
            << run.Text();
        fs::remove_all(dir / name);
    }
}

// A program that ends with a table open closes it on the way out, while
// objects of static life are destroyed: a flush that fails then is
// reported, the files stay as they were, and the program ends cleanly.
TEST_P(CrashTest, AProgramThatEndsWithATableOpenClosesItCleanlyEvenWhenTheFlushFails)
{
    MakeBase(kBaseTransactions, 6);
    const uint64_t before = DigestAfter(kBaseTransactions, 6);
    const std::vector<std::string> skip {"VLX_KILL_SKIP=.net,.mov,.rnt,.rmv"};
    const std::string kept = Round("kept");
    const ChildRun closed = RunWriter({"leave", kept, std::to_string(kSeed), "6"}, skip);
    ASSERT_EQ(closed.ExitCode, 0) << closed.Text();
    const Checked written = CheckDatabase(kept, dir / "kept/scratch");
    EXPECT_TRUE(written.Sound) << written.Report;
    EXPECT_NE(written.Digest, before) << "the record reached the files when the program ended";

    const std::string refused = Round("refused");
    std::vector<std::string> env = skip;
    env.push_back("VLX_FAIL_AT_WRITE=" + std::to_string(closed.Number("writes") + 1));
    const ChildRun failed = RunWriter({"leave", refused, std::to_string(kSeed), "6"}, env);
    EXPECT_EQ(failed.ExitCode, 0) << failed.Text();
    const Checked unchanged = CheckDatabase(refused, dir / "refused/scratch");
    EXPECT_TRUE(unchanged.Sound) << unchanged.Report;
    // A directory database's table stays as it was; a single-file
    // database's container keeps what it could not commit and commits it
    // whole when it closes.
    if (GetParam() == Kind::Folder) {
        EXPECT_EQ(unchanged.Digest, before);
    } else {
        EXPECT_TRUE(unchanged.Digest == before || unchanged.Digest == written.Digest);
    }
}

// An append outside transactions that holds the keys of the non-unique
// index back (many equal keys in no order) with budget flushes along the
// way, killed at writes spread over it: a fresh process finds the rows
// before it and whole appended records from the first on, each with exactly
// its keys in every index.
TEST_P(CrashTest, AKilledAppendThatHoldsKeysBackLeavesWholeRecordsWithTheirKeys)
{
    constexpr int32_t kMaxOps = 6, kCount = 200;
    MakeBase(kBaseTransactions, kMaxOps);
    const std::vector<std::string> args {std::to_string(kSeed), std::to_string(kCount), "16384"};
    auto appendArgs = [&](const std::string& db) {
        std::vector<std::string> a {"append", db};
        a.insert(a.end(), args.begin(), args.end());
        return a;
    };
    const ChildRun counted = RunWriter(appendArgs(Round("counted")), {"VLX_KILL_SKIP=.net,.mov,.rnt,.rmv"});
    ASSERT_TRUE(counted.Has("closed")) << counted.Text();
    const int64_t first = counted.Number("open") + 1;
    const int64_t last = counted.Number("done");
    ASSERT_GT(last, first + 8) << counted.Text();

    // The digest of the rows with the first m appended records, by m.
    int32_t nextId = 0;
    Model model = ModelAfter(kSeed, kBaseTransactions, kMaxOps, nextId);
    std::map<uint64_t, int32_t> appended {{Digest(model), 0}};
    for (int32_t j = 1; j <= kCount; ++j) {
        const Op op = Appended(kSeed, j);
        model[op.Id] = op.Value;
        appended[Digest(model)] = j;
    }
    bool partly = false;
    for (int32_t i = 1; i <= 8; ++i) {
        const int64_t write = first + (last - first) * i / 9;
        const std::string round = "a" + std::to_string(write);
        const std::string db = Round(round);
        const bool torn = i % 2 == 1;
        const ChildRun run = RunWriter(appendArgs(db), KillAt(write, torn));
        ASSERT_TRUE(run.Killed) << "write " << write << ":\n" << run.Text();
        const Checked checked = CheckDatabase(db, dir / (round + "/scratch"));
        ASSERT_TRUE(checked.Sound) << "write " << write << (torn ? " (torn)" : "") << ":\n" << checked.Report;
        const auto found = appended.find(checked.Digest);
        ASSERT_TRUE(found != appended.end())
            << "write " << write << ": the rows are not the first appended ones\n"
            << checked.Report;
        partly |= found->second > 0 && found->second < kCount;
        fs::remove_all(dir / round);
    }
    EXPECT_TRUE(partly) << "no kill fell between two flushes of the append";
    const Checked whole = CheckDatabase(Database(dir / "counted"), dir / "counted/scratch");
    EXPECT_TRUE(whole.Sound) << whole.Report;
    EXPECT_EQ(appended[whole.Digest], kCount);
}

// The long runs, by hand: VLX_CRASH_ROUNDS=100 kills at a random write among
// the first 3,000 and as many at a random moment, per kind of database, of a
// writer making transactions of 1 to 50 changes (with flushes at random
// moments inside them). Prints the figures.
TEST_P(CrashTest, ManyKillsLeaveNoDamageAndNoPartTransaction)
{
    const char* rounds = std::getenv("VLX_CRASH_ROUNDS");
    if (!rounds || std::atoi(rounds) <= 0)
        GTEST_SKIP() << "set VLX_CRASH_ROUNDS to run";
    const int count = std::atoi(rounds);
    constexpr int32_t kMaxOps = 50, kLast = 400;
    MakeBase(kBaseTransactions, kMaxOps);
    auto runArgs = [&](const std::string& db) {
        return std::vector<std::string> {"run",
                                         db,
                                         std::to_string(kSeed),
                                         std::to_string(kBaseTransactions + 1),
                                         std::to_string(kLast),
                                         std::to_string(kMaxOps),
                                         "0",
                                         "50",
                                         "50"};
    };
    const auto started = std::chrono::steady_clock::now();
    const ChildRun full = RunWriter(runArgs(Round("full")), {"VLX_KILL_SKIP=.net,.mov,.rnt,.rmv"});
    ASSERT_TRUE(full.Has("closed")) << full.Text();
    const auto fullMs
        = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
              .count();
    std::mt19937_64 random(std::random_device {}());
    struct Figures {
        int Rounds = 0, Damaged = 0, Wrong = 0, Transactions = 0;
    } atWrites, atMoments;
    auto check = [&](const ChildRun& run, const std::string& db, const std::string& scratch, Figures& figures,
                     const std::string& what) {
        const int32_t done = run.LastDone(kBaseTransactions);
        const Checked checked = CheckDatabase(db, scratch);
        ++figures.Rounds;
        figures.Transactions += done - kBaseTransactions;
        if (!checked.Sound) {
            ++figures.Damaged;
            ADD_FAILURE() << what << ":\n" << checked.Report;
            return;
        }
        const bool underWay = run.Has("commit " + std::to_string(done + 1));
        if (checked.Digest != DigestAfter(done, kMaxOps)
            && !(underWay && checked.Digest == DigestAfter(done + 1, kMaxOps))) {
            ++figures.Wrong;
            ADD_FAILURE() << what << ", transactions made " << done;
        }
    };
    for (int round = 0; round < count; ++round) {
        const int64_t write = 1 + static_cast<int64_t>(random() % 3000);
        const std::string name = "w" + std::to_string(round);
        const std::string db = Round(name);
        const ChildRun run = RunWriter(runArgs(db), KillAt(write, random() % 2 == 1));
        check(run, db, dir / (name + "/scratch"), atWrites, "write " + std::to_string(write));
        fs::remove_all(dir / name);
    }
    for (int round = 0; round < count; ++round) {
        const int ms = static_cast<int>(random() % static_cast<uint64_t>(fullMs + 1));
        const std::string name = "m" + std::to_string(round);
        const std::string db = Round(name);
        const ChildRun run = RunWriter(runArgs(db), {}, ms);
        check(run, db, dir / (name + "/scratch"), atMoments, "moment " + std::to_string(ms) + " ms");
        fs::remove_all(dir / name);
    }
    for (const auto& [what, f] :
         {std::pair {"at a random write", atWrites}, std::pair {"at a random moment", atMoments}})
        std::cout << KindName(GetParam()) << ": " << f.Rounds << " kills " << what << ", " << f.Damaged
                  << " damaged tables, " << f.Wrong << " lost or half-present transactions ("
                  << f.Transactions << " transactions made before the kills)\n";
}

INSTANTIATE_TEST_SUITE_P(Databases, CrashTest, ::testing::Values(Kind::Folder, Kind::SingleFile),
                         [](const ::testing::TestParamInfo<Kind>& info) { return KindName(info.param); });
