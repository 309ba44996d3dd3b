// Locks of a relation-level table: read, write, table and record locks kept
// as nesting counts and taken in the lock file only at the outermost level;
// their lazy release (at random, through the unlock thread's idle release,
// or when another lock operation needs it); flushing; and picking up what
// other sessions changed.
#include "VlxTable.h"

#include "SysTime.h"
#include "SysUnicode.h"
#include "VlxBlockFile.h"
#include "VlxDataFile.h"
#include "VlxFulltextIndexList.h"
#include "VlxLockClock.h"
#include "VlxLockFile.h"
#include "VlxPageMan.h"
#include "VlxRedoLog.h"
#include "VlxServices.h"
#include "VlxTableSession.h"
#include "kxOSFileSystem.h"
#include "kxWaitOutside.h"

namespace {

// The flush budget where the setting is left at its default (below 0).
constexpr int64_t kDefaultFlushBudget = int64_t(32) << 20;

bool EarlyRelease()
{
    return TVlxTable::EarlyReleaseChance > 0
        && VlxLockClock::Get().Random(TVlxTable::EarlyReleaseChance) == 0;
}

void SplitCounter(int64_t counter, int32_t& low, int32_t& high)
{
    low = static_cast<int32_t>(static_cast<uint32_t>(counter & 0xFFFFFFFF));
    high = static_cast<int32_t>(static_cast<uint64_t>(counter) >> 32);
}

} // namespace

// ---------------------------------------------------------------- the section

void TVlxTable::Enter()
{
    section_.Enter();
    ++sectionDepth_;
}

void TVlxTable::Leave()
{
    --sectionDepth_;
    section_.Leave();
}

bool TVlxTable::TryEnter()
{
    if (!section_.TryEnter())
        return false;
    ++sectionDepth_;
    return true;
}

// ---------------------------------------------------------------- lock file

int32_t TVlxTable::OpenLockFile()
{
    if (GetOpenMode() & (kModeExclusive | kModeNoLockFile))
        return 0;
    TVlxServices* services = GetServices();
    if (services->ConnectionId == 0)
        return Fail(107, std::string());
    if (services->ConnectionName.empty())
        services->ConnectionName = "Conn" + std::to_string(Random(999) + 1);
    auto lockFile = std::make_unique<TVlxLockFile>(services->OSFileSystem());
    lockFile->ConnectionId = services->ConnectionId;
    lockFile->UserName = services->ConnectionName;
    // A dead session's log is rolled back at the next safe point (the lock
    // file calls this under its header lock, in the middle of its own
    // work). The journal of a flush it left half written is restored by
    // whoever next takes a lock of the table (RestoreLeftJournal).
    lockFile->OnStaleSlotsCleared = [this] { recoveryPending_ = true; };
    try {
        lockFile->Open(GetLockFileName(), relationTable_);
    } catch (const EVlxEngine& e) {
        return VlxTable::RecordEngineError(services, e);
    }
    lockFile_ = std::move(lockFile);
    return 0;
}

void TVlxTable::CloseLockFile()
{
    if (!lockFile_)
        return;
    ++lockEpoch_;
    try {
        lockFile_->Close();
    } catch (const Exception&) {
        // The slot goes with the process at the latest; nothing to report.
    }
    lockFile_.reset();
    lockLevel_ = llNone;
    writeAlone_ = false;
}

// ---------------------------------------------------------------- read and write locks

int32_t TVlxTable::RestoreLeftJournal(uint8_t before, bool exclusive)
{
    // A journal is there only while its writer holds the write lock, or
    // after it stopped: holding a lock now, it is a stopped process's.
    TkxFileSystem* fileSystem = GetFileSystem();
    if (!fileSystem || !fileSystem->RestoresEpochs() || !fileSystem->HasJournal(GetJournalName()))
        return 0;
    try {
        // One process at a time restores it.
        lockFile_->LockHeader();
        try {
            RecoverInterruptedFlush();
        } catch (...) {
            lockFile_->UnlockHeader();
            throw;
        }
        lockFile_->UnlockHeader();
        return 1;
    } catch (const std::exception& e) {
        // Nothing is read over files that could not be brought back: the
        // lock asked for is given back, and the request fails.
        const int32_t failed = Fail(2, GetJournalName() + ": " + e.what());
        ++lockEpoch_;
        try {
            if (exclusive)
                lockFile_->UnlockExclusive();
            else
                lockFile_->ReleaseTableLock(lockLevel_, before);
        } catch (const std::exception&) {
            // The slot goes with the process at the latest.
        }
        lockLevel_ = before;
        writeAlone_ = false;
        return failed;
    }
}

int32_t TVlxTable::LockFileFailure(const EVlxEngine& error)
{
    // The header stayed locked past the wait (another session holds the
    // table): the table is locked. Other failures keep their own message.
    if (error.ErrorCode() == 110)
        return Fail(104, GetRelationName());
    return VlxTable::RecordEngineError(GetServices(), error);
}

bool TVlxTable::TakeTableLock(uint8_t wanted, bool wait)
{
    // A session in the middle of using another table may hold what a
    // waiting writer of this one waits for: behind that writer it would
    // wait for itself.
    const bool passWriters = wanted == llRead && session_ && session_->OtherTablesInUse(this);
    if (lockFile_->AcquireTableLock(lockLevel_, wanted, true, passWriters))
        return true;
    if (!wait)
        return false;
    // Whoever this wait is behind may be waiting for a lock that one of the
    // session's idle tables still keeps.
    if (session_)
        session_->ReleaseIdleTableLocks(this);
    return lockFile_->AcquireTableLock(lockLevel_, wanted, false, passWriters);
}

void TVlxTable::GiveUpIdleLock()
{
    TVlxTableSection section(*this);
    if (!IsInUse() && lockLevel_ != llNone && lockFile_ && !replaying_ && !resyncing_)
        SyncLockLevel();
}

int16_t TVlxTable::AcquireRead(bool wait)
{
    // Inside a change the write lock is held until the change ends: a read
    // there (an index's access for each key) needs nothing more, and its end
    // gives nothing back.
    if (changeDepth_ > 0 && writeCount_ > 0) {
        ++readsInChange_;
        return 0;
    }
    int16_t result = 0;
    bool resync = false;
    {
        TVlxTableSection section(*this);
        YieldToWaiters();
        if (readCount_ == 0 && writeCount_ == 0 && lockLevel_ == llNone) {
            ++lockEpoch_;
            if (lockFile_) {
                try {
                    if (TakeTableLock(llRead, wait)) {
                        resync = NeedsResync();
                        lockLevel_ = llRead;
                        const int32_t restored = RestoreLeftJournal(llNone);
                        if (restored < 0)
                            result = static_cast<int16_t>(restored);
                        resync |= restored > 0;
                    } else {
                        result = static_cast<int16_t>(Fail(104, GetRelationName()));
                    }
                } catch (const EVlxEngine& e) {
                    result = static_cast<int16_t>(LockFileFailure(e));
                }
            } else {
                lockLevel_ = llRead;
            }
        }
        if (result == 0) {
            ++readCount_;
            if (resync)
                ResyncFromLockFile();
        }
    }
    RunPendingRecovery();
    return result;
}

int16_t TVlxTable::AcquireWrite(bool wait)
{
    if (pendingFlushError_ > 0) {
        const int32_t code = pendingFlushError_;
        pendingFlushError_ = 0;
        return static_cast<int16_t>(Fail(code, GetRelationName()));
    }
    int16_t result = 0;
    bool resync = false;
    {
        TVlxTableSection section(*this);
        YieldToWaiters();
        ++lockEpoch_;
        if (writeCount_ == 0) {
            if (lockLevel_ < llWrite) {
                if (lockFile_) {
                    try {
                        SyncLockLevel();
                        const uint8_t before = lockLevel_;
                        if (TakeTableLock(llWrite, wait)) {
                            resync = NeedsResync();
                            lockLevel_ = llWrite;
                            // The header's count as the lock was taken
                            // (an ended process's slot still counts).
                            writeAlone_ = lockFile_->GetUserCount() <= 1;
                            const int32_t restored = before == llNone ? RestoreLeftJournal(before) : 0;
                            if (restored < 0)
                                result = static_cast<int16_t>(restored);
                            resync |= restored > 0;
                        } else {
                            result = static_cast<int16_t>(Fail(104, GetRelationName()));
                        }
                    } catch (const EVlxEngine& e) {
                        result = static_cast<int16_t>(LockFileFailure(e));
                    }
                } else {
                    lockLevel_ = llWrite;
                }
            }
            // A dead session's log is rolled back before this transaction
            // starts a log of the same name.
            if (result == 0 && recoveryPending_ && !replaying_ && !resyncing_) {
                ++writeCount_; // the lock stays held through the undoing
                RecoverRedoLog();
                --writeCount_;
            }
            if (result == 0)
                result = StartRedoLog();
        }
        if (result == 0) {
            ++writeCount_;
            if (resync)
                ResyncFromLockFile();
        }
    }
    RunPendingRecovery();
    return result;
}

void TVlxTable::EndRead()
{
    if (readsInChange_ > 0) {
        --readsInChange_;
        return;
    }
    TVlxTableSection section(*this);
    if (readCount_ == 1 && writeCount_ == 0 && lockFile_ && GetServices()->GetTransactionState() == 3)
        ++readCount_;
    if (readCount_ > 0)
        --readCount_;
    if (!replaying_ && EarlyRelease()) {
        // The pause lets another process take the lock given back; a read
        // nested in one that goes on gives nothing back and does not wait.
        const uint8_t level = lockLevel_;
        SyncLockLevel();
        if (lockLevel_ != level)
            VlxLockClock::Get().Pause(static_cast<uint32_t>(TVlxLockFile::PauseBase));
    }
    lastReleaseTick_ = VlxLockClock::Get().Tick();
}

int32_t TVlxTable::EndWrite()
{
    TVlxTableSection section(*this);
    // Keys are held back no longer than the write lock.
    if (writeCount_ == 1 && keysDeferred_)
        EndDeferredKeys();
    if (writeCount_ == 1 && lockFile_) {
        const uint8_t state = GetServices()->GetTransactionState();
        if (state == 1)
            ++readCount_;
        else if (state == 2 || state == 3)
            ++writeCount_;
    }
    if (writeCount_ > 0)
        --writeCount_;
    // The indexes' entry counts, which their key operations leave to the
    // end of the write access: from here on others may read them.
    if (writeCount_ == 0)
        SettleIndexCounts();
    // Never inside a change (an index operation ends a lock it took within
    // one): a crash could leave half of it in the files, which no log entry
    // covers. A table that writes every change through (open mode 0x200,
    // the secure flushing) flushes at the end of each.
    if (!replaying_ && changeDepth_ == 0 && unflushedChanges_ && (GetOpenMode() & kModeWriteThrough)) {
        Flush();
    } else if (!replaying_ && changeDepth_ == 0 && EarlyRelease()) {
        // While the write lock stays, the changes are written when there
        // are enough of them: each flush writes every changed page through
        // the journal and syncs, and nobody else can read them meanwhile.
        if (writeCount_ > 0) {
            releasesSinceBudgetLook_ = 0;
            FlushToBudget();
        } else {
            SyncLockLevel();
            VlxLockClock::Get().Pause(static_cast<uint32_t>(TVlxLockFile::PauseBase));
        }
    } else if (!replaying_ && changeDepth_ == 0 && writeCount_ > 0 && EarlyReleaseChance > 0
               && ++releasesSinceBudgetLook_ >= kReleasesBetweenBudgetLooks) {
        // Not only when chance has it: between two such looks a long
        // transaction that changes a page of a large index with every record
        // could pile up changes far past the budget (and the cache). Where
        // the early release is off (tests that fix every write), so is this.
        releasesSinceBudgetLook_ = 0;
        FlushToBudget();
    }
    lastReleaseTick_ = VlxLockClock::Get().Tick();
    return 0;
}

void TVlxTable::YieldToWaiters()
{
    if (readCount_ != 0 || writeCount_ != 0 || lockLevel_ == llNone || tableLockCount_ != 0 || !lockFile_
        || replaying_ || resyncing_)
        return;
    const uint32_t tick = VlxLockClock::Get().Tick();
    if (tick == waitersCheckTick_)
        return;
    waitersCheckTick_ = tick;
    try {
        if (lockFile_->OthersWaiting())
            SyncLockLevel();
    } catch (const EVlxEngine&) {
        // The lock taken next meets the same lock file and reports it.
    }
}

void TVlxTable::SyncLockLevel()
{
    TVlxTableSection section(*this);
    const uint8_t needed = writeCount_ > 0 ? llWrite : (readCount_ > 0 ? llRead : llNone);
    const uint8_t level = lockLevel_;
    if (needed >= level)
        return;
    // Records read ahead under the lock are no longer sure to be current.
    ++lockEpoch_;
    if (level == llWrite && dataFile_ && dataFile_->IsOpen())
        Flush();
    if (level == llWrite)
        SettleJournal(true);
    if (lockFile_ && lockFile_->IsOpen())
        lockFile_->ReleaseTableLock(level, needed);
    lockLevel_ = needed;
    if (needed < llWrite)
        writeAlone_ = false;
}

void TVlxTable::SettleJournal(bool letGo)
{
    // The journal's file stays between epochs only while nobody else can
    // write the table or look for a journal to restore: under this table's
    // write lock, or with the table open exclusively.
    // The same holds for the redo log kept from the last transaction.
    auto* fileSystem = dynamic_cast<TkxOSFileSystem*>(GetFileSystem());
    if (fileSystem == nullptr)
        return;
    const bool held = !letGo && HoldsWriteLock();
    if (held) {
        fileSystem->HoldJournal(GetJournalName());
        return;
    }
    fileSystem->ReleaseJournal(GetJournalName());
    if (keptLog_) {
        std::unique_ptr<TVlxRedoLog> log = std::move(keptLog_);
        try {
            log->Discard();
        } catch (const std::exception&) {
            // A log left behind holds nothing to undo: the next open drops it.
        }
    }
}

bool TVlxTable::HoldsWriteLock()
{
    return IsExclusive() || (lockFile_ && lockLevel_ == llWrite);
}

// ---------------------------------------------------------------- table lock

int32_t TVlxTable::LockTable()
{
    int32_t result = 0;
    bool resync = false;
    {
        TVlxTableSection section(*this);
        if (tableLockCount_ == 0) {
            if (lockFile_) {
                try {
                    if (lockFile_->TryLockExclusive()) {
                        resync = NeedsResync();
                        const int32_t restored = RestoreLeftJournal(llNone, true);
                        if (restored < 0)
                            result = restored;
                        resync |= restored > 0;
                    } else
                        result = Fail(104, GetRelationName());
                } catch (const EVlxEngine& e) {
                    result = LockFileFailure(e);
                }
            }
            if (result == 0) {
                DisarmIdleRelease();
                SyncLockLevel();
            }
        }
        if (result == 0) {
            ++tableLockCount_;
            if (resync)
                ResyncFromLockFile();
        }
    }
    RunPendingRecovery();
    return result;
}

int32_t TVlxTable::UnlockTable()
{
    TVlxTableSection section(*this);
    if (tableLockCount_ == 1) {
        Flush();
        if (lockFile_)
            lockFile_->UnlockExclusive();
        ArmIdleRelease();
    }
    if (tableLockCount_ > 0)
        --tableLockCount_;
    return 0;
}

// ---------------------------------------------------------------- idle release

void TVlxTable::ArmIdleRelease()
{
    lastReleaseTick_ = VlxLockClock::Get().Tick();
    idleArmed_ = true;
}

void TVlxTable::ReleaseIdleLock(uint32_t tick)
{
    if (!idleArmed_ || lockLevel_ == llNone)
        return;
    const uint32_t last = lastReleaseTick_;
    if (tick >= last && tick - last < kIdleReleaseDelay)
        return;
    for (int32_t attempt = 0; attempt < kIdleReleaseTries; ++attempt) {
        if (TryEnter()) {
            // The table may have been closed or locked meanwhile.
            if (idleArmed_ && lockLevel_ != llNone) {
                try {
                    SyncLockLevel();
                } catch (...) {
                    Leave();
                    throw;
                }
            }
            Leave();
            return;
        }
        VlxLockClock::Get().Pause(static_cast<uint32_t>(TVlxLockFile::PauseBase));
    }
}

// ---------------------------------------------------------------- record locks

bool TVlxTable::RecordInUseBesides(int32_t recordNo, IRelationListener* accessor)
{
    for (int32_t i = 0; i < GetListenerCount(); ++i) {
        IRelationListener* listener = GetListener(i);
        if (listener != accessor && listener->IsRecordInUse(recordNo))
            return true;
    }
    return false;
}

int32_t TVlxTable::LockRecord(int32_t recordNo, IRelationListener* accessor)
{
    if (RecordInUseBesides(recordNo, accessor))
        return -105;
    int32_t result = 0;
    if (recordLockCount_ == 0 && lockFile_) {
        const uint32_t start = VlxLockClock::Get().Tick();
        const auto wait = static_cast<uint32_t>(std::max(GetServices()->RecordLockWait, 0));
        while (true) {
            bool resync = false;
            {
                TVlxTableSection section(*this);
                try {
                    if (lockFile_->LockRecordTag(recordNo)) {
                        resync = lockFile_->GetModificationCount() > lockFile_->GetLastModificationCount();
                        result = 0;
                    } else {
                        result = -105;
                    }
                } catch (const EVlxEngine&) {
                    // The lock file could not be read in time: the record
                    // counts as locked, and the caller reports that.
                    result = -105;
                }
                if (resync)
                    ResyncFromLockFile();
            }
            if (result == 0 || VlxLockClock::Get().Tick() - start >= wait)
                break;
            VlxLockClock::Get().Pause(static_cast<uint32_t>(4 * TVlxLockFile::PauseBase));
        }
    }
    if (result == 0)
        ++recordLockCount_;
    return result;
}

int32_t TVlxTable::UnlockRecord(int32_t)
{
    if (recordLockCount_ == 1 && lockFile_) {
        TVlxTableSection section(*this);
        lockFile_->UnlockRecordTag();
    }
    if (recordLockCount_ > 0)
        --recordLockCount_;
    return 0;
}

int32_t TVlxTable::ProbeRecordLock(int32_t recordNo, bool& counted)
{
    counted = false;
    // Under a write lock that outlasts the deletion (a transaction's), a
    // look at the lock file finds what taking the tag and giving it back at
    // once would: the tag is taken only when another session holds it, to
    // wait for it as LockRecord does.
    const bool held = lockFile_ && writeCount_ > 0 && lockLevel_ == llWrite && recordLockCount_ == 0;
    if (held) {
        if (RecordInUseBesides(recordNo, nullptr))
            return -105;
        if (writeAlone_)
            return 0;
        TVlxTableSection section(*this);
        if (!lockFile_->IsRecordTagged(recordNo, false))
            return 0;
    }
    const int32_t result = LockRecord(recordNo, nullptr);
    counted = result == 0;
    return result;
}

int32_t TVlxTable::MoveRecordLock(int32_t fromRecordNo, int32_t toRecordNo)
{
    // Only a tag that is there has to follow its record; the look costs
    // one read where the move takes the header lock. Under a write lock
    // taken alone the only tag there can be is this session's own.
    if (!lockFile_)
        return 0;
    const bool tagged = writeAlone_ && lockLevel_ == llWrite
        ? lockFile_->GetRecordLockTag() == fromRecordNo
        : lockFile_->IsRecordTagged(fromRecordNo, true);
    if (tagged)
        lockFile_->MoveRecordLockTag(fromRecordNo, toRecordNo);
    return 0;
}

// ---------------------------------------------------------------- flushing

int32_t TVlxTable::FlushFiles()
{
    int32_t result = dataFile_->Flush();
    if (result != 0)
        return result;
    if (dataFile_->HasBlob && blobFile_ && blobFile_->IsOpen())
        blobFile_->Flush();
    if (dataFile_->HasMemo && memoFile_ && memoFile_->IsOpen())
        memoFile_->Flush();
    for (int32_t slot = GetFirstIndexSlot(); slot <= GetLastIndexSlot() && result == 0; ++slot) {
        TVlxIndexFile* index = GetIndex(slot);
        if (index && index->IsOpen() && index->Flush() < 0) {
            ReportError(3, index->FileName);
            result = -3;
        }
    }
    if (result == 0)
        result = fulltext_->Flush();
    return result;
}

void TVlxTable::SettleIndexCounts()
{
    for (int32_t slot = GetFirstIndexSlot(); slot <= GetLastIndexSlot(); ++slot)
        if (TVlxIndexFile* index = GetIndex(slot); index && index->IsOpen())
            index->SettleCount();
}

void TVlxTable::WriteOldestChanges(double share)
{
    auto write = [share](TVlxClientStorage& storage) {
        storage.WriteOldest(static_cast<int64_t>(static_cast<double>(storage.UnwrittenBytes()) * share));
    };
    write(dataFile_->Storage());
    if (dataFile_->HasMemo && memoFile_ && memoFile_->IsOpen())
        write(memoFile_->Storage());
    if (dataFile_->HasBlob && blobFile_ && blobFile_->IsOpen())
        write(blobFile_->Storage());
    for (int32_t slot = GetFirstIndexSlot(); slot <= GetLastIndexSlot(); ++slot)
        if (TVlxIndexFile* index = GetIndex(slot); index && index->IsOpen())
            write(index->Tree().Storage());
}

int32_t TVlxTable::FlushToBudget()
{
    // A crash with only some of the changes in the files is undone by the
    // journal of the epoch, which takes every file back to where the
    // transaction began. Keys held back go in with a full flush.
    const bool partial = epochOpen_ && !replaying_ && !keysDeferred_ && GetFileSystem()->RestoresEpochs();
    int64_t budget = FlushBudget;
    if (budget < 0) {
        // Where a flush may write part of the changes, the changed pages
        // may take the page cache up to its limit: the pages that random
        // changes come back to (the leaves of a large index) are then
        // written far less often. Elsewhere (an import outside a
        // transaction) the budget bounds the memory as it did.
        budget = kDefaultFlushBudget;
        if (partial)
            budget = std::max(budget, VlxPageMan::GetPageManager().CacheLimit());
    }
    const int64_t unwritten = UnwrittenBytes();
    if (unwritten < budget)
        return 0;
    if (!partial || unwritten <= 0)
        return Flush();
    const int64_t kept = budget - budget / 4;
    return FlushInGroup(-1, 1.0 - static_cast<double>(kept) / static_cast<double>(unwritten));
}

int64_t TVlxTable::UnwrittenBytes()
{
    int64_t bytes = dataFile_ ? dataFile_->Storage().UnwrittenBytes() : 0;
    if (memoFile_ && memoFile_->IsOpen())
        bytes += memoFile_->Storage().UnwrittenBytes();
    if (blobFile_ && blobFile_->IsOpen())
        bytes += blobFile_->Storage().UnwrittenBytes();
    for (int32_t slot = GetFirstIndexSlot(); slot <= GetLastIndexSlot(); ++slot)
        if (TVlxIndexFile* index = GetIndex(slot); index && index->IsOpen())
            bytes += index->Tree().Storage().UnwrittenBytes();
    return bytes + DeferredKeyBytes();
}

void TVlxTable::ReloadFromFiles()
{
    dataFile_->Refresh();
    for (int32_t slot = GetFirstIndexSlot(); slot <= GetLastIndexSlot(); ++slot)
        if (TVlxIndexFile* index = GetIndex(slot); index && index->IsOpen())
            index->Refresh();
    if (dataFile_->HasMemo && memoFile_ && memoFile_->IsOpen())
        memoFile_->Resync();
    if (dataFile_->HasBlob && blobFile_ && blobFile_->IsOpen())
        blobFile_->Resync();
    fulltext_->Refresh();
}

int32_t TVlxTable::Flush()
{
    return FlushInGroup(-1);
}

int32_t TVlxTable::FlushInGroup(int64_t settleFrom, double share)
{
    TVlxTableSection section(*this);
    const bool settling = settleFrom >= 0;
    const bool open = dataFile_ && dataFile_->IsOpen();
    if (!open && !settling)
        return 0;
    // Records whose held-back keys could not go in never reach the files.
    if (deferredKeysLost_) {
        ForgetUnwrittenChanges();
        pendingFlushError_ = 3;
        return -3;
    }
    TkxFileSystem* fileSystem = GetFileSystem();
    // Where the journal cannot bring the files back, the log's mark says
    // how much of it they hold; files and mark change together.
    const bool marking = redoLog_ && !replaying_ && !fileSystem->RestoresEpochs();
    // Only part of the changes (FlushToBudget): never with a mark, which
    // would say the files hold them all.
    const bool partial = share < 1.0 && !settling && !marking;
    int32_t result = 0;
    // A failure names the table, or the log once the files are written.
    bool filesWritten = false;
    auto failing = [&] { return filesWritten ? redoLog_->FileName() : GetRelationName(); };
    // The page manager's lock before the group's: a single-file database's
    // container is locked inside the page manager's lock everywhere (pages
    // are read and files closed under it), and its group holds the
    // container from start to end. Once the pages are in the group, the
    // journal's and the files' syncs go on without the page manager's lock,
    // which the other tables of the process keep using meanwhile; this
    // table's section and its write lock keep its own files to us.
    TCriticalSection& pages = VlxPageMan::GetPageManager().Lock();
    pages.Enter();
    bool holdingPages = true;
    auto letPagesGo = [&] {
        if (holdingPages) {
            holdingPages = false;
            pages.Leave();
        }
    };
    try {
        // The entries gathered in memory are in the log's file before the
        // group begins, which holds back every write until it ends.
        if (settling)
            redoLog_->Write();
        {
            // Another thread's group on the same container, and the
            // container's write lock when there is something to write, are
            // waited for with the page manager's lock set aside.
            TkxWaitOutside outside(pages, open && UnwrittenBytes() > 0);
            SettleJournal(false);
            fileSystem->BeginWriteGroup(GetJournalName());
        }
        try {
            // Keys held back go in with their records, inside the group:
            // the index pages they change can be written as they go.
            if (open && (InsertDeferredKeys(true) < 0 || deferredKeysLost_))
                result = -3;
            else if (open && partial)
                WriteOldestChanges(share);
            else if (open)
                result = FlushFiles();
            if (result == 0 && settling) {
                filesWritten = true;
                if (settleFrom == 0) {
                    redoLog_->Clear();
                } else {
                    // The entries kept are all in the files.
                    redoLog_->CutAt(settleFrom);
                    redoLog_->MarkFlushed();
                }
            } else if (result == 0 && marking) {
                redoLog_->MarkFlushed();
            }
        } catch (...) {
            letPagesGo();
            fileSystem->EndWriteGroup(false);
            throw;
        }
        letPagesGo();
        if (!fileSystem->EndWriteGroup(result == 0) && result == 0)
            result = Fail(3, failing());
    } catch (const EVlxEngine& e) {
        letPagesGo();
        result = VlxTable::RecordEngineError(GetServices(), e);
    } catch (const std::exception& e) {
        letPagesGo();
        result = Fail(3, failing() + ": " + e.what());
    }
    if (result < 0) {
        ForgetUnwrittenChanges();
        pendingFlushError_ = 3;
        return result;
    }
    if (!open)
        return 0;
    // The moves of the deletions flushed go with them.
    if (lockFile_) {
        try {
            lockFile_->WritePendingChanges();
        } catch (const EVlxEngine& e) {
            return VlxTable::RecordEngineError(GetServices(), e);
        }
    }
    // The rest of the changes wait for the next flush.
    if (partial)
        return 0;
    pendingFlushError_ = 0;
    unflushedChanges_ = false;
    if (!(GetOpenMode() & kModeWriteThrough) && flushCount_ < kReopenInterval) {
        ++flushCount_;
        return 0;
    }
    try {
        dataFile_->Reopen();
        for (int32_t slot = GetFirstIndexSlot(); slot <= GetLastIndexSlot(); ++slot)
            if (TVlxIndexFile* index = GetIndex(slot); index && index->IsOpen())
                index->Reopen();
        if (blobFile_ && blobFile_->IsOpen())
            blobFile_->ReopenFile();
        if (memoFile_ && memoFile_->IsOpen())
            memoFile_->ReopenFile();
        fulltext_->Reopen();
    } catch (const std::exception& e) {
        ReportError(3, GetRelationName() + ": " + e.what());
        pendingFlushError_ = 3;
        return -3;
    }
    flushCount_ = 0;
    return 0;
}

void TVlxTable::ForgetUnwrittenChanges()
{
    // Keys still waiting belong to records that are forgotten as well.
    for (TDeferredKeys& waiting : deferredKeys_) {
        waiting.Keys.clear();
        waiting.Spilled.reset();
        waiting.Order.reset();
        waiting.Index->SetPendingFunc(nullptr, nullptr);
    }
    deferredKeysLost_ = false;
    try {
        if (redoLog_ && !replaying_ && GetFileSystem()->RestoresEpochs()) {
            // The transaction cannot be made whole any more: its files go
            // back to where it began.
            AbandonTransaction();
            return;
        }
        // The files hold what the last complete flush wrote: what the cache
        // held beyond it is gone, and the log keeps only what they hold.
        DiscardChanges();
        ReloadFromFiles();
        if (redoLog_ && !replaying_)
            redoLog_->CutAt(redoLog_->FlushedLength());
    } catch (const std::exception&) {
        // The failure that brought us here is reported already.
    }
}

int32_t TVlxTable::DiscardChanges()
{
    TVlxTableSection section(*this);
    if (!dataFile_ || !dataFile_->IsOpen())
        return 0;
    // The moves of deletions that are forgotten never happened.
    if (lockFile_)
        lockFile_->DropPendingChanges();
    dataFile_->DiscardChanges();
    if (dataFile_->HasBlob && blobFile_ && blobFile_->IsOpen())
        blobFile_->DiscardChanges();
    if (dataFile_->HasMemo && memoFile_ && memoFile_->IsOpen())
        memoFile_->DiscardChanges();
    for (int32_t slot = GetFirstIndexSlot(); slot <= GetLastIndexSlot(); ++slot)
        if (TVlxIndexFile* index = GetIndex(slot); index && index->IsOpen())
            index->DiscardChanges();
    fulltext_->DiscardChanges();
    return 0;
}

// ---------------------------------------------------------------- other sessions' changes

int16_t TVlxTable::GetUserCount()
{
    if (!lockFile_)
        return 0;
    TVlxLockUserInfo info;
    lockFile_->GetUserInfo(info);
    return info.UserCount;
}

bool TVlxTable::NeedsResync()
{
    if (!lockFile_)
        return false;
    const int32_t slotsInUse = GetLastIndexSlot() - GetFirstIndexSlot() + 1;
    return lockFile_->GetModificationCount() > lockFile_->GetLastModificationCount()
        || lockFile_->GetIndexCount() > slotsInUse;
}

int32_t TVlxTable::CheckForChanges()
{
    if (!lockFile_)
        return 0;
    TVlxTableSection section(*this);
    if (!lockFile_->HasChanged())
        return 0;
    ResyncFromLockFile();
    return 1;
}

void TVlxTable::ResyncFromLockFile()
{
    int32_t low = 0, high = 0;
    SplitCounter(lockFile_->GetModificationCount(), low, high);
    Resync(0, lockFile_->GetIndexCount(), low, high);
}

int32_t TVlxTable::Resync(int32_t, int32_t indexCount, int32_t counterLow, int32_t counterHigh)
{
    if (!IsOpen() || resyncing_)
        return 0;
    resyncing_ = true;
    if (AcquireRead(true) < 0) {
        resyncing_ = false;
        return 0;
    }
    int32_t result = 0;
    try {
        dataFile_->Refresh();
        if (dataFile_->IndexNames.Count() < indexCount) {
            dataFile_->ReadIndexNames();
            OpenListedIndexes();
        }
        for (int32_t slot = GetFirstIndexSlot(); slot <= GetLastIndexSlot(); ++slot) {
            if (!EnsureIndexOpen(slot))
                continue;
            TVlxIndexFile* index = GetIndex(slot);
            index->Refresh();
            if (index->Tree().GetErrorState() != 0)
                ReportError(2, index->IndexName);
        }
        if (dataFile_->HasMemo && memoFile_->IsOpen())
            memoFile_->Resync();
        if (dataFile_->HasBlob && blobFile_->IsOpen())
            blobFile_->Resync();
        if (lockFile_) {
            const int64_t counter
                = static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(counterHigh)) << 32)
                                       | static_cast<uint32_t>(counterLow));
            lockFile_->SetLastModificationCount(counter);
            int32_t deleted = 0, moved = 0;
            while (lockFile_->ReadChange(deleted, moved)) {
                if (deleted <= 0 || moved <= 0)
                    RaiseEngineError(52, AnsiToWide(std::to_string(deleted) + "," + std::to_string(moved)));
                NotifyRecordDeleted(deleted, moved);
            }
        }
        NotifyRecordsAdded();
    } catch (const EVlxEngine& e) {
        result = VlxTable::RecordEngineError(GetServices(), e);
    } catch (const std::exception& e) {
        result = Fail(2, GetRelationName() + ": " + e.what());
    }
    resyncing_ = false;
    EndRead();
    return result;
}
