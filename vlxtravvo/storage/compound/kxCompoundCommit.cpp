// Commits of the compound file: the pending pages reach the container file
// all together or not at all, through the write journal beside it; a commit
// that a stopped process left half written is finished by the next one to
// take a lock of the container; write groups.
//
// A commit, in order (README-commits.md in the storage folder tells the
// whole protocol):
//   1. the journal: every pending page, then a record that clears the
//      container's commit mark; written and made durable (with its folder
//      when the file is new);
//   2. the commit mark (header bytes 8..11, the journal's salt) written into
//      the container and made durable: from now on the container may be
//      half written, and only the journal can finish it;
//   3. the journal applied to the container, which is made durable (the
//      mark is cleared by the journal's last record);
//   4. the journal emptied, and that made durable.
// Recovery, at the next lock: a whole journal is applied again (under the
// exclusive lock); a journal that is torn while the container carries no
// mark never counted and is removed; a mark with a journal that is missing,
// torn or damaged is refused with a message naming the journal, and the
// container is left as it is.
#include "kxCompoundFile.h"

#include "SysFormat.h"
#include "WinError.h"
#include "WinPaths.h"
#include "kxByteOrder.h"
#include "kxJournalBytes.h"
#include "kxWaitOutside.h"
#include "kxWriteJournal.h"

using namespace kxCompound;
using kxLE::GetI32;
using kxLE::PutI32;

std::string TkxCompoundFileImpl::JournalPath() const
{
    return ToInternalPath(FileName) + ".jnl";
}

void TkxCompoundFileImpl::Commit()
{
    FlushAll();
    CommitPending();
}

void TkxCompoundFileImpl::CommitPending()
{
    if (pendingPages_.empty() && pendingSize_ < 0)
        return;
    // A commit of ours that failed after it marked the container is
    // finished from its journal first, never written over.
    if (CommitBegan())
        ReplayJournal(true);
    try {
        TkxWriteJournal journal(JournalPath());
        const uint32_t target = journal.Target(ToInternalPath(FileName));
        if (pendingSize_ >= 0)
            journal.AddSize(target, pendingSize_);
        for (const auto& [page, bytes] : pendingPages_) {
            if (page == 0) {
                // The lock bytes are never written: another process may hold them.
                journal.AddWrite(target, 0, bytes.data(), LockBytesStart);
                journal.AddWrite(target, PageTableStart, bytes.data() + PageTableStart,
                                 PageSize - PageTableStart);
            } else {
                journal.AddWrite(target, int64_t(page) * PageSize, bytes.data(), PageSize);
            }
        }
        const uint8_t cleared[4] = {0, 0, 0, 0};
        journal.AddWrite(target, OffCommitMark, cleared, 4);
        journal.Commit(!journalNamed_);
        journalNamed_ = true;
        uint8_t mark[4];
        PutI32(mark, static_cast<int32_t>(static_cast<uint32_t>(journal.Salt()) | 1u));
        if (FileWriteAt(handle_, mark, OffCommitMark, 4) != 4 || !FileDataSync(handle_))
            kxJournal::RaiseIo("mark the commit in", FileName);
        journal.Apply([this](const std::string&) { return handle_; });
        // Emptied, not deleted: the next commit writes into it without
        // making a new name durable.
        TkxWriteJournal::Empty(JournalPath());
    } catch (const std::exception& e) {
        throw EkxCompoundFileError(
            Format("Fatal compound file error: Cannot commit %s: %s", {FileName, e.what()}));
    }
    pendingPages_.clear();
    pendingSize_ = -1;
    diskSize_ = GetFileSize64(handle_);
}

void TkxCompoundFileImpl::DropUncommitted()
{
    pendingPages_.clear();
    pendingSize_ = -1;
    ForgetCachedPages();
}

bool TkxCompoundFileImpl::CommitBegan() const
{
    uint8_t mark[4];
    if (FileReadAt(handle_, mark, OffCommitMark, 4) != 4)
        return false; // a container too short: its header check says so
    return GetI32(mark) != 0;
}

bool TkxCompoundFileImpl::RecoveryNeeded(bool began) const
{
    if (began)
        return true;
    if (!TkxWriteJournal::HasContent(JournalPath()))
        return false;
    TkxWriteJournal journal(JournalPath());
    try {
        return journal.Load();
    } catch (const EkxJournalDamaged&) {
        return true;
    }
}

void TkxCompoundFileImpl::ReplayJournal(bool began)
{
    try {
        TkxWriteJournal::Replay(
            JournalPath(), [this](const std::string&) { return ReadOnly ? INVALID_HANDLE_VALUE : handle_; },
            began);
    } catch (const EkxJournalDamaged& e) {
        throw EkxCompoundFileError(Format("Compound file %s cannot be read: %s", {FileName, e.what()}));
    } catch (const std::exception& e) {
        throw EkxCompoundFileError(
            Format("Compound file %s cannot be read: a commit left half written cannot be finished: %s",
                   {FileName, e.what()}));
    }
    diskSize_ = GetFileSize64(handle_);
}

bool TkxCompoundFileImpl::RecoverInterruptedCommit(bool mayWait)
{
    // A journal can only be a stopped process's: a living writer holds the
    // exclusive lock until its commit is through, and we hold a lock.
    const bool began = CommitBegan();
    if (!began && !TkxWriteJournal::HasContent(JournalPath()))
        return true;
    if (lockState_ == 2) {
        ReplayJournal(began);
        return true;
    }
    if (!mayWait)
        return false;
    // Readers must not see the container half written: the exclusive lock,
    // for as long as the replay takes.
    ReleaseSharedLock();
    lockState_ = 0;
    const bool exclusive = TakeExclusiveLock();
    if (exclusive) {
        try {
            const bool stillBegan = CommitBegan();
            if (stillBegan || TkxWriteJournal::HasContent(JournalPath()))
                ReplayJournal(stillBegan);
        } catch (...) {
            ReleaseExclusiveLock();
            throw;
        }
        ReleaseExclusiveLock();
    }
    if (!TakeSharedLock())
        throw EkxCompoundFileError("Could not downgrade compound file locking");
    lockState_ = 1;
    // Another process may have finished it while we waited; a torn journal
    // that nobody could remove yet never counted. Else it is still there
    // and nothing can be read.
    if (exclusive)
        return true;
    const bool stillBegan = CommitBegan();
    bool needed = false;
    try {
        needed = RecoveryNeeded(stillBegan);
    } catch (const std::exception&) {
        needed = true;
    }
    if (!needed)
        return true;
    if (stillBegan) {
        // A damaged journal is told as such, whoever meets it.
        TkxWriteJournal journal(JournalPath());
        bool whole = false;
        try {
            whole = journal.Load();
        } catch (const EkxJournalDamaged& e) {
            throw EkxCompoundFileError(Format("Compound file %s cannot be read: %s", {FileName, e.what()}));
        }
        if (!whole)
            throw EkxCompoundFileError(Format(
                "Compound file %s cannot be read: the journal \"%s\" of a commit that began is missing or not "
                "whole",
                {FileName, JournalPath()}));
    }
    throw EkxCompoundFileError(Format(
        "Compound file %s cannot be read: a commit left half written waits to be finished", {FileName}));
}

void TkxCompoundFileImpl::RemoveEmptyJournal()
{
    // Only while no other process can be committing: one try of the
    // exclusive lock, and the journal stays when it is taken. Its deletion
    // need not be durable: an empty journal that comes back is none.
    if (ReadOnly || !TryExclusiveLock())
        return;
    const std::string path = JournalPath();
    if (FileExists(path) && !TkxWriteJournal::HasContent(path))
        DeleteFileA(path);
    ReleaseExclusiveLock();
}

void TkxCompoundFileImpl::BeginGroup()
{
    // A thread that named its lock to be set aside (kxWaitOutside.h) waits
    // for another thread's group, and for the file lock of a group that
    // writes, without it. It never holds the container while it takes that
    // lock back: it tries again afterwards, and after a wait for the file
    // lock that ran out it enters as any other thread.
    TkxWaitOutside* outside = lock_.OwnedByCurrentThread() ? nullptr : TkxWaitOutside::Current();
    const bool writing = outside && outside->Writing() && !ReadOnly;
    bool entered = !outside;
    if (entered)
        lock_.Enter();
    while (!entered) {
        if (lock_.TryEnter()) {
            bool taken = false;
            try {
                taken = !writing || !IsOpen() || TakeWriteLock(false);
            } catch (...) {
                lock_.Leave();
                throw;
            }
            if (taken)
                break;
            lock_.Leave();
        }
        bool ranOut = false;
        {
            TkxLockSetAside away(*outside);
            TCriticalSectionGuard wait(lock_);
            // Held, once taken, until the container goes idle.
            ranOut = writing && IsOpen() && !TakeWriteLock(true);
        }
        if (ranOut) {
            lock_.Enter();
            entered = true;
        }
    }
    try {
        CheckOpen();
    } catch (...) {
        lock_.Leave();
        throw;
    }
    if (groupDepth_++ == 0)
        groupDropped_ = false;
}

void TkxCompoundFileImpl::BeginEpoch()
{
    TCriticalSectionGuard guard(lock_);
    ++epochDepth_;
}

void TkxCompoundFileImpl::EndEpoch(bool commit)
{
    TCriticalSectionGuard guard(lock_);
    if (epochDepth_ > 0)
        --epochDepth_;
    if (commit && lockState_ == 2)
        Commit();
}

bool TkxCompoundFileImpl::EndGroup(bool keep)
{
    if (!keep)
        groupDropped_ = true;
    if (--groupDepth_ > 0) {
        lock_.Leave();
        return keep;
    }
    const bool kept = !groupDropped_;
    try {
        if (!kept) {
            DropUncommitted();
        } else if (lockState_ == 2 && epochDepth_ == 0) {
            Commit();
            // Another process waits: the lock goes now, not when the
            // background thread finds the container idle.
            if (OthersWait())
                FlushIfIdle();
        }
    } catch (...) {
        lock_.Leave();
        throw;
    }
    lock_.Leave();
    return kept;
}
