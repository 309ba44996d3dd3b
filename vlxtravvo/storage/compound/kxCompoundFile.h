// The compound file: one operating-system file that holds the virtual files
// and directories of a single-file database in chains of 8192-byte pages.
//
// Page 0 starts with the header (magic, version, page count, root directory
// size, first free page, change counter), the lock bytes 768..777 and, from
// byte 1024, the page table: per page the next page of its chain (-1 at the
// end). Header and page table form the allocation file; the root directory
// starts at page 1. Directories are files of 109-byte entries.
//
// One TkxCompoundFileImpl exists per container file and process; its clients
// (file-system objects) run every read between BeginRead and EndRead and
// every change between BeginWrite and EndWrite. Between processes a shared
// byte lock guards readers and an exclusive lock of all ten lock bytes the
// writer; a background thread commits the pages and gives the exclusive lock
// up once the container has been idle for a while.
//
// Commits are atomic (kxCompoundCommit.cpp): pages leave the cache into a
// set of pending pages, never straight to the disk, and a commit writes
// that set through the container's write journal (kxWriteJournal.h,
// "<container>.jnl" beside it, emptied after each commit and deleted at the
// close). Whoever next takes a lock of the container
// finishes a commit that a stopped process left half written. A write group
// (BeginGroup .. EndGroup) keeps the container from committing in between
// and commits at its end, unless a transaction is under way (BeginEpoch ..
// EndEpoch), whose end commits.
#pragma once

#include "SyncObjs.h"
#include "SysExceptions.h"
#include "WinFiles.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

VLX_DECLARE_EXCEPTION(EkxCompoundFileError, Exception);

namespace kxCompound {
constexpr int32_t PageSize = 8192;
constexpr uint32_t Magic = 0x39E47581u;
constexpr int32_t HighestVersion = 1;
constexpr int32_t NoPage = INT32_MIN; // 0x80000000: no page / removed page
constexpr int32_t EndOfChain = -1;
constexpr int64_t NoPosition = INT64_MIN;
// Header offsets.
constexpr int32_t OffMagic = 0;
constexpr int32_t OffVersion = 4;
constexpr int32_t OffPageCount = 12;
constexpr int32_t OffRootSize = 16;
constexpr int32_t OffFreeHead = 20;
constexpr int32_t OffChangeCounter = 24;
// Bytes 8..11, unused by the layout: nonzero while a commit writes the
// container (kxCompoundCommit.cpp).
constexpr int32_t OffCommitMark = 8;
constexpr int32_t HeaderReadSize = 28;
constexpr int32_t LockBytesStart = 768;
constexpr int32_t LockBytesCount = 10;
constexpr int32_t PageTableStart = 1024; // bytes 768..1023 are never read as data
// Past the lock bytes: a process that waits for a lock holds a shared lock
// on the first while it waits for a shared lock, on the second while it
// waits for the exclusive one.
constexpr int32_t ReaderWaitsByte = LockBytesStart + LockBytesCount;
constexpr int32_t WriterWaitsByte = ReaderWaitsByte + 1;
// Directory entries.
constexpr int32_t EntrySize = 109;
constexpr int32_t MaxNameLength = 79;
constexpr int32_t EntryOffAttr = 80;
constexpr int32_t EntryOffSize = 81;
constexpr int32_t EntryOffCreated = 89;
constexpr int32_t EntryOffModified = 97;
constexpr int32_t EntryOffFirstPage = 105;
constexpr uint8_t AttrDirectory = 1;
// Result codes of the directory operations.
constexpr int32_t ResultOk = 0;
constexpr int32_t ResultAcrossDirectories = -1;
constexpr int32_t ResultNotFound = -2;
constexpr int32_t ResultPathNotFound = -3;
constexpr int32_t ResultBusy = -32;
constexpr int32_t ResultExists = -183;
// A name without a backslash lies in the root directory: "\\" + name.
inline std::string RootedName(const std::string& name)
{
    return name.find('\\') != std::string::npos ? name : "\\" + name;
}
} // namespace kxCompound

// Process-wide settings, so that tests can shorten the waits.
struct TkxCompoundFileSettings {
    // Sleeps of 10..19 ms before the file lock is given up (100: about 1.5 s).
    static std::atomic<int32_t> LockRounds;
    // Pause of the background thread between two idle checks.
    static std::atomic<int32_t> IdleIntervalMs;
    // Growth stops here: page positions must stay below 2^31 bytes.
    static std::atomic<int32_t> MaxPageCount;
    // The pause between two tries of a file lock (nullptr: a sleep of the
    // milliseconds); tests install one that moves the other side on instead
    // of letting time pass.
    static std::atomic<void (*)(uint32_t milliseconds)> LockPause;
};

class TkxCompoundFileImpl;
class TkxVirtualDirectory;
class TkxWaitOutside;

// One page of a virtual file held in memory.
struct TkxCachedPage {
    enum : uint8_t { cpFree = 1, cpNew = 2, cpDirty = 4, cpPinned = 8 };
    int32_t PageNo = kxCompound::NoPage;
    int64_t Position = kxCompound::NoPosition;
    uint8_t Flags = cpFree;
    std::unique_ptr<uint8_t[]> Buffer;
};

// A file inside the container: a chain of pages with its cached pages.
class TkxVirtualFile : public TObject {
public:
    TkxVirtualFile(TkxCompoundFileImpl* owner, TkxVirtualDirectory* directory, int32_t entryIndex,
                   int32_t firstPage, int64_t size);

    // The bytes read, at most up to the size; 0 for a position outside the file.
    int32_t ReadAt(void* buffer, int32_t count, int64_t position);
    // The bytes written; 0 for a position beyond the size (no holes). Writing
    // at the size appends.
    int32_t WriteAt(const void* buffer, int32_t count, int64_t position);
    int64_t GetSize();
    // Shrinks or grows the file (grown bytes read as zeros).
    void SetSize(int64_t size);
    bool IsEndOfFile(int64_t position);

    TkxCompoundFileImpl* Owner() const { return owner_; }
    TkxVirtualDirectory* Directory() const { return directory_; }
    int32_t EntryIndex() const { return entryIndex_; }
    int32_t FirstPage() const { return firstPage_; }
    int32_t OpenCount = 0;
    // What the handles open on the file in all clients of the process do
    // and what they refuse to others (the run-time's share modes).
    int32_t OpenReaders = 0;
    int32_t OpenWriters = 0;
    int32_t DenyingRead = 0;
    int32_t DenyingWrite = 0;

private:
    friend class TkxCompoundFileImpl;

    TkxCachedPage& PageFor(int64_t position, bool forWrite);
    TkxCachedPage& TakeSlot();
    TkxCachedPage& LoadSlot(int64_t pagePosition);
    int32_t PageAtIndex(int64_t index);
    int32_t LastPage(int64_t* chainLength);
    void CommitPage(TkxCachedPage& page);
    // Commits every new or dirty page, oldest first; frees the unpinned
    // pages when asked. Answers whether anything was written.
    bool CommitPages(bool freePages);
    void DropPagesFrom(int64_t position);
    void FreeAllPages();
    bool HasUnwrittenPages() const;
    void EnsureSize();
    void SetSizeUnloaded();
    // The container's own files (allocation file, root directory) have no entry.
    bool HasEntry() const { return entryIndex_ >= 0; }

    TkxCompoundFileImpl* owner_;
    TkxVirtualDirectory* directory_;
    int32_t entryIndex_;
    int32_t firstPage_;
    int64_t size_;
    // What the directory entry holds; the entry is written when they differ.
    int32_t storedFirstPage_;
    int64_t storedSize_;
    bool busy_ = false;
    std::list<TkxCachedPage> pages_; // most recently loaded first
    // Where the last walk along the chain ended, so that reading or writing
    // from start to end does not walk from the first page every time.
    int64_t walkIndex_ = -1;
    int32_t walkPage_ = kxCompound::NoPage;
    int32_t lastPage_ = kxCompound::NoPage; // the chain's last page when known
    void ForgetChain()
    {
        walkIndex_ = -1;
        walkPage_ = kxCompound::NoPage;
        lastPage_ = kxCompound::NoPage;
    }
};

class TkxVirtualDirectory : public TkxVirtualFile {
public:
    using TkxVirtualFile::TkxVirtualFile;
};

// One directory entry as stored.
struct TkxDirEntry {
    std::string Name;
    uint8_t Attr = 0;
    int64_t Size = 0;
    double Created = 0;
    double Modified = 0;
    int32_t FirstPage = kxCompound::EndOfChain;
    bool IsDirectory() const { return (Attr & kxCompound::AttrDirectory) != 0; }
};

// The state of a search in a container and what it found last.
struct TkxCompoundSearch {
    int32_t Time = 0; // DOS date-time of the last change
    int64_t Size = 0;
    int32_t Attr = 0; // 16 for a directory
    std::string Name;
    int32_t EntryIndex = -1;
    TkxVirtualDirectory* Directory = nullptr;
    std::string Pattern;
};

class TkxCompoundFileImpl : public TObject {
public:
    TkxCompoundFileImpl();
    // Closes a container that is still open; nothing is raised from here.
    ~TkxCompoundFileImpl() override;
    TkxCompoundFileImpl(const TkxCompoundFileImpl&) = delete;
    TkxCompoundFileImpl& operator=(const TkxCompoundFileImpl&) = delete;

    std::string FileName;
    bool ReadOnly = false;
    bool Exclusive = false;
    int32_t GetPageSize() const { return kxCompound::PageSize; }
    bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }

    void Open(int32_t client);
    void Close();

    int32_t RegisterClient();
    // Frees the slot; the last client closes the container (the caller then
    // frees it: see TkxCompoundFileRegistry).
    void ReleaseClient(int32_t client);
    bool HasClients() const;

    // Waits for the container unless the calling thread holds a lock named
    // by a TkxWaitOutside (kxWaitOutside.h): then the wait goes on without it.
    bool BeginRead(int32_t client);
    void EndRead(int32_t client);
    // A thread that holds a lock named by a TkxWaitOutside for writing
    // waits for the container and its exclusive lock without it.
    bool BeginWrite(int32_t client);
    void EndWrite(int32_t client);

    TkxVirtualFile* FindFile(const std::string& path);
    TkxVirtualDirectory* FindDirectory(const std::string& path);

    int32_t CreateDir(int32_t client, const std::string& path);
    int32_t CreateFile(int32_t client, const std::string& path);
    int32_t DeleteFile(int32_t client, const std::string& path);
    int32_t RemoveDir(int32_t client, const std::string& path);
    int32_t RenameFile(int32_t client, const std::string& oldPath, const std::string& newPath);
    int32_t FindFirst(int32_t client, const std::string& pattern, int32_t attributes,
                      TkxCompoundSearch& search);
    int32_t FindNext(int32_t client, TkxCompoundSearch& search);
    std::string ExpandFileName(const std::string& path) const;

    // Decrements the file's open count; at 0 the container is flushed when
    // idle and the file object is dropped (its pages committed first). With
    // `commitLater` an idle commit is left to the caller (FlushIdleOutside):
    // the answer says whether one is due.
    bool CloseFile(TkxVirtualFile* file, bool commitLater = false);
    // The idle flush for a caller that holds the scope's lock (the page
    // manager's): the commit and its syncs go on with that lock set aside.
    // The container's lock is taken after it was set aside and left before
    // it is taken back.
    void FlushIdleOutside(TkxWaitOutside& outside);

    // The container's lock; held from a Begin to its End.
    TCriticalSection& Lock() { return lock_; }
    // Enters the container's lock. A thread that holds a lock named by a
    // TkxWaitOutside waits for another thread's hold without it.
    void EnterLock();
    // Background thread and close: commits and gives the file lock up when
    // no client is writing (or reading).
    void FlushIfIdle();

    // A write group of the calling thread: the container is held (no other
    // thread, no idle commit) until EndGroup, which commits what the group
    // wrote and answers true; with `keep` false (or a group inside it ended
    // so) what was written since BeginGroup is dropped and the answer is
    // false. Groups nest. Raises EkxCompoundFileError when the commit fails.
    // A thread that holds a lock named by a TkxWaitOutside waits for another
    // thread's group without it, and for the exclusive file lock too when
    // the scope says that the group is going to write.
    void BeginGroup();
    bool EndGroup(bool keep);
    // Transactions under way (kxFileSystem.h's epochs): while there is one,
    // a group does not commit at its end; the idle commit and the end of the
    // last epoch (with `commit`) do.
    void BeginEpoch();
    void EndEpoch(bool commit);
    // The journal beside the container.
    std::string JournalPath() const;

    // For tests and tools.
    int32_t LockState() const { return lockState_; }
    bool BackgroundFailed() const { return threadFailed_; }
    int32_t PageCount();
    int32_t ChangeCounter();
    int32_t FreeHead();
    int32_t GetLink(int32_t page);
    int64_t AllocationFileSize();

private:
    friend class TkxVirtualFile;
    struct Client {
        int16_t Readers = -1;
        int16_t Writers = -1;
        bool InUse() const { return Readers >= 0; }
    };
    enum class ReadStart { Begun, Refused, Busy };
    // BeginRead once the container's lock is entered; Busy when the file
    // lock would have to be waited for and `mayWait` is off.
    ReadStart StartRead(int32_t client, bool mayWait);
    // BeginWrite once the container's lock is entered (left on every answer
    // but true).
    bool StartWrite(int32_t client);
    // Waits for a read section with the named lock set aside: false when
    // even that was refused.
    bool WaitOutside(TkxWaitOutside& outside, int32_t client);

    // Header and page table (allocation file).
    int32_t HeaderInt(int32_t offset) const;
    void SetHeaderInt(int32_t offset, int32_t value);
    void SetLink(int32_t page, int32_t value);
    int32_t CheckedLink(int32_t page);
    // Hands out n pages linked after `after` (-1: a new chain); the first of them.
    int32_t Allocate(int32_t after, int32_t n);
    // Pushes the chain from `first` onto the free list.
    void FreeChain(int32_t first);
    // Before the free list is used after the header was read: a list that
    // runs in a circle or leaves the container is damage (writes are
    // refused; reads go on).
    void CheckFreeList();
    void ShrinkContainer();
    bool InFreeList(int32_t page, int32_t* predecessor);
    void CheckPageNo(int32_t page, const char* what);

    // Pages on disk: read through the pending pages, written into them.
    void ReadPage(int32_t page, uint8_t* buffer);
    void WritePage(int32_t page, const uint8_t* buffer, int32_t firstPageOfFile);
    void WriteZeroPage(int32_t page);
    void SetOsFileSize();

    // Commits (kxCompoundCommit.cpp). Every cached change into the pending
    // pages, and those to the disk through the journal.
    void Commit();
    void CommitPending();
    // Drops every change not committed: pending pages and cached pages.
    void DropUncommitted();
    // With a file lock taken: finishes a commit that a stopped process left
    // half written (it needs the exclusive lock for that, and gives it back
    // for the lock held before). Without `mayWait`, under the shared lock,
    // it answers false instead when there is something to finish: the
    // caller is to wait for the exclusive lock elsewhere.
    bool RecoverInterruptedCommit(bool mayWait = true);
    // Whether the container carries the mark of a commit that began.
    bool CommitBegan() const;
    // Whether the journal beside the container asks for a recovery: a
    // commit began, or a journal is there that is not torn (a torn one is
    // none to a process that only reads).
    bool RecoveryNeeded(bool began) const;
    void ReplayJournal(bool began);
    // At the close: deletes the journal when it is empty and no other
    // process holds a lock of the container.
    void RemoveEmptyJournal();
    [[noreturn]] void RaiseDamaged(const std::string& what) const;
    [[noreturn]] void RaiseFull() const;

    // File locks between processes. A newcomer lets those who wait go
    // first: a reader while a writer waits, a writer for a few rounds while
    // anyone waits (so that an opener gets in between two commits of a busy
    // writer). Waiters themselves only retry; a wait gives up once nothing
    // it can see has moved for the budget's rounds (a holder keeps its
    // lock), or after eight budgets in all. Without `wait`: one try, and
    // none while a writer waits.
    bool TakeSharedLock(bool wait = true);
    void ReleaseSharedLock();
    bool TakeExclusiveLock();
    // The exclusive lock for a writer to come, taken while no client is in
    // a section (the container's lock entered): what BeginWrite does before
    // it counts the writer. False when it is not to be had (after the
    // budget's wait, or at once without `wait`).
    bool TakeWriteLock(bool wait);
    // The exclusive lock if it is free now, without waiting.
    bool TryExclusiveLock();
    // Whether another process waits for a lock of the container.
    bool OthersWait() const;
    void ReleaseExclusiveLock();
    void CheckChangeCounter();
    // Forgets every cached page and file size and reads the header again.
    void ForgetCachedPages();
    void LoadHeaderPage();
    bool OtherClientWrites(int32_t client) const;
    bool OtherClientActive(int32_t client) const;
    bool AnyClientWrites() const;
    bool AnyClientReads() const;
    Client& ClientAt(int32_t client);

    // Open files and directories.
    void FlushFile(TkxVirtualFile* file);
    void FlushAll();
    void DropFile(TkxVirtualFile* file);
    void DropAllFiles();
    bool IsOpenFile(const TkxVirtualFile* file) const;
    TkxVirtualFile* AddOpenFile(std::unique_ptr<TkxVirtualFile> file);
    TkxVirtualFile* OpenEntry(TkxVirtualDirectory* directory, int32_t index, const TkxDirEntry& entry);
    bool ReadEntry(TkxVirtualDirectory* directory, int32_t index, TkxDirEntry& entry);
    void WriteEntry(TkxVirtualDirectory* directory, int32_t index, const TkxDirEntry& entry);
    void WriteFileEntry(TkxVirtualFile* file);
    void DeleteEntry(TkxVirtualDirectory* directory, int32_t index);
    int32_t FindEntry(TkxVirtualDirectory* directory, const std::string& name, int32_t start,
                      TkxDirEntry& entry, bool wildcard);
    int32_t CreateEntry(TkxVirtualDirectory* directory, const std::string& name, uint8_t attr);
    // Splits a path into its directory (nil when missing) and its name.
    TkxVirtualDirectory* ResolveParent(const std::string& path, std::string& name);
    bool IsRoot(const std::string& path) const;

    void CheckOpen() const;
    void CheckWritable() const;
    void StartThread();
    void StopThread();
    void ThreadLoop();

    THandle handle_ = INVALID_HANDLE_VALUE;
    TkxVirtualFile* allocFile_ = nullptr;
    TkxVirtualDirectory* rootDir_ = nullptr;
    TkxCachedPage* headerPage_ = nullptr; // page 0, pinned
    std::vector<std::unique_ptr<TkxVirtualFile>> openFiles_;
    std::vector<Client> clients_;
    // Written pages not committed yet, and the file size they need (-1:
    // unchanged); the size of the file on the disk.
    std::map<int32_t, std::vector<uint8_t>> pendingPages_;
    int64_t pendingSize_ = -1;
    int64_t diskSize_ = 0;
    int32_t groupDepth_ = 0;
    bool groupDropped_ = false;
    int32_t epochDepth_ = 0;
    bool freeListChecked_ = false;
    int32_t sharedLockByte_ = kxCompound::LockBytesStart;
    int32_t heldSharedByte_ = -1;
    int32_t lockState_ = 0; // 0 none, 1 shared, 2 exclusive
    // The journal's name is on the disk: this open has committed through it.
    bool journalNamed_ = false;
    int32_t linkDepth_ = 0;
    TCriticalSection lock_;

    std::thread thread_;
    std::mutex threadMutex_;
    std::condition_variable threadWake_;
    bool threadStop_ = false;
    std::exception_ptr threadError_;
    std::atomic<bool> threadFailed_ {false};
};

// A read or write section of one client, ended on every way out of the
// scope when it could be begun.
class TkxCompoundSection {
public:
    TkxCompoundSection(TkxCompoundFileImpl& container, int32_t client, bool write)
        : container_(container), client_(client), write_(write),
          begun_(write ? container.BeginWrite(client) : container.BeginRead(client))
    {
    }
    ~TkxCompoundSection() noexcept(false)
    {
        if (!begun_)
            return;
        if (std::uncaught_exceptions() > 0) {
            try {
                End();
            } catch (...) {
                // the exception on its way out says more
            }
            return;
        }
        End();
    }
    TkxCompoundSection(const TkxCompoundSection&) = delete;
    TkxCompoundSection& operator=(const TkxCompoundSection&) = delete;
    bool Begun() const { return begun_; }

private:
    void End()
    {
        if (write_)
            container_.EndWrite(client_);
        else
            container_.EndRead(client_);
    }

    TkxCompoundFileImpl& container_;
    int32_t client_;
    bool write_;
    bool begun_;
};

// The process-wide list of open containers shared by name.
namespace TkxCompoundFileRegistry {
// Finds the open container of the file name (compared without case) or
// opens a new one; registers a client in it. `sharing` off gives a private
// container that is not put in the list.
TkxCompoundFileImpl* Attach(const std::string& fileName, bool readOnly, bool exclusive, bool sharing,
                            int32_t& client);
// Releases the client; the last client closes and frees the container. A
// failure of the close is raised after the container was freed.
void Detach(TkxCompoundFileImpl* container, int32_t client);
} // namespace TkxCompoundFileRegistry
