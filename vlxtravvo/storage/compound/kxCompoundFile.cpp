// The compound file container: opening and closing, clients with their read
// and write sections, the lock states, the change counter and flushing.
#include "kxCompoundFile.h"

#include "SysFormat.h"
#include "SysTime.h"
#include "WinError.h"
#include "kxByteOrder.h"
#include "kxWaitOutside.h"

#include <cstring>

using namespace kxCompound;

// Shares one container file between the clients of this process and other processes. A successful
// Begin keeps lock_ entered until its End, while the file lock tracked in lockState_ outlives the
// section and is given up by FlushIfIdle, after a commit if it was exclusive. A section that takes
// the file lock anew compares the change counter on the disk with the cached one and drops the
// cache when they differ. A client number from RegisterClient is needed first, because Open and
// the sections look the client up and raise an error without it.
std::atomic<int32_t> TkxCompoundFileSettings::LockRounds {100};
std::atomic<int32_t> TkxCompoundFileSettings::IdleIntervalMs {50};
// 262144 pages of 8192 bytes are exactly 2^31 bytes, so the last page starts at 2147475456, still
// below 2^31. Open and LoadHeaderPage refuse a header with a larger count.
std::atomic<int32_t> TkxCompoundFileSettings::MaxPageCount {262144};
std::atomic<void (*)(uint32_t)> TkxCompoundFileSettings::LockPause {nullptr};

using kxLE::GetI32;

TkxCompoundFileImpl::TkxCompoundFileImpl() = default;

TkxCompoundFileImpl::~TkxCompoundFileImpl()
{
    // The thread is asked about separately because destroying a std::thread that is still joinable
    // ends the process.
    if (IsOpen() || thread_.joinable()) {
        try {
            Close();
        } catch (...) {
            // The owner closes a container before it frees it; a failure of
            // this late close has nobody left to go to.
        }
    }
}

void TkxCompoundFileImpl::CheckOpen() const
{
    if (!IsOpen())
        throw EInOutError(Format("Compound file \"%s\" not open.", {FileName}));
}

void TkxCompoundFileImpl::CheckWritable() const
{
    // Comes first so that a closed container is reported as not open, whatever ReadOnly says.
    CheckOpen();
    if (ReadOnly)
        throw EInOutError(Format("Compound file \"%s\" not open for writing.", {FileName}));
}

void TkxCompoundFileImpl::Open(int32_t client)
{
    TCriticalSectionGuard guard(lock_);
    // An open container is left as it is, so a further client may call this without disturbing the
    // cached files.
    if (IsOpen())
        return;
    const uint32_t access = GENERIC_READ | (ReadOnly ? 0u : GENERIC_WRITE);
    const uint32_t share = Exclusive ? 0u : (FILE_SHARE_READ | FILE_SHARE_WRITE);
    handle_ = CreateFileA(FileName, access, share, OPEN_EXISTING);
    if (handle_ == INVALID_HANDLE_VALUE)
        throw EInOutError(Format("Cannot open file %s.", {FileName}), static_cast<int32_t>(GetLastError()));
    try {
        if (!TakeSharedLock())
            throw EInOutError(Format("Cannot lock file %s.", {FileName}), ERROR_LOCK_VIOLATION);
        lockState_ = 1;
        ClientAt(client).Readers = 1;
        // Measured under the shared lock, because another process could change the size before
        // that.
        diskSize_ = GetFileSize64(handle_);
        journalNamed_ = false;
        // Must run before the header is read: a commit stopped half way may have left that header
        // half written, too.
        RecoverInterruptedCommit();

        uint8_t head[HeaderReadSize];
        // The 28 bytes end with the change counter at 24..27. A shorter file fails here, before
        // any field of the buffer is used.
        const int32_t got = FileReadAt(handle_, head, 0, HeaderReadSize);
        if (got != HeaderReadSize || static_cast<uint32_t>(GetI32(head + OffMagic)) != Magic)
            throw EInOutError(Format("File %s is not a valid Mosslight Compound file.", {FileName}));
        const int32_t version = GetI32(head + OffVersion);
        if (version > HighestVersion)
            throw EInOutError(
                Format("Do not support Mosslight Compound file version %d (%s).", {version, FileName}));
        const int32_t pageCount = GetI32(head + OffPageCount);
        const int32_t rootSize = GetI32(head + OffRootSize);
        if (pageCount < 2 || pageCount > TkxCompoundFileSettings::MaxPageCount.load())
            RaiseDamaged(Format("the page count %d is out of range", {pageCount}));
        // The product is taken in 64 bits because 262144 pages times 8192 no longer fits an
        // int32_t. With 2 pages the limit is 16384 bytes, so 150 entries (16350 bytes) pass and
        // 151 (16459) do not.
        if (rootSize < 0 || rootSize % EntrySize != 0 || int64_t(rootSize) > int64_t(pageCount) * PageSize)
            RaiseDamaged(Format("the root directory size %d is out of range", {rootSize}));

        freeListChecked_ = false;
        // The table needs 4 bytes per page: 300 pages give 1024 + 1200 = 2224 bytes, all on page
        // 0. Page 0 has room for (8192 - 1024) / 4 = 1792 links; a larger container continues the
        // table on further pages of this file's chain. Entry index -1 marks a file without a
        // directory entry.
        auto alloc = std::make_unique<TkxVirtualFile>(this, nullptr, -1, 0, PageTableStart + 4LL * pageCount);
        allocFile_ = alloc.get();
        // The allocation file takes slot 0 and the root directory slot 1. DropFile refuses both,
        // so the slots stay theirs, and the backward pass in FlushAll depends on that order.
        openFiles_.push_back(std::move(alloc));
        TkxCachedPage& header = allocFile_->TakeSlot();
        ReadPage(0, header.Buffer.get());
        header.PageNo = 0;
        header.Position = 0;
        header.Flags = TkxCachedPage::cpPinned;
        // A plain pointer into the page list of allocFile_. It holds because elements of a
        // std::list do not move when others come or go; the slot itself has to stay, hence
        // cpPinned.
        headerPage_ = &header;
        auto root = std::make_unique<TkxVirtualDirectory>(this, nullptr, -1, 1, rootSize);
        rootDir_ = root.get();
        openFiles_.push_back(std::move(root));

        // An open container holds no file lock until a section starts. The first section takes one
        // and checks the change counter, which catches a write made since the header was read.
        ReleaseSharedLock();
        ClientAt(client).Readers = 0;
        lockState_ = 0;
        StartThread();
        Sleep(0);
    } catch (...) {
        // lockState_ tells whether there is a lock to give back: it is still 0 when the lock was
        // refused and 0 again when only StartThread failed.
        if (lockState_ == 1)
            ReleaseSharedLock();
        lockState_ = 0;
        // Checked by hand rather than with ClientAt, which raises an error for an unknown client
        // and may be the very call that failed.
        if (client >= 1 && client <= static_cast<int32_t>(clients_.size()) && clients_[client - 1].InUse())
            clients_[client - 1].Readers = 0;
        DropAllFiles();
        CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
        throw;
    }
}

void TkxCompoundFileImpl::Close()
{
    // Done before lock_ is entered: a thread waiting for lock_ could not finish while this one
    // held it and waited for the thread to end.
    StopThread();
    std::exception_ptr error;
    if (threadError_) {
        try {
            std::rethrow_exception(threadError_);
        } catch (const std::exception& e) {
            // Whatever type the thread raised, the caller gets an EkxCompoundFileError with the
            // same message.
            error = std::make_exception_ptr(EkxCompoundFileError(e.what()));
        } catch (...) {
            error = std::make_exception_ptr(EkxCompoundFileError("Compound file thread failed."));
        }
        threadError_ = nullptr;
    }
    TCriticalSectionGuard guard(lock_);
    // A failure of the thread is still reported when the container is already closed, and only
    // once, since threadError_ was cleared above.
    if (!IsOpen()) {
        if (error)
            std::rethrow_exception(error);
        return;
    }
    // After a failure of the thread no further commit is tried; the changes not yet committed are
    // dropped below.
    if (!error) {
        try {
            FlushIfIdle();
            if (lockState_ != 0) {
                // A client left a section open: keep what it wrote, then report.
                if (lockState_ == 2)
                    Commit();
                error = std::make_exception_ptr(EInOutError("Closing compound file with active lock."));
            }
        } catch (...) {
            // Kept and raised at the very end, so that the locks, the cached files and the handle
            // are released on this path as well.
            error = std::current_exception();
        }
    }
    if (lockState_ == 2)
        ReleaseExclusiveLock();
    else if (lockState_ == 1)
        ReleaseSharedLock();
    lockState_ = 0;
    // What could not be committed is not written: the file keeps its last
    // commit.
    pendingPages_.clear();
    pendingSize_ = -1;
    DropAllFiles();
    try {
        RemoveEmptyJournal();
    } catch (const std::exception&) {
        // An empty journal left behind is none.
    }
    CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    if (error)
        std::rethrow_exception(error);
}

int32_t TkxCompoundFileImpl::RegisterClient()
{
    TCriticalSectionGuard guard(lock_);
    size_t slot = 0;
    while (slot < clients_.size() && clients_[slot].InUse())
        ++slot;
    // Client numbers count from 1 and freed slots are used again. With 10 slots in use, the next
    // client grows the vector to 20 and becomes number 11. Growing may move the slots, so a Client
    // reference must not be kept across this call.
    if (slot == clients_.size())
        clients_.resize(clients_.size() + 10);
    clients_[slot].Readers = 0;
    clients_[slot].Writers = 0;
    return static_cast<int32_t>(slot + 1);
}

void TkxCompoundFileImpl::ReleaseClient(int32_t client)
{
    TCriticalSectionGuard guard(lock_);
    Client& c = ClientAt(client);
    // Sections the client left open were entered by this thread: leave them.
    int32_t open = c.Readers + c.Writers;
    // The count is taken before this, because -1 marks the slot as free and wipes out the number
    // of open sections.
    c.Readers = -1;
    c.Writers = -1;
    // Each open section holds one level of lock_ and the guard one more. With two sections left
    // open the depth is 3; the loop stops at 1 and the guard leaves the last level.
    while (open-- > 0 && lock_.Depth() > 1)
        lock_.Leave();
}

bool TkxCompoundFileImpl::HasClients() const
{
    for (const auto& c : clients_)
        if (c.InUse())
            return true;
    return false;
}

TkxCompoundFileImpl::Client& TkxCompoundFileImpl::ClientAt(int32_t client)
{
    if (client < 1 || client > static_cast<int32_t>(clients_.size()) || !clients_[client - 1].InUse())
        throw EkxCompoundFileError(Format("Compound file %s has no client %d.", {FileName, client}));
    return clients_[client - 1];
}

bool TkxCompoundFileImpl::OtherClientWrites(int32_t client) const
{
    // Client numbers are the index plus 1. Free slots hold -1 and so fail the test for more than
    // 0.
    for (size_t i = 0; i < clients_.size(); ++i)
        if (static_cast<int32_t>(i + 1) != client && clients_[i].Writers > 0)
            return true;
    return false;
}

bool TkxCompoundFileImpl::OtherClientActive(int32_t client) const
{
    for (size_t i = 0; i < clients_.size(); ++i)
        if (static_cast<int32_t>(i + 1) != client && (clients_[i].Writers > 0 || clients_[i].Readers > 0))
            return true;
    return false;
}

bool TkxCompoundFileImpl::AnyClientWrites() const
{
    for (const auto& c : clients_)
        if (c.Writers > 0)
            return true;
    return false;
}

bool TkxCompoundFileImpl::AnyClientReads() const
{
    for (const auto& c : clients_)
        if (c.Readers > 0)
            return true;
    return false;
}

bool TkxCompoundFileImpl::BeginRead(int32_t client)
{
    // A caller that named its lock to be set aside for waits (the page
    // manager's, around a page's read) never waits here under it: it waits
    // for the container without it, then tries again.
    TkxWaitOutside* outside = lock_.OwnedByCurrentThread() ? nullptr : TkxWaitOutside::Current();
    // Without a lock to set aside, this thread waits inside Enter and StartRead. Otherwise it only
    // tries, and each failed try waits in WaitOutside before the next one. Busy comes only when
    // StartRead may not wait, so outside is set where it is used below.
    for (;;) {
        if (!outside)
            lock_.Enter();
        else if (!lock_.TryEnter()) {
            if (!WaitOutside(*outside, client))
                return false;
            continue;
        }
        const ReadStart started = StartRead(client, outside == nullptr);
        if (started != ReadStart::Busy)
            return started == ReadStart::Begun;
        if (!WaitOutside(*outside, client))
            return false;
    }
}

void TkxCompoundFileImpl::EnterLock()
{
    TkxWaitOutside* outside = lock_.OwnedByCurrentThread() ? nullptr : TkxWaitOutside::Current();
    if (!outside) {
        lock_.Enter();
        return;
    }
    while (!lock_.TryEnter()) {
        // The order of these two objects matters: they are destroyed in reverse, so lock_ is left
        // before the caller's lock is taken back. The other way round, two threads could each hold
        // one lock and wait for the other. Having got lock_ here proves only that it was free for
        // a moment, hence the new try.
        TkxLockSetAside away(*outside);
        TCriticalSectionGuard wait(lock_);
    }
}

bool TkxCompoundFileImpl::WaitOutside(TkxWaitOutside& outside, int32_t client)
{
    TkxLockSetAside away(outside);
    // A read section begun and ended: its shared lock stays with the
    // container until the container goes idle, so the next try finds it.
    if (!BeginRead(client))
        return false;
    // True does not mean that a section is open; it tells the caller that trying again is
    // worthwhile.
    EndRead(client);
    return true;
}

TkxCompoundFileImpl::ReadStart TkxCompoundFileImpl::StartRead(int32_t client, bool mayWait)
{
    // Entered: the section is left on every answer but Begun.
    try {
        CheckOpen();
        Client& c = ClientAt(client);
        // A client already in a section only counts up. This also lets it read inside its own
        // write section.
        if (c.Readers > 0 || c.Writers > 0) {
            ++c.Readers;
            return ReadStart::Begun;
        }
        // lock_ is held from Begin to End, so another client's write section met here belongs to
        // this same thread. Waiting for it would never end, so the read is refused.
        if (OtherClientWrites(client)) {
            lock_.Leave();
            return ReadStart::Refused;
        }
        // Only the first reader after an idle time pays for the file lock and the counter check.
        // While lockState_ stays 1 or 2 no other process can write, so later sections use the
        // cache as it is.
        if (lockState_ == 0) {
            if (!TakeSharedLock(mayWait)) {
                lock_.Leave();
                return mayWait ? ReadStart::Refused : ReadStart::Busy;
            }
            lockState_ = 1;
            ++c.Readers;
            bool recovered = false;
            try {
                recovered = RecoverInterruptedCommit(mayWait);
                if (recovered)
                    CheckChangeCounter();
            } catch (...) {
                // Takes back the reader counted above; the outer handler then leaves lock_. The
                // shared lock stays in lockState_ for FlushIfIdle to release.
                --c.Readers;
                throw;
            }
            if (!recovered) {
                // A stopped process's commit to finish, and the wait for the
                // exclusive lock that needs is not to be made here: the
                // caller waits outside its lock and tries again.
                --c.Readers;
                ReleaseSharedLock();
                lockState_ = 0;
                lock_.Leave();
                return ReadStart::Busy;
            }
            return ReadStart::Begun;
        }
        ++c.Readers;
        return ReadStart::Begun;
    } catch (...) {
        // The caller gets an exception instead of a section and will not call EndRead, so the
        // level of lock_ entered for it has to be left here.
        lock_.Leave();
        throw;
    }
}

void TkxCompoundFileImpl::EndRead(int32_t client)
{
    {
        // The guard adds its own level for the bookkeeping; the Leave after the block undoes the
        // one BeginRead kept. The file lock is not touched, so a quick next section finds it still
        // held.
        TCriticalSectionGuard guard(lock_);
        Client& c = ClientAt(client);
        if (c.Readers <= 0)
            throw EkxCompoundFileError("EndRead without BeginRead called.");
        --c.Readers;
    }
    lock_.Leave();
}

bool TkxCompoundFileImpl::BeginWrite(int32_t client)
{
    // A caller that named its lock to be set aside for writing waits for
    // another thread's hold of the container, and for the exclusive file
    // lock, without it; it never holds the container while it takes that
    // lock back.
    TkxWaitOutside* outside = lock_.OwnedByCurrentThread() ? nullptr : TkxWaitOutside::Current();
    if (!outside || !outside->Writing() || ReadOnly) {
        lock_.Enter();
        return StartWrite(client);
    }
    for (;;) {
        if (lock_.TryEnter()) {
            bool ready = false;
            try {
                // Ready means that StartWrite can answer without waiting: it raises the error for
                // a closed container, refuses beside another active client, or finds the exclusive
                // lock in place.
                ready = !IsOpen() || lockState_ == 2 || OtherClientActive(client) || TakeWriteLock(false);
            } catch (...) {
                lock_.Leave();
                throw;
            }
            if (ready)
                return StartWrite(client);
            // Must be left before the wait below, which sets the caller's lock aside and takes it
            // back at the end of its block.
            lock_.Leave();
        }
        bool ranOut = false;
        {
            TkxLockSetAside away(*outside);
            TCriticalSectionGuard wait(lock_);
            // Held, once taken, until the container goes idle.
            ranOut = IsOpen() && lockState_ != 2 && !OtherClientActive(client) && !TakeWriteLock(true);
        }
        if (ranOut)
            return false;
    }
}

bool TkxCompoundFileImpl::StartWrite(int32_t client)
{
    try {
        CheckOpen();
        Client& c = ClientAt(client);
        if (c.Writers > 0) {
            ++c.Writers;
            return true;
        }
        // Readers of other clients block a writer too, unlike in StartRead, where only their
        // writers count.
        if (OtherClientActive(client)) {
            lock_.Leave();
            return false;
        }
        // The exclusive lock is left over from an earlier section or was taken by BeginWrite. The
        // change counter was already raised then, so counting the writer is enough.
        if (lockState_ == 2) {
            ++c.Writers;
            return true;
        }
        if (!TakeWriteLock(true)) {
            if (c.Readers > 0) {
                // The client still reads: it must keep its shared lock.
                if (!TakeSharedLock())
                    throw EkxCompoundFileError("Could not downgrade compound file locking");
                lockState_ = 1;
                // TakeWriteLock gave the shared lock up before it failed, so another process may
                // have written in the gap and the cache has to be compared again.
                CheckChangeCounter();
            }
            lock_.Leave();
            return false;
        }
        ++c.Writers;
        return true;
    } catch (...) {
        lock_.Leave();
        throw;
    }
}

bool TkxCompoundFileImpl::TakeWriteLock(bool wait)
{
    if (lockState_ == 2)
        return true;
    if (lockState_ == 1) {
        // The shared lock is given up before the exclusive one is asked for, not converted.
        // Another process may write in between, so pages that a reading client saw earlier can be
        // replaced by the counter check below.
        ReleaseSharedLock();
        lockState_ = 0;
    }
    if (!(wait ? TakeExclusiveLock() : TryExclusiveLock()))
        return false;
    lockState_ = 2;
    // The order is fixed: finishing a stopped commit can change the header on the disk, so the
    // counter is compared after it, and raised only once the cached header is current.
    RecoverInterruptedCommit();
    CheckChangeCounter();
    // Raised once per hold of the exclusive lock, not per section. If the counter was 7, it
    // becomes 8; another process that still has 7 cached reads 8 after the commit and drops its
    // cache.
    SetHeaderInt(OffChangeCounter, HeaderInt(OffChangeCounter) + 1);
    return true;
}

void TkxCompoundFileImpl::EndWrite(int32_t client)
{
    {
        // Only the count goes down here. The changes stay uncommitted under the exclusive lock
        // until FlushIfIdle, a group's end or the close commits them, so several short sections
        // can share one commit.
        TCriticalSectionGuard guard(lock_);
        Client& c = ClientAt(client);
        if (c.Writers <= 0)
            throw EkxCompoundFileError("EndWrite without BeginWrite called.");
        --c.Writers;
    }
    lock_.Leave();
}

void TkxCompoundFileImpl::LoadHeaderPage()
{
    // The free list may differ in the header about to be read, so its check has to be made again.
    freeListChecked_ = false;
    ReadPage(0, headerPage_->Buffer.get());
    headerPage_->Flags = TkxCachedPage::cpPinned;
    const int32_t pageCount = HeaderInt(OffPageCount);
    const int32_t rootSize = HeaderInt(OffRootSize);
    if (static_cast<uint32_t>(HeaderInt(OffMagic)) != Magic || pageCount < 2
        || pageCount > TkxCompoundFileSettings::MaxPageCount.load() || rootSize < 0
        || rootSize % EntrySize != 0)
        RaiseDamaged("the header changed into something unreadable");
    // ForgetCachedPages has marked all sizes as unloaded. These two files have no directory entry
    // to load a size from, so theirs come from the header; storedSize_ follows to show that
    // nothing is waiting to be written.
    allocFile_->size_ = PageTableStart + 4LL * pageCount;
    rootDir_->size_ = rootSize;
    rootDir_->storedSize_ = rootSize;
}

void TkxCompoundFileImpl::CheckChangeCounter()
{
    uint8_t bytes[4];
    // Reads the disk directly, since the cached header is the very thing being tested. The file
    // lock must be held, or the answer could be outdated at once.
    if (FileReadAt(handle_, bytes, OffChangeCounter, 4) != 4)
        RaiseDamaged("the header cannot be read");
    if (GetI32(bytes) == HeaderInt(OffChangeCounter))
        return;
    // Another process has written: nothing cached can be trusted.
    ForgetCachedPages();
}

void TkxCompoundFileImpl::ForgetCachedPages()
{
    for (auto& file : openFiles_) {
        if (!file)
            continue;
        file->FreeAllPages();
        file->SetSizeUnloaded();
    }
    LoadHeaderPage();
}

void TkxCompoundFileImpl::FlushFile(TkxVirtualFile* file)
{
    if (file == allocFile_) {
        // Committing its own new pages writes links into it: twice.
        file->CommitPages(false);
        file->CommitPages(false);
        return;
    }
    if (file == rootDir_) {
        // The root directory has no entry of its own; its size lives in the header. It is set only
        // on a difference, which leaves an unchanged header alone.
        if (HeaderInt(OffRootSize) != rootDir_->size_)
            SetHeaderInt(OffRootSize, static_cast<int32_t>(rootDir_->size_));
        file->CommitPages(false);
        return;
    }
    file->CommitPages(false);
    // Compared after the pages were committed, so a change made by that step is still caught. A
    // negative size means not loaded, and then there is nothing new to store.
    if (file->size_ >= 0 && (file->firstPage_ != file->storedFirstPage_ || file->size_ != file->storedSize_))
        WriteFileEntry(file);
}

void TkxCompoundFileImpl::FlushAll()
{
    // A file written after its directory in the pass dirties the directory
    // again; passes repeat until nothing is left unwritten.
    for (int pass = 0; pass < 32; ++pass) {
        // Runs backwards so that the root directory (1) and the allocation file (0) come last,
        // after the files that write entries and links into them. A directory in slot 5 with a
        // file in slot 4 still needs a second pass: the directory is flushed first, then the file
        // writes its entry into it.
        for (size_t i = openFiles_.size(); i-- > 0;)
            if (openFiles_[i])
                FlushFile(openFiles_[i].get());
        bool pending = HeaderInt(OffRootSize) != rootDir_->size_;
        for (auto& file : openFiles_) {
            if (!file)
                continue;
            if (file->HasUnwrittenPages()
                || (file->HasEntry() && file->size_ >= 0
                    && (file->firstPage_ != file->storedFirstPage_ || file->size_ != file->storedSize_)))
                pending = true;
        }
        if (!pending)
            return;
    }
    throw EkxCompoundFileError(
        Format("Fatal compound file error: %s cannot be written completely.", {FileName}));
}

void TkxCompoundFileImpl::FlushIfIdle()
{
    // A write group commits at its end, never half way.
    if (!IsOpen() || groupDepth_ > 0)
        return;
    // Callers in this file enter lock_ first, so no section of another thread can begin between
    // the tests and the release.
    if (lockState_ == 2 && !AnyClientWrites()) {
        Commit();
        ReleaseExclusiveLock();
        lockState_ = 0;
        // Readers remain, so the lock goes down to shared. It is released in between, and another
        // process may write in that gap; hence the counter check once the shared lock is held.
        if (AnyClientReads()) {
            if (!TakeSharedLock())
                throw EkxCompoundFileError("Could not downgrade compound file locking");
            lockState_ = 1;
            CheckChangeCounter();
        }
    } else if (lockState_ == 1 && !AnyClientReads() && !AnyClientWrites()) {
        ReleaseSharedLock();
        lockState_ = 0;
    }
}

bool TkxCompoundFileImpl::IsOpenFile(const TkxVirtualFile* file) const
{
    // Compares addresses only and does not look into the object, so a pointer to a file already
    // dropped can be asked about. Empty slots equal nullptr, which is why nullptr is answered with
    // false.
    for (const auto& f : openFiles_)
        if (f.get() == file)
            return file != nullptr;
    return false;
}

TkxVirtualFile* TkxCompoundFileImpl::AddOpenFile(std::unique_ptr<TkxVirtualFile> file)
{
    TkxVirtualFile* result = file.get();
    // Reuses the slot of a dropped file, so the vector grows only when no slot is empty.
    for (auto& slot : openFiles_) {
        if (!slot) {
            slot = std::move(file);
            return result;
        }
    }
    openFiles_.push_back(std::move(file));
    return result;
}

void TkxCompoundFileImpl::DropFile(TkxVirtualFile* file)
{
    if (!file || file == allocFile_ || file == rootDir_)
        return;
    // Pages written in a section that is still open must not get lost.
    if (lockState_ == 2)
        FlushFile(file);
    // The slot is emptied, not erased, so the other files keep their places. The object is
    // destroyed here and pointers to it must not be used afterwards.
    for (auto& slot : openFiles_)
        if (slot.get() == file)
            slot.reset();
}

void TkxCompoundFileImpl::DropAllFiles()
{
    // Destroys the files that the three pointers below refer to, so they are cleared with it.
    // Nothing is written here; changes to be kept must be committed before.
    openFiles_.clear();
    allocFile_ = nullptr;
    rootDir_ = nullptr;
    headerPage_ = nullptr;
}

bool TkxCompoundFileImpl::CloseFile(TkxVirtualFile* file, bool commitLater)
{
    TCriticalSectionGuard guard(lock_);
    if (!IsOpenFile(file))
        return false;
    if (file->OpenCount > 0)
        --file->OpenCount;
    if (file->OpenCount > 0)
        return false;
    // With an idle exclusive lock, DropFile flushes the file's changes without committing them.
    // True tells the caller that a commit is due, to be made through FlushIdleOutside.
    if (commitLater && IsOpen() && groupDepth_ == 0 && lockState_ == 2 && !AnyClientWrites()) {
        // The file's pages join the commit that the caller makes.
        DropFile(file);
        return true;
    }
    // Flushing first means that an idle container has committed the file before it is dropped. If
    // a section or group keeps the exclusive lock, DropFile flushes the file itself.
    FlushIfIdle();
    DropFile(file);
    return false;
}

void TkxCompoundFileImpl::FlushIdleOutside(TkxWaitOutside& outside)
{
    // Declared before the guard so that it is destroyed after it: lock_ is left first, and only
    // then is the caller's lock taken back.
    TkxLockSetAside away(outside);
    TCriticalSectionGuard guard(lock_);
    FlushIfIdle();
}
