// The page cache: page buffers, the free pool by buffer size, each
// storage's page table and dirty list, the sweeps, flushing and trimming.
// Everything here runs under the manager's lock, but for the waits of a
// page's read and of a flush's hold of its file system (kxWaitOutside.h):
// what was found before is checked again after them.
#include "VlxCachedPage.h"
#include "VlxPageBuffers.h"
#include "VlxPageMan.h"

#include "kxWaitOutside.h"

#include <algorithm>
#include <cstring>

namespace {
using TPagePool = std::map<int32_t, std::vector<TVlxStoragePage*>>;

// The pool's class with the most pages (the smallest size on a tie);
// nullptr when the pool is empty.
std::vector<TVlxStoragePage*>* FullestPoolClass(TPagePool& pool)
{
    std::vector<TVlxStoragePage*>* fullest = nullptr;
    for (auto& entry : pool)
        if (!entry.second.empty() && (!fullest || entry.second.size() > fullest->size()))
            fullest = &entry.second;
    return fullest;
}

// Whether the pool has a page of the size: taking it does not grow the
// cache.
bool PoolHolds(const TPagePool& pool, int32_t size)
{
    const auto found = pool.find(size);
    return found != pool.end() && !found->second.empty();
}

} // namespace

TVlxStoragePage* TVlxPageManager::AllocatePage(int32_t size)
{
    std::vector<TVlxStoragePage*>& list = pool_[size];
    if (!list.empty()) {
        TVlxStoragePage* page = list.back();
        list.pop_back();
        return page;
    }
    auto page = new TVlxCachedPage(VlxPageBuffers::Allocate(size), size);
    cacheSize_ += size;
    return page;
}

bool TVlxPageManager::ReadPage(TVlxStorage& storage, TVlxStoragePage& page, const char* context)
{
    TkxWaitOutside outside(lock_);
    const int32_t done = storage.FileSystem->ReadAt(storage.Handle, page.Buffer, page.Position, page.Size);
    if (done < 0 || done > page.Size)
        RaiseError(context, "Cannot read tile from storage");
    // Bytes past the end of the file read as zeros, never as an old buffer's.
    std::memset(page.Buffer + done, 0, size_t(page.Size - done));
    return outside.SetAside();
}

size_t TVlxPageManager::Slot(const TVlxStorage& storage, int64_t position, int32_t size)
{
    return size_t(position / size) % storage.PageTable.size();
}

void TVlxPageManager::Cover(TVlxStorage& storage, int64_t end)
{
    const int32_t blockSize = BlockSize(storage);
    const int64_t blocks = (end + blockSize - 1) / blockSize;
    if (blocks > storage.PageCount)
        storage.PageCount = int32_t(blocks);
    storage.DataLength = std::max(storage.DataLength, end);
}

void TVlxPageManager::AddToTable(TVlxStorage& storage, TVlxStoragePage* page)
{
    // About one page a slot: a look for a page that is not cached walks
    // its whole chain, each page of it a separate block of memory.
    if (storage.CachedPages >= int32_t(storage.PageTable.size()))
        GrowTable(storage);
    TVlxStoragePage** link = &storage.PageTable[Slot(storage, page->Position, page->Size)];
    while (*link)
        link = &(*link)->NextInChain;
    page->NextInChain = nullptr;
    *link = page;
    ++storage.CachedPages;
}

void TVlxPageManager::RemoveFromTable(TVlxStorage& storage, TVlxStoragePage* page)
{
    TVlxStoragePage** link = &storage.PageTable[Slot(storage, page->Position, page->Size)];
    while (*link && *link != page)
        link = &(*link)->NextInChain;
    if (*link) {
        *link = page->NextInChain;
        --storage.CachedPages;
    }
    page->NextInChain = nullptr;
}

void TVlxPageManager::GrowTable(TVlxStorage& storage)
{
    std::vector<TVlxStoragePage*> pages;
    for (TVlxStoragePage* head : storage.PageTable)
        for (TVlxStoragePage* page = head; page; page = page->NextInChain)
            pages.push_back(page);
    storage.PageTable.assign(storage.PageTable.size() * 2, nullptr);
    storage.CachedPages = 0;
    for (TVlxStoragePage* page : pages)
        AddToTable(storage, page);
}

TVlxStoragePage* TVlxPageManager::FindPage(TVlxStorage& storage, int64_t position, int32_t size)
{
    for (TVlxStoragePage* page = storage.PageTable[Slot(storage, position, size)]; page;
         page = page->NextInChain)
        if (page->Position == position && page->Size == size && !page->IsStale())
            return page;
    return nullptr;
}

TVlxStoragePage* TVlxPageManager::GetPage(TVlxStorage& storage, int32_t storageNo, int64_t position,
                                          int32_t size)
{
    if (TVlxStoragePage* cached = FindPage(storage, position, size)) {
        if (cached->Uses < TVlxStoragePage::MaxUses)
            ++cached->Uses;
        return cached;
    }
    if (!PoolHolds(pool_, size))
        CheckCacheSize();
    TVlxStoragePage* page = AllocatePage(size);
    page->StorageNo = storageNo;
    page->Position = position;
    page->Uses = 0;
    auto giveBack = [&] {
        page->StorageNo = 0;
        page->Position = 0;
        pool_[page->Size].push_back(page);
    };
    bool setAside = false;
    try {
        setAside = ReadPage(storage, *page, "Loading tile");
    } catch (...) {
        giveBack();
        throw;
    }
    // Another thread may have brought the page in while the read waited.
    if (setAside) {
        if (TVlxStoragePage* cached = FindPage(storage, position, size)) {
            giveBack();
            return cached;
        }
    }
    AddToTable(storage, page);
    return page;
}

TVlxStoragePage* TVlxPageManager::NewPage(TVlxStorage& storage, int32_t storageNo, int64_t position,
                                          int32_t size)
{
    if (!PoolHolds(pool_, size))
        CheckCacheSize();
    TVlxStoragePage* page = AllocatePage(size);
    std::memset(page->Buffer, 0, size_t(size));
    page->StorageNo = storageNo;
    page->Position = position;
    page->Uses = 0;
    Cover(storage, position + size);
    AddToTable(storage, page);
    return page;
}

void TVlxPageManager::ReloadPage(TVlxStorage& storage, TVlxStoragePage& page)
{
    // Into a buffer of its own: while the read waits, another site on the
    // page may read it again as well.
    TVlxStoragePage* fresh = AllocatePage(page.Size);
    fresh->Position = page.Position;
    bool setAside = false;
    try {
        setAside = ReadPage(storage, *fresh, "Reloading tile");
    } catch (...) {
        fresh->Position = 0;
        pool_[fresh->Size].push_back(fresh);
        throw;
    }
    // Not when another thread read it again meanwhile, nor when it brought
    // in a current copy of the tile: the page stays stale, and its site
    // moves to that copy.
    if (page.IsStale() && !(setAside && FindPage(storage, page.Position, page.Size))) {
        std::memcpy(page.Buffer, fresh->Buffer, size_t(page.Size));
        page.SetState(TVlxStoragePage::Clean);
        storage.NoteChange();
    }
    fresh->Position = 0;
    pool_[fresh->Size].push_back(fresh);
}

void TVlxPageManager::SetDirty(TVlxStorage& storage, TVlxStoragePage& page, int32_t clientNumber)
{
    if (!page.InDirtyList) {
        storage.DirtyList.push_back(&page);
        page.InDirtyList = true;
    }
    TVlxCachedPage::Of(page).LastChange = ++changeClock_;
    // A dirty state is positive whatever the client's number.
    page.SetState(clientNumber > 0 ? clientNumber : 1);
    storage.NoteChange();
    // A tile that runs past the end of a foreign file (its length not a
    // multiple of the tile) is written whole: the file grows to hold it.
    Cover(storage, page.Position + page.Size);
}

void TVlxPageManager::RecyclePage(TVlxStorage& storage, TVlxStoragePage* page)
{
    RemoveFromTable(storage, page);
    if (page->InDirtyList) {
        auto& list = storage.DirtyList;
        list.erase(std::remove(list.begin(), list.end(), page), list.end());
    }
    page->SetState(TVlxStoragePage::Clean);
    page->StorageNo = 0;
    page->Position = 0;
    page->PinCount = 0;
    page->InDirtyList = false;
    pool_[page->Size].push_back(page);
}

template <typename Visit> void TVlxPageManager::Sweep(TVlxStorage& storage, Visit visit)
{
    for (TVlxStoragePage*& head : storage.PageTable) {
        TVlxStoragePage** link = &head;
        while (TVlxStoragePage* page = *link) {
            if (!visit(*page)) {
                link = &page->NextInChain;
                continue;
            }
            *link = page->NextInChain;
            --storage.CachedPages;
            page->NextInChain = nullptr;
            page->SetState(TVlxStoragePage::Clean);
            page->StorageNo = 0;
            page->Position = 0;
            page->PinCount = 0;
            pool_[page->Size].push_back(page);
        }
    }
    PruneDirtyList(storage);
}

void TVlxPageManager::PruneDirtyList(TVlxStorage& storage)
{
    auto& list = storage.DirtyList;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [](TVlxStoragePage* page) {
                                  if (page->IsDirty())
                                      return false;
                                  page->InDirtyList = false;
                                  return true;
                              }),
               list.end());
}

void TVlxPageManager::ReleaseAllSweep(TVlxStorage& storage)
{
    storage.NoteChange();
    Sweep(storage, [](TVlxStoragePage&) { return true; });
}

void TVlxPageManager::RefreshSweep(TVlxStorage& storage)
{
    storage.NoteChange();
    Sweep(storage, [](TVlxStoragePage& page) {
        if (page.PinCount == 0)
            return true;
        page.SetState(TVlxStoragePage::Stale);
        return false;
    });
}

void TVlxPageManager::DiscardSweep(TVlxStorage& storage)
{
    storage.NoteChange();
    Sweep(storage, [](TVlxStoragePage& page) {
        if (!page.IsDirty())
            return false;
        if (page.PinCount == 0)
            return true;
        page.SetState(TVlxStoragePage::Stale);
        return false;
    });
}

void TVlxPageManager::TruncateSweep(TVlxStorage& storage, int32_t blockCount)
{
    storage.NoteChange();
    // Pages past the new end go; a pinned one stays stale until its site
    // moves, and is never written. A page across the new end stays: flushing
    // writes only its part before the end.
    const int64_t end = int64_t(blockCount) * BlockSize(storage);
    Sweep(storage, [end](TVlxStoragePage& page) {
        if (page.Position < end)
            return false;
        if (page.PinCount == 0)
            return true;
        page.SetState(TVlxStoragePage::Stale);
        return false;
    });
}

void TVlxPageManager::FlushStorage(TVlxStorage& storage, size_t oldest)
{
    reclaimFloor_ = 0; // the pages written become clean
    // A storage opened for reading is never written, whatever its file
    // system would allow; its changes stay in the cache.
    const bool dirty = std::any_of(storage.DirtyList.begin(), storage.DirtyList.end(),
                                   [](const TVlxStoragePage* page) { return page->IsDirty(); });
    if (storage.ReadOnly && dirty)
        RaiseError("Saving tile", "Cannot write tile to storage");
    // The file system is held for the writes before any page is looked at:
    // a wait for it (a single-file database's container that another thread
    // or process holds) is made with the lock set aside, and the pages are
    // taken as they are once it is held again.
    bool held = false;
    if (!storage.ReadOnly && dirty) {
        TkxWaitOutside outside(lock_, true);
        held = storage.FileSystem->BeginWrites();
    }
    try {
        if (oldest < storage.DirtyList.size())
            WriteOldestPages(storage, oldest);
        else
            WriteDirtyPages(storage);
    } catch (...) {
        if (held)
            storage.FileSystem->EndWrites();
        throw;
    }
    if (held)
        storage.FileSystem->EndWrites();
}

void TVlxPageManager::WriteDirtyPages(TVlxStorage& storage)
{
    const int32_t blockSize = BlockSize(storage);
    const int64_t length = storage.Length(blockSize);
    // Nothing changed since the last flush (a transaction's start, the
    // flush of a commit that wrote nothing): its length and its pages are
    // in the file already.
    if (storage.DirtyList.empty() && storage.FlushedLength == length
        && storage.FlushedChanges == storage.Changes.load(std::memory_order_relaxed))
        return;
    if (!storage.ReadOnly)
        storage.FileSystem->Truncate(storage.Handle, length);
    auto& list = storage.DirtyList;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        TVlxStoragePage& page = **it;
        if (!page.IsDirty())
            continue;
        // Only what lies before the end: a page that a truncation cut keeps
        // its part before the new end.
        const int32_t count = int32_t(std::min<int64_t>(page.Size, length - page.Position));
        try {
            if (count > 0
                && storage.FileSystem->WriteAt(storage.Handle, page.Buffer, page.Position, count) != count)
                RaiseError("Saving tile", "Cannot write tile to storage");
        } catch (...) {
            // What was written is clean; the rest stays dirty.
            PruneDirtyList(storage);
            throw;
        }
        page.SetState(TVlxStoragePage::Clean);
    }
    PruneDirtyList(storage);
    // Pages created but never changed are part of the file too.
    if (!storage.ReadOnly) {
        if (length > 0 && storage.FileSystem->GetFileSize(storage.Handle) < length) {
            const uint8_t zero = 0;
            if (storage.FileSystem->WriteAt(storage.Handle, &zero, length - 1, 1) != 1)
                RaiseError("Saving tile", "Cannot write tile to storage");
        }
        storage.FlushedLength = length;
        storage.FlushedChanges = storage.Changes.load(std::memory_order_relaxed);
    }
}

void TVlxPageManager::WriteOldestPages(TVlxStorage& storage, size_t count)
{
    // The file's length follows at the next full flush: until then a page
    // past its end makes it longer, and the pages cut off stay in it.
    const int64_t length = storage.Length(BlockSize(storage));
    // The pages changed least recently go: a page changed again and again
    // (a tree's upper nodes, a file's header, the tile being filled) stays
    // however early it was first changed, and is not written at every flush.
    std::vector<TVlxStoragePage*> pages;
    pages.reserve(storage.DirtyList.size());
    for (TVlxStoragePage* page : storage.DirtyList)
        if (page->IsDirty())
            pages.push_back(page);
    if (count < pages.size()) {
        std::nth_element(pages.begin(), pages.begin() + std::ptrdiff_t(count), pages.end(),
                         [](const TVlxStoragePage* a, const TVlxStoragePage* b) {
                             return TVlxCachedPage::Of(*a).LastChange < TVlxCachedPage::Of(*b).LastChange;
                         });
        pages.resize(count);
    }
    for (TVlxStoragePage* page : pages) {
        const int32_t size = int32_t(std::min<int64_t>(page->Size, length - page->Position));
        try {
            if (size > 0 && storage.FileSystem->WriteAt(storage.Handle, page->Buffer, page->Position, size) != size)
                RaiseError("Saving tile", "Cannot write tile to storage");
        } catch (...) {
            PruneDirtyList(storage);
            throw;
        }
        page->SetState(TVlxStoragePage::Clean);
    }
    PruneDirtyList(storage);
}

void TVlxPageManager::ForgetFile(TkxFileSystem* fileSystem, const std::string& name)
{
    TCriticalSectionGuard guard(lock_);
    const std::string key = fileSystem->FileKey(name);
    for (auto& storage : storages_) {
        if (!storage || storage->Closing || storage->FileSystem != fileSystem || storage->Key != key)
            continue;
        storage->NoteChange();
        Sweep(*storage, [](TVlxStoragePage& page) {
            if (page.IsDirty())
                return false;
            if (page.PinCount == 0)
                return true;
            page.SetState(TVlxStoragePage::Stale);
            return false;
        });
        const int64_t size = fileSystem->GetFileSize(storage->Handle);
        if (size >= 0) {
            const int32_t blockSize = BlockSize(*storage);
            storage->DataLength = size;
            storage->PageCount = int32_t((size + blockSize - 1) / blockSize);
        }
    }
}

void TVlxPageManager::CheckCacheSize()
{
    if (cacheSize_ >= cacheLimit_)
        TrimFreePages();
    // A sweep that leaves the cache over its limit (its pages changed and
    // not written, or in use) is not repeated until the cache has grown by
    // a quarter of the limit, or a flush has made pages clean: else every
    // page past the limit would sweep the whole cache again.
    if (cacheSize_ >= cacheLimit_ && cacheSize_ >= reclaimFloor_) {
        ReclaimCleanPages();
        // The pages the reclaim gave back serve the loads that follow (a
        // load that finds a page of its size in the pool takes it without
        // this check: the cache does not grow); only as many go as keep the
        // cache at its limit. Trimming the pool to 70 % of the limit here,
        // with the pages in use left at 15/16 of it, would free every page
        // given back, and each load after would allocate a new one.
        while (cacheSize_ >= cacheLimit_) {
            std::vector<TVlxStoragePage*>* fullest = FullestPoolClass(pool_);
            if (!fullest)
                break;
            TVlxStoragePage* page = fullest->back();
            fullest->pop_back();
            cacheSize_ -= page->Size;
            TVlxCachedPage::Delete(page);
        }
        reclaimFloor_ = cacheSize_ >= cacheLimit_ ? cacheSize_ + cacheLimit_ / 4 : 0;
        if (cacheSize_ >= cacheLimit_)
            Log(2, "Cache size is over limit (%d) but cannot be reduced", {cacheLimit_});
    }
}

void TVlxPageManager::TrimFreePages()
{
    while (double(cacheSize_) >= 0.7 * double(cacheLimit_)) {
        std::vector<TVlxStoragePage*>* fullest = FullestPoolClass(pool_);
        if (!fullest)
            return;
        const size_t keep = fullest->size() / 2;
        while (fullest->size() > keep) {
            TVlxStoragePage* page = fullest->back();
            fullest->pop_back();
            cacheSize_ -= page->Size;
            TVlxCachedPage::Delete(page);
        }
    }
}

void TVlxPageManager::ReclaimCleanPages()
{
    // A clock over the storages' page tables: from where the last reclaim
    // stopped, unused pages that are clean, or stale (of no use to anyone),
    // go back to the pool until the pages in the tables take less than the
    // limit less a sixteenth. A page asked for again since it was read (the
    // upper nodes of a tree, the leaves a run of lookups comes back to, the
    // pages a run of work returns to) is spared as often as it was, up to
    // MaxUses, each pass of the hand counting one down; so the hand goes
    // round at most MaxUses + 1 times. Pages read once go first, and no
    // more go than the target asks: giving back every page not asked for
    // again since the last reclaim emptied a cache too small for the work
    // of the very pages it then read again.
    int64_t pooled = 0;
    for (const auto& entry : pool_)
        pooled += int64_t(entry.first) * int64_t(entry.second.size());
    int64_t live = cacheSize_ - pooled;
    const int64_t target = cacheLimit_ - cacheLimit_ / 16;
    // Every slot, and each storage's end, MaxUses + 1 times.
    size_t steps = storages_.size() + 1;
    for (const auto& storage : storages_)
        if (storage)
            steps += storage->PageTable.size();
    steps *= TVlxStoragePage::MaxUses + 1;
    for (size_t step = 0; step < steps && live >= target; ++step) {
        if (handStorage_ >= storages_.size()) {
            handStorage_ = 0;
            handBucket_ = 0;
        }
        TVlxStorage* storage = storages_.empty() ? nullptr : storages_[handStorage_].get();
        if (!storage || handBucket_ >= storage->PageTable.size()) {
            ++handStorage_;
            handBucket_ = 0;
            continue;
        }
        bool listed = false;
        TVlxStoragePage** link = &storage->PageTable[handBucket_++];
        while (TVlxStoragePage* page = *link) {
            if (page->PinCount != 0 || page->IsDirty()) {
                link = &page->NextInChain;
                continue;
            }
            if (page->Uses > 0 && !page->IsStale()) {
                --page->Uses;
                link = &page->NextInChain;
                continue;
            }
            *link = page->NextInChain;
            --storage->CachedPages;
            listed = listed || page->InDirtyList;
            page->NextInChain = nullptr;
            page->SetState(TVlxStoragePage::Clean);
            page->StorageNo = 0;
            page->Position = 0;
            pool_[page->Size].push_back(page);
            live -= page->Size;
        }
        if (listed)
            PruneDirtyList(*storage);
    }
}
