// A client's handle on one storage of the page manager.
#include "VlxPageMan.h"

#include "SysFormat.h"
#include "WinError.h"
#include "kxWaitOutside.h"

#include <algorithm>

namespace {

// The file's size as its file system has it now (-1 when it failed), read
// with the manager's lock held. A file system that must wait for its
// container first waits with the lock set aside (kxWaitOutside.h); the size
// itself is read once the lock is held again.
int64_t ReadSize(TVlxPageManager& manager, TVlxStorage& storage)
{
    TkxWaitOutside outside(manager.Lock());
    return storage.FileSystem->GetFileSize(storage.Handle);
}

// For callers that go on to set the storage's length from the size: a failed read is raised with
// the file system's last error. FileSize hands the -1 to its caller instead.
int64_t SizeOf(TVlxPageManager& manager, TVlxStorage& storage)
{
    const int64_t size = ReadSize(manager, storage);
    if (size < 0)
        manager.RaiseError("Reading storage size " + storage.Name,
                           SysErrorMessage(uint32_t(storage.FileSystem->GetLastError())));
    return size;
}

// The storage's length set from the file's size.
void SetLength(TVlxStorage& storage, int64_t size)
{
    storage.DataLength = size;
    const int32_t blockSize = storage.FileSystem->GetBlockSize();
    // PageCount is in blocks of the file system, not in client pages, and a part block counts as a
    // whole one: 5000 bytes in blocks of 4096 give 2.
    storage.PageCount = int32_t((size + blockSize - 1) / blockSize);
}

} // namespace

TVlxClientStorage::TVlxClientStorage(TVlxPageManager& manager, TkxFileSystem* fileSystem,
                                     int32_t clientNumber)
    : manager_(&manager), fileSystem_(fileSystem), clientNumber_(clientNumber)
{
}

// The copy shares the manager, file system and client number but starts closed: the file name,
// page size and open storage are not carried over.
std::unique_ptr<TVlxClientStorage> TVlxClientStorage::CreateCopy(const TVlxClientStorage& other)
{
    return std::make_unique<TVlxClientStorage>(*other.manager_, other.fileSystem_, other.clientNumber_);
}

TVlxClientStorage::~TVlxClientStorage()
{
    try {
        Close();
    } catch (...) {
        // A destructor cannot report; Close's caller can.
    }
    // A site may outlive its client; clearing the pointer keeps it from reaching back into a
    // destroyed object.
    for (TVlxStoragePageSite* site : sites_)
        site->client_ = nullptr;
}

// Looks the storage up by its number and throws when none is open. The methods here take the
// manager's lock before calling it and hold it while they use the reference.
TVlxStorage& TVlxClientStorage::OpenStorageRef()
{
    if (!storageNo_)
        throw EVlxPageManager(Format("Storage \"%s\" is not open", {FileName}));
    return manager_->Storage(storageNo_);
}

// The page size belongs to the shared storage as well as to this client. On an open storage a new
// size that changes the tile size drops the cached pages; on a closed one it is only remembered
// for the next Open or CreateFile.
void TVlxClientStorage::SetPageSize(int32_t bytes)
{
    if (bytes <= 0)
        throw EVlxPageManager(Format("Invalid page size %d", {bytes}));
    if (storageNo_) {
        TCriticalSectionGuard guard(manager_->Lock());
        TVlxStorage& storage = OpenStorageRef();
        const int32_t blockSize = fileSystem_->GetBlockSize();
        const int32_t oldTile = storage.TileSize(blockSize);
        const int32_t oldSize = storage.StoragePageSize;
        storage.StoragePageSize = bytes;
        if (oldSize != 0 && storage.TileSize(blockSize) != oldTile) {
            // The cached pages are dropped; their changes reach the file first.
            try {
                if (!storage.DirtyList.empty())
                    manager_->FlushStorage(storage);
            } catch (...) {
                // The cached pages were made for the old tile size, so a failed flush puts the old
                // size back. pageSize_ has not been changed yet at this point.
                storage.StoragePageSize = oldSize;
                throw;
            }
            manager_->RefreshSweep(storage);
        }
    }
    pageSize_ = bytes;
}

// The first client to open a storage decides its page size, and later ones take it over, whatever
// they had set. With no size on either side, one block of the file system is used.
void TVlxClientStorage::AdoptPageSize(TVlxStorage& storage)
{
    if (storage.StoragePageSize != 0)
        pageSize_ = storage.StoragePageSize;
    else {
        if (pageSize_ == 0)
            pageSize_ = fileSystem_->GetBlockSize();
        storage.StoragePageSize = pageSize_;
    }
}

void TVlxClientStorage::CreateFile()
{
    Close();
    const int32_t storageNo = manager_->CreateStorage(fileSystem_, FileName);
    TCriticalSectionGuard guard(manager_->Lock());
    storageNo_ = storageNo;
    storageRef_ = &manager_->Storage(storageNo_);
    if (pageSize_ == 0)
        pageSize_ = fileSystem_->GetBlockSize();
    storageRef_->StoragePageSize = pageSize_;
    ownSite_ = std::make_unique<TVlxStoragePageSite>(*this);
}

// The site returned stays owned by this client and goes with the next Close, Open or CreateFile,
// so the caller must not keep it beyond that.
TVlxStoragePageSite* TVlxClientStorage::Open(bool readOnly, bool exclusive)
{
    Close();
    const int32_t storageNo = manager_->OpenStorage(fileSystem_, FileName, readOnly, exclusive);
    TCriticalSectionGuard guard(manager_->Lock());
    storageNo_ = storageNo;
    storageRef_ = &manager_->Storage(storageNo_);
    AdoptPageSize(*storageRef_);
    ownSite_ = std::make_unique<TVlxStoragePageSite>(*this);
    return ownSite_.get();
}

// Sites survive a close, but without a page: their pins are given up while the storage is still
// there. Close calls this under the manager's lock, before it releases the storage.
void TVlxClientStorage::DetachSites()
{
    for (TVlxStoragePageSite* site : sites_) {
        site->Unpin();
        site->pageNo_ = -1;
    }
}

void TVlxClientStorage::Close()
{
    ownSite_.reset();
    if (!storageNo_)
        return;
    TCriticalSectionGuard guard(manager_->Lock());
    DetachSites();
    const int32_t storageNo = storageNo_;
    // Cleared before the release, so that the client already counts as closed if the release
    // throws, and a second Close, such as the destructor's, does not release the storage again.
    storageNo_ = 0;
    storageRef_ = nullptr;
    manager_->ReleaseStorage(storageNo);
}

void TVlxClientStorage::Flush()
{
    TCriticalSectionGuard guard(manager_->Lock());
    manager_->FlushStorage(OpenStorageRef());
}

void TVlxClientStorage::WriteOldest(int64_t bytes)
{
    TCriticalSectionGuard guard(manager_->Lock());
    TVlxStorage& storage = OpenStorageRef();
    const int64_t tile = storage.TileSize(fileSystem_->GetBlockSize());
    // The bytes are rounded up to whole tiles: 10000 bytes with tiles of 4096 write 3. Zero or
    // less writes nothing, though the storage must still be open.
    if (bytes > 0)
        manager_->FlushStorage(storage, static_cast<size_t>((bytes + tile - 1) / tile));
}

int64_t TVlxClientStorage::UnwrittenBytes()
{
    if (!storageNo_)
        return 0;
    TCriticalSectionGuard guard(manager_->Lock());
    const TVlxStorage& storage = OpenStorageRef();
    // A changed page counts as a full tile, however little of it was changed.
    return int64_t(storage.DirtyList.size()) * storage.TileSize(fileSystem_->GetBlockSize());
}

// The size is read before the sweep: a wait for it may let other sessions
// change the cache, but never the file, and the sweep and the new length
// follow without a wait in between.
void TVlxClientStorage::Refresh()
{
    TCriticalSectionGuard guard(manager_->Lock());
    TVlxStorage& storage = OpenStorageRef();
    const int64_t size = SizeOf(*manager_, storage);
    manager_->RefreshSweep(storage);
    SetLength(storage, size);
}

// Drops the cached changes and returns the length to the file's own size, so growth that was never
// written is gone as well.
void TVlxClientStorage::DiscardChanges()
{
    TCriticalSectionGuard guard(manager_->Lock());
    TVlxStorage& storage = OpenStorageRef();
    const int64_t size = SizeOf(*manager_, storage);
    manager_->DiscardSweep(storage);
    // The flag in a page must agree with its place in the list, so the flags are cleared before
    // the list is emptied.
    for (TVlxStoragePage* page : storage.DirtyList)
        page->InDirtyList = false;
    storage.DirtyList.clear();
    SetLength(storage, size);
}

int64_t TVlxClientStorage::FileSize()
{
    TCriticalSectionGuard guard(manager_->Lock());
    return ReadSize(*manager_, OpenStorageRef());
}

// Sets the length in client pages, converted to blocks and rounded up: 3 pages of 1024 bytes take
// 3072 bytes, which is one block of 4096. The product is formed in 64 bits so that a count too
// large is refused and not wrapped.
void TVlxClientStorage::SetPageCount(int32_t clientPages)
{
    if (clientPages < 0)
        throw EVlxPageManager(Format("Invalid page count %d", {clientPages}));
    TCriticalSectionGuard guard(manager_->Lock());
    TVlxStorage& storage = OpenStorageRef();
    const int64_t blockSize = fileSystem_->GetBlockSize();
    const int64_t blocks = (int64_t(clientPages) * pageSize_ + blockSize - 1) / blockSize;
    if (blocks > INT32_MAX)
        throw EVlxPageManager(Format("Invalid page count %d", {clientPages}));
    if (blocks == storage.PageCount)
        return;
    storage.PageCount = int32_t(blocks);
    // Shrinking cuts the data length, growing leaves it alone: 10000 bytes cut to 2 blocks of 4096
    // become 8192, while 5 blocks leave 10000.
    storage.DataLength = std::min(storage.DataLength, blocks * blockSize);
    // The client's own site lets go of its page before the sweep deals with the pages past the new
    // end.
    if (ownSite_)
        ownSite_->Release();
    manager_->TruncateSweep(storage, int32_t(blocks));
}

// Exchanges the file handle under the same storage, with the same name and open mode; the cached
// pages are not touched.
void TVlxClientStorage::Reopen()
{
    TCriticalSectionGuard guard(manager_->Lock());
    TVlxStorage& storage = OpenStorageRef();
    if (storage.Handle > 0)
        storage.FileSystem->CloseFile(storage.Handle);
    storage.Handle = storage.FileSystem->OpenFile(storage.Name,
                                                  VlxPageMan::OpenMode(storage.ReadOnly, storage.Exclusive));
    if (storage.Handle < 1) {
        // A failed open leaves -1, so a later Reopen does not close the old handle a second time.
        storage.Handle = -1;
        throw EVlxPMStorageAccessDenied(
            Format("Cannot open storage \"%s\": %s",
                   {storage.Name, SysErrorMessage(uint32_t(fileSystem_->GetLastError()))}));
    }
}

int32_t TVlxClientStorage::GetPageCount()
{
    if (!storageNo_ || pageSize_ <= 0)
        return 0;
    TCriticalSectionGuard guard(manager_->Lock());
    TVlxStorage& storage = OpenStorageRef();
    const int64_t bytes = int64_t(storage.PageCount) * fileSystem_->GetBlockSize();
    // Rounding up here as well means the count can exceed the one set: 3 pages of 1024 bytes
    // occupy one block of 4096, which reads back as 4 pages.
    return int32_t((bytes + pageSize_ - 1) / pageSize_);
}

int64_t TVlxClientStorage::GetDataLength()
{
    if (!storageNo_)
        return 0;
    TCriticalSectionGuard guard(manager_->Lock());
    return OpenStorageRef().DataLength;
}

bool TVlxClientStorage::IsReadOnly()
{
    if (!storageNo_)
        return false;
    TCriticalSectionGuard guard(manager_->Lock());
    return OpenStorageRef().ReadOnly;
}

// The caller owns this site, unlike ownSite_, which Close destroys.
std::unique_ptr<TVlxStoragePageSite> TVlxClientStorage::NewSite()
{
    return std::make_unique<TVlxStoragePageSite>(*this);
}
