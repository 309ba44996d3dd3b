// The redo log of a relation-level table: the old state of every record a
// transaction changed, kept in a file that the session holds open
// exclusively while the transaction runs. Commit ends it; rollback walks it
// back from the end.
//
// The table's files change on disk only when the table flushes, and every
// flush is one write group (kxFileSystem.h): the files reach the state of
// the flush whole or not at all. A transaction is an epoch of the table's
// journal: in a directory database, what its flushes overwrite is saved in
// the journal first (kxUndoJournal.h), and ending the epoch at commit is
// the moment the transaction is made; a session that dies leaves the
// journal, and the next one to open the table brings the files back to
// where the transaction began, so its redo log has nothing left to undo.
// In a single-file database the container's commits are atomic: a flush's
// group also writes the log's mark (the length of the log whose changes
// the files now hold), commit empties the log in the group of its last
// flush, and a recovery cuts the log back to the mark and undoes the rest.
#include "VlxTable.h"

#include "VlxDataFile.h"
#include "VlxPageMan.h"
#include "VlxRedoLog.h"
#include "VlxServices.h"
#include "kxOSFileSystem.h"

#include <cstring>

bool TVlxTable::InTransaction() const
{
    return GetServices()->GetTransactionState() != 0;
}

int16_t TVlxTable::StartRedoLog()
{
    if (!InTransaction() || redoLog_ || !dataFile_)
        return 0;
    // The files hold the state before the transaction.
    if (const int32_t flushed = Flush(); flushed < 0)
        return static_cast<int16_t>(flushed);
    TkxFileSystem* fileSystem = GetFileSystem();
    auto log = std::make_unique<TVlxRedoLog>(fileSystem, GetRecordSize(), relationTable_, GetRedoLogName());
    try {
        SettleJournal(false);
        fileSystem->BeginEpoch(GetJournalName());
        epochOpen_ = true;
        // The log of the writer's last transaction, where it was kept, is
        // empty and open already: no file is made.
        if (keptLog_)
            log = std::move(keptLog_);
        else
            log->CreateFile();
    } catch (const std::exception& e) {
        // A container that cannot take the new file (a damaged free list).
        const int32_t failed = dynamic_cast<const EVlxEngine*>(&e)
            ? VlxTable::RecordEngineError(GetServices(), static_cast<const EVlxEngine&>(e))
            : Fail(3, log->FileName() + ": " + e.what());
        EndEpoch(true);
        return static_cast<int16_t>(failed);
    }
    redoLog_ = std::move(log);
    return 0;
}

void TVlxTable::LogChange(uint8_t kind, int32_t recordNo, const TVlxBlobDataList& oldValues,
                          const uint8_t* record)
{
    if (!InTransaction() || !redoLog_)
        return;
    switch (kind) {
    case TVlxRedoLog::rkInsert:
        redoLog_->LogInsert(recordNo);
        break;
    case TVlxRedoLog::rkModify:
        redoLog_->LogModify(recordNo, record, oldValues);
        break;
    case TVlxRedoLog::rkDelete:
        redoLog_->LogDelete(recordNo, record, oldValues);
        break;
    default:
        break;
    }
}

int32_t TVlxTable::EndEpoch(bool commit)
{
    if (!epochOpen_)
        return 0;
    epochOpen_ = false;
    TkxFileSystem* fileSystem = GetFileSystem();
    auto backToTheStart = [&](const std::vector<std::string>& restored) {
        // The files are back where the transaction began: nothing of it
        // that the cache holds is left.
        for (const std::string& name : restored)
            VlxPageMan::GetPageManager().ForgetFile(fileSystem, name);
        DiscardChanges();
        ReloadFromFiles();
        NotifyTableEmptied();
    };
    try {
        const std::vector<std::string> restored = fileSystem->EndEpoch(GetJournalName(), commit);
        if (!restored.empty())
            backToTheStart(restored);
    } catch (const EkxEpochUndone& e) {
        // The commit could not be made durable: the journal took the files
        // back (or, where it could not, stays and refuses a new one over it).
        try {
            backToTheStart(e.Restored);
        } catch (const std::exception&) {
            // The failure told below is the one that counts.
        }
        return Fail(3, GetJournalName() + ": " + e.what());
    } catch (const std::exception& e) {
        return Fail(3, GetJournalName() + ": " + e.what());
    }
    return 0;
}

int32_t TVlxTable::AbandonTransaction()
{
    int32_t result = EndEpoch(false);
    if (redoLog_) {
        try {
            redoLog_->Discard();
        } catch (const std::exception&) {
            // A log left behind is dropped by the next open.
        }
        redoLog_.reset();
    }
    transactionLost_ = InTransaction();
    return result;
}

int32_t TVlxTable::SettleRedoLog(int64_t keepFrom)
{
    if (GetFileSystem()->RestoresEpochs()) {
        // The journal answers for the files: the log is not needed at all
        // once the epoch ends, which follows this flush at once.
        if (auto* files = dynamic_cast<TkxOSFileSystem*>(GetFileSystem()))
            files->EndsWithNextGroup(GetJournalName());
        const int32_t flushed = Flush();
        return flushed < 0 ? flushed : EndEpoch(true);
    }
    // The flush and the log's end in one write group.
    const int32_t result = FlushInGroup(keepFrom <= 0 ? 0 : keepFrom);
    if (result < 0)
        return result;
    // The transaction (or what is left of it) is on the disk.
    return EndEpoch(true);
}

int32_t TVlxTable::CommitTransaction()
{
    if (!redoLog_) {
        // A transaction whose files had to be brought back was not made.
        if (transactionLost_) {
            transactionLost_ = false;
            return Fail(3, GetRelationName());
        }
        return 0;
    }
    const int32_t settled = SettleRedoLog(0);
    if (settled < 0) {
        // What the files hold of the transaction is undone: it is either
        // made whole or not at all. The commit's failure is the one told.
        TVlxServices* services = GetServices();
        const int32_t number = -services->ErrorNumber(); // stored negated
        const std::string text = services->ErrorText();
        // Where the journal answers for the files they are back already
        // (or wait for it): the log is not walked over them.
        if (redoLog_ && GetFileSystem()->RestoresEpochs())
            AbandonTransaction();
        else if (redoLog_)
            RollbackTransaction();
        transactionLost_ = false;
        services->SetError(number, text);
        return settled;
    }
    {
        // Where the journal answers for the files, the log stays for the
        // next transaction while the write lock does: no file is deleted
        // and made again per commit. It goes with the lock (SettleJournal).
        TVlxTableSection section(*this);
        if (GetFileSystem()->RestoresEpochs() && HoldsWriteLock()) {
            redoLog_->Restart();
            keptLog_ = std::move(redoLog_);
            return 0;
        }
    }
    try {
        redoLog_->Discard();
    } catch (const std::exception&) {
        // A log left behind after its transaction was made holds nothing to
        // undo (emptied, or in a directory database dropped at the next open).
    }
    redoLog_.reset();
    return 0;
}

int32_t TVlxTable::UndoEntry()
{
    const int32_t recordNo = redoLog_->RecordNo();
    const int32_t size = GetRecordSize();
    std::vector<uint8_t> logged(redoLog_->RecordBuffer(), redoLog_->RecordBuffer() + size);
    TVlxBlobDataList values = redoLog_->Values();
    uint8_t* current = WorkRecord();
    auto clearReferences = [this](uint8_t* record) {
        for (int32_t column = 1; column <= GetColumnCount(); ++column) {
            const int32_t type = GetColumnType(column);
            if (type == ftMemo || type == ftBlob || type == ftWideMemo)
                SetBlobRef(record, column, 0);
        }
    };

    switch (redoLog_->Kind()) {
    case TVlxRedoLog::rkInsert: {
        int32_t result = ReadRecord(recordNo, current);
        return result < 0 ? result : DeleteRecord(current, recordNo);
    }
    case TVlxRedoLog::rkModify: {
        int32_t result = ReadRecord(recordNo, current);
        if (result < 0)
            return result;
        // The logged image takes over the current chains, which the logged
        // values then replace.
        for (int32_t column = 1; column <= GetColumnCount(); ++column) {
            const int32_t type = GetColumnType(column);
            if (type == ftMemo || type == ftBlob || type == ftWideMemo)
                SetBlobRef(logged.data(), column, GetBlobRef(current, column));
        }
        std::vector<uint8_t> before(current, current + size);
        return ModifyRecord(logged.data(), before.data(), recordNo, values);
    }
    case TVlxRedoLog::rkDelete: {
        clearReferences(logged.data());
        if (recordNo > GetRecordCount())
            return InsertRecord(logged.data(), values);
        int32_t result = ReadRecord(recordNo, current);
        if (result < 0)
            return result;
        std::vector<uint8_t> moved(current, current + size);
        result = ModifyRecord(logged.data(), moved.data(), recordNo, values);
        if (result < 0)
            return result;
        TVlxBlobDataList none;
        return InsertRecord(moved.data(), none);
    }
    default:
        return 0;
    }
}

int32_t TVlxTable::RollbackTransaction()
{
    if (!redoLog_) {
        transactionLost_ = false;
        return 0;
    }
    TVlxServices* services = GetServices();
    const uint8_t state = services->GetTransactionState();
    services->SetTransactionState(0); // undoing writes no new entries
    // One write lock over the whole walk keeps the table from flushing half
    // of it (no lock level is lowered while it is held).
    int32_t result = AcquireWrite(true);
    if (result < 0) {
        services->SetTransactionState(state);
        redoLog_.reset(); // the file stays for a later try
        return result;
    }
    replaying_ = true;
    // The end of what is not undone yet.
    int64_t rest = redoLog_->Position();
    try {
        while (redoLog_->ReadPrevious()) {
            result = UndoEntry();
            if (result < 0)
                break;
            rest = redoLog_->Position();
        }
    } catch (const EVlxEngine& e) {
        result = VlxTable::RecordEngineError(services, e);
    } catch (const std::exception& e) {
        result = Fail(2, redoLog_->FileName() + ": " + e.what());
    }
    if (GetFileSystem()->RestoresEpochs() && result < 0) {
        // A step could not be undone: the journal brings the files back to
        // where the transaction began.
        result = AbandonTransaction();
        transactionLost_ = false;
    } else {
        // What the walk undid reaches the files in the group that also ends
        // the log, or, after a step that failed, cuts it back to that entry
        // (the entries kept are all in the files, so a later recovery
        // finishes the undoing). When the flush fails, the files and the log
        // stay as they were: a later recovery does the whole undoing again.
        const int32_t flushed = SettleRedoLog(result >= 0 ? 0 : rest);
        if (result >= 0 && flushed >= 0) {
            try {
                redoLog_->Discard();
            } catch (const std::exception&) {
                // An empty log left behind holds nothing to undo.
            }
        }
        if (result >= 0 && flushed < 0)
            result = flushed;
    }
    replaying_ = false;
    EndWrite();
    services->SetTransactionState(state);
    redoLog_.reset();
    return result;
}

std::unique_ptr<TVlxRedoLog> TVlxTable::TakeLeftRedoLog()
{
    TkxFileSystem* fileSystem = GetFileSystem();
    auto log = std::make_unique<TVlxRedoLog>(fileSystem, GetRecordSize(), relationTable_, GetRedoLogName());
    if (log->Open() != 0)
        return nullptr; // no log, or its session still lives and holds it
    if (fileSystem->RestoresEpochs()) {
        // The journal of its transaction brought the files back already
        // (or the transaction was made): nothing is left to undo.
        log->Discard();
        return nullptr;
    }
    // What was logged after the last flush died with the session's cache.
    log->CutAt(log->FlushedLength());
    return log;
}

int32_t TVlxTable::UndoLeftRedoLog(std::unique_ptr<TVlxRedoLog> log)
{
    if (!log || redoLog_ || replaying_)
        return 0;
    redoLog_ = std::move(log);
    // The dead session changed the files without telling anyone (it never
    // gave its write lock back): what this process holds of them is read
    // anew before the walk starts from what they hold.
    if (lockFile_)
        ResyncFromLockFile();
    return RollbackTransaction();
}

int32_t TVlxTable::RecoverRedoLog()
{
    const bool pending = recoveryPending_;
    recoveryPending_ = false;
    if (!IsOpen() || redoLog_ || replaying_)
        return 0;
    // Where no read lock is to be had at once, a living writer holds the
    // table, and the log there is its own; a dead one's, if any, is then
    // left to whoever next takes a lock.
    const bool lockHere = lockFile_ && lockLevel_ == llNone;
    if (lockHere && AcquireRead(false) < 0) {
        GetServices()->ClearError();
        recoveryPending_ = pending;
        return 0;
    }
    std::unique_ptr<TVlxRedoLog> log;
    int32_t result = 0;
    try {
        log = TakeLeftRedoLog();
    } catch (const EVlxEngine& e) {
        result = VlxTable::RecordEngineError(GetServices(), e);
    } catch (const std::exception& e) {
        result = Fail(2, GetRedoLogName() + ": " + e.what());
    }
    if (lockHere)
        EndRead();
    return result < 0 ? result : UndoLeftRedoLog(std::move(log));
}

void TVlxTable::RunPendingRecovery()
{
    if (recoveryPending_ && IsOpen() && !redoLog_ && !replaying_ && !resyncing_)
        RecoverRedoLog();
}
