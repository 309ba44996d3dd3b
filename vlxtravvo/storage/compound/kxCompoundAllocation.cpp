// The allocation file of a compound file (header and page table), page
// allocation and freeing, and the pages on disk.
#include "kxCompoundFile.h"

#include "SysFormat.h"
#include "WinError.h"
#include "kxByteOrder.h"

#include <cstring>
#include <vector>

using namespace kxCompound;

namespace {

using kxLE::GetI32;
using kxLE::PutI32;

// Keeps the nesting of page-table reads bounded: a damaged table must not
// send the walks round in circles.
struct DepthGuard {
    // Held by reference, so the caller's counter itself is counted back in the destructor, also
    // when a read throws.
    int32_t& depth;
    explicit DepthGuard(int32_t& d) : depth(d) { ++depth; }
    ~DepthGuard() { --depth; }
};

} // namespace

void TkxCompoundFileImpl::RaiseDamaged(const std::string& what) const
{
    throw EkxCompoundFileError(Format("Compound file %s is damaged: %s.", {FileName, what}));
}

void TkxCompoundFileImpl::RaiseFull() const
{
    throw EkxCompoundFileError(Format("Compound file %s cannot grow beyond %d pages.",
                                      {FileName, TkxCompoundFileSettings::MaxPageCount.load()}));
}

int32_t TkxCompoundFileImpl::HeaderInt(int32_t offset) const
{
    return GetI32(headerPage_->Buffer.get() + offset);
}

void TkxCompoundFileImpl::SetHeaderInt(int32_t offset, int32_t value)
{
    PutI32(headerPage_->Buffer.get() + offset, value);
    // The value changes only in the cached page; the flag marks that page as one that still has to
    // be written out.
    headerPage_->Flags |= TkxCachedPage::cpDirty;
}

int32_t TkxCompoundFileImpl::PageCount()
{
    return HeaderInt(OffPageCount);
}

int32_t TkxCompoundFileImpl::ChangeCounter()
{
    return HeaderInt(OffChangeCounter);
}

int32_t TkxCompoundFileImpl::FreeHead()
{
    return HeaderInt(OffFreeHead);
}

int64_t TkxCompoundFileImpl::AllocationFileSize()
{
    return allocFile_->GetSize();
}

// Valid numbers run from 0 to PageCount() - 1: in a container of 10 pages, 9 passes and 10 raises.
void TkxCompoundFileImpl::CheckPageNo(int32_t page, const char* what)
{
    // Pages 0 and 1 start the allocation file and the root directory.
    if (page < 0 || page >= PageCount())
        RaiseDamaged(Format("%s %d lies outside the %d pages", {what, page, PageCount()}));
}

// Reads the entry through the allocation file, which is itself a chain of pages, so one read can
// call for further links. The value comes back unchecked; CheckedLink is for callers that go on to
// use it as a page number.
int32_t TkxCompoundFileImpl::GetLink(int32_t page)
{
    CheckPageNo(page, "page");
    DepthGuard guard(linkDepth_);
    // The guard has already counted this call, so 200 nested reads pass and the next one raises.
    if (linkDepth_ > 200)
        RaiseDamaged("the page table refers to itself");
    uint8_t bytes[4];
    if (allocFile_->ReadAt(bytes, 4, PageTableStart + 4LL * page) != 4)
        RaiseDamaged(Format("no page table entry for page %d", {page}));
    return GetI32(bytes);
}

int32_t TkxCompoundFileImpl::CheckedLink(int32_t page)
{
    const int32_t next = GetLink(page);
    // EndOfChain is the one value outside the page range that a sound chain may hold.
    if (next != EndOfChain)
        CheckPageNo(next, "page link");
    return next;
}

// Checks neither number: callers pass pages they have already checked or just added.
// ShrinkContainer also stores NoPage this way.
void TkxCompoundFileImpl::SetLink(int32_t page, int32_t value)
{
    uint8_t bytes[4];
    PutI32(bytes, value);
    if (allocFile_->WriteAt(bytes, 4, PageTableStart + 4LL * page) != 4)
        RaiseDamaged(Format("no page table entry for page %d", {page}));
}

void TkxCompoundFileImpl::CheckFreeList()
{
    if (freeListChecked_)
        return;
    // Every page at most once, and each inside the container: a list that
    // comes back to a page would hand it out twice.
    const int32_t count = PageCount();
    std::vector<bool> seen(static_cast<size_t>(count), false);
    // Each page is checked at the top of the round, before its link is read, so the plain GetLink
    // is enough here.
    for (int32_t page = FreeHead(); page != EndOfChain; page = GetLink(page)) {
        CheckPageNo(page, "free page");
        if (seen[static_cast<size_t>(page)])
            RaiseDamaged("the free list runs in a circle");
        seen[static_cast<size_t>(page)] = true;
    }
    // Set only after a complete walk: a list that raised is walked again at the next call.
    freeListChecked_ = true;
}

// Takes n pages, from the free list first and then from the end of the container, and links them
// behind after, or as a new chain when after is EndOfChain. The result is the first new page, or
// EndOfChain for n = 0. The link of after is overwritten, so it must be the last page of its
// chain.
int32_t TkxCompoundFileImpl::Allocate(int32_t after, int32_t n)
{
    CheckFreeList();
    // Count the free pages first, so that a refused growth changes nothing.
    int32_t fromFreeList = 0;
    for (int32_t page = FreeHead(); page != EndOfChain && fromFreeList < n; ++fromFreeList) {
        CheckPageNo(page, "free page");
        if (fromFreeList > PageCount())
            RaiseDamaged("the free list runs in a circle");
        page = GetLink(page);
    }
    const int32_t appended = n - fromFreeList;
    int32_t pageCount = PageCount();
    int32_t allocLast = 0;
    int64_t allocPages = 0;
    int32_t grow = 0;
    if (appended > 0) {
        allocLast = allocFile_->LastPage(&allocPages);
        // The table needs entries for its own new pages too, hence g on both sides of the
        // comparison. With 10 pages and 3 to append it must hold 14 entries, one of them spare; if
        // it has to grow by a page, 15. Each round adds a whole page of room but only 4 bytes of
        // need, so the loop ends.
        const auto need
            = [&](int64_t g) { return PageTableStart + 4 * (int64_t(pageCount) + appended + g + 1); };
        while ((allocPages + grow) * PageSize < need(grow))
            ++grow;
        // Tested before the first write, with the table's own new pages counted in; reaching the
        // maximum exactly is allowed.
        if (int64_t(pageCount) + grow + appended > TkxCompoundFileSettings::MaxPageCount.load())
            RaiseFull();
    }

    int32_t first = EndOfChain;
    int32_t previous = after;
    const auto append = [&](int32_t page) {
        if (previous != EndOfChain)
            SetLink(previous, page);
        if (first == EndOfChain)
            first = page;
        previous = page;
    };
    for (int32_t i = 0; i < fromFreeList; ++i) {
        const int32_t page = FreeHead();
        // The head moves on while the page still carries its free-list link, which the next append
        // or the closing SetLink overwrites. With the free list 7, 4, 9, after = 5 and n = 2, the
        // head ends at 9, the chain reads 5, 7, 4, and 7 is returned.
        SetHeaderInt(OffFreeHead, CheckedLink(page));
        append(page);
    }
    if (appended > 0) {
        // The page table grows first, its new pages at the end of the container.
        allocFile_->size_ += 4LL * (grow + appended);
        // The new table pages enter the cache as zeroed, dirty slots before any link is written,
        // because the entries written below may lie in these very pages.
        for (int32_t i = 0; i < grow; ++i) {
            const int32_t page = pageCount + i;
            TkxCachedPage& slot = allocFile_->TakeSlot();
            std::memset(slot.Buffer.get(), 0, PageSize);
            slot.PageNo = page;
            slot.Position = (allocPages + i) * PageSize;
            slot.Flags = TkxCachedPage::cpDirty;
        }
        for (int32_t i = 0; i < grow; ++i) {
            SetLink(allocLast, pageCount + i);
            allocLast = pageCount + i;
        }
        if (grow > 0)
            SetLink(allocLast, EndOfChain);
        pageCount += grow;
        // Table pages come first, then the caller's: with 10 pages, grow = 1 and appended = 3,
        // page 10 joins the table, pages 11 to 13 go to the caller, and the count becomes 14.
        SetHeaderInt(OffPageCount, pageCount + appended);
        for (int32_t i = 0; i < appended; ++i)
            append(pageCount + i);
    }
    // A page from the free list still links to the next free one; without this end mark the chain
    // would run on into the free list.
    if (previous != EndOfChain)
        SetLink(previous, EndOfChain);
    return first;
}

// Puts the whole chain in front of the free list by changing one link and the head. Nothing is
// written until the walk has reached the end, so a damaged chain raises with the list unchanged.
void TkxCompoundFileImpl::FreeChain(int32_t first)
{
    if (first == EndOfChain)
        return;
    CheckFreeList();
    CheckPageNo(first, "page");
    int32_t last = first;
    const int32_t limit = PageCount();
    int32_t length = 1;
    for (int32_t next = CheckedLink(last); next != EndOfChain; next = CheckedLink(last)) {
        if (++length > limit)
            RaiseDamaged("a freed chain runs in a circle");
        last = next;
    }
    // The old head must be stored in the last page before it is replaced. Freeing the chain 5, 8
    // with 3 as head gives 5, 8, 3.
    SetLink(last, FreeHead());
    SetHeaderInt(OffFreeHead, first);
}

// On a hit, predecessor receives the page whose link leads here, or EndOfChain if the page is the
// head; the caller needs it to unlink the page. On a miss it is left alone.
bool TkxCompoundFileImpl::InFreeList(int32_t page, int32_t* predecessor)
{
    int32_t previous = EndOfChain;
    int32_t steps = 0;
    for (int32_t p = FreeHead(); p != EndOfChain; p = CheckedLink(p)) {
        CheckPageNo(p, "free page");
        if (p == page) {
            *predecessor = previous;
            return true;
        }
        if (++steps > PageCount())
            RaiseDamaged("the free list runs in a circle");
        previous = p;
    }
    return false;
}

// Cuts free pages off the end until the last page is in use, and keeps at least two. With 10 pages
// and the free list 9, 4, 8, it cuts 9 and then 8, and stops at 7 with page 4 still free. The
// table's own pages are not in the free list, so one of them at the end stops it too.
void TkxCompoundFileImpl::ShrinkContainer()
{
    int32_t predecessor = EndOfChain;
    while (PageCount() > 2 && InFreeList(PageCount() - 1, &predecessor)) {
        const int32_t page = PageCount() - 1;
        const int32_t next = GetLink(page);
        if (predecessor == EndOfChain)
            SetHeaderInt(OffFreeHead, next);
        else
            SetLink(predecessor, next);
        // Written while the entry still lies inside the allocation file; the new size below ends
        // just before it.
        SetLink(page, NoPage);
        SetHeaderInt(OffPageCount, page);
        allocFile_->size_ = PageTableStart + 4LL * page;
    }
}

void TkxCompoundFileImpl::SetOsFileSize()
{
    // The file takes its size with the next commit; pages cut off leave the
    // pending set.
    pendingSize_ = int64_t(PageCount()) * PageSize;
    // The map is ordered by page number, so everything from the new count onwards goes; left in,
    // those pages would be written past the new end.
    pendingPages_.erase(pendingPages_.lower_bound(PageCount()), pendingPages_.end());
}

void TkxCompoundFileImpl::ReadPage(int32_t page, uint8_t* buffer)
{
    // Pending pages come first: until the commit, the container file still holds their older
    // contents.
    if (auto pending = pendingPages_.find(page); pending != pendingPages_.end()) {
        std::memcpy(buffer, pending->second.data(), PageSize);
        return;
    }
    const int64_t position = int64_t(page) * PageSize;
    if (position >= diskSize_ && position < pendingSize_) {
        // A page of a growth not committed yet that nothing wrote.
        std::memset(buffer, 0, PageSize);
        return;
    }
    int32_t got;
    if (page == 0) {
        // The lock bytes are never read: another process may hold them.
        std::memset(buffer, 0, PageSize);
        got = FileReadAt(handle_, buffer, 0, LockBytesStart);
        if (got == LockBytesStart) {
            const int32_t rest
                = FileReadAt(handle_, buffer + PageTableStart, PageTableStart, PageSize - PageTableStart);
            // The skipped lock bytes count as read, so a complete page 0 yields PageSize and is
            // not zeroed at the tail below.
            got = rest < 0 ? rest : PageTableStart + rest;
        }
    } else {
        got = FileReadAt(handle_, buffer, position, PageSize);
    }
    if (got < 0)
        throw EkxCompoundFileError(Format("Fatal compound file error: Cannot read page %d: %s",
                                          {page, SysErrorMessage(GetLastError())}));
    // Page 0 may be empty and then reads as zeros; for another page, no bytes at all means damage.
    // A page cut short is filled up with zeros.
    if (got == 0 && page > 0)
        RaiseDamaged(Format("page %d lies beyond the end of the file", {page}));
    if (got < PageSize)
        std::memset(buffer + got, 0, static_cast<size_t>(PageSize - got));
}

// Writes nothing to disk: it keeps a copy that ReadPage returns from now on and CommitPending puts
// into the journal. A second write of the same page replaces the first.
void TkxCompoundFileImpl::WritePage(int32_t page, const uint8_t* buffer, int32_t)
{
    if (page < 0 || int64_t(page) >= TkxCompoundFileSettings::MaxPageCount.load())
        RaiseFull();
    std::vector<uint8_t>& pending = pendingPages_[page];
    pending.assign(buffer, buffer + PageSize);
    // Keeps the pending copy equal to what ReadPage gives for page 0 from disk, where the lock
    // bytes read as zeros.
    if (page == 0)
        std::memset(pending.data() + LockBytesStart, 0, PageTableStart - LockBytesStart);
}

void TkxCompoundFileImpl::WriteZeroPage(int32_t page)
{
    static const uint8_t zeros[PageSize] = {};
    WritePage(page, zeros, page);
}
