// Transactions of a local session over the tables' redo logs: commit,
// rollback, a rollback whose step is refused and that the table's journal
// finishes,
// and the recovery of the log of a process killed inside a transaction. The
// state of a table is compared whole: every record with its memo and every
// index walked key by key.
#include "LockTestSupport.h"

using namespace sessiontest;

namespace {

class Transactions : public LockTest {
protected:
    void SetUp() override
    {
        LockTest::SetUp();
        items = OpenItems(session);
        ASSERT_NE(items, nullptr);
        Fill(*items, 10);
        before = ReadState(*items);
        ASSERT_TRUE(before.IndexFaults.empty()) << before;
        Idle(items);
    }

    std::string LogFile() const { return folder + "/Items.tra"; }

    // Closes the items and opens them again, so that what is read next
    // comes from the files.
    void ReopenItems()
    {
        ASSERT_EQ(session->CloseRelation(items->GetRelationNo(), true, true), 0);
        items = OpenItems(session);
        ASSERT_NE(items, nullptr);
    }

    TVlxTable* items = nullptr;
    TableState before;
};

} // namespace

TEST_F(Transactions, RollbackOfADeleteRestoresTheRecordAndAppendsTheMovedOneAgain)
{
    ASSERT_EQ(session->StartTransaction(), 0);
    ASSERT_EQ(Delete(*items, 3), 0);
    EXPECT_EQ(FirstColumn(*items)[2], "R10");
    EXPECT_EQ(items->GetWriteLockCount(), 1) << "kept until the transaction ends";
    EXPECT_EQ(session->EndTransaction(false), 0) << Message(session);

    EXPECT_EQ(ReadState(*items), before);
    EXPECT_EQ(ReadState(*items).Rows[9], "R10|10|10|R10-memo") << "with its own memo";
    EXPECT_FALSE(Exists(LogFile()));
    EXPECT_EQ(items->GetWriteLockCount(), 0);
}

TEST_F(Transactions, RollbackUndoesInsertsModificationsAndDeletesInReverse)
{
    ASSERT_EQ(session->StartTransaction(), 0);
    ASSERT_EQ(Append(*items, "New1"), 11);
    ASSERT_EQ(Modify(*items, 2, "Two"), 0);
    ASSERT_EQ(Delete(*items, 1), 0);
    ASSERT_EQ(Modify(*items, 1, "One"), 0) << "the moved record changed again";
    ASSERT_EQ(Append(*items, "New2"), 11);
    ASSERT_EQ(Delete(*items, 11), 0);
    ASSERT_EQ(Delete(*items, 5), 0);
    ASSERT_EQ(items->Flush(), 0) << "a flush inside the transaction changes nothing of the undo";
    ASSERT_EQ(Modify(*items, 4, "Four"), 0);
    EXPECT_NE(ReadState(*items), before);
    EXPECT_EQ(session->EndTransaction(false), 0) << Message(session);
    EXPECT_EQ(ReadState(*items), before);
    EXPECT_FALSE(Exists(LogFile()));

    // The files hold it too.
    ASSERT_NO_FATAL_FAILURE(ReopenItems());
    EXPECT_EQ(ReadState(*items), before);
}

// A long transaction measures its unwritten changes against the flush budget
// every so many write releases, not only when the dice give a lock back
// early (here they never do): past the budget it writes part of itself to
// the files, and a rollback still brings every record, memo and key back.
TEST_F(Transactions, ALongTransactionFlushesAtItsBudgetAndARollbackStillBringsEverythingBack)
{
    const int64_t budget = TVlxTable::FlushBudget;
    TVlxTable::FlushBudget = 1;
    // Lock releases as the program has them, the dice never giving a lock back.
    TVlxTable::EarlyReleaseChance = 3000;
    ASSERT_EQ(session->StartTransaction(), 0);
    ASSERT_EQ(Modify(*items, 2, "Two"), 0);
    ASSERT_EQ(Delete(*items, 4), 0);
    const std::string unflushed = ReadFile(folder + "/Items.dat");
    int32_t appended = 0;
    // Each append ends at least one write lock.
    while (appended < TVlxTable::kReleasesBetweenBudgetLooks && ReadFile(folder + "/Items.dat") == unflushed) {
        ++appended;
        ASSERT_EQ(Append(*items, "New" + std::to_string(appended)), 9 + appended) << Message(session);
    }
    TVlxTable::FlushBudget = budget;
    EXPECT_TRUE(ReadFile(folder + "/Items.dat") != unflushed) << "flushed inside the transaction";
    EXPECT_EQ(items->GetWriteLockCount(), 1);
    ASSERT_EQ(Modify(*items, 1, "One"), 0);
    EXPECT_EQ(session->EndTransaction(false), 0) << Message(session);
    EXPECT_EQ(ReadState(*items), before);
    EXPECT_FALSE(Exists(LogFile()));

    ASSERT_NO_FATAL_FAILURE(ReopenItems());
    EXPECT_EQ(ReadState(*items), before);
}

TEST_F(Transactions, CommitKeepsTheChangesAndDropsTheLog)
{
    ASSERT_EQ(session->StartTransaction(), 0);
    ASSERT_EQ(Delete(*items, 3), 0);
    ASSERT_EQ(Modify(*items, 1, "One"), 0);
    EXPECT_TRUE(Exists(LogFile()));
    const TableState changed = ReadState(*items);
    EXPECT_TRUE(changed.IndexFaults.empty()) << changed;
    EXPECT_EQ(session->EndTransaction(true), 0);
    EXPECT_EQ(ReadState(*items), changed);
    // Emptied, it stays for the next transaction while the write lock does.
    Idle(items);
    EXPECT_FALSE(Exists(LogFile())) << "the log goes with the write lock";

    // A table closed inside a transaction keeps nothing of it.
    ASSERT_EQ(session->StartTransaction(), 0);
    ASSERT_EQ(Append(*items, "Gone"), 10);
    ASSERT_EQ(session->CloseRelation(items->GetRelationNo(), true, true), 0);
    EXPECT_FALSE(Exists(LogFile()));
    EXPECT_EQ(session->EndTransaction(true), 0);
    items = OpenItems(session);
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(ReadState(*items), changed);
}

TEST_F(Transactions, ARollbackStepThatIsRefusedEndsWithTheFilesBroughtBackByTheJournal)
{
    TVlxLocalSession* other = OpenSession(folder);
    TVlxTable* editor = OpenItems(other);
    ASSERT_NE(editor, nullptr);
    Idle(editor);

    ASSERT_EQ(session->StartTransaction(), 0);
    ASSERT_EQ(Append(*items, "New"), 11);
    ASSERT_EQ(Modify(*items, 2, "Two"), 0);
    ASSERT_EQ(items->Flush(), 0) << "part of the transaction is in the files";
    // Another user edits the new record: undoing its insert is refused, and
    // the table's journal brings the files back to where the transaction
    // began.
    ASSERT_EQ(editor->LockRecord(11, nullptr), 0);
    EXPECT_EQ(session->EndTransaction(false), 0) << Message(session);
    EXPECT_FALSE(Exists(LogFile()));
    EXPECT_EQ(ReadState(*items), before);
    editor->UnlockRecord(11);
    ASSERT_EQ(other->CloseRelation(editor->GetRelationNo(), true, true), 0);

    ASSERT_NO_FATAL_FAILURE(ReopenItems());
    EXPECT_EQ(ReadState(*items), before);
}

// Past the flush budget inside a transaction only the oldest changes are
// written, and the pages changed last stay in the cache: the files then
// hold part of the transaction, pages of it missing in between, until the
// transaction ends.
TEST_F(Transactions, FlushesOfTheOldestChangesAreUndoneByRollbackAndKeptByCommit)
{
    ASSERT_EQ(session->StartTransaction(), 0);
    for (int32_t i = 11; i <= 1500; ++i)
        ASSERT_EQ(Append(*items, "R" + std::to_string(i), i), i);
    ASSERT_EQ(session->EndTransaction(true), 0);
    const TableState base = ReadState(*items);

    // Every release of a lock checks the budget (the fixture's settings
    // come back with the fixture).
    const int64_t budget = TVlxTable::FlushBudget;
    TVlxTable::FlushBudget = 4 * 8192;
    TVlxTable::EarlyReleaseChance = 1;
    clock.SetDice(0);
    for (const bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "commit" : "rollback");
        ASSERT_EQ(session->StartTransaction(), 0);
        for (int32_t n = 1; n <= 400; n += 3) {
            ASSERT_EQ(Delete(*items, n), 0) << Message(session);
            ASSERT_EQ(Modify(*items, n + 1, "M" + std::to_string(n)), 0) << Message(session);
        }
        ASSERT_EQ(Append(*items, "Late"), 1367);
        const TableState changed = ReadState(*items);
        ASSERT_TRUE(changed.IndexFaults.empty()) << changed;
        EXPECT_EQ(session->EndTransaction(commit), 0) << Message(session);
        const TableState& expected = commit ? changed : base;
        EXPECT_EQ(ReadState(*items), expected);
        ASSERT_NO_FATAL_FAILURE(ReopenItems());
        EXPECT_EQ(ReadState(*items), expected) << "in the files";
    }
    TVlxTable::EarlyReleaseChance = 0;
    TVlxTable::FlushBudget = budget;
}

TEST_F(Transactions, ALivingSessionsLogIsLeftAlone)
{
    // Another session of this process and another process have the table
    // open when the transaction begins.
    TVlxLocalSession* other = OpenSession(folder);
    TVlxTable* b = OpenItems(other);
    ASSERT_NE(b, nullptr);
    Idle(b);
    SessionPeer peer(folder);
    EXPECT_EQ(peer.Ask("idle"), "0");

    ASSERT_EQ(session->StartTransaction(), 0);
    ASSERT_EQ(Append(*items, "Mine"), 11);
    const std::string log = ReadFile(LogFile());
    EXPECT_EQ(b->RecoverRedoLog(), 0);
    EXPECT_EQ(peer.Ask("recover"), "0");
    EXPECT_EQ(ReadFile(LogFile()), log) << "the log is open: no one else may walk it";
    EXPECT_EQ(items->GetRecordCount(), 11);
    EXPECT_EQ(session->EndTransaction(true), 0);
}

// An index's key operations leave its entry count to the end of the table's
// write access: another session of this process and another process read
// every index's count as the records stand after a commit, after a
// rollback and after a change outside a transaction, and a session that
// reads without the lock file right after such a change.
TEST_F(Transactions, OtherSessionsReadEachIndexsCountAsTheRecordsStand)
{
    TVlxLocalSession* other = OpenSession(folder);
    TVlxTable* mirror = OpenItems(other);
    ASSERT_NE(mirror, nullptr);
    TVlxLocalSession* lockless = OpenSession(folder);
    lockless->ReadWithoutLockFile = true;
    const int32_t readerNo = lockless->OpenTable(u"Items", u"", false, false, true, 0);
    ASSERT_GT(readerNo, 0) << Message(lockless);
    auto* reader = dynamic_cast<TVlxTable*>(lockless->GetRelation(readerNo));
    ASSERT_NE(reader, nullptr);
    SessionPeer peer(folder);
    auto counts = [](TVlxTable& table) {
        std::string joined;
        EXPECT_EQ(table.BeginRead(), 0);
        for (int32_t slot = table.GetFirstIndexSlot(); slot <= table.GetLastIndexSlot(); ++slot)
            if (table.EnsureIndexOpen(slot))
                joined += (joined.empty() ? "" : ",") + std::to_string(table.GetIndex(slot)->EntryCount());
        table.EndRead();
        return joined;
    };
    auto expect = [&](int32_t records, const char* after) {
        Idle(items);
        Idle(mirror);
        EXPECT_EQ(peer.Ask("idle"), "0");
        const std::string n = std::to_string(records);
        EXPECT_EQ(counts(*mirror), n + "," + n) << after;
        Idle(mirror);
        EXPECT_EQ(peer.Ask("counts"), n + "," + n) << after;
        EXPECT_EQ(peer.Ask("idle"), "0");
        EXPECT_EQ(counts(*items), n + "," + n) << after;
        EXPECT_EQ(ReadState(*items).IndexFaults.size(), 0u) << after;
    };
    expect(10, "the start");

    ASSERT_EQ(session->StartTransaction(), 0);
    for (int i = 1; i <= 3; ++i)
        ASSERT_EQ(Append(*items, "New" + std::to_string(i)), 10 + i) << Message(session);
    ASSERT_EQ(Delete(*items, 2), 0);
    EXPECT_EQ(session->EndTransaction(true), 0) << Message(session);
    expect(12, "a commit");

    ASSERT_EQ(session->StartTransaction(), 0);
    ASSERT_EQ(Append(*items, "Gone1"), 13);
    ASSERT_EQ(Append(*items, "Gone2"), 14);
    ASSERT_EQ(Delete(*items, 1), 0);
    EXPECT_EQ(session->EndTransaction(false), 0) << Message(session);
    expect(12, "a rollback");

    ASSERT_EQ(Append(*items, "Alone"), 13);
    EXPECT_EQ(counts(*reader), "13,13") << "with the write lock still held";
    expect(13, "an append outside a transaction");
    ASSERT_EQ(Delete(*items, 5), 0);
    EXPECT_EQ(counts(*reader), "12,12") << "with the write lock still held";
    expect(12, "a delete outside a transaction");
}

// ---------------------------------------------------------------- a killed process

namespace {

struct KilledCase {
    const char* name;
    std::vector<std::string> steps;
};

void PrintTo(const KilledCase& c, std::ostream* out)
{
    *out << c.name;
}

class KilledInsideATransaction : public Transactions, public ::testing::WithParamInterface<KilledCase> {};

// Enough changes for several pages of each file, with a budget of a few
// pages: each release of the write lock writes the oldest changes only.
std::vector<std::string> ManySteps()
{
    std::vector<std::string> steps {"budget 40960"};
    for (int i = 1; i <= 300; ++i)
        steps.push_back("append New" + std::to_string(i));
    for (int n = 1; n <= 200; n += 4) {
        steps.push_back("delete " + std::to_string(n));
        steps.push_back("modify " + std::to_string(n + 1) + " M" + std::to_string(n));
    }
    return steps;
}

} // namespace

TEST_P(KilledInsideATransaction, TheNextOpenerRollsItBack)
{
    ASSERT_EQ(session->CloseRelation(items->GetRelationNo(), true, true), 0);
    {
        SessionPeer peer(folder);
        ASSERT_EQ(peer.Ask("start"), "0");
        for (const std::string& step : GetParam().steps)
            ASSERT_EQ(peer.Ask(step).substr(0, 1) == "-", false) << step;
        ASSERT_TRUE(Exists(LogFile()));
        peer.Kill();
    }
    items = OpenItems(session);
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(ReadState(*items), before);
    EXPECT_FALSE(Exists(LogFile()));
    EXPECT_EQ(items->GetUserCount(), 1) << "the dead slot is cleared";

    // The table goes on as usual.
    EXPECT_EQ(Append(*items, "After"), 11);
    EXPECT_TRUE(ReadState(*items).IndexFaults.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Steps, KilledInsideATransaction,
    ::testing::Values(KilledCase {"NothingFlushed", {"append New", "modify 2 Two", "delete 3"}},
                      KilledCase {"FlushedHalfWay",
                                  {"append New", "delete 1", "modify 4 Four", "flush", "delete 5",
                                   "append Late", "modify 2 Two"}},
                      KilledCase {"FlushedAtTheEnd", {"delete 3", "modify 3 Three", "append New", "flush"}},
                      KilledCase {"FlushedInPartsOnTheWay", ManySteps()}),
    [](const ::testing::TestParamInfo<KilledCase>& info) { return std::string(info.param.name); });

// A writer that keeps the write lock keeps its emptied log for the next
// transaction, which writes over the entries of the one before: killed
// then, between two transactions or inside one, it leaves a log whose old
// entries undo nothing of what was committed.
namespace {
class KilledWithAKeptLog : public Transactions, public ::testing::WithParamInterface<bool> {};
} // namespace

TEST_P(KilledWithAKeptLog, TheNextOpenerKeepsEveryCommit)
{
    ASSERT_EQ(session->CloseRelation(items->GetRelationNo(), true, true), 0);
    {
        SessionPeer peer(folder);
        ASSERT_EQ(peer.Ask("hold"), "0");
        ASSERT_EQ(peer.Ask("start"), "0");
        for (const std::string step : {"modify 1 One", "modify 2 Two", "delete 3", "modify 4 Four"})
            ASSERT_EQ(peer.Ask(step), "0") << step;
        ASSERT_EQ(peer.Ask("commit"), "0");
        ASSERT_EQ(peer.Ask("start"), "0");
        ASSERT_EQ(peer.Ask("append New"), "10");
        ASSERT_EQ(peer.Ask("commit"), "0");
        ASSERT_TRUE(Exists(LogFile())) << "kept while the write lock is";
        if (GetParam()) {
            ASSERT_EQ(peer.Ask("start"), "0");
            ASSERT_EQ(peer.Ask("modify 5 Five"), "0");
            ASSERT_EQ(peer.Ask("flush"), "0");
        }
        peer.Kill();
    }
    items = OpenItems(session);
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(FirstColumn(*items),
              (std::vector<std::string> {"One", "Two", "R10", "Four", "R5", "R6", "R7", "R8", "R9", "New"}));
    EXPECT_TRUE(ReadState(*items).IndexFaults.empty());
    EXPECT_FALSE(Exists(LogFile()));
}

INSTANTIATE_TEST_SUITE_P(Transactions, KilledWithAKeptLog, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "InsideTheNextTransaction" : "BetweenTransactions");
                         });

TEST_F(Transactions, ASessionThatHasTheTableOpenRecoversAKilledProcesssLog)
{
    SessionPeer peer(folder);
    ASSERT_EQ(peer.Ask("start"), "0");
    ASSERT_EQ(peer.Ask("delete 3"), "0");
    ASSERT_EQ(peer.Ask("flush"), "0");
    ASSERT_EQ(peer.Ask("append New"), "10");
    peer.Kill();

    // The wait for the dead writer's lock ends with the clean-up of its
    // slot, which rolls its log back.
    ASSERT_EQ(items->BeginRead(), 0) << Message(session);
    items->EndRead();
    EXPECT_FALSE(Exists(LogFile()));
    EXPECT_EQ(ReadState(*items), before);
}
