// The process-wide page manager: the registry of file systems (one per open
// database), the table of open files ("storages") and one cache of page
// buffers shared by every file of every session.
//
// A file's user holds a TVlxClientStorage (its handle on one storage, with a
// page size of its own) and TVlxStoragePageSite objects, each of which pins
// one page of the file in the cache and reads and writes bytes in it.
//
// A storage's length is counted in blocks of the file system's block size
// (8192). The cache holds a storage in tiles of one size: one block when the
// storage page size divides the block size (a client page smaller than a
// block lies inside one tile at its byte offset), else exactly one storage
// page (K blocks when the page size is a multiple of the block size, any
// other size at its own byte position). So every client page lies whole
// inside one tile, whatever its size: 256-byte memo blocks, 3000-byte nodes
// of a foreign index, 65768-byte blob blocks.
//
// Page states: 0 clean, -1 stale (re-read before use), positive dirty (the
// client number of the client storage that changed it last). Dirty pages
// reach the file only through TVlxClientStorage::Flush.
#pragma once

#include "SyncObjs.h"
#include "SysExceptions.h"
#include "SysFormat.h"
#include "kxFileSystem.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

struct TkxLog;
class TVlxClientStorage;
class TVlxStoragePageSite;

VLX_DECLARE_EXCEPTION(EVlxPageManager, Exception);
VLX_DECLARE_EXCEPTION(EVlxPMStorageNotFound, EVlxPageManager);
VLX_DECLARE_EXCEPTION(EVlxPMStorageAccessDenied, EVlxPageManager);

// One cached page.
class TVlxStoragePage {
public:
    static constexpr int32_t Clean = 0;
    static constexpr int32_t Stale = -1;

    TVlxStoragePage(uint8_t* buffer, int32_t size) : Buffer(buffer), Size(size) {}
    ~TVlxStoragePage();
    TVlxStoragePage(const TVlxStoragePage&) = delete;
    TVlxStoragePage& operator=(const TVlxStoragePage&) = delete;

    bool IsDirty() const { return GetState() > 0; }
    bool IsStale() const { return GetState() == Stale; }
    int32_t GetState() const { return State.load(std::memory_order_acquire); }
    void SetState(int32_t state) { State.store(state, std::memory_order_release); }

    uint8_t* Buffer;
    int32_t Size; // bytes: the storage's tile size when the page was made
    // Changed under the manager's lock only; a site that pins the page reads
    // it without the lock (see TVlxStoragePageSite::HoldsCurrent).
    std::atomic<int32_t> State {Clean};
    int32_t StorageNo = 0;
    int64_t Position = 0; // byte position in the file, a multiple of Size
    TVlxStoragePage* NextInChain = nullptr;
    int32_t PinCount = 0;
    bool InDirtyList = false;
    // How often it was asked for again since it was read, up to MaxUses,
    // less one for each time the clock of the reclaim for clean pages
    // passed it since (see TVlxPageManager::ReclaimCleanPages).
    static constexpr uint8_t MaxUses = 3;
    uint8_t Uses = 0;
};

// One open file.
class TVlxStorage {
public:
    TVlxStorage(TkxFileSystem* fileSystem, const std::string& name, int32_t handle, int32_t pageCount);

    std::string Name;
    std::string Key;           // the file system's key of the name
    TkxFileSystem* FileSystem; // not owned
    bool ReadOnly = false;
    bool Exclusive = false;
    int32_t Handle;
    int32_t PageCount; // the file's length in blocks
    // The bytes that hold data: the file's size when it was last read, grown
    // by every tile created or changed since (a file cut short reads as
    // zeros past this length).
    int64_t DataLength = 0;
    int32_t StoragePageSize = 0;
    int32_t UseCount = 1;
    // The last user let go and the file is being closed: the storage stays
    // in the table until it is, and an open of the file waits for that.
    bool Closing = false;
    // Chains of pages; a page hashes to its tile number (position div size)
    // modulo the length.
    std::vector<TVlxStoragePage*> PageTable;
    int32_t CachedPages = 0;
    // Pages with unwritten changes, oldest first.
    std::vector<TVlxStoragePage*> DirtyList;
    // Counts up whenever a cached page of the file may hold other bytes than
    // before: a page marked changed, read again, made stale or dropped for a
    // refresh, a discard, a truncation or a forgotten file. Written under the
    // manager's lock; readers that hold the file's own lock read it without.
    std::atomic<uint32_t> Changes{0};
    void NoteChange() { Changes.store(Changes.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed); }
    // What the last flush left: the file's length then and the count of
    // changes it saw (-1: not flushed yet). A flush that finds both as they
    // were and no page to write has nothing to ask the file about.
    int64_t FlushedLength = -1;
    uint32_t FlushedChanges = 0;

    // The bytes of one cached page: the block size when the storage page
    // size divides it, else the storage page size.
    int32_t TileSize(int32_t blockSize) const;
    int64_t Length(int32_t blockSize) const { return int64_t(PageCount) * blockSize; }
};

class TVlxPageManager {
public:
    TVlxPageManager();
    ~TVlxPageManager();
    TVlxPageManager(const TVlxPageManager&) = delete;
    TVlxPageManager& operator=(const TVlxPageManager&) = delete;

    // File systems by database name (compared without regard to case). A
    // registered file system is owned by the manager until the last release.
    void RegisterFileSystem(const std::string& name, TkxFileSystem* fileSystem);
    TkxFileSystem* AcquireFileSystem(const std::string& name);
    // Raises EVlxPageManager "Releasing file system: File system "<root>" not
    // fond" for a file system that is not registered.
    void ReleaseFileSystem(TkxFileSystem* fileSystem);

    void IncreaseCacheLimit(int32_t kilobytes);
    // Not below 0; the cache is trimmed to the new limit.
    void DecreaseCacheLimit(int32_t kilobytes);
    int64_t CacheLimit();
    // Bytes of every page buffer that exists (in use and in the free pool).
    int64_t CacheSize();
    // Unused page buffers of that size in the free pool.
    int32_t FreePageCount(int32_t bufferSize);

    // Attaches a log (not owned; nullptr detaches). Lines carry the category
    // "Page Manager": level 1 opened storages, 2 counts and cache warnings,
    // 3 errors.
    void SetLog(TkxLog* log);

    // Storage numbers are table index + 1. Used by the client storages.
    int32_t CreateStorage(TkxFileSystem* fileSystem, const std::string& name);
    // A file system that must wait for its container to open the file waits
    // with the lock set aside; a storage of the name that another session
    // opened meanwhile is then shared.
    int32_t OpenStorage(TkxFileSystem* fileSystem, const std::string& name, bool readOnly, bool exclusive);
    // The last release closes the file. A file system that must wait for
    // its container to close it waits with the lock set aside.
    void ReleaseStorage(int32_t storageNo);
    TVlxStorage& Storage(int32_t storageNo);
    int32_t OpenStorageCount();

    // Page supply for the page sites (called under the lock): the tile of
    // `size` bytes at byte `position`. A read that must wait for its file
    // system (a container held by another thread or process) waits with the
    // lock set aside, so that other sessions go on meanwhile.
    TVlxStoragePage* GetPage(TVlxStorage& storage, int32_t storageNo, int64_t position, int32_t size);
    TVlxStoragePage* NewPage(TVlxStorage& storage, int32_t storageNo, int64_t position, int32_t size);
    void ReloadPage(TVlxStorage& storage, TVlxStoragePage& page);
    // A changed page makes the storage long enough to hold it whole.
    void SetDirty(TVlxStorage& storage, TVlxStoragePage& page, int32_t clientNumber);

    // Sweeps over a storage's cached pages.
    void ReleaseAllSweep(TVlxStorage& storage);
    void RefreshSweep(TVlxStorage& storage);
    void DiscardSweep(TVlxStorage& storage);
    void TruncateSweep(TVlxStorage& storage, int32_t blockCount);
    // Takes a page out of its storage's table and back into the free pool.
    void RecyclePage(TVlxStorage& storage, TVlxStoragePage* page);
    // Writes the dirty pages of a storage (see TVlxClientStorage::Flush).
    // The file system's hold for the writes is waited for with the lock set
    // aside. With `oldest`, only that many of the pages changed least
    // recently are written, and the file keeps its length (see
    // TVlxClientStorage::WriteOldest); as many or more write them all.
    void FlushStorage(TVlxStorage& storage, size_t oldest = SIZE_MAX);
    // The file changed behind the cache (a flush that a stopped process left
    // half done was finished): its unchanged pages are read again when next
    // used, and its length is read now. Nothing happens to a file that no
    // storage holds open.
    void ForgetFile(TkxFileSystem* fileSystem, const std::string& name);

    // Frees free-pool pages, then clean unused pages, while the cache is at
    // or above its limit (before every load and new page). Clean pages go in
    // the order of a clock over the page tables, until the pages in use take
    // less than the limit less a sixteenth; a page asked for again since it
    // was read is spared as often as it was, up to its MaxUses.
    void CheckCacheSize();
    void TrimFreePages();
    void ReclaimCleanPages();

    // Logs the context at level 3 and raises EVlxPageManager
    // "<context>: <text>".
    [[noreturn]] void RaiseError(const std::string& context, const std::string& text);
    void Log(int32_t level, const std::string& format, std::initializer_list<FormatArg> args);

    TCriticalSection& Lock() { return lock_; }

private:
    struct FileSystemEntry {
        std::string Name;
        std::string Key; // DatabaseKey of the name
        std::unique_ptr<TkxFileSystem> FileSystem;
        int32_t UseCount = 0;
        // Its last user releases it, without the lock: an acquirer of the
        // same database waits for the release to end.
        bool Releasing = false;
    };

    TVlxStoragePage* AllocatePage(int32_t size);
    // The number of the open storage of the file, 0 when none; a storage
    // being closed is none (the number of such a one in `closing`).
    int32_t FindStorage(TkxFileSystem* fileSystem, const std::string& key, int32_t* closing = nullptr);
    // With the lock set aside until a storage being closed is closed, or a
    // file system being released is released.
    void WaitForClose();
    void EndClose(int32_t storageNo);
    // Counts a close or a release that ended and wakes who waits for one.
    void NoteClosed();
    // The cached page of the tile when it is current, else nullptr.
    TVlxStoragePage* FindPage(TVlxStorage& storage, int64_t position, int32_t size);
    // Reads the page's bytes; answers whether the lock was set aside while
    // the file system waited (kxWaitOutside.h), so that what the caller
    // found before must be checked again.
    bool ReadPage(TVlxStorage& storage, TVlxStoragePage& page, const char* context);
    static size_t Slot(const TVlxStorage& storage, int64_t position, int32_t size);
    void Cover(TVlxStorage& storage, int64_t end);
    void AddToTable(TVlxStorage& storage, TVlxStoragePage* page);
    void RemoveFromTable(TVlxStorage& storage, TVlxStoragePage* page);
    void GrowTable(TVlxStorage& storage);
    void PruneDirtyList(TVlxStorage& storage);
    // FlushStorage's writes, once the file system is held for them.
    void WriteDirtyPages(TVlxStorage& storage);
    void WriteOldestPages(TVlxStorage& storage, size_t count);
    // Visits every page of the storage; the visitor answers true to recycle.
    template <typename Visit> void Sweep(TVlxStorage& storage, Visit visit);
    int32_t BlockSize(TVlxStorage& storage) { return storage.FileSystem->GetBlockSize(); }

    TCriticalSection lock_;
    std::vector<FileSystemEntry> fileSystems_;
    std::vector<std::unique_ptr<TVlxStorage>> storages_;
    // Closes ended, counted, for the opens that wait for one.
    std::mutex closeMutex_;
    std::condition_variable closed_;
    uint64_t closes_ = 0;
    std::map<int32_t, std::vector<TVlxStoragePage*>> pool_; // by buffer size
    TkxLog* log_ = nullptr;
    int64_t cacheLimit_ = 0;
    int64_t cacheSize_ = 0;
    // No sweep for clean pages below this size: the last one found too few
    // (0 when a sweep may help; see CheckCacheSize).
    int64_t reclaimFloor_ = 0;
    // Counts every mark of a page as changed: a page's last change on it
    // orders the pages a partial flush writes (see WriteOldestPages).
    uint64_t changeClock_ = 0;
    // Where the clock of ReclaimCleanPages stands: a storage's index and a
    // slot of its page table.
    size_t handStorage_ = 0;
    size_t handBucket_ = 0;
};

namespace VlxPageMan {
// The process-wide manager, created on first use.
TVlxPageManager& GetPageManager();
// The file-system open mode: 0 read or 2 read-write, plus 16 exclusive or
// 64 deny none.
int32_t OpenMode(bool readOnly, bool exclusive);
} // namespace VlxPageMan

// A client's handle on one storage, with its own page size.
class TVlxClientStorage : public TObject {
public:
    TVlxClientStorage(TVlxPageManager& manager, TkxFileSystem* fileSystem, int32_t clientNumber);
    // Same manager, file system and client number; not open, no file name.
    static std::unique_ptr<TVlxClientStorage> CreateCopy(const TVlxClientStorage& other);
    // Closes an open storage (unwritten changes of this client are kept in
    // the cache while other clients use the storage, else they are lost).
    ~TVlxClientStorage() override;
    TVlxClientStorage(const TVlxClientStorage&) = delete;
    TVlxClientStorage& operator=(const TVlxClientStorage&) = delete;

    std::string FileName; // set before CreateFile or Open

    // Changing the number of blocks per page of an open storage writes its
    // changes first and then drops its cached pages.
    void SetPageSize(int32_t bytes);
    void CreateFile();
    // The client's own page site.
    TVlxStoragePageSite* Open(bool readOnly, bool exclusive);
    void Close();
    void Flush();
    // Writes the pages changed least recently, `bytes` of them rounded up to
    // whole pages, and leaves the rest changed in the cache; the file keeps its
    // length, so it holds the file's state only once Flush has run. For a
    // writer whose files a journal can bring back whole (a transaction's
    // epoch), to keep its unwritten changes within a budget without
    // writing the pages it goes on changing.
    void WriteOldest(int64_t bytes);
    // About the bytes of changed pages not yet written (0 when not open).
    int64_t UnwrittenBytes();
    // Drops every cached page (unwritten changes too) and reads the size again.
    void Refresh();
    void DiscardChanges();
    // The file's size as its file system has it now (not the cached length);
    // -1 when the file system failed to tell. Like every call here it may
    // set the manager's lock aside while the file system waits.
    int64_t FileSize();
    void SetPageCount(int32_t clientPages);
    // Closes the file's handle and opens it again with the open mode of the storage.
    void Reopen();

    int32_t GetPageCount();
    // The storage's length in bytes that hold data (see TVlxStorage).
    int64_t GetDataLength();
    int32_t GetPageSize() const { return pageSize_; }
    bool IsReadOnly();
    bool IsOpen() const { return storageNo_ != 0; }
    // A new site on this client; the caller owns it.
    std::unique_ptr<TVlxStoragePageSite> NewSite();

    TVlxPageManager& Manager() const { return *manager_; }
    TkxFileSystem* FileSystem() const { return fileSystem_; }
    int32_t ClientNumber() const { return clientNumber_; }
    int32_t StorageNo() const { return storageNo_; }
    TVlxStoragePageSite* OwnSite() const { return ownSite_.get(); }
    // The storage's change count (see TVlxStorage::Changes); 0 when not open.
    uint32_t ChangeCount() const
    {
        return storageRef_ ? storageRef_->Changes.load(std::memory_order_relaxed) : 0;
    }

private:
    friend class TVlxStoragePageSite;

    TVlxStorage& OpenStorageRef();
    void AdoptPageSize(TVlxStorage& storage);
    void DetachSites();

    TVlxPageManager* manager_;
    TkxFileSystem* fileSystem_;
    int32_t pageSize_ = 0;
    int32_t clientNumber_;
    int32_t storageNo_ = 0;
    TVlxStorage* storageRef_ = nullptr; // the open storage (its counter is read without the lock)
    std::unique_ptr<TVlxStoragePageSite> ownSite_;
    std::set<TVlxStoragePageSite*> sites_; // every site on this client
};

// A place on one client page: pins the cached page that holds it.
class TVlxStoragePageSite : public TObject {
public:
    explicit TVlxStoragePageSite(TVlxClientStorage& client);
    ~TVlxStoragePageSite() override;
    TVlxStoragePageSite(const TVlxStoragePageSite&) = delete;
    TVlxStoragePageSite& operator=(const TVlxStoragePageSite&) = delete;

    // For reading: n must lie in 0 .. GetPageCount - 1, else EVlxPageManager
    // "Loading page: Invalid page no".
    void GoToPage(int32_t n);
    // May create the page beyond the end of the file (the page count grows).
    void GoToNewPage(int32_t n);
    void Release();

    // Offsets are bytes within the client page; an access outside it raises
    // EVlxPageManager (one check, in Span, for every accessor and for Data).
    // Writers mark the page dirty.
    void ReadBytes(int32_t offset, void* buffer, int32_t count, int32_t bufferOffset = 0);
    void WriteBytes(const void* buffer, int32_t bufferOffset, int32_t count, int32_t offset);
    void MoveBytes(int32_t fromOffset, int32_t toOffset, int32_t count);
    uint16_t ReadWord(int32_t offset);
    int32_t ReadInteger(int32_t offset);
    void WriteWord(int32_t offset, uint16_t value);
    void WriteInteger(int32_t offset, int32_t value);
    void CopyFrom(TVlxStoragePageSite& other, int32_t sourceOffset, int32_t count, int32_t targetOffset);
    // The client page's first byte (not re-read when stale); nullptr without
    // a page. The whole client page (GetPageSize bytes) lies in the buffer
    // from there, else EVlxPageManager; callers stay inside those bytes.
    uint8_t* Data();
    // Copies the current client page to page n (created when needed) and
    // stands on n afterwards.
    void CopyPageTo(int32_t n);
    // Marks the page changed: for callers that wrote through Data().
    void MarkDirty();

    int32_t PageNo() const { return pageNo_; }
    // Whether the site stands on page n and its cached copy is current, so
    // that its bytes can be used without positioning the site again. The
    // pin keeps the page in its place, and its state is read without the
    // manager's lock: a change of the state right after the look is no
    // different from one right after a look under the lock.
    bool HoldsCurrent(int32_t n) const { return pageNo_ == n && page_ != nullptr && !page_->IsStale(); }
    int32_t Offset() const { return offset_; }
    TVlxStoragePage* Page() const { return page_; }
    TVlxClientStorage* Client() const { return client_; }

    // A page that this site read into the cache goes back to the free pool
    // when the site moves on to the page right after it and nobody else
    // holds it unchanged: a pass through a file in its order (the records
    // of a table) reuses one buffer instead of filling the cache with pages
    // it will not read again.
    bool PassOverPages = false;

private:
    friend class TVlxClientStorage;

    void Position(int32_t n, bool create);
    static bool IsCached(const TVlxStorage& storage, int64_t tile, int32_t size);
    void Unpin();
    // The page ready for an access of count bytes at offset (re-read when stale).
    uint8_t* Access(int32_t offset, int32_t count, bool forWrite);
    // The bytes offset .. offset + count of the held client page, checked to
    // lie inside the client page and inside the page's buffer.
    uint8_t* Span(TVlxClientStorage& client, int32_t offset, int32_t count, const char* context);
    TVlxClientStorage& CheckedClient();

    TVlxClientStorage* client_;
    int32_t pageNo_ = -1;
    int32_t offset_ = 0;
    TVlxStoragePage* page_ = nullptr;
    // The held page was not in the cache before this site asked for it.
    bool loadedHere_ = false;
};
