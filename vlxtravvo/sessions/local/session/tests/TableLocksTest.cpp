// Table locks between sessions of one process and between processes: the
// lock matrix, the lazy release (idle release by the unlock thread, the
// random early release), record locks, a killed holder's locks, and the
// changes that one session picks up from another.
#include "ForwardingFileHooks.h"
#include "LockTestSupport.h"
#include "VlxAccessor.h"
#include "VlxDataFile.h"
#include "WinFiles.h"
#include "kxByteOrder.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

using namespace sessiontest;

namespace {

class TableLocks : public LockTest {
protected:
    // The table with three records in this session, opened in another
    // session too; both idle.
    void OpenInTwoSessions()
    {
        own = OpenItems(session);
        ASSERT_NE(own, nullptr);
        Fill(*own, 3);
        Idle(own);
        peerSession = OpenSession(folder);
        peer = OpenItems(peerSession);
        ASSERT_NE(peer, nullptr);
        Idle(peer);
    }

    // Whether the index of the slot holds a key for every record of the
    // table of this session.
    ::testing::AssertionResult HoldsEveryRecord(int32_t slot)
    {
        if (own->BeginRead() != 0)
            return ::testing::AssertionFailure() << Message(session);
        TVlxIndexFile* index = own->GetIndex(slot);
        int32_t keys = 0;
        if (index != nullptr) {
            std::vector<uint8_t> key(static_cast<size_t>(index->KeyBufferSize()), 0);
            for (int32_t at = index->FindFirst(key.data()); at == 0; at = index->FindNext(key.data()))
                ++keys;
        }
        const int32_t records = own->GetRecordCount();
        own->EndRead();
        if (keys != records)
            return ::testing::AssertionFailure() << keys << " keys for " << records << " records";
        return ::testing::AssertionSuccess();
    }

    TVlxTable* own = nullptr;
    TVlxTable* peer = nullptr;
    TVlxLocalSession* peerSession = nullptr;
};

enum class Take { Read, Write, Table };

int32_t TakeLock(TVlxTable& table, Take take, bool wait)
{
    switch (take) {
    case Take::Read:
        return wait ? table.BeginRead() : table.TryBeginRead();
    case Take::Write:
        return wait ? table.BeginWrite() : table.TryBeginWrite();
    case Take::Table:
        return table.LockTable();
    }
    return 0;
}

void EndLock(TVlxTable& table, Take take)
{
    switch (take) {
    case Take::Read:
        table.EndRead();
        break;
    case Take::Write:
        table.EndWrite();
        break;
    case Take::Table:
        table.UnlockTable();
        break;
    }
}

const char* Name(Take take)
{
    return take == Take::Read ? "read" : take == Take::Write ? "write" : "table";
}

// Fails, as a full disk would, the one write of the lock file's header
// ("Items.net") that carries the given count of indexes; every other call
// goes on to the hooks installed before.
class FailIndexCountWrite : public TForwardingFileHooks {
public:
    explicit FailIndexCountWrite(int32_t count) : count_(count) {}
    bool BeforeWrite(int handle, const void* buffer, int64_t position, int32_t count) override
    {
        if (position == 0 && count >= 16 && refused_ == 0
            && kxLE::GetI16(static_cast<const uint8_t*>(buffer) + 14) == count_ && IsLockFile(handle)) {
            ++refused_;
            return false;
        }
        return TForwardingFileHooks::BeforeWrite(handle, buffer, position, count);
    }
    int32_t Refused() const { return refused_; }

private:
    static bool IsLockFile(int handle)
    {
        std::error_code error;
        const std::string path
            = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(handle), error).string();
        return path.size() >= 10 && path.compare(path.size() - 10, 10, "/Items.net") == 0;
    }

    const int32_t count_;
    std::atomic<int32_t> refused_ {0};
};

int32_t IndexCount(TVlxTable& table)
{
    return table.GetLastIndexSlot() - table.GetFirstIndexSlot() + 1;
}

// The engine error's code negated, or what the call answered.
int32_t Answer(const std::function<int32_t()>& call)
{
    try {
        return call();
    } catch (const EVlxEngine& e) {
        return -e.ErrorCode();
    }
}

} // namespace

TEST_F(TableLocks, MatrixBetweenTwoSessionsOfOneProcess)
{
    TVlxTable* a = OpenItems(session);
    TVlxLocalSession* other = OpenSession(folder);
    TVlxTable* b = OpenItems(other);
    ASSERT_TRUE(a && b);
    auto idle = [](TVlxTable* table) {
        table->ReleaseIdleLock(table->GetLastReleaseTick() + TVlxTable::kIdleReleaseDelay);
    };

    // A table lock needs a table that no other session has open.
    struct Case {
        Take held;
        Take asked;
        bool granted;
    };
    const Case cases[] = {
        {Take::Read, Take::Read, true},    {Take::Read, Take::Write, false},
        {Take::Read, Take::Table, false},  {Take::Write, Take::Read, false},
        {Take::Write, Take::Write, false}, {Take::Write, Take::Table, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(Name(c.held)) + " held, " + Name(c.asked) + " asked");
        ASSERT_EQ(TakeLock(*a, c.held, true), 0) << Message(session);
        const int32_t asked = TakeLock(*b, c.asked, false);
        if (c.granted) {
            EXPECT_EQ(asked, 0);
            EndLock(*b, c.asked);
        } else {
            EXPECT_EQ(asked, -104);
            EXPECT_EQ(Message(other), "Table is locked by another session");
            EXPECT_EQ(b->GetReadLockCount(), 0);
            EXPECT_EQ(b->GetWriteLockCount(), 0);
            EXPECT_EQ(b->GetTableLockCount(), 0);
        }
        EndLock(*a, c.held);
        if (!c.granted && c.asked != Take::Table) {
            // The ended lock stays in the lock file until the idle release.
            EXPECT_EQ(TakeLock(*b, c.asked, false), -104) << "kept lazily";
            idle(a);
            EXPECT_EQ(a->GetLockLevel(), TVlxTable::llNone);
            EXPECT_EQ(TakeLock(*b, c.asked, false), 0) << Message(other);
            EndLock(*b, c.asked);
        }
        idle(a);
        idle(b);
        EXPECT_EQ(LockState(*a), 0);
    }

    // While one session holds the table, another cannot even open it.
    ASSERT_EQ(other->CloseRelation(b->GetRelationNo(), true, true), 0);
    ASSERT_EQ(a->LockTable(), 0);
    EXPECT_LT(other->OpenTable(u"Items", u"", false, false, true, 15), 0);
    ASSERT_EQ(a->UnlockTable(), 0);
    EXPECT_NE(OpenItems(other), nullptr);
}

TEST_F(TableLocks, TheUnlockThreadReleasesAnIdleLockOnItsOwn)
{
    TVlxTable* a = OpenItems(session);
    TVlxLocalSession* other = OpenSession(folder);
    TVlxTable* b = OpenItems(other);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(Append(*a, "first"), 1);
    ASSERT_EQ(a->GetLockLevel(), TVlxTable::llWrite);
    EXPECT_EQ(LockState(*a), -1);

    clock.Advance(TVlxTable::kIdleReleaseDelay - 1);
    ASSERT_TRUE(UnlockThreadPassed(session));
    EXPECT_EQ(a->GetLockLevel(), TVlxTable::llWrite) << "within 10 ms of the last end";
    EXPECT_EQ(b->TryBeginRead(), -104);

    clock.Advance(1);
    ASSERT_TRUE(UnlockThreadPassed(session));
    EXPECT_EQ(a->GetLockLevel(), TVlxTable::llNone);
    EXPECT_EQ(LockState(*a), 0);
    ASSERT_EQ(b->TryBeginRead(), 0) << "the change was flushed with the release";
    EXPECT_EQ(FirstColumn(*b), std::vector<std::string> {"first"});
    b->EndRead();
    Idle(b);

    // A tick below the last end (the counter wrapped) counts as expired.
    ASSERT_EQ(a->BeginWrite(), 0);
    a->EndWrite();
    clock.SetTick(a->GetLastReleaseTick() - 1);
    ASSERT_TRUE(UnlockThreadPassed(session));
    EXPECT_EQ(a->GetLockLevel(), TVlxTable::llNone);
}

TEST_F(TableLocks, TheEarlyReleaseFollowsTheDice)
{
    TVlxTable::EarlyReleaseChance = 3000;
    session->GetUnlockThread()->Terminate();
    TVlxTable* a = OpenItems(session);
    ASSERT_NE(a, nullptr);

    clock.SetDice(1);
    ASSERT_EQ(a->BeginRead(), 0);
    a->EndRead();
    EXPECT_EQ(a->GetLockLevel(), TVlxTable::llRead) << "kept";
    clock.SetDice(0);
    ASSERT_EQ(a->BeginRead(), 0);
    a->EndRead();
    EXPECT_EQ(a->GetLockLevel(), TVlxTable::llNone) << "given back at once";

    // A read inside one that goes on gives nothing back: no pause.
    ASSERT_EQ(a->BeginRead(), 0);
    clock.SetDice(1);
    ASSERT_EQ(a->BeginRead(), 0);
    clock.SetDice(0);
    const uint32_t tick = clock.Tick();
    a->EndRead();
    EXPECT_EQ(clock.Tick(), tick);
    EXPECT_EQ(a->GetLockLevel(), TVlxTable::llRead);
    a->EndRead();
    EXPECT_EQ(a->GetLockLevel(), TVlxTable::llNone);

    // With write locks left, the early release only flushes, and only
    // once the changes not written reach the budget.
    ASSERT_EQ(a->BeginWrite(), 0);
    clock.SetDice(1);
    ASSERT_EQ(Append(*a, "written"), 1);
    const auto sizeBefore = ReadFile(folder + "/Items.dat").size();
    clock.SetDice(0);
    ASSERT_EQ(Append(*a, "kept"), 2);
    EXPECT_EQ(ReadFile(folder + "/Items.dat").size(), sizeBefore) << "below the budget";
    const int64_t budget = TVlxTable::FlushBudget;
    TVlxTable::FlushBudget = 1;
    ASSERT_EQ(Append(*a, "flushed"), 3);
    TVlxTable::FlushBudget = budget;
    EXPECT_EQ(a->GetLockLevel(), TVlxTable::llWrite);
    EXPECT_GT(ReadFile(folder + "/Items.dat").size(), sizeBefore);
    clock.SetDice(1);
    a->EndWrite();
}

TEST_F(TableLocks, RecordLocksBetweenSessions)
{
    TVlxTable* a = OpenItems(session);
    TVlxLocalSession* other = OpenSession(folder);
    TVlxTable* b = OpenItems(other);
    ASSERT_TRUE(a && b);
    Fill(*a, 10);
    Idle(a);

    ASSERT_EQ(a->LockRecord(5, nullptr), 0);
    EXPECT_EQ(b->LockRecord(5, nullptr), -105);
    EXPECT_EQ(Delete(*b, 5), -105);
    EXPECT_EQ(Message(other), "Record is being edited by another user");
    EXPECT_EQ(b->GetRecordCount(), 10);
    EXPECT_EQ(b->LockRecord(6, nullptr), 0) << "another record";
    b->UnlockRecord(6);
    a->UnlockRecord(5);
    EXPECT_EQ(b->LockRecord(5, nullptr), 0);
    b->UnlockRecord(5);

    // A listener of the table itself that uses the record refuses it too.
    NotedListener listener;
    listener.InUse = 7;
    a->AddListener(&listener);
    EXPECT_EQ(a->LockRecord(7, nullptr), -105);
    EXPECT_EQ(a->LockRecord(7, &listener), 0) << "not against its own user";
    a->UnlockRecord(7);
    a->RemoveListener(&listener);

    // A lock on the last record follows it into the gap of a deletion.
    ASSERT_EQ(a->LockRecord(10, nullptr), 0);
    ASSERT_EQ(Delete(*b, 3), 0) << Message(other);
    TVlxLockUserInfo info;
    b->GetLockFile()->GetUserInfo(info);
    std::vector<int32_t> tags;
    for (const TVlxLockSlotInfo& slot : info.Slots)
        tags.push_back(slot.RecordTag);
    EXPECT_EQ(tags, (std::vector<int32_t> {3, 0}));
    EXPECT_EQ(b->LockRecord(3, nullptr), -105) << "R10 now stands at 3, locked by a";
    EXPECT_EQ(b->LockRecord(10, nullptr), 0);
    b->UnlockRecord(10);
    a->UnlockRecord(3);
    EXPECT_EQ(b->LockRecord(3, nullptr), 0);
    b->UnlockRecord(3);
}

TEST_F(TableLocks, ChangesOfAnotherSessionArePickedUp)
{
    TVlxTable* a = OpenItems(session);
    TVlxLocalSession* other = OpenSession(folder);
    TVlxTable* b = OpenItems(other);
    ASSERT_TRUE(a && b);
    Fill(*a, 10);
    Idle(a);
    NotedListener listener;
    b->AddListener(&listener);
    EXPECT_EQ(b->CheckForChanges(), 1);
    EXPECT_EQ(b->GetRecordCount(), 10);
    EXPECT_EQ(b->CheckForChanges(), 0) << "nothing new";
    Idle(b);
    listener = NotedListener();

    ASSERT_EQ(Delete(*a, 3), 0);
    ASSERT_EQ(Delete(*a, 9), 0);
    Idle(a);
    EXPECT_EQ(ReadFile(folder + "/Items.mov"), std::string("\3\0\0\0\12\0\0\0\11\0\0\0\11\0\0\0", 16));
    EXPECT_EQ(b->CheckForChanges(), 1);
    EXPECT_EQ(listener.Moves, (std::vector<std::pair<int32_t, int32_t>> {{3, 10}, {9, 9}}));
    EXPECT_EQ(listener.Added, 1);
    EXPECT_EQ(ReadState(*b), ReadState(*a));
    b->RemoveListener(&listener);
}

// Records read ahead on a pass in record order (through an accessor or by
// number) are every record as it stands now: after a change made in the
// same session, and after another session's change, which could only come
// once the lock was given back.
TEST_F(TableLocks, RecordsReadAheadFollowEveryChange)
{
    TVlxTable* a = OpenItems(session);
    TVlxLocalSession* other = OpenSession(folder);
    TVlxTable* b = OpenItems(other);
    ASSERT_TRUE(a && b);
    Fill(*a, 40);
    Idle(a);
    TVlxAccessor* reader = session->GetAccessor(a->GetRelationNo());
    ASSERT_NE(reader, nullptr);
    std::string name;
    auto current = [&]() {
        a->GetFieldAsText(reader->GetRecordBuffer(), 1, name);
        return name;
    };
    ASSERT_EQ(reader->First(), 0);
    EXPECT_EQ(current(), "R1");
    ASSERT_EQ(reader->Next(), 0);
    EXPECT_EQ(current(), "R2") << "read ahead from here";

    ASSERT_EQ(Modify(*a, 3, "mine"), 0) << Message(session);
    ASSERT_EQ(reader->Next(), 0);
    EXPECT_EQ(current(), "mine");
    ASSERT_EQ(reader->Next(), 0);
    EXPECT_EQ(current(), "R4");

    // The other session writes once this one's lock went back.
    Idle(a);
    ASSERT_EQ(Modify(*b, 5, "theirs"), 0) << Message(other);
    Idle(b);
    ASSERT_EQ(reader->Next(), 0);
    EXPECT_EQ(current(), "theirs");
    for (int32_t n = 6; n <= 40; ++n) {
        ASSERT_EQ(reader->Next(), 0);
        EXPECT_EQ(current(), "R" + std::to_string(n));
    }
    EXPECT_LT(reader->Next(), 0);

    // By number through the table.
    std::vector<uint8_t> record(static_cast<size_t>(a->GetRecordSize()) + 1, 0);
    auto read = [&](int32_t n) {
        EXPECT_EQ(a->ReadRecord(n, record.data()), 0);
        a->GetFieldAsText(record.data(), 1, name);
        return name;
    };
    EXPECT_EQ(read(10), "R10");
    EXPECT_EQ(read(11), "R11");
    ASSERT_EQ(Modify(*a, 12, "again"), 0) << Message(session);
    EXPECT_EQ(read(12), "again");
    EXPECT_EQ(read(13), "R13");
}

// A table read without a lock file keeps its lock level for good: its
// records read ahead still follow what another session of the process
// writes through its own handle of the file.
TEST_F(TableLocks, RecordsReadAheadWithoutALockFileFollowAnotherHandlesWrites)
{
    TVlxTable* writer = OpenItems(session);
    ASSERT_TRUE(writer);
    Fill(*writer, 40);
    Idle(writer);
    TVlxLocalSession* other = OpenSession(folder);
    other->ReadWithoutLockFile = true;
    const int32_t n = other->OpenTable(u"Items", u"", false, false, true, 0);
    ASSERT_GT(n, 0) << Message(other);
    auto* reader = dynamic_cast<TVlxTable*>(other->GetRelation(n));
    ASSERT_TRUE(reader);
    std::vector<uint8_t> record(static_cast<size_t>(reader->GetRecordSize()) + 1, 0);
    std::string name;
    auto read = [&](int32_t recordNo) {
        EXPECT_EQ(reader->ReadRecord(recordNo, record.data()), 0);
        reader->GetFieldAsText(record.data(), 1, name);
        return name;
    };
    EXPECT_EQ(read(1), "R1");
    EXPECT_EQ(read(2), "R2") << "read ahead from here";
    ASSERT_EQ(Modify(*writer, 3, "theirs"), 0) << Message(session);
    EXPECT_EQ(read(3), "theirs");
    EXPECT_EQ(read(4), "R4");
    Idle(writer);
    ASSERT_EQ(Modify(*writer, 6, "again"), 0) << Message(session);
    Idle(writer);
    EXPECT_EQ(read(5), "R5");
    EXPECT_EQ(read(6), "again");
}

// ---------------------------------------------------------------- two processes

// A long pass reads ever longer runs (8 KiB doubling up to 256 KiB), each
// under one lock: every record is still the record as it stands, after the
// idle release gave the lock back in the middle of a run and another
// process wrote, and after this session's own change.
TEST_F(TableLocks, RecordsReadAheadInALongPassFollowEveryChange)
{
    TVlxTable* a = OpenItems(session);
    ASSERT_TRUE(a);
    const int32_t count = 200 * 1024 / a->GetRecordSize() + 1; // runs of 8 to 128 KiB
    ASSERT_EQ(session->StartTransaction(), 0) << Message(session);
    Fill(*a, count);
    ASSERT_EQ(session->EndTransaction(true), 0) << Message(session);
    Idle(a);
    SessionPeer peer(folder);
    const int32_t theirs = count / 2 + 1;
    const int32_t mine = count - 10;
    std::vector<uint8_t> record(static_cast<size_t>(a->GetRecordSize()) + 1, 0);
    std::string name;
    for (int32_t n = 1; n <= count; ++n) {
        if (n == theirs) {
            Idle(a);
            ASSERT_EQ(peer.Ask("modify " + std::to_string(n) + " theirs"), "0");
            ASSERT_EQ(peer.Ask("idle"), "0");
        } else if (n == mine) {
            ASSERT_EQ(Modify(*a, n, "mine"), 0) << Message(session);
        }
        ASSERT_EQ(a->ReadRecord(n, record.data()), 0) << n;
        a->GetFieldAsText(record.data(), 1, name);
        ASSERT_EQ(name, n == theirs ? "theirs" : n == mine ? "mine" : "R" + std::to_string(n)) << n;
    }
    EXPECT_EQ(peer.Ask("close"), "0");
    EXPECT_EQ(peer.Stop(), 0);
}

TEST_F(TableLocks, MatrixAndRecordLocksBetweenTwoProcesses)
{
    TVlxTable* a = OpenItems(session);
    ASSERT_NE(a, nullptr);
    Fill(*a, 10);
    Idle(a);
    SessionPeer peer(folder);
    EXPECT_EQ(a->GetUserCount(), 2);

    EXPECT_EQ(peer.Ask("write"), "0");
    EXPECT_EQ(a->TryBeginRead(), -104);
    EXPECT_EQ(a->GetReadLockCount(), 0);
    EXPECT_EQ(a->TryBeginWrite(), -104);
    EXPECT_EQ(a->LockTable(), -104);
    EXPECT_EQ(peer.Ask("endwrite"), "0");
    EXPECT_EQ(peer.Ask("idle"), "0");
    EXPECT_EQ(peer.Ask("level"), "0");
    EXPECT_EQ(a->TryBeginRead(), 0);

    EXPECT_EQ(peer.Ask("tryread"), "0") << "readers share";
    EXPECT_EQ(peer.Ask("trywrite"), "-104");
    EXPECT_EQ(peer.Ask("endread"), "0");
    a->EndRead();
    Idle(a);

    EXPECT_EQ(peer.Ask("lock 5"), "0");
    EXPECT_EQ(a->LockRecord(5, nullptr), -105);
    EXPECT_EQ(Delete(*a, 5), -105);
    EXPECT_EQ(peer.Ask("unlock 5"), "0");
    ASSERT_EQ(a->LockRecord(5, nullptr), 0);
    EXPECT_EQ(peer.Ask("delete 5"), "-105") << "while a edits record 5, b cannot delete it";
    a->UnlockRecord(5);
    EXPECT_EQ(peer.Ask("close"), "0");
    EXPECT_EQ(peer.Stop(), 0);
    EXPECT_EQ(a->GetUserCount(), 1);
}

// Deletions under a write lock that a transaction holds look at the lock
// file's tags instead of taking their own: another process's record lock
// still refuses the deletion and follows the record moved into a gap, and
// the moves reach the other process once the lock goes.
TEST_F(TableLocks, DeletesUnderAHeldWriteLockKeepAnotherProcesssRecordLocks)
{
    TVlxTable* a = OpenItems(session);
    ASSERT_NE(a, nullptr);
    Fill(*a, 10);
    Idle(a);
    SessionPeer peer(folder);
    auto peerTag = [&] {
        TVlxLockUserInfo info;
        a->GetLockFile()->GetUserInfo(info);
        return info.Slots.at(1).RecordTag;
    };
    EXPECT_EQ(peer.Ask("lock 10"), "0");

    ASSERT_EQ(session->StartTransaction(), 0);
    EXPECT_EQ(Delete(*a, 10), -105) << "the last record, locked by the peer";
    EXPECT_EQ(Message(session), "Record is being edited by another user");
    ASSERT_EQ(Delete(*a, 3), 0) << Message(session);
    EXPECT_EQ(a->GetLockLevel(), TVlxTable::llWrite);
    EXPECT_EQ(peerTag(), 3) << "R10 moved into the gap with its lock";
    EXPECT_EQ(Delete(*a, 3), -105);
    EXPECT_EQ(peer.Ask("unlock 3"), "0");
    EXPECT_EQ(peerTag(), 0);
    // A lock taken while the write lock is held is seen as well.
    EXPECT_EQ(peer.Ask("lock 5"), "0");
    EXPECT_EQ(Delete(*a, 5), -105);
    EXPECT_EQ(peer.Ask("unlock 5"), "0");
    ASSERT_EQ(Delete(*a, 5), 0) << Message(session);
    EXPECT_EQ(a->GetLockFile()->GetRecordLockTag(), 0) << "no tag of its own was written";
    ASSERT_EQ(session->EndTransaction(true), 0) << Message(session);
    Idle(a);

    EXPECT_EQ(peer.Ask("changes"), "1 3>10 5>9");
    EXPECT_EQ(peer.Ask("names"), "R1,R2,R10,R4,R9,R6,R7,R8");
    EXPECT_EQ(peer.Ask("close"), "0");
    EXPECT_EQ(peer.Stop(), 0);
}

// A write lock taken while no other session has the table open: none can
// open it before the lock goes (an open takes the read lock), so no other
// session holds a tag there and the deletions read none from the lock file;
// this session's own tag still follows its record. A write lock taken once
// another session has the table open looks at the lock file again.
TEST_F(TableLocks, DeletesUnderAWriteLockTakenAloneKeepTheOwnTagAndLookAgainOnceAnotherOpens)
{
    TVlxTable* a = OpenItems(session);
    ASSERT_NE(a, nullptr);
    Fill(*a, 10);
    Idle(a);
    ASSERT_EQ(a->LockRecord(10, nullptr), 0);
    ASSERT_EQ(session->StartTransaction(), 0);
    ASSERT_EQ(Delete(*a, 3), 0) << Message(session);
    EXPECT_EQ(a->GetLockFile()->GetRecordLockTag(), 3) << "R10 moved into the gap with this session's lock";
    ASSERT_EQ(session->EndTransaction(true), 0) << Message(session);
    a->UnlockRecord(3);
    EXPECT_EQ(a->GetLockFile()->GetRecordLockTag(), 0);
    Idle(a);

    SessionPeer peer(folder);
    EXPECT_EQ(peer.Ask("lock 5"), "0");
    ASSERT_EQ(session->StartTransaction(), 0);
    EXPECT_EQ(Delete(*a, 5), -105) << "the peer edits record 5";
    ASSERT_EQ(Delete(*a, 4), 0) << Message(session);
    ASSERT_EQ(session->EndTransaction(true), 0) << Message(session);
    Idle(a);
    EXPECT_EQ(peer.Ask("unlock 5"), "0");
    EXPECT_EQ(peer.Ask("names"), "R1,R2,R10,R9,R5,R6,R7,R8");
    EXPECT_EQ(peer.Ask("close"), "0");
    EXPECT_EQ(peer.Stop(), 0);
}

TEST_F(TableLocks, AKilledHoldersLocksAreReleased)
{
    TVlxTable* a = OpenItems(session);
    ASSERT_NE(a, nullptr);
    Fill(*a, 5);
    Idle(a);
    SessionPeer peer(folder);
    EXPECT_EQ(peer.Ask("lock 4"), "0");
    EXPECT_EQ(peer.Ask("write"), "0");
    EXPECT_EQ(a->TryBeginWrite(), -104);
    peer.Kill();

    // The next asker finds the holder dead and takes the lock at once, even
    // with a try that does not wait.
    EXPECT_EQ(a->TryBeginWrite(), 0) << Message(session);
    a->EndWrite();
    EXPECT_EQ(a->LockRecord(4, nullptr), 0);
    a->UnlockRecord(4);
    EXPECT_EQ(a->GetUserCount(), 1);
}

// A writer killed at any write of giving its write lock back: the others
// still learn that the files changed (the lock file's counter is never
// lost with the writer's mark) and read what it wrote, not what they
// cached before.
TEST_F(TableLocks, AWriterKilledWhileGivingItsLockBackLeavesItsChangesSeen)
{
    TVlxTable* a = OpenItems(session);
    ASSERT_NE(a, nullptr);
    Fill(*a, 3);
    Idle(a);
    int32_t writesOfTheRelease = 0;
    for (int32_t kill = 1;; ++kill) {
        const std::string name = "K" + std::to_string(kill);
        ASSERT_EQ(FirstColumn(*a)[1], kill == 1 ? "R2" : "K" + std::to_string(kill - 1));
        Idle(a);
        SessionPeer peer(folder);
        ASSERT_EQ(peer.Ask("hold"), "0");
        ASSERT_EQ(peer.Ask("write"), "0");
        ASSERT_EQ(peer.Ask("modify 2 " + name), "0");
        ASSERT_EQ(peer.Ask("endwrite"), "0");
        ASSERT_EQ(peer.Ask("flush"), "0");
        // Past the release's last write the peer lives and answers.
        ASSERT_EQ(peer.Ask("killat " + std::to_string(kill)), "0");
        if (peer.Ask("idle") == "0") {
            writesOfTheRelease = kill - 1;
            peer.Kill();
            EXPECT_EQ(FirstColumn(*a)[1], name);
            break;
        }
        EXPECT_EQ(FirstColumn(*a)[1], name) << "killed at write " << kill << " of the release";
        ASSERT_LT(kill, 20) << "the release writes more than the lock file's header and slot";
    }
    EXPECT_GE(writesOfTheRelease, 2);
}

// Every update of the lock file, with the session that makes it killed
// before each of its writes in turn until it lives through the update:
// whatever part of the writes it left, the lock it held or waited for is
// had at once, no waiter is counted that nobody is, its record lock goes,
// and the table can be had alone.
struct LockFileUpdate {
    const char* name;
    bool opens; // the update opens the table
    bool reading; // this session holds a read lock meanwhile
    std::vector<std::string> before;
    std::vector<std::string> update; // killed at each of its writes
};

class LockFileUpdateKilled : public LockTest, public ::testing::WithParamInterface<LockFileUpdate> {};

TEST_P(LockFileUpdateKilled, LeavesNothingThatHoldsUpTheOthers)
{
    const LockFileUpdate& c = GetParam();
    TVlxTable* a = OpenItems(session);
    ASSERT_NE(a, nullptr);
    Fill(*a, 3);
    Idle(a);
    for (int32_t kill = 1;; ++kill) {
        SCOPED_TRACE("killed at write " + std::to_string(kill));
        ASSERT_LT(kill, 20) << "more writes than the lock file's header and slots take";
        if (c.reading) {
            ASSERT_EQ(a->BeginRead(), 0) << Message(session);
        }
        StdioPeerProcess peer(VLX_SESSION_PEER);
        ASSERT_EQ(peer.Ask("settings 1 50"), "0");
        ASSERT_EQ(peer.Ask("open " + folder), "0");
        ASSERT_EQ(peer.Ask("hold"), "0");
        if (!c.opens) {
            ASSERT_GT(std::stoi(peer.Ask("table Items")), 0);
        }
        for (const std::string& command : c.before)
            ASSERT_EQ(peer.Ask(command), "0") << command;
        ASSERT_EQ(peer.Ask("killat " + std::to_string(kill)), "0");
        bool lived = true;
        for (const std::string& command : c.update)
            lived = lived && !peer.Ask(command).empty();
        peer.Kill();
        if (c.reading)
            a->EndRead();
        Idle(a);
        EXPECT_EQ(a->TryBeginWrite(), 0) << Message(session);
        a->EndWrite();
        Idle(a);
        TVlxLockUserInfo info;
        a->GetLockFile()->GetUserInfo(info);
        EXPECT_EQ(info.WaitingCount, 0) << "a waiter counted that nobody is";
        EXPECT_EQ(info.LockState, 0);
        EXPECT_EQ(a->LockRecord(2, nullptr), 0) << Message(session);
        a->UnlockRecord(2);
        EXPECT_EQ(a->LockTable(), 0) << Message(session);
        a->UnlockTable();
        Idle(a);
        if (lived) {
            EXPECT_GT(kill, 1) << "the update writes nothing";
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    TableLocks, LockFileUpdateKilled,
    ::testing::Values(
        LockFileUpdate {"OpeningTheTable", true, false, {}, {"table Items"}},
        LockFileUpdate {"AWriteLockTakenAtOnce", false, false, {}, {"write"}},
        LockFileUpdate {"AWriteLockWaitedForInVain", false, true, {}, {"write"}},
        LockFileUpdate {"AWriteLockKeptAsAReadLock", false, false,
                        {"read", "write", "modify 2 R2", "endwrite", "flush"}, {"idle"}},
        LockFileUpdate {"AReadLockGivenBack", false, false, {"read", "endread"}, {"idle"}},
        LockFileUpdate {"ARecordLockTaken", false, false, {}, {"lock 2"}},
        LockFileUpdate {"ARecordLockGivenBack", false, false, {"lock 2"}, {"unlock 2"}},
        LockFileUpdate {"ClosingTheDatabase", false, false, {"write", "endwrite"}, {"close"}}),
    [](const ::testing::TestParamInfo<LockFileUpdate>& info) { return std::string(info.param.name); });

// A wait for a write lock that the lock file fails (its header stays
// locked past the wait) leaves no waiter behind: once the session uses the
// lock file again, no wait is counted and a writer gets in at once.
TEST_F(TableLocks, AWaitThatTheLockFileFailsLeavesNoWaiterBehind)
{
    TVlxTable* a = OpenItems(session);
    TVlxLocalSession* other = OpenSession(folder);
    TVlxTable* b = OpenItems(other);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(b->BeginRead(), 0);
    // The wait goes on until the header lock is kept from it; then it
    // fails after 20 rounds.
    TVlxLockFile::TableLockTries = 1 << 30;
    int16_t wrote = 0;
    std::thread writer([&] { wrote = a->BeginWrite(); });
    TVlxLockUserInfo info;
    for (b->GetLockFile()->GetUserInfo(info); info.WaitingCount == 0; b->GetLockFile()->GetUserInfo(info))
        TVlxLockFile::Pause();
    b->GetLockFile()->LockHeader();
    TVlxLockFile::TableLockTries = 20;
    writer.join();
    b->GetLockFile()->UnlockHeader();
    EXPECT_EQ(wrote, -104);
    b->EndRead();
    Idle(b);

    EXPECT_EQ(a->CheckForChanges(), 0);
    b->GetLockFile()->GetUserInfo(info);
    EXPECT_EQ(info.WaitingCount, 0);
    EXPECT_EQ(b->TryBeginWrite(), 0) << Message(other);
    b->EndWrite();
    Idle(b);
}

TEST_F(TableLocks, AnotherProcesssInsertUpdateAndDeleteArePickedUp)
{
    TVlxTable* a = OpenItems(session);
    ASSERT_NE(a, nullptr);
    Fill(*a, 10);
    Idle(a);
    NotedListener listener;
    a->AddListener(&listener);
    SessionPeer peer(folder);

    EXPECT_EQ(peer.Ask("append R11"), "11");
    EXPECT_EQ(peer.Ask("modify 2 Two"), "0");
    EXPECT_EQ(peer.Ask("delete 3"), "0");
    EXPECT_EQ(peer.Ask("idle"), "0");
    EXPECT_EQ(a->CheckForChanges(), 1);
    EXPECT_EQ(listener.Moves, (std::vector<std::pair<int32_t, int32_t>> {{3, 11}}));
    EXPECT_EQ(FirstColumn(*a),
              (std::vector<std::string> {"R1", "Two", "R11", "R4", "R5", "R6", "R7", "R8", "R9", "R10"}));
    const TableState state = ReadState(*a);
    EXPECT_TRUE(state.IndexFaults.empty()) << state;
    EXPECT_EQ(state.Rows[1], "Two|2|2|Two-memo");

    // A's own delete reaches the peer.
    ASSERT_EQ(Delete(*a, 1), 0);
    Idle(a);
    EXPECT_EQ(peer.Ask("changes"), "1 1>10");
    EXPECT_EQ(peer.Ask("names"), "R10,Two,R11,R4,R5,R6,R7,R8,R9");
    a->RemoveListener(&listener);
}

// Three processes over two tables, each waiting for the next: this one
// holds (or keeps, idle) a read lock of Items and then asks for one of
// Other; the reader holds a read lock of Other and waits to write Items;
// the writer waits to write Other behind it. A read asked while the
// session uses another table goes before the waiting writer, and a table
// kept idle gives its lock up before the session waits: every wait ends
// with its lock, none in -104. The waits are seen in the lock files.
TEST_F(TableLocks, WaitingWritersOfTwoTablesHoldUpNoReaderOfBoth)
{
    TVlxNamedDefs keys;
    keys.Add(new TVlxCandidateKeyDef("OtherByName", "Name", false));
    const std::vector<TVlxFieldSpec> columns {Column("Name", ftString, 20), Column("Qty", ftLongInt)};
    ASSERT_EQ(session->CreateTable(u"Other", u"", true, &keys, nullptr, nullptr, columns, 1000, 5, u"", 0), 0)
        << Message(session);
    TVlxTable* items = OpenItems(session);
    const int32_t otherNo = session->OpenTable(u"Other", u"", false, false, true, 15);
    ASSERT_GT(otherNo, 0) << Message(session);
    auto* other = dynamic_cast<TVlxTable*>(session->GetRelation(otherNo));
    ASSERT_TRUE(items && other);
    // The waits last as long as the other processes take to move on.
    TVlxLockFile::TableLockTries = 4000;
    TVlxLockFile::PauseBase = 5;
    auto untilWaiting = [](TVlxTable& table) {
        TVlxLockUserInfo info;
        for (table.GetLockFile()->GetUserInfo(info); info.WaitingCount == 0;
             table.GetLockFile()->GetUserInfo(info))
            TVlxLockFile::Pause();
        return info.WaitingCount;
    };
    for (const bool inUse : {true, false}) {
        SCOPED_TRACE(inUse ? "Items in use" : "Items kept idle");
        ASSERT_EQ(items->BeginRead(), 0);
        if (!inUse)
            items->EndRead();
        ASSERT_EQ(items->GetLockLevel(), TVlxTable::llRead);
        SessionPeer reader(folder), writer(folder);
        for (SessionPeer* peer : {&reader, &writer})
            EXPECT_EQ(peer->Ask("settings 5 4000"), "0");
        EXPECT_GT(std::stoi(reader.Ask("table Other")), 0);
        EXPECT_EQ(reader.Ask("read"), "0");
        EXPECT_GT(std::stoi(reader.Ask("use Items")), 0);
        reader.Send("write");
        EXPECT_EQ(untilWaiting(*items), 1);
        EXPECT_GT(std::stoi(writer.Ask("table Other")), 0);
        writer.Send("write");
        EXPECT_EQ(untilWaiting(*other), 1);

        int16_t read = 0;
        std::thread asking([&] { read = other->BeginRead(); });
        if (inUse) {
            asking.join();
            EXPECT_EQ(read, 0) << "the read queued behind the writer";
            other->EndRead();
            Idle(other);
            items->EndRead();
            Idle(items);
        }
        // The reader writes Items once this session let it go, then ends
        // its read of Other; the writer writes Other after it.
        EXPECT_EQ(reader.Reply(), "0");
        EXPECT_EQ(reader.Ask("endwrite"), "0");
        EXPECT_EQ(reader.Ask("idle"), "0");
        EXPECT_GT(std::stoi(reader.Ask("use Other")), 0);
        EXPECT_EQ(reader.Ask("endread"), "0");
        EXPECT_EQ(reader.Ask("idle"), "0");
        EXPECT_EQ(writer.Reply(), "0");
        EXPECT_EQ(writer.Ask("endwrite"), "0");
        EXPECT_EQ(writer.Ask("idle"), "0");
        if (!inUse) {
            asking.join();
            EXPECT_EQ(read, 0) << "the read was not served after the writer";
            other->EndRead();
            Idle(other);
            EXPECT_EQ(items->GetLockLevel(), TVlxTable::llNone) << "the idle table kept its lock";
        }
        EXPECT_EQ(reader.Stop(), 0);
        EXPECT_EQ(writer.Stop(), 0);
    }
}

// Keys held back while records are appended go into their index from the
// sorter's temporary file. A file that cannot be read back (here: cut short
// under the sorter) fails the flush, and the index gives back the access it
// took for the keys, as after any other failure: the table's lock goes at
// the idle release and another session gets the write lock.
TEST_F(TableLocks, KeysThatCannotBeReadBackFailTheFlushAndKeepNoLock)
{
    const std::vector<TVlxFieldSpec> columns {Column("Text", ftString, 250)};
    ASSERT_EQ(session->CreateTable(u"Texts", u"", true, nullptr, nullptr, nullptr, columns, 1000, 5, u"", 0), 0)
        << Message(session);
    auto open = [](TVlxLocalSession* in) {
        const int32_t n = in->OpenTable(u"Texts", u"", false, false, true, 15);
        EXPECT_GT(n, 0) << Message(in);
        return n > 0 ? dynamic_cast<TVlxTable*>(in->GetRelation(n)) : nullptr;
    };
    TVlxTable* a = open(session);
    ASSERT_NE(a, nullptr);
    const int32_t slot = a->CreateIndex("byText", "Text", nullptr, 0, false);
    ASSERT_GE(slot, 0) << Message(session);
    Idle(a);
    TVlxLocalSession* other = OpenSession(folder);
    TVlxTable* b = open(other);
    ASSERT_NE(b, nullptr);
    Idle(b);

    // Runs of 400 keys of about 255 bytes: more than the sorter reads of a
    // run at once (64 KiB), so it reads its file while the keys go in.
    const int64_t size = a->GetIndex(slot)->KeyBufferSize();
    struct KeptBudget {
        int64_t kept = TVlxTable::DeferredKeyBudget;
        ~KeptBudget() { TVlxTable::DeferredKeyBudget = kept; }
    } keptBudget;
    TVlxTable::DeferredKeyBudget = 400 * (size + 32);
    ASSERT_EQ(a->BeginWrite(), 0) << Message(session);
    ASSERT_TRUE(a->BeginDeferredKeys());
    for (int32_t i = 1; i <= 420; ++i) {
        std::vector<uint8_t> record(static_cast<size_t>(a->GetRecordSize()) + 1, 0);
        ASSERT_GE(a->InitRecord(record.data()), -64);
        SetText(*a, record.data(), 1, "text " + std::to_string(i * 7919 % 420));
        TVlxBlobDataList values;
        ASSERT_EQ(a->InsertRecord(record.data(), values), i) << Message(session);
    }
    // The sorter's file: deleted at once, open in this process only.
    int sorted = -1;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        struct stat status {};
        const int fd = std::stoi(entry.path().filename().string());
        if (target.find(" (deleted)") != std::string::npos && fstat(fd, &status) == 0
            && status.st_size == 400 * size) {
            ASSERT_EQ(sorted, -1) << "one file of 400 keys";
            sorted = fd;
        }
    }
    ASSERT_NE(sorted, -1) << "the keys were not written to a file";
    ASSERT_EQ(ftruncate(sorted, 399 * size), 0);

    const int32_t reads = a->GetReadLockCount();
    EXPECT_LT(a->Flush(), 0);
    EXPECT_EQ(a->GetReadLockCount(), reads) << "the index kept its access";
    a->EndWrite();
    Idle(a);
    EXPECT_EQ(a->GetLockLevel(), TVlxTable::llNone);
    ASSERT_EQ(b->TryBeginWrite(), 0) << Message(other);
    b->EndWrite();
    Idle(b);
    EXPECT_EQ(a->GetRecordCount(), 0) << "the records went with their keys";
}

// Another process holds the lock file's header past every wait (it hangs
// in it) while an index is created and the other users are to be told of
// it: the creation fails with "Locking error", and the write lock it took
// goes all the same. The caller's own write lock, given back after the
// call, is then the last: another session gets the write lock.
TEST_F(TableLocks, AnIndexCreationThatTheLockFileFailsKeepsNoLock)
{
    TVlxTable* a = OpenItems(session);
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(Append(*a, "first"), 1) << Message(session);
    Idle(a);
    TVlxLocalSession* other = OpenSession(folder);
    TVlxTable* b = OpenItems(other);
    ASSERT_NE(b, nullptr);
    Idle(b);

    ASSERT_EQ(a->BeginWrite(), 0) << Message(session);
    const THandle holder = FileOpen(folder + "/Items.net", fmOpenReadWrite | fmShareDenyNone);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(LockFile(holder, 0, 4));
    int32_t created = 0;
    try {
        created = a->CreateIndex("byQty", "Qty", nullptr, 0, false);
    } catch (const EVlxEngine& e) {
        created = -e.ErrorCode();
    }
    UnlockFile(holder, 0, 4);
    FileClose(holder);
    EXPECT_EQ(created, -110);
    a->EndWrite();
    EXPECT_EQ(a->GetWriteLockCount(), 0) << "the creation kept its write lock";
    Idle(a);
    EXPECT_EQ(a->GetLockLevel(), TVlxTable::llNone);
    ASSERT_EQ(b->TryBeginWrite(), 0) << Message(other);
    b->EndWrite();
}

// The lock file fails the write that tells the other users of a dropped
// index (the count of indexes in its header) while the table is locked for
// the drop (the session alone has it open): the drop fails with the write's
// error and the table lock goes all the same, so another session opens the
// table and gets its write lock. Both ways of dropping: a user index by its
// slot, and the temporary indexes that the table drops on its own.
TEST_F(TableLocks, ADropThatTheLockFileFailsKeepsNoLock)
{
    TVlxTable* a = OpenItems(session);
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(Append(*a, "first"), 1) << Message(session);
    Idle(a);
    TVlxLocalSession* other = OpenSession(folder);

    struct Case {
        const char* name;
        bool temporary;
    };
    for (const Case& c : {Case {"byQty", false}, Case {"tmp001", true}}) {
        SCOPED_TRACE(c.name);
        const int32_t slot = c.temporary ? a->CreateIndexFromText(c.name, "Qty", nullptr, 0, false)
                                         : a->CreateIndex(c.name, "Qty", nullptr, 0, false);
        ASSERT_GE(slot, 0) << Message(session);
        Idle(a);

        int32_t dropped = 0;
        {
            TInstalledFileHooks<FailIndexCountWrite> full(IndexCount(*a) - 1);
            dropped = Answer(
                [&] { return c.temporary ? (a->DropUnusableIndexes() ? 0 : 1) : a->DropIndex(slot); });
            EXPECT_EQ(full.Refused(), 1);
        }
        EXPECT_LT(dropped, 0);
        EXPECT_EQ(a->GetTableLockCount(), 0) << "the drop kept the table lock";
        Idle(a);
        TVlxTable* b = OpenItems(other);
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(b->TryBeginWrite(), 0) << Message(other);
        b->EndWrite();
        ASSERT_EQ(other->CloseRelation(b->GetRelationNo(), true, true), 0) << Message(other);
    }
}

// The lock file fails the write that tells the other users of a new index
// (the count of indexes in its header). Not told, they would go on changing
// records without its keys; so the creation takes the index out again, and
// the failure changes nothing: the caller gets the write's error, the index
// is neither listed nor on the disk, and a new creation makes it whole,
// with the other session told and keeping it up to date.
TEST_F(TableLocks, AnIndexCreationThatCannotTellTheOthersLeavesNoIndex)
{
    ASSERT_NO_FATAL_FAILURE(OpenInTwoSessions());
    const int32_t before = IndexCount(*own);

    int32_t created = 0;
    {
        TInstalledFileHooks<FailIndexCountWrite> full(before + 1);
        created = Answer([&] { return own->CreateIndex("byQty", "Qty", nullptr, 0, false); });
        EXPECT_EQ(full.Refused(), 1);
    }
    EXPECT_LT(created, 0);
    EXPECT_EQ(own->GetWriteLockCount(), 0);
    EXPECT_LT(own->FindIndex("byQty"), 0) << "the index stayed";
    EXPECT_EQ(IndexCount(*own), before);
    EXPECT_FALSE(Exists(folder + "/Items!byQty.ind"));
    TStringList& listed = own->GetDataFile()->IndexNames;
    for (int32_t i = 0; i < listed.Count(); ++i)
        EXPECT_NE(listed[i], "byQty");
    Idle(own);

    // The other session changes the table, then the index is made again.
    ASSERT_EQ(Append(*peer, "R4", 4), 4) << Message(peerSession);
    Idle(peer);
    const int32_t slot = own->CreateIndex("byQty", "Qty", nullptr, 0, false);
    ASSERT_GE(slot, 0) << Message(session);
    Idle(own);
    ASSERT_EQ(Append(*peer, "R5", 5), 5) << Message(peerSession);
    Idle(peer);
    EXPECT_TRUE(HoldsEveryRecord(slot));
}

// The progress routine of an index build fails (the caller's own routine
// throws): at the first report, or at the last one once the index is made.
// The build fails as with any other error of the build: the caller gets its
// code, a new index is not left, and the table's lock goes, so another
// session gets the write lock.
TEST_F(TableLocks, AnIndexBuildWhoseProgressFailsKeepsNoLock)
{
    ASSERT_NO_FATAL_FAILURE(OpenInTwoSessions());

    struct Case {
        const char* name;
        bool rebuild;
        bool atTheEnd;
    };
    for (const Case& c :
         {Case {"a creation, first report", false, false}, Case {"a creation, last report", false, true},
          Case {"a rebuild, first report", true, false}}) {
        SCOPED_TRACE(c.name);
        int32_t ends = 0;
        auto progress = [&](int32_t done, int32_t total) {
            // The last report follows the last step's, both of the total.
            if (!c.atTheEnd || (done == total && ++ends == 2))
                throw std::runtime_error("stopped");
        };
        int32_t built = 0;
        try {
            built = c.rebuild ? own->RebuildIndexes(progress)
                              : own->CreateIndex("byQty", "Qty", progress, 0, false);
        } catch (const std::runtime_error&) {
            built = 1;
        }
        EXPECT_LT(built, 0) << "1: the progress routine's failure passed the build";
        EXPECT_EQ(own->GetReadLockCount(), 0) << "the build kept its read";
        EXPECT_EQ(own->GetWriteLockCount(), 0) << "the build kept its write lock";
        EXPECT_LT(own->FindIndex("byQty"), 0);
        EXPECT_FALSE(Exists(folder + "/Items!byQty.ind"));
        Idle(own);
        ASSERT_EQ(peer->TryBeginWrite(), 0) << Message(peerSession);
        peer->EndWrite();
        Idle(peer);
    }
    // The rebuild that failed is made whole by the next.
    ASSERT_EQ(own->RebuildIndexes(nullptr), 0) << Message(session);
    EXPECT_TRUE(HoldsEveryRecord(own->FindIndex("ByName")));
}
