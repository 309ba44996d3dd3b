// A page site: stands on one client page and pins the cached page that
// holds it. Positioning runs under the manager's lock; reading and writing
// bytes of a pinned page do not need it (the pin keeps the page in place).
#include "VlxPageMan.h"

#include "SysFormat.h"
#include "kxMemory.h"

#include <cstring>

// The site enters itself in the client's set as a raw pointer, so its address must stay the same
// until the destructor takes it out again.
TVlxStoragePageSite::TVlxStoragePageSite(TVlxClientStorage& client) : client_(&client)
{
    client_->sites_.insert(this);
}

// A null client_ means the site is already detached, so there is no pin to give back and no set to
// leave. An error from Unpin is swallowed so that the erase below still runs; otherwise the client
// would keep a pointer to a dead site.
TVlxStoragePageSite::~TVlxStoragePageSite()
{
    if (!client_)
        return;
    try {
        Unpin();
    } catch (...) {
        // Nothing to report from a destructor.
    }
    client_->sites_.erase(this);
}

TVlxClientStorage& TVlxStoragePageSite::CheckedClient()
{
    if (!client_)
        throw EVlxPageManager("Page site without a storage");
    if (!client_->IsOpen())
        throw EVlxPageManager(Format("Storage \"%s\" is not open", {client_->FileName}));
    return *client_;
}

// Gives the pin back under the manager's lock. Position calls this with the lock already held, so
// the lock has to admit the same thread twice. page_ is cleared before the page may be recycled,
// so the site never points at a page handed back. A current page whose count falls to zero simply
// stays cached.
void TVlxStoragePageSite::Unpin()
{
    if (!page_)
        return;
    TVlxPageManager& manager = client_->Manager();
    TCriticalSectionGuard guard(manager.Lock());
    TVlxStoragePage* page = page_;
    page_ = nullptr;
    --page->PinCount;
    // A stale page that nobody holds is of no further use.
    if (page->PinCount == 0 && page->IsStale() && client_->IsOpen())
        manager.RecyclePage(manager.Storage(client_->StorageNo()), page);
}

// Walks one hash chain of the page table; the caller holds the lock. With 8192-byte tiles, tile
// 24576 has index 3, taken modulo the table's size. Position and size are both compared, since
// other pages can share the chain, and a stale copy does not count.
bool TVlxStoragePageSite::IsCached(const TVlxStorage& storage, int64_t tile, int32_t size)
{
    for (TVlxStoragePage* p = storage.PageTable[size_t(tile / size) % storage.PageTable.size()]; p;
         p = p->NextInChain)
        if (p->Position == tile && p->Size == size && !p->IsStale())
            return true;
    return false;
}

// Maps client page n to the cached tile that holds it and moves the pin there. A held page that is
// still right is kept, a stale one is re-read or exchanged, and otherwise the pin passes to
// another page. If the tile lies past the storage's length and create is false, no error is
// raised: the site ends with no page and pageNo_ at -1.
void TVlxStoragePageSite::Position(int32_t n, bool create)
{
    TVlxClientStorage& client = CheckedClient();
    TVlxPageManager& manager = client.Manager();
    TCriticalSectionGuard guard(manager.Lock());
    TVlxStorage& storage = manager.Storage(client.StorageNo());
    const int32_t blockSize = storage.FileSystem->GetBlockSize();
    const int32_t size = storage.TileSize(blockSize);
    const int64_t position = int64_t(n) * client.GetPageSize();
    // Rounds down to a tile boundary. With client pages of 4096 and tiles of 8192, page 3 starts
    // at 12288, so the tile is 8192 and the offset 4096. A negative n is refused just below,
    // before the tile is used as an index.
    const int64_t tile = position / size * size;
    // The page count is a 32-bit number of blocks.
    if (n < 0 || (tile + size + blockSize - 1) / blockSize > INT32_MAX)
        manager.RaiseError("Loading page", "Invalid page no");
    // The client page's offset inside the tile.
    const int32_t offset = int32_t(position - tile);

    if (page_) {
        TVlxStoragePage* held = page_;
        const bool sameSpot = held->Position == tile && held->Size == size;
        if (sameSpot && held->IsStale() && tile < storage.Length(blockSize)) {
            // Re-read in place unless a current copy of the page exists.
            bool current = false;
            for (TVlxStoragePage* p = storage.PageTable[size_t(tile / size) % storage.PageTable.size()]; p;
                 p = p->NextInChain)
                current = current || (p->Position == tile && p->Size == size && !p->IsStale());
            if (!current) {
                try {
                    // Reloading in place keeps the same object and its pins, so other sites
                    // standing on this page get the fresh bytes too.
                    manager.ReloadPage(storage, *held);
                } catch (...) {
                    // After a failed re-read the pin is dropped and the number reset, so the site
                    // does not go on holding bytes that are not current.
                    Unpin();
                    pageNo_ = -1;
                    throw;
                }
            }
        }
        // Also reached for a stale page at the right spot, when a current copy exists elsewhere or
        // the tile now lies past the end.
        if (!sameSpot || held->IsStale()) {
            page_ = nullptr;
            --held->PinCount;
            // Forward scans give pages back as they go: the page must have been loaded by this
            // site and the move must be to the very next tile, such as from 0 to 8192. Pages that
            // were cached beforehand are left for others, and pinned or dirty ones are not
            // recycled here.
            const bool passedOver
                = PassOverPages && loadedHere_ && held->Size == size && tile == held->Position + size;
            if (held->PinCount == 0 && !held->IsDirty() && (held->IsStale() || held->Size != size || passedOver))
                manager.RecyclePage(storage, held);
        }
    }
    if (!page_) {
        // Reset before loading, so that an exception from the manager leaves the site plainly
        // without a page.
        pageNo_ = -1;
        loadedHere_ = false;
        if (tile < storage.Length(blockSize)) {
            if (PassOverPages)
                loadedHere_ = !IsCached(storage, tile, size);
            page_ = manager.GetPage(storage, client.StorageNo(), tile, size);
        } else if (create) {
            page_ = manager.NewPage(storage, client.StorageNo(), tile, size);
        }
        if (page_)
            ++page_->PinCount;
    }
    pageNo_ = page_ ? n : -1;
    offset_ = offset;
}

// Checks only that the page's first byte lies within the storage. With two blocks of 8192 and
// client pages of that size, page 2 starts at 16384 and is refused. The products are 64-bit so
// that large page numbers cannot wrap.
void TVlxStoragePageSite::GoToPage(int32_t n)
{
    TVlxClientStorage& client = CheckedClient();
    TVlxPageManager& manager = client.Manager();
    TCriticalSectionGuard guard(manager.Lock());
    // The page must lie within the storage's blocks (the client's page
    // count, read here under the lock already held).
    const TVlxStorage& storage = manager.Storage(client.StorageNo());
    const int64_t bytes = int64_t(storage.PageCount) * storage.FileSystem->GetBlockSize();
    const int32_t pageSize = client.GetPageSize();
    if (n < 0 || pageSize <= 0 || int64_t(n) * pageSize >= bytes)
        manager.RaiseError("Loading page", "Invalid page no");
    Position(n, false);
}

// Creates a page only where the tile lies past the storage's length; an existing page is merely
// positioned on, with its contents kept.
void TVlxStoragePageSite::GoToNewPage(int32_t n)
{
    Position(n, true);
}

// Gives up the page but not the registration, so the site can be positioned again later.
void TVlxStoragePageSite::Release()
{
    if (client_)
        Unpin();
    pageNo_ = -1;
}

// Resolves a stale page anew before handing out a pointer; if that leaves no page, Span raises the
// error. forWrite only selects the message, so writers must call MarkDirty themselves.
uint8_t* TVlxStoragePageSite::Access(int32_t offset, int32_t count, bool forWrite)
{
    TVlxClientStorage& client = CheckedClient();
    if (page_ && page_->IsStale())
        Position(pageNo_, false);
    return Span(client, offset, count, forWrite ? "Saving page" : "Loading page");
}

uint8_t* TVlxStoragePageSite::Span(TVlxClientStorage& client, int32_t offset, int32_t count,
                                   const char* context)
{
    if (!page_)
        client.Manager().RaiseError(context, "No page");
    const int64_t end = int64_t(offset) + count;
    // Two limits apply: the client page's own end and the cached page's end. They differ when
    // another client has changed the tile size: a 3000-byte page at offset 6000 of an 8192-byte
    // tile has its last byte refused, as 6000 + 3000 exceeds 8192.
    if (offset < 0 || count < 0 || end > client.GetPageSize() || offset_ + end > page_->Size)
        client.Manager().RaiseError(context,
                                    Format("Bytes %d to %d lie outside the page", {offset, int32_t(end)}));
    return page_->Buffer + offset_ + offset;
}

void TVlxStoragePageSite::MarkDirty()
{
    TVlxClientStorage& client = CheckedClient();
    if (!page_)
        return;
    TVlxPageManager& manager = client.Manager();
    TCriticalSectionGuard guard(manager.Lock());
    manager.SetDirty(manager.Storage(client.StorageNo()), *page_, client.ClientNumber());
}

void TVlxStoragePageSite::ReadBytes(int32_t offset, void* buffer, int32_t count, int32_t bufferOffset)
{
    const uint8_t* source = Access(offset, count, false);
    std::memcpy(static_cast<uint8_t*>(buffer) + bufferOffset, source, size_t(count));
}

void TVlxStoragePageSite::WriteBytes(const void* buffer, int32_t bufferOffset, int32_t count, int32_t offset)
{
    uint8_t* target = Access(offset, count, true);
    std::memcpy(target, static_cast<const uint8_t*>(buffer) + bufferOffset, size_t(count));
    MarkDirty();
}

// Both ranges are checked before a byte moves, and they may overlap, hence memmove.
void TVlxStoragePageSite::MoveBytes(int32_t fromOffset, int32_t toOffset, int32_t count)
{
    uint8_t* source = Access(fromOffset, count, false);
    uint8_t* target = Access(toOffset, count, true);
    std::memmove(target, source, size_t(count));
    MarkDirty();
}

uint16_t TVlxStoragePageSite::ReadWord(int32_t offset)
{
    return TkxMemory::ReadWord(Access(offset, 2, false), 0);
}

int32_t TVlxStoragePageSite::ReadInteger(int32_t offset)
{
    return TkxMemory::ReadInteger(Access(offset, 4, false), 0);
}

void TVlxStoragePageSite::WriteWord(int32_t offset, uint16_t value)
{
    TkxMemory::WriteWord(Access(offset, 2, true), 0, value);
    MarkDirty();
}

void TVlxStoragePageSite::WriteInteger(int32_t offset, int32_t value)
{
    TkxMemory::WriteInteger(Access(offset, 4, true), 0, value);
    MarkDirty();
}

// Both sites may stand on the same cached page, so the ranges can overlap. Only this site's page
// is marked dirty.
void TVlxStoragePageSite::CopyFrom(TVlxStoragePageSite& other, int32_t sourceOffset, int32_t count,
                                   int32_t targetOffset)
{
    const uint8_t* source = other.Access(sourceOffset, count, false);
    uint8_t* target = Access(targetOffset, count, true);
    std::memmove(target, source, size_t(count));
    MarkDirty();
}

// Unlike Access, this does not re-read a stale page. Whoever writes through the pointer must call
// MarkDirty.
uint8_t* TVlxStoragePageSite::Data()
{
    if (!page_)
        return nullptr;
    TVlxClientStorage& client = CheckedClient();
    return Span(client, 0, client.GetPageSize(), "Loading page");
}

// Leaves this site standing on page n. The client's own site serves as the source holder and is
// moved to the copied page; if this is that site, or there is none, a temporary one is used.
void TVlxStoragePageSite::CopyPageTo(int32_t n)
{
    if (n == pageNo_)
        return;
    TVlxClientStorage& client = CheckedClient();
    if (!page_)
        client.Manager().RaiseError("Copying page", "No page");
    TCriticalSectionGuard guard(client.Manager().Lock());
    // The source is held by another site while this one moves.
    std::unique_ptr<TVlxStoragePageSite> temporary;
    TVlxStoragePageSite* source = client.OwnSite();
    if (!source || source == this) {
        temporary = client.NewSite();
        source = temporary.get();
    }
    // The source is pinned before this site lets go of it, and pageNo_ must be read before the
    // next call changes it.
    source->GoToPage(pageNo_);
    GoToNewPage(n);
    const int32_t size = client.GetPageSize();
    const uint8_t* from = source->Access(0, size, false);
    uint8_t* to = Access(0, size, true);
    std::memmove(to, from, size_t(size));
    MarkDirty();
}
