// Commits of the compound file: the pending pages reach the container file
// all together or not at all, through the write journal beside it; a commit
// that a stopped process left half written is finished by the next one to
// take a lock of the container; write groups.
#include "kxCompoundFile.h"

#include "SysFormat.h"
#include "WinError.h"
#include "WinPaths.h"
#include "kxWriteJournal.h"

using namespace kxCompound;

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
        journal.Commit(!journalNamed_);
        journalNamed_ = true;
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

void TkxCompoundFileImpl::ReplayJournal()
{
    try {
        TkxWriteJournal::Replay(
            JournalPath(), [this](const std::string&) { return ReadOnly ? INVALID_HANDLE_VALUE : handle_; });
    } catch (const std::exception& e) {
        throw EkxCompoundFileError(
            Format("Compound file %s cannot be read: a commit left half written cannot be finished: %s",
                   {FileName, e.what()}));
    }
    diskSize_ = GetFileSize64(handle_);
}

void TkxCompoundFileImpl::RecoverInterruptedCommit()
{
    // A journal can only be a stopped process's: a living writer holds the
    // exclusive lock until its commit is through, and we hold a lock.
    if (!TkxWriteJournal::HasContent(JournalPath()))
        return;
    if (lockState_ == 2) {
        ReplayJournal();
        return;
    }
    // Readers must not see the container half written: the exclusive lock,
    // for as long as the replay takes.
    ReleaseSharedLock();
    lockState_ = 0;
    const bool exclusive = TakeExclusiveLock();
    if (exclusive) {
        try {
            if (TkxWriteJournal::HasContent(JournalPath()))
                ReplayJournal();
        } catch (...) {
            ReleaseExclusiveLock();
            throw;
        }
        ReleaseExclusiveLock();
    }
    if (!TakeSharedLock())
        throw EkxCompoundFileError("Could not downgrade compound file locking");
    lockState_ = 1;
    // Another process may have finished it while we waited; else it is
    // still there and nothing can be read.
    if (!exclusive && TkxWriteJournal::HasContent(JournalPath()))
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
    lock_.Enter();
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
