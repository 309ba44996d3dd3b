// A virtual file of the compound file: its chain of pages and the pages it
// holds in memory. New pages get their page numbers only when they are
// committed, so a file written from start to end gets consecutive pages.
#include "kxCompoundFile.h"

#include "SysFormat.h"

#include <algorithm>
#include <cstring>

using namespace kxCompound;

// A negative size means that the entry has not been read yet and EnsureSize has to fetch it. The
// stored pair remembers the start page and size the entry was last known to hold, so that SetSize
// can tell whether the entry needs writing.
TkxVirtualFile::TkxVirtualFile(TkxCompoundFileImpl* owner, TkxVirtualDirectory* directory, int32_t entryIndex,
                               int32_t firstPage, int64_t size)
    : owner_(owner), directory_(directory), entryIndex_(entryIndex), firstPage_(firstPage), size_(size),
      storedFirstPage_(firstPage), storedSize_(size)
{
}

// Has to run before size_ or firstPage_ is used, because either may be out of date while size_ is
// negative. An entry that is gone leaves an empty file instead of an error.
void TkxVirtualFile::EnsureSize()
{
    if (size_ >= 0)
        return;
    TkxDirEntry entry;
    if (!owner_->ReadEntry(directory_, entryIndex_, entry) || entry.Name.empty()) {
        // The entry went away under us (another process deleted the file).
        firstPage_ = EndOfChain;
        size_ = 0;
    } else {
        firstPage_ = entry.FirstPage;
        size_ = entry.Size;
    }
    storedFirstPage_ = firstPage_;
    storedSize_ = size_;
    ForgetChain();
}

void TkxVirtualFile::SetSizeUnloaded()
{
    // A file without an entry keeps its size, as there is nothing to read it from again.
    if (HasEntry())
        size_ = -1;
    ForgetChain();
}

int64_t TkxVirtualFile::GetSize()
{
    EnsureSize();
    return size_;
}

bool TkxVirtualFile::IsEndOfFile(int64_t position)
{
    return position >= GetSize();
}

// Returns the bytes copied, which are fewer than asked for at the end of the file. With 8192-byte
// pages and a size of 9000, reading 3000 bytes at 8000 copies 192 from the first page and 808 from
// the second, and returns 1000.
int32_t TkxVirtualFile::ReadAt(void* buffer, int32_t count, int64_t position)
{
    EnsureSize();
    if (position < 0 || position > size_ || count <= 0)
        return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    int32_t done = 0;
    while (done < count && position < size_) {
        TkxCachedPage& page = PageFor(position, false);
        const int32_t offset = static_cast<int32_t>(position - page.Position);
        const int64_t chunk = std::min<int64_t>({count - done, PageSize - offset, size_ - position});
        std::memcpy(out + done, page.Buffer.get() + offset, static_cast<size_t>(chunk));
        done += static_cast<int32_t>(chunk);
        position += chunk;
    }
    return done;
}

// Writing may start inside the file or exactly at its end; a start beyond the end returns 0, so no
// gap can arise. The new size is kept in memory here, and the directory entry is not written.
int32_t TkxVirtualFile::WriteAt(const void* buffer, int32_t count, int64_t position)
{
    EnsureSize();
    if (position < 0 || position > size_ || count <= 0)
        return 0;
    const auto* in = static_cast<const uint8_t*>(buffer);
    int32_t done = 0;
    while (done < count) {
        TkxCachedPage& page = PageFor(position, true);
        const int32_t offset = static_cast<int32_t>(position - page.Position);
        const int32_t chunk = std::min(count - done, PageSize - offset);
        std::memcpy(page.Buffer.get() + offset, in + done, static_cast<size_t>(chunk));
        page.Flags |= TkxCachedPage::cpDirty;
        done += chunk;
        position += chunk;
        // The size has to grow with each chunk, because PageFor recognises an append by position
        // == size_. Writing 20000 bytes to an empty file moves it to 8192, 16384 and 20000, and
        // each full page makes the next call append a new one.
        if (position > size_)
            size_ = position;
    }
    return done;
}

// The returned slot may be reused by a later call that appends, so callers fetch the page again
// for each chunk instead of keeping the reference.
TkxCachedPage& TkxVirtualFile::PageFor(int64_t position, bool forWrite)
{
    // An empty file that owns a page already (the root directory always
    // starts at page 1) writes into that page.
    const bool pageOwned = position == 0 && firstPage_ != EndOfChain;
    if (forWrite && position == size_ && position % PageSize == 0 && !pageOwned) {
        // Append at a page boundary: make room first.
        CommitPages(true);
        TkxCachedPage& slot = TakeSlot();
        // A reused slot still holds another page's bytes, and the whole page is written later, not
        // just the part that gets filled.
        std::memset(slot.Buffer.get(), 0, PageSize);
        slot.Flags = TkxCachedPage::cpNew;
        // CommitPage replaces this with a real page number when the page is first written.
        slot.PageNo = NoPage;
        slot.Position = position;
        return slot;
    }
    // Free slots keep their old position, so the flag has to be tested before the range.
    for (auto& page : pages_)
        if (!(page.Flags & TkxCachedPage::cpFree) && page.Position <= position
            && position < page.Position + PageSize)
            return page;
    return LoadSlot(position - position % PageSize);
}

// Puts the slot at the front of the list, which keeps the pages taken first at the back, where
// CommitPages starts. The caller must set flags, page number and position, as a reused slot still
// carries the old ones.
TkxCachedPage& TkxVirtualFile::TakeSlot()
{
    for (auto it = pages_.begin(); it != pages_.end(); ++it) {
        if (it->Flags & TkxCachedPage::cpFree) {
            pages_.splice(pages_.begin(), pages_, it);
            return pages_.front();
        }
    }
    TkxCachedPage page;
    page.Buffer = std::make_unique<uint8_t[]>(PageSize); // zero-filled
    pages_.push_front(std::move(page));
    return pages_.front();
}

TkxCachedPage& TkxVirtualFile::LoadSlot(int64_t pagePosition)
{
    // Looked up before a slot is taken, so that a damaged chain is reported without touching the
    // cache.
    const int32_t pageNo = PageAtIndex(pagePosition / PageSize);
    TkxCachedPage& slot = TakeSlot();
    slot.Flags = TkxCachedPage::cpFree; // stays free should the read raise
    owner_->ReadPage(pageNo, slot.Buffer.get());
    slot.PageNo = pageNo;
    slot.Position = pagePosition;
    slot.Flags = 0;
    return slot;
}

// Follows the links from the first page, or from the place the last call reached if that is not
// past the index. After index 4, index 5 costs one link, while index 3 starts again at the first
// page.
int32_t TkxVirtualFile::PageAtIndex(int64_t index)
{
    if (firstPage_ == EndOfChain)
        owner_->RaiseDamaged(Format("a file starting at no page holds byte %d", {index * PageSize}));
    owner_->CheckPageNo(firstPage_, "first page");
    int32_t page = firstPage_;
    int64_t i = 0;
    if (walkIndex_ >= 0 && walkIndex_ <= index) {
        i = walkIndex_;
        page = walkPage_;
    }
    for (; i < index; ++i) {
        const int32_t next = owner_->GetLink(page);
        if (next == EndOfChain)
            owner_->RaiseDamaged(
                Format("the chain starting at page %d is shorter than its file", {firstPage_}));
        owner_->CheckPageNo(next, "page link");
        page = next;
    }
    walkIndex_ = index;
    walkPage_ = page;
    return page;
}

// Returns EndOfChain and length 0 for a file without pages. A chain with more links than the
// container has pages must visit one twice, which is how a circle is found.
int32_t TkxVirtualFile::LastPage(int64_t* chainLength)
{
    int64_t length = 0;
    int32_t page = firstPage_;
    if (page != EndOfChain) {
        owner_->CheckPageNo(page, "first page");
        length = 1;
        const int64_t limit = owner_->PageCount();
        for (int32_t next = owner_->GetLink(page); next != EndOfChain; next = owner_->GetLink(page)) {
            owner_->CheckPageNo(next, "page link");
            if (++length > limit)
                owner_->RaiseDamaged(Format("the chain starting at page %d runs in a circle", {firstPage_}));
            page = next;
        }
    }
    if (chainLength)
        *chainLength = length;
    return page;
}

void TkxVirtualFile::CommitPage(TkxCachedPage& page)
{
    if (page.Flags & TkxCachedPage::cpNew) {
        // The remembered last page spares a walk over the whole chain for every page appended.
        const int32_t last = lastPage_ != NoPage ? lastPage_ : LastPage(nullptr);
        const int32_t allocated = owner_->Allocate(last, 1);
        lastPage_ = allocated;
        if (firstPage_ == EndOfChain)
            firstPage_ = allocated;
        page.PageNo = allocated;
        page.Flags &= static_cast<uint8_t>(~TkxCachedPage::cpNew);
    }
    page.Flags &= static_cast<uint8_t>(~TkxCachedPage::cpDirty);
    owner_->WritePage(page.PageNo, page.Buffer.get(), firstPage_);
}

bool TkxVirtualFile::CommitPages(bool freePages)
{
    // Clears the flag when the function is left, also when writing a page raises.
    struct BusyFlag {
        bool& flag;
        ~BusyFlag() { flag = false; }
    } busy {busy_};
    busy_ = true;
    bool wrote = false;
    // Oldest first: new pages then take their places in the chain in order.
    for (auto it = pages_.rbegin(); it != pages_.rend(); ++it) {
        if (it->Flags & TkxCachedPage::cpFree)
            continue;
        if (it->Flags & (TkxCachedPage::cpNew | TkxCachedPage::cpDirty)) {
            CommitPage(*it);
            wrote = true;
        }
    }
    // Slots are freed after the whole pass, when their contents have been written; pinned pages
    // stay loaded.
    if (freePages)
        for (auto& page : pages_)
            if (!(page.Flags & TkxCachedPage::cpPinned))
                page.Flags = TkxCachedPage::cpFree;
    return wrote;
}

bool TkxVirtualFile::HasUnwrittenPages() const
{
    for (const auto& page : pages_)
        if (!(page.Flags & TkxCachedPage::cpFree)
            && (page.Flags & (TkxCachedPage::cpNew | TkxCachedPage::cpDirty)))
            return true;
    return false;
}

// Discards pages without writing them, changed ones included; pinned pages stay even beyond the
// position.
void TkxVirtualFile::DropPagesFrom(int64_t position)
{
    for (auto& page : pages_)
        if (!(page.Flags & (TkxCachedPage::cpFree | TkxCachedPage::cpPinned)) && page.Position >= position)
            page.Flags = TkxCachedPage::cpFree;
}

void TkxVirtualFile::FreeAllPages()
{
    for (auto& page : pages_)
        if (!(page.Flags & TkxCachedPage::cpPinned))
            page.Flags = TkxCachedPage::cpFree;
}

// Cuts or extends the chain to the pages the size needs, then brings the entry up to date. With
// 8192-byte pages, 30000 bytes need four, 100 bytes one and 0 bytes none.
void TkxVirtualFile::SetSize(int64_t size)
{
    EnsureSize();
    if (size < 0)
        size = 0;
    const int64_t oldSize = size_;
    const int64_t rounded = (size + PageSize - 1) / PageSize * PageSize;
    const int64_t wantPages = rounded / PageSize;
    // Tested before anything is dropped or written, so a size that is too large leaves cache and
    // chain as they were.
    if (wantPages > TkxCompoundFileSettings::MaxPageCount.load())
        owner_->RaiseFull();

    // Pages beyond the new end go first, or the commit below would allocate and write pages that
    // are freed right after.
    DropPagesFrom(rounded);
    // The chain must match the pages that are still cached before it changes.
    CommitPages(false);

    ForgetChain();
    int64_t havePages = 0;
    const int32_t last = LastPage(&havePages);
    bool freed = false;
    if (havePages > wantPages) {
        if (wantPages == 0) {
            owner_->FreeChain(firstPage_);
            firstPage_ = EndOfChain;
        } else {
            const int32_t keepLast = PageAtIndex(wantPages - 1);
            // The rest has to be read before the link to it is overwritten, and the cut comes
            // before the freeing, so that the kept part never leads into freed pages.
            const int32_t rest = owner_->GetLink(keepLast);
            owner_->SetLink(keepLast, EndOfChain);
            owner_->FreeChain(rest);
        }
        freed = true;
    } else if (havePages < wantPages) {
        const int32_t more = static_cast<int32_t>(wantPages - havePages);
        const int32_t first = owner_->Allocate(last, more);
        if (firstPage_ == EndOfChain)
            firstPage_ = first;
        // Reused pages still hold what their last file left there.
        for (int32_t page = first, i = 0; i < more; ++i, page = owner_->GetLink(page))
            owner_->WriteZeroPage(page);
    }
    ForgetChain();
    if (freed)
        owner_->ShrinkContainer();
    owner_->SetOsFileSize();
    owner_->FlushFile(owner_->allocFile_);

    size_ = size;
    if (size > oldSize && oldSize % PageSize != 0) {
        // Bytes after the old end of its last page read as zeros too.
        const int64_t tailEnd = std::min<int64_t>(size, (oldSize / PageSize + 1) * PageSize);
        // Growing from 20000 to 30000 clears 4576 bytes, up to the page end at 24576; growing from
        // 100 to 200 clears just the 100 bytes up to the new size.
        std::vector<uint8_t> zeros(static_cast<size_t>(tailEnd - oldSize));
        WriteAt(zeros.data(), static_cast<int32_t>(zeros.size()), oldSize);
    }
    if (HasEntry() && (firstPage_ != storedFirstPage_ || size_ != storedSize_))
        owner_->WriteFileEntry(this);
    owner_->FlushFile(owner_->rootDir_);
}
