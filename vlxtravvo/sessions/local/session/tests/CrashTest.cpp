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
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace crashwork;
namespace fs = std::filesystem;

namespace {

constexpr uint64_t kSeed = 20261217;
// Lock files' writes depend on timing: they are not counted.
const std::string kSkip = "VLX_KILL_SKIP=.net,.mov,.rnt,.rmv";
constexpr int32_t kBaseTransactions = 3;

uint64_t DigestAfter(int32_t transactions, int32_t maxOps)
{
    int32_t nextId = 0;
    return Digest(ModelAfter(kSeed, transactions, maxOps, nextId));
}

// A process that holds the table open read-only (crash_writer watch) and
// reads it whenever told to: its answers, line by line.
class Watcher {
public:
    explicit Watcher(const std::string& db)
    {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
            return;
        std::vector<std::string> argStore {VLX_CRASH_WRITER, "watch", db};
        std::vector<char*> argv;
        for (std::string& a : argStore)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        to_ = in[1];
        from_ = fdopen(out[0], "r");
    }
    ~Watcher()
    {
        Say("quit");
        if (to_ >= 0)
            close(to_);
        if (from_)
            fclose(from_);
        if (pid_ > 0)
            waitpid(pid_, nullptr, 0);
    }
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;

    // The lines up to the one that equals `last` (or the end).
    std::vector<std::string> Until(const std::string& last)
    {
        std::vector<std::string> lines;
        char buffer[4096];
        while (from_ && std::fgets(buffer, sizeof buffer, from_)) {
            std::string line = buffer;
            if (!line.empty() && line.back() == '\n')
                line.pop_back();
            lines.push_back(line);
            if (line == last)
                break;
        }
        return lines;
    }
    // Reads the table: sound (no fault, not refused) and the rows' digest.
    std::pair<bool, uint64_t> Read(std::string& text)
    {
        Say("read");
        bool sound = true;
        uint64_t digest = 0;
        for (const std::string& line : Until("end")) {
            text += line + "\n";
            if (line.rfind("rows ", 0) == 0) {
                std::istringstream in(line.substr(5));
                size_t count = 0;
                in >> count >> std::hex >> digest;
            } else if (line.rfind("fault ", 0) == 0 || line.rfind("fail ", 0) == 0) {
                sound = false;
            }
        }
        return {sound, digest};
    }

private:
    void Say(const std::string& line)
    {
        const std::string text = line + "\n";
        if (to_ >= 0 && write(to_, text.data(), text.size()) < 0) {
            close(to_);
            to_ = -1;
        }
    }

    pid_t pid_ = -1;
    int to_ = -1;
    FILE* from_ = nullptr;
};

// The first transaction after the base that has every kind of change, with
// memo chains of more than one block.
int32_t RichTransaction(int32_t maxOps)
{
    int32_t k = kBaseTransactions + 1;
    int32_t nextId = 0;
    Model model = ModelAfter(kSeed, k - 1, maxOps, nextId);
    for (;; ++k) {
        bool insert = false, update = false, remove = false, longNote = false;
        for (const Op& op : Transaction(kSeed, k, maxOps, model, nextId)) {
            insert |= op.What == Op::Insert;
            update |= op.What == Op::Update;
            remove |= op.What == Op::Delete;
            longNote |= op.Value.Note.size() > 600;
        }
        if ((insert && update && remove && longNote) || k >= 100)
            return k;
    }
}

bool InCI()
{
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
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

    // One transaction (RichTransaction) on a base of those before it, with
    // a flush half way, and a counted run of it: its writes and syncs. With
    // `Next`, the writer makes the transaction before it first and keeps the
    // write lock, so that this one's flushes write over the journal the
    // writer kept (a folder database's).
    struct OneCommit {
        int32_t K = 0;
        bool Next = false;
        bool Retry = false; // made once and rolled back first
        int32_t FlushAfter = 2; // 0: no flush before the commit's own
        ChildRun Counted;
        int64_t First = 0, Last = 0;         // its first write, the last before "done"
        int64_t FirstSync = 0, LastSync = 0; // the same of its syncs
        uint64_t Before = 0, After = 0;
        std::vector<std::string> Args(const std::string& db) const
        {
            const std::string from = std::to_string(Next ? K - 1 : K);
            std::vector<std::string> args {"run", db, std::to_string(kSeed), from, std::to_string(K),
                                           "6",   std::to_string(FlushAfter)};
            if (Next || Retry)
                args.insert(args.end(), {"0", "600000", Next ? "hold" : "-"});
            if (Retry)
                args.push_back("retry");
            return args;
        }
    };
    void PrepareOneCommit(OneCommit& commit, bool next = false, bool retry = false, int32_t flushAfter = 2)
    {
        constexpr int32_t kMaxOps = 6;
        commit.K = RichTransaction(kMaxOps);
        commit.Next = next;
        commit.Retry = retry;
        commit.FlushAfter = flushAfter;
        ASSERT_LT(commit.K, 100);
        MakeBase(commit.K - (next ? 2 : 1), kMaxOps);
        commit.Counted = RunWriter(commit.Args(Round("counted")), {kSkip});
        ASSERT_TRUE(commit.Counted.Has("closed")) << commit.Counted.Text();
        const std::string before = std::to_string(commit.K - 1);
        const std::vector<int64_t> start
            = commit.Counted.Numbers(next ? "done " + before : std::string("open"));
        const std::vector<int64_t> end = commit.Counted.Numbers("done " + std::to_string(commit.K));
        if (next) {
            ASSERT_TRUE(commit.Counted.Has("kept " + before)) << commit.Counted.Text();
        }
        ASSERT_EQ(start.size(), 2u) << commit.Counted.Text();
        ASSERT_EQ(end.size(), 2u) << commit.Counted.Text();
        commit.First = start[0] + 1;
        commit.Last = end[0];
        commit.FirstSync = start[1] + 1;
        commit.LastSync = end[1];
        ASSERT_GT(commit.Last, commit.First) << commit.Counted.Text();
        ASSERT_GT(commit.LastSync, commit.FirstSync) << commit.Counted.Text();
        commit.Before = DigestAfter(commit.K - 1, kMaxOps);
        commit.After = DigestAfter(commit.K, kMaxOps);
    }

    // A kill at every write of the commit and one after it (whole and torn
    // in turn): before the commit's moment the table is as it was, from it
    // on the transaction is there whole.
    void KillAtEveryWrite(const OneCommit& commit)
    {
        const int64_t first = commit.First, last = commit.Last;
        const uint64_t before = commit.Before, after = commit.After;
        // One write further than the transaction makes: the writer is killed
        // after the commit returned, or not at all.
        int64_t madeFrom = -1;
        for (int64_t write = first; write <= last + 1; ++write) {
            const std::string round = "w" + std::to_string(write);
            const std::string db = Round(round);
            const bool torn = write % 2 == 1;
            const ChildRun run = RunWriter(commit.Args(db), KillAt(write, torn));
            ASSERT_TRUE(run.Killed || write > last) << "write " << write << ":\n" << run.Text();
            const Checked checked = CheckDatabase(db, dir / (round + "/scratch"));
            ASSERT_TRUE(checked.Sound) << "write " << write << (torn ? " (torn)" : "") << ":\n"
                                       << checked.Report;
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

    static std::vector<std::string> KillAt(int64_t write, bool torn)
    {
        return {"VLX_KILL_AT_WRITE=" + std::to_string(write) + (torn ? "/2" : ""), kSkip};
    }

    // Power lost at every write of the commit (in CI at every third) and
    // after its last one: what was not synced is dropped or torn, names not
    // synced in their folder are lost in order, and a fresh process finds
    // the table as it was before the transaction or after it, never in
    // between; once after, always after. VLX_POWER_ROUNDS=n runs n random
    // states over the commit and prints the figures. `atSyncs`: at every
    // sync of the commit instead (each, also in CI: a commit makes few):
    // the points between a flush's last write and its syncs, and between
    // the syncs of the files and the write that makes the commit count.
    void PowerLossAt(const OneCommit& commit, bool atSyncs)
    {
        const int64_t first = atSyncs ? commit.FirstSync : commit.First;
        const int64_t last = atSyncs ? commit.LastSync : commit.Last;
        const std::string point = atSyncs ? "sync" : "write";
        const uint64_t before = commit.Before, after = commit.After;
        const char* rounds = std::getenv("VLX_POWER_ROUNDS");
        const int many = rounds ? std::atoi(rounds) : 0;
        std::mt19937_64 random(many > 0 ? std::random_device {}() : static_cast<uint64_t>(kSeed));
        std::vector<int64_t> points;
        if (many > 0) {
            for (int i = 0; i < many; ++i)
                points.push_back(first
                                 + static_cast<int64_t>(random() % static_cast<uint64_t>(last - first + 2)));
        } else {
            for (int64_t write = first; write <= last + 1; write += InCI() && !atSyncs ? 3 : 1)
                points.push_back(write);
            // Past the last write the power goes as the writer ends: after its
            // syncs and the journal's deletion.
            if (points.back() != last + 1)
                points.push_back(last + 1);
        }
        int damaged = 0, wrong = 0;
        int64_t madeFrom = -1;
        for (const int64_t write : points) {
            const uint64_t seed = random();
            const std::string round = "p" + std::to_string(write);
            const std::string db = Round(round);
            std::vector<std::string> env {kSkip};
            env.push_back(std::string(atSyncs ? "VLX_POWER_LOSS_AT_SYNC=" : "VLX_POWER_LOSS_AT=")
                          + std::to_string(write) + ":" + std::to_string(seed));
            const ChildRun run = RunWriter(commit.Args(db), env);
            const Checked checked = CheckDatabase(db, dir / (round + "/scratch"));
            const std::string what = "power lost at " + point + " " + std::to_string(write) + " (seed "
                + std::to_string(seed) + ")";
            if (!checked.Sound) {
                ++damaged;
                ADD_FAILURE() << what << ":\n" << checked.Report;
            } else if (checked.Digest != before && checked.Digest != after) {
                ++wrong;
                ADD_FAILURE() << what << ": the table holds part of the transaction\n" << checked.Report;
            } else if (many == 0) {
                if (checked.Digest == after && madeFrom < 0)
                    madeFrom = write;
                if (madeFrom >= 0) {
                    EXPECT_EQ(checked.Digest, after) << what << ": a made transaction came undone";
                }
                if (write > last) {
                    EXPECT_EQ(checked.Digest, after) << what << ": the commit had returned";
                }
            }
            fs::remove_all(dir / round);
        }
        if (many > 0)
            std::cout << KindName(GetParam()) << ": " << points.size() << " power-loss states (at " << point
                      << "s) over a commit, "
                      << damaged << " damaged tables, " << wrong << " lost or half-present transactions\n";
    }

    // The append of AKilledAppendThatHoldsKeysBack..., with the writer's
    // write-group limit, key budget and cache limit when given; the power
    // lost rather than the writer killed.
    void KilledAppend(const std::vector<std::string>& hold, bool powerLoss = false);

    TempDir dir;
};

} // namespace

// Every write of one transaction and its commit: before the commit's moment
// the table is as it was, from it on the transaction is there whole.
TEST_P(CrashTest, AKillAtEveryWriteOfACommitLeavesTheTableWholeBeforeOrAfterIt)
{
    OneCommit commit;
    ASSERT_NO_FATAL_FAILURE(PrepareOneCommit(commit));
    KillAtEveryWrite(commit);
}

// The same for the next commit of a writer that keeps the write lock: a
// folder database's journal, kept from the commit before, is written over
// by this one from its first write to the last. Transactions flushed half
// way (the journal voided by the new salt at each commit) and transactions
// made by their only flush (the journal kept valid over files that hold
// the commit before, the next one's records after it).
TEST_P(CrashTest, AKillAtEveryWriteOfTheNextCommitUnderTheSameLockLeavesTheTableWholeBeforeOrAfterIt)
{
    if (GetParam() != Kind::Folder)
        GTEST_SKIP() << "a single-file database keeps its journal inside its container";
    for (const int32_t flushAfter : {2, 0}) {
        SCOPED_TRACE(flushAfter == 0 ? "made by their only flush" : "flushed half way");
        OneCommit commit;
        ASSERT_NO_FATAL_FAILURE(PrepareOneCommit(commit, true, false, flushAfter));
        KillAtEveryWrite(commit);
        fs::remove_all(dir / "base");
    }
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
    const ChildRun counted = RunWriter(runArgs(Round("counted")), {kSkip});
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
    const std::vector<std::string> skip {kSkip};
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
    KilledAppend({});
}

// The same with a folder database's write groups writing what they hold
// every 8 KiB, before the flush ends: a flush reaches the files in parts,
// and its journal takes every part back until the last is made.
TEST_P(CrashTest, AKilledAppendWhoseFlushesAreWrittenInPartsLeavesWholeRecordsWithTheirKeys)
{
    if (GetParam() != Kind::Folder)
        GTEST_SKIP() << "a single-file database's container holds its groups itself";
    KilledAppend({"8192"});
}

// The same with the held-back keys past their memory budget all along: a
// flush puts in keys from sorted runs in a temporary file, merged.
TEST_P(CrashTest, AKilledAppendWhoseKeysPassTheirBudgetLeavesWholeRecordsWithTheirKeys)
{
    KilledAppend({"0", "600"});
}

// The same with a page cache far too small for the flushes: the keys a
// flush puts in change index pages that it writes into its group as it
// goes (in parts every 8 KiB), killed, and with the power lost at writes
// spread over it (what was not synced dropped or torn).
TEST_P(CrashTest, AKilledAppendWhoseFlushesWriteIndexPagesAsTheyGoLeavesWholeRecordsWithTheirKeys)
{
    KilledAppend({"8192", "0", "16"});
}

TEST_P(CrashTest, APowerLossInAnAppendWhoseFlushesWriteIndexPagesAsTheyGoLeavesWholeRecordsWithTheirKeys)
{
    KilledAppend({"8192", "0", "16"}, true);
}

void CrashTest::KilledAppend(const std::vector<std::string>& hold, bool powerLoss)
{
    constexpr int32_t kMaxOps = 6, kCount = 200;
    MakeBase(kBaseTransactions, kMaxOps);
    std::vector<std::string> args {std::to_string(kSeed), std::to_string(kCount), "16384"};
    args.insert(args.end(), hold.begin(), hold.end());
    auto appendArgs = [&](const std::string& db) {
        std::vector<std::string> a {"append", db};
        a.insert(a.end(), args.begin(), args.end());
        return a;
    };
    const ChildRun counted = RunWriter(appendArgs(Round("counted")), {kSkip});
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
        const std::string what = "write " + std::to_string(write)
            + (powerLoss ? " (power lost, seed " + std::to_string(i) + ")" : torn ? " (torn)" : "");
        const ChildRun run = RunWriter(
            appendArgs(db), powerLoss ? std::vector<std::string> {kSkip, "VLX_POWER_LOSS_AT=" + std::to_string(write)
                                                                            + ":" + std::to_string(i)}
                                      : KillAt(write, torn));
        ASSERT_TRUE(run.Killed) << what << ":\n" << run.Text();
        const Checked checked = CheckDatabase(db, dir / (round + "/scratch"));
        ASSERT_TRUE(checked.Sound) << what << ":\n" << checked.Report;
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
    const ChildRun full = RunWriter(runArgs(Round("full")), {kSkip});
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

// A session that holds the table open read-only while a writer is killed in
// the middle of its commit: its next read meets the dead writer's journal,
// brings the files back through handles of its own (its own are read-only)
// and reads the rows as they were; a second writer then makes the same
// transaction whole, and both the reader and a fresh process see it.
TEST_P(CrashTest, AReadOnlySessionThroughAWritersKillReadsTheCommittedRowsAndTheNextWriterCommits)
{
    OneCommit commit;
    ASSERT_NO_FATAL_FAILURE(PrepareOneCommit(commit));
    const int32_t k = commit.K;
    const int64_t first = commit.First, last = commit.Last;
    const uint64_t before = commit.Before, after = commit.After;
    auto runArgs = [&](const std::string& db) { return commit.Args(db); };
    // Kills in the flush half way, in the commit's writes, and near its end.
    for (const int64_t write : {first + (last - first) / 3, first + (last - first) * 2 / 3, last - 1}) {
        const std::string round = "ro" + std::to_string(write);
        const std::string db = Round(round);
        Watcher watcher(db);
        ASSERT_EQ(watcher.Until("watching").back(), "watching");
        std::string text;
        ASSERT_EQ(watcher.Read(text), std::make_pair(true, before)) << text;
        const ChildRun killed = RunWriter(runArgs(db), KillAt(write, false));
        ASSERT_TRUE(killed.Killed) << "write " << write << ":\n" << killed.Text();
        const auto seen = watcher.Read(text);
        EXPECT_TRUE(seen.first) << "write " << write << ":\n" << text;
        EXPECT_TRUE(seen.second == before || seen.second == after) << "write " << write << ":\n" << text;
        if (seen.second == before) {
            const ChildRun again = RunWriter(runArgs(db), {kSkip});
            EXPECT_TRUE(again.Number("done " + std::to_string(k)) >= 0) << "write " << write << ":\n"
                                                                        << again.Text();
        }
        EXPECT_EQ(watcher.Read(text), std::make_pair(true, after)) << "write " << write << ":\n" << text;
        const Checked checked = CheckDatabase(db, dir / (round + "/scratch"));
        EXPECT_TRUE(checked.Sound) << "write " << write << ":\n" << checked.Report;
        fs::remove_all(dir / round);
    }
}

// A commit whose sync fails (a device error) is not made: a folder table is
// brought back from its journal to where the transaction began, never
// written over; a container finishes it from its journal or keeps its last
// commit. Either way a fresh process finds a sound table, and a commit
// reported made is there.
TEST_P(CrashTest, ACommitWhoseSyncFailsIsNotMadeAndLeavesASoundTable)
{
    OneCommit commit;
    ASSERT_NO_FATAL_FAILURE(PrepareOneCommit(commit));
    const int32_t k = commit.K;
    const uint64_t before = commit.Before, after = commit.After;
    auto runArgs = [&](const std::string& db) { return commit.Args(db); };
    const std::vector<int64_t> opened = commit.Counted.Numbers("open");
    const std::vector<int64_t> done = commit.Counted.Numbers("done " + std::to_string(k));
    ASSERT_EQ(opened.size(), 2u);
    ASSERT_EQ(done.size(), 2u);
    ASSERT_GT(done[1], opened[1]) << commit.Counted.Text();
    int failedCommits = 0;
    for (int64_t sync = opened[1] + 1; sync <= done[1]; ++sync) {
        const std::string round = "s" + std::to_string(sync);
        const std::string db = Round(round);
        std::vector<std::string> env {kSkip};
        env.push_back("VLX_FAIL_AT_SYNC=" + std::to_string(sync));
        const ChildRun run = RunWriter(runArgs(db), env);
        const bool made = run.Number("done " + std::to_string(k)) >= 0;
        failedCommits += made ? 0 : 1;
        const Checked checked = CheckDatabase(db, dir / (round + "/scratch"));
        ASSERT_TRUE(checked.Sound) << "sync " << sync << ":\n" << run.Text() << checked.Report;
        if (made) {
            EXPECT_EQ(checked.Digest, after) << "sync " << sync << ": a commit reported made is not there";
        } else if (GetParam() == Kind::Folder
                   && run.Text().find("deletion of the journal") == std::string::npos) {
            // (Only a failure to make the journal's deletion durable comes
            // after the files took the transaction.)
            EXPECT_EQ(checked.Digest, before) << "sync " << sync << ": a failed commit left its changes\n"
                                              << run.Text();
        } else {
            EXPECT_TRUE(checked.Digest == before || checked.Digest == after) << "sync " << sync;
        }
        fs::remove_all(dir / round);
    }
    EXPECT_GT(failedCommits, 0) << "no failed sync failed the commit";
}

// Power lost at every write of a commit (PowerLossAt): the table as it was
// before the transaction or after it, never in between.
TEST_P(CrashTest, APowerLossAtAnyWriteOfACommitLeavesTheTableWholeBeforeOrAfterIt)
{
    OneCommit commit;
    ASSERT_NO_FATAL_FAILURE(PrepareOneCommit(commit));
    PowerLossAt(commit, false);
}

// The same at every sync of a commit: after a flush's writes, before any of
// its syncs, and between the files' syncs (a commit that made its new salt
// durable before the files fails here, not at any write).
TEST_P(CrashTest, APowerLossAtAnySyncOfACommitLeavesTheTableWholeBeforeOrAfterIt)
{
    for (const bool next : {false, true}) {
        if (next && GetParam() != Kind::Folder)
            continue;
        SCOPED_TRACE(next ? "the next commit under the same lock" : "a commit");
        OneCommit commit;
        ASSERT_NO_FATAL_FAILURE(PrepareOneCommit(commit, next));
        PowerLossAt(commit, true);
        fs::remove_all(dir / "base");
    }
}

// The same for the next commit of a writer that keeps the write lock, which
// writes over the journal it kept from the commit before.
TEST_P(CrashTest, APowerLossAtAnyWriteOfTheNextCommitUnderTheSameLockLeavesTheTableWholeBeforeOrAfterIt)
{
    if (GetParam() != Kind::Folder)
        GTEST_SKIP() << "a single-file database keeps its journal inside its container";
    OneCommit commit;
    ASSERT_NO_FATAL_FAILURE(PrepareOneCommit(commit, true));
    PowerLossAt(commit, false);
}

// Power lost at every write and every sync of a transaction that was made
// once and rolled back (a flush half way, so that its tiles were written
// and taken back) before it was made again and committed: its records
// change the same tiles twice in each try, some after the flush. The writer
// keeps the write lock from the commit before, whose journal and cached
// tiles it goes on with. Before the commit's moment the table is as it
// was, from it on the transaction is there whole.
TEST_P(CrashTest, APowerLossAtAnyWriteOrSyncOfACommitAfterARolledBackTryLeavesTheTableWholeBeforeOrAfterIt)
{
    if (GetParam() != Kind::Folder)
        GTEST_SKIP() << "a single-file database's container commits through a journal of its own";
    OneCommit commit;
    ASSERT_NO_FATAL_FAILURE(PrepareOneCommit(commit, true, true));
    for (const bool atSyncs : {false, true}) {
        SCOPED_TRACE(atSyncs ? "at syncs" : "at writes");
        PowerLossAt(commit, atSyncs);
    }
}

// Power lost at every write and every sync of a commit whose transaction
// flushed nothing before it: its one flush writes and syncs the table's
// files one after the other, and the transaction is made once the last
// file's writes are on the disk, with no new salt in the journal (a
// recovery that finds every file holding them keeps them). Such a commit
// alone; the next one under the same lock, whose journal records follow
// those of the commit before while they stay valid; and the same after a
// try of the transaction rolled back, which wrote nothing and must leave
// that journal as it is.
TEST_P(CrashTest, APowerLossAtAnyWriteOrSyncOfACommitMadeByItsOnlyFlushLeavesTheTableWholeBeforeOrAfterIt)
{
    if (GetParam() != Kind::Folder)
        GTEST_SKIP() << "a single-file database's container commits through a journal of its own";
    struct Shape {
        const char* What;
        bool Next, Retry;
    };
    for (const Shape& shape : {Shape {"a commit", false, false}, Shape {"the next commit under the same lock", true, false},
                               Shape {"the next commit after a try rolled back", true, true}}) {
        SCOPED_TRACE(shape.What);
        OneCommit commit;
        ASSERT_NO_FATAL_FAILURE(PrepareOneCommit(commit, shape.Next, shape.Retry, 0));
        for (const bool atSyncs : {false, true}) {
            SCOPED_TRACE(atSyncs ? "at syncs" : "at writes");
            PowerLossAt(commit, atSyncs);
        }
        fs::remove_all(dir / "base");
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, CrashTest, ::testing::Values(Kind::Folder, Kind::SingleFile),
                         [](const ::testing::TestParamInfo<Kind>& info) { return KindName(info.param); });
