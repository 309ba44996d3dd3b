// The page manager's registries: file systems, storages, the cache limit,
// its log and its errors. The cache itself is in VlxPageCache.cpp.
#include "VlxCachedPage.h"
#include "VlxPageMan.h"

#include "SysFormat.h"
#include "SysText.h"
#include "SysUnicode.h"
#include "VlxPageBuffers.h"
#include "WinPaths.h"
#include "WinError.h"
#include "kxLog.h"
#include "kxWaitOutside.h"

#include <algorithm>
#include <exception>

namespace {

// Database names are paths of the operating system: two names are one
// database when they lead to the same folder or file (the file layer accepts
// a name in other letter case when it matches one entry only), so that
// /data/Stock and /data/stock, when both exist, stay two databases. File
// names inside a database compare by the key of its file system.
std::string DatabaseKey(const std::string& name)
{
    return ToOsPath(ToInternalPath(name));
}

constexpr int32_t MinTableLength = 64;

// The size of a file just opened; the handle is closed again when it cannot
// be read, so a failed open leaves no handle behind.
int64_t SizeOrClose(TkxFileSystem* fileSystem, int32_t handle)
{
    try {
        return fileSystem->GetFileSize(handle);
    } catch (...) {
        fileSystem->CloseFile(handle);
        throw;
    }
}

} // namespace

TVlxStoragePage::~TVlxStoragePage()
{
    VlxPageBuffers::Free(Buffer, Size);
}

TVlxStorage::TVlxStorage(TkxFileSystem* fileSystem, const std::string& name, int32_t handle,
                         int32_t pageCount)
    : Name(name), Key(fileSystem->FileKey(name)), FileSystem(fileSystem), Handle(handle),
      PageCount(pageCount), PageTable(size_t(std::max(MinTableLength, pageCount / 10)), nullptr)
{
}

int32_t TVlxStorage::TileSize(int32_t blockSize) const
{
    if (StoragePageSize <= 0 || (StoragePageSize <= blockSize && blockSize % StoragePageSize == 0))
        return blockSize;
    return StoragePageSize;
}

TVlxPageManager::TVlxPageManager() = default;

TVlxPageManager::~TVlxPageManager()
{
    for (auto& storage : storages_)
        if (storage)
            ReleaseAllSweep(*storage);
    for (auto& entry : pool_)
        for (TVlxStoragePage* page : entry.second)
            TVlxCachedPage::Delete(page);
    pool_.clear();
}

void TVlxPageManager::RegisterFileSystem(const std::string& name, TkxFileSystem* fileSystem)
{
    TCriticalSectionGuard guard(lock_);
    FileSystemEntry entry;
    entry.Name = name;
    entry.Key = DatabaseKey(name);
    entry.FileSystem.reset(fileSystem);
    fileSystems_.push_back(std::move(entry));
}

TkxFileSystem* TVlxPageManager::AcquireFileSystem(const std::string& name)
{
    const std::string key = DatabaseKey(name);
    TCriticalSectionGuard guard(lock_);
    for (;;) {
        bool releasing = false;
        for (FileSystemEntry& entry : fileSystems_) {
            if (entry.Key != key)
                continue;
            if (entry.Releasing) {
                releasing = true;
                continue;
            }
            ++entry.UseCount;
            return entry.FileSystem.get();
        }
        if (!releasing)
            return nullptr;
        // A container still committing what its last user wrote is not
        // opened a second time beside it.
        WaitForClose();
    }
}

void TVlxPageManager::ReleaseFileSystem(TkxFileSystem* fileSystem)
{
    TCriticalSectionGuard guard(lock_);
    auto entryOf = [&] {
        return std::find_if(fileSystems_.begin(), fileSystems_.end(),
                            [&](const FileSystemEntry& e) { return e.FileSystem.get() == fileSystem; });
    };
    auto it = entryOf();
    if (it == fileSystems_.end() || it->Releasing)
        RaiseError(
            "Releasing file system",
            Format("File system \"%s\" not fond", {fileSystem ? fileSystem->GetRootDir() : std::string()}));
    if (--it->UseCount > 0)
        return;
    // A single-file database's container commits and syncs what is left as
    // it is released: that goes on with the lock set aside, so that the
    // other sessions of the process keep reading meanwhile. The entry goes
    // even when the file system fails to release.
    it->Releasing = true;
    std::exception_ptr failure;
    try {
        TkxWaitOutside scope(lock_);
        TkxLockSetAside away(scope);
        fileSystem->Release();
    } catch (...) {
        failure = std::current_exception();
    }
    it = entryOf();
    std::unique_ptr<TkxFileSystem> released = std::move(it->FileSystem);
    fileSystems_.erase(it);
    NoteClosed();
    if (failure)
        std::rethrow_exception(failure);
}

void TVlxPageManager::IncreaseCacheLimit(int32_t kilobytes)
{
    TCriticalSectionGuard guard(lock_);
    cacheLimit_ += int64_t(kilobytes) * 1024;
}

void TVlxPageManager::DecreaseCacheLimit(int32_t kilobytes)
{
    TCriticalSectionGuard guard(lock_);
    cacheLimit_ = std::max<int64_t>(0, cacheLimit_ - int64_t(kilobytes) * 1024);
    reclaimFloor_ = 0;
    CheckCacheSize();
}

int64_t TVlxPageManager::CacheLimit()
{
    TCriticalSectionGuard guard(lock_);
    return cacheLimit_;
}

int64_t TVlxPageManager::CacheSize()
{
    TCriticalSectionGuard guard(lock_);
    return cacheSize_;
}

int32_t TVlxPageManager::FreePageCount(int32_t bufferSize)
{
    TCriticalSectionGuard guard(lock_);
    auto it = pool_.find(bufferSize);
    return it == pool_.end() ? 0 : int32_t(it->second.size());
}

void TVlxPageManager::SetLog(TkxLog* log)
{
    TCriticalSectionGuard guard(lock_);
    log_ = log;
}

void TVlxPageManager::Log(int32_t level, const std::string& format, std::initializer_list<FormatArg> args)
{
    if (log_)
        log_->Write(level, "Page Manager", format, args);
}

void TVlxPageManager::RaiseError(const std::string& context, const std::string& text)
{
    try {
        Log(3, "%s", {context});
    } catch (const std::exception&) {
        // The page manager's error is the one to report.
    }
    throw EVlxPageManager(context + ": " + text);
}

int32_t TVlxPageManager::CreateStorage(TkxFileSystem* fileSystem, const std::string& name)
{
    TCriticalSectionGuard guard(lock_);
    const int32_t handle = fileSystem->CreateFile(name);
    if (handle <= 0)
        RaiseError("Cannot create storage " + name, "Error " + std::to_string(fileSystem->GetLastError()));
    const int32_t blockSize = fileSystem->GetBlockSize();
    const int64_t size = SizeOrClose(fileSystem, handle);
    auto storage = std::make_unique<TVlxStorage>(
        fileSystem, name, handle, int32_t((std::max<int64_t>(0, size) + blockSize - 1) / blockSize));
    storage->DataLength = std::max<int64_t>(0, size);
    // A created file is held exclusively for reading and writing.
    storage->Exclusive = true;
    for (size_t i = storages_.size(); i-- > 0;)
        if (!storages_[i]) {
            storages_[i] = std::move(storage);
            return int32_t(i) + 1;
        }
    storages_.push_back(std::move(storage));
    Log(2, "There are %d open storages", {int32_t(storages_.size())});
    return int32_t(storages_.size());
}

int32_t TVlxPageManager::FindStorage(TkxFileSystem* fileSystem, const std::string& key, int32_t* closing)
{
    for (size_t i = 0; i < storages_.size(); ++i) {
        const TVlxStorage* storage = storages_[i].get();
        if (!storage || storage->FileSystem != fileSystem || storage->Key != key)
            continue;
        if (!storage->Closing)
            return int32_t(i) + 1;
        if (closing)
            *closing = int32_t(i) + 1;
    }
    return 0;
}

void TVlxPageManager::WaitForClose()
{
    uint64_t seen = 0;
    {
        std::lock_guard<std::mutex> guard(closeMutex_);
        seen = closes_;
    }
    // The close ends under the lock: no count is missed in between.
    TkxWaitOutside scope(lock_);
    TkxLockSetAside away(scope);
    std::unique_lock<std::mutex> wait(closeMutex_);
    closed_.wait(wait, [&] { return closes_ != seen; });
}

void TVlxPageManager::EndClose(int32_t storageNo)
{
    storages_[size_t(storageNo) - 1].reset();
    NoteClosed();
}

void TVlxPageManager::NoteClosed()
{
    std::lock_guard<std::mutex> guard(closeMutex_);
    ++closes_;
    closed_.notify_all();
}

int32_t TVlxPageManager::OpenStorage(TkxFileSystem* fileSystem, const std::string& name, bool readOnly,
                                     bool exclusive)
{
    TCriticalSectionGuard guard(lock_);
    const std::string key = fileSystem->FileKey(name);
    // A storage of the file that is being closed is waited for: its handle
    // still refuses what it refuses to others.
    auto waitForClose = [&] {
        int32_t closing = 0;
        FindStorage(fileSystem, key, &closing);
        if (closing)
            WaitForClose();
        return closing != 0;
    };
    for (;;) {
        if (const int32_t open = FindStorage(fileSystem, key)) {
            ++Storage(open).UseCount;
            return open;
        }
        if (waitForClose())
            continue;
        // The file system's calls may wait for its container with the lock
        // set aside. Whatever they found, a storage of the file that another
        // session opened meanwhile is the one to share: the handle opened
        // here goes.
        TkxWaitOutside outside(lock_);
        int32_t handle = 0;
        auto openedMeanwhile = [&] {
            const int32_t open = outside.SetAside() ? FindStorage(fileSystem, key) : 0;
            if (open) {
                if (handle > 0)
                    fileSystem->CloseFile(handle);
                ++Storage(open).UseCount;
            }
            return open;
        };
        if (!fileSystem->FileExists(name)) {
            if (const int32_t open = openedMeanwhile())
                return open;
            throw EVlxPMStorageNotFound(Format("Storage \"%s\" not found", {name}));
        }
        handle = fileSystem->OpenFile(name, VlxPageMan::OpenMode(readOnly, exclusive));
        if (handle < 1) {
            const int32_t error = fileSystem->GetLastError();
            if (const int32_t open = openedMeanwhile())
                return open;
            if (outside.SetAside() && waitForClose())
                continue;
            throw EVlxPMStorageAccessDenied(
                Format("Cannot open storage \"%s\": %s", {name, SysErrorMessage(uint32_t(error))}));
        }
        const int32_t blockSize = fileSystem->GetBlockSize();
        const int64_t size = SizeOrClose(fileSystem, handle);
        if (size < 0) {
            const int32_t error = fileSystem->GetLastError();
            fileSystem->CloseFile(handle);
            throw EVlxPMStorageAccessDenied(
                Format("Cannot open storage \"%s\": %s", {name, SysErrorMessage(uint32_t(error))}));
        }
        if (const int32_t open = openedMeanwhile())
            return open;
        auto storage = std::make_unique<TVlxStorage>(fileSystem, name, handle,
                                                     int32_t((size + blockSize - 1) / blockSize));
        storage->DataLength = size;
        storage->ReadOnly = readOnly;
        storage->Exclusive = exclusive;
        storages_.push_back(std::move(storage));
        Log(1, "Storage \"%s\" opened.", {name});
        return int32_t(storages_.size());
    }
}

TVlxStorage& TVlxPageManager::Storage(int32_t storageNo)
{
    if (storageNo < 1 || storageNo > int32_t(storages_.size()) || !storages_[size_t(storageNo) - 1])
        throw EVlxPageManager(Format("Storage %d is not open", {storageNo}));
    return *storages_[size_t(storageNo) - 1];
}

int32_t TVlxPageManager::OpenStorageCount()
{
    TCriticalSectionGuard guard(lock_);
    return int32_t(std::count_if(storages_.begin(), storages_.end(), [](const auto& s) { return bool(s); }));
}

void TVlxPageManager::ReleaseStorage(int32_t storageNo)
{
    TCriticalSectionGuard guard(lock_);
    TVlxStorage& storage = Storage(storageNo);
    if (--storage.UseCount > 0)
        return;
    // Unwritten changes are dropped: clients flush before they close.
    ReleaseAllSweep(storage);
    if (storage.Handle > 0) {
        storage.Closing = true;
        try {
            TkxWaitOutside outside(lock_);
            storage.FileSystem->CloseFile(storage.Handle);
        } catch (...) {
            EndClose(storageNo);
            throw;
        }
    }
    EndClose(storageNo);
}

namespace VlxPageMan {

TVlxPageManager& GetPageManager()
{
    static TVlxPageManager manager;
    return manager;
}

int32_t OpenMode(bool readOnly, bool exclusive)
{
    return (readOnly ? 0 : 2) + (exclusive ? 16 : 64);
}

} // namespace VlxPageMan
