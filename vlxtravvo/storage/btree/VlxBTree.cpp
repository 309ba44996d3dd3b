// The B-tree's file, header and node access, and the search along the path.
#include "VlxBTreeInternal.h"

namespace {
// Byte order when no compare function is set.
int32_t BytewiseOrder(void* userData, const uint8_t* a, const uint8_t* b, uint8_t&, const void*)
{
    // The key length arrives in the pointer itself: Order casts keySize_ to a pointer and nothing
    // is dereferenced. Bytes compare as unsigned values, and the compare byte is left untouched.
    return std::memcmp(a, b, size_t(reinterpret_cast<intptr_t>(userData)));
}
} // namespace

// The tree takes ownership of the storage, and the destructor deletes it.
TVlxBTree::TVlxBTree(TVlxClientStorage* storage) : storage_(storage) {}

TVlxBTree::~TVlxBTree()
{
    try {
        Close();
    } catch (...) {
        // Nothing to report from a destructor.
    }
    // The storage goes last, because Close has to drop the page sites made by it first.
    delete storage_;
}

// Doubles from 4096 until one entry and 8 more bytes fit, then goes on while a node holds fewer
// than 39 entries, never passing the maximum. With a 200-byte key in the new form an entry takes
// 204 bytes: 4096 holds 20, so 8192 is taken, which holds 40, if the maximum allows it. A key too
// large for any size still gets an answer here; CreateFile is what refuses it.
int32_t TVlxBTree::ChooseNodeSize(int32_t keySize) const
{
    const int32_t entry = keySize + (IsNewForm() ? 4 : 2);
    const int32_t maximum = MaxNodeSize();
    int32_t size = 4096;
    while (size < entry + 8 && size <= maximum / 2)
        size *= 2;
    while (size / entry < 39 && size * 2 <= maximum)
        size *= 2;
    return size;
}

void TVlxBTree::SetHeightLimit(int32_t limit)
{
    heightLimit_ = limit < 1 ? 1 : (limit > MaxHeight ? MaxHeight : limit);
}

// Only the pointers are kept, so the description and the user data must stay valid while keys are
// compared. A null function brings back the bytewise order. The order must be the one the stored
// keys were sorted by, or the binary search turns the wrong way.
void TVlxBTree::SetCompareFunc(const void* keyDescription, TVlxBTreeCompare function, void* userData)
{
    keyDescription_ = keyDescription;
    compare_ = function;
    compareData_ = userData;
}

int32_t TVlxBTree::Order(const uint8_t* a, const uint8_t* b)
{
    if (!compare_)
        return BytewiseOrder(reinterpret_cast<void*>(intptr_t(keySize_)), a, b, CompareByte, nullptr);
    return compare_(compareData_, a, b, CompareByte, keyDescription_);
}

void TVlxBTree::SetupLayout()
{
    // Four bytes beside the key hold a child number of either form, whose entries use 4 or 2.
    for (auto& buffer : entry_)
        buffer.assign(size_t(keySize_ + 4), 0);
    // Room for the entries of two full nodes and one more between them.
    work_.assign(size_t(2 * maxEntries_ + 1) * size_t(entrySize_), 0);
}

bool TVlxBTree::IsOpen() const
{
    return headerSite_ && storage_->IsOpen();
}

// ---------------------------------------------------------------- the file

void TVlxBTree::CreateFile(const std::string& fileName, int32_t nodeSize, int32_t keySize)
{
    // Closing first drops the sites and layout use of an earlier file, since the same storage
    // object serves the new one.
    Close();
    errorState_ = esNone;
    const int32_t childSize = ChildSize();
    const int32_t entrySize = keySize + childSize;
    if (nodeSize < MinNodeSize || nodeSize > MaxNodeSize() || keySize < 1 || entrySize > 0xFFFF) {
        errorState_ = esNodeSize;
        return;
    }
    // Rounded down to an even count so that the minimum is exactly half. If 4088 bytes are left
    // for entries of 22 bytes, 185 would fit, and the maximum becomes 184 with a minimum of 92.
    const int32_t maximum = 2 * ((nodeSize - EntriesOffset()) / entrySize / 2);
    // The counts are 16-bit fields.
    if (maximum / 2 <= 0 || maximum > 0xFFFE) {
        errorState_ = esNodeSize;
        return;
    }
    nodeSize_ = nodeSize;
    keySize_ = keySize;
    entrySize_ = entrySize;
    maxEntries_ = maximum;
    minEntries_ = maximum / 2;
    readOnly_ = false;
    try {
        storage_->FileName = fileName;
        // A page is one node: page 0 holds the header and page n holds node n, so the page size
        // has to be set before the file is made.
        storage_->SetPageSize(nodeSize);
        storage_->CreateFile();
        headerSite_ = storage_->NewSite();
        headerSite_->GoToNewPage(0);
        uint8_t* h = headerSite_->Data();
        // Height, node count and free head are not set below; zero in them means an empty tree.
        std::memset(h, 0, size_t(nodeSize));
        if (IsNewForm()) {
            kxLE::PutI32(h, int32_t(Magic));
            kxLE::PutU16(h + 4, level_);
            kxLE::PutI32(h + 6, nodeSize);
            kxLE::PutU16(h + 10, keySize);
            kxLE::PutU16(h + 12, entrySize);
            kxLE::PutU16(h + 20, minEntries_);
            kxLE::PutU16(h + 22, maxEntries_);
        } else {
            kxLE::PutU16(h, nodeSize);
            kxLE::PutU16(h + 2, keySize);
            kxLE::PutU16(h + 4, entrySize);
            kxLE::PutU16(h + 10, minEntries_);
            kxLE::PutU16(h + 12, maxEntries_);
        }
        headerSite_->MarkDirty();
        SetupLayout();
    } catch (const std::exception&) {
        // Closing a half-made file may throw as well. That second exception is dropped so that the
        // caller still finds esWrite.
        try {
            Close();
        } catch (const std::exception&) {
        }
        errorState_ = esWrite;
    }
}

// Returns 0, or -esDamaged for every failure, a missing file included. A failed open leaves the
// tree closed.
int32_t TVlxBTree::OpenFile(const std::string& fileName, bool readOnly, bool exclusive)
{
    Close();
    errorState_ = esNone;
    try {
        storage_->FileName = fileName;
        if (!storage_->FileSystem()->FileExists(fileName))
            throw Failure(esDamaged);
        storage_->Open(readOnly, exclusive);
        headerSite_ = storage_->NewSite();
        // The node size is not known yet, so the header is first read with whatever page size the
        // storage has now.
        headerSite_->GoToPage(0);
        const uint8_t* h = headerSite_->Data();
        int32_t nodeSize, keySize, entrySize, minimum, maximum;
        if (IsNewForm()) {
            if (uint32_t(kxLE::GetI32(h)) != Magic || kxLE::GetI16(h + 4) != level_)
                throw Failure(esDamaged);
            nodeSize = kxLE::GetI32(h + 6);
            keySize = kxLE::GetU16(h + 10);
            entrySize = kxLE::GetU16(h + 12);
            minimum = kxLE::GetU16(h + 20);
            maximum = kxLE::GetU16(h + 22);
        } else {
            nodeSize = kxLE::GetU16(h);
            keySize = kxLE::GetU16(h + 2);
            entrySize = kxLE::GetU16(h + 4);
            minimum = kxLE::GetU16(h + 10);
            maximum = kxLE::GetU16(h + 12);
        }
        // The old form carries no signature, so agreement among its sizes is the main evidence
        // that this is a tree. Entry size and both counts are worked out again from node and key
        // size, as CreateFile does, because buffer sizes and entry offsets depend on them.
        if (nodeSize < MinNodeSize || nodeSize > MaxNodeSize() || keySize < 1
            || entrySize != keySize + ChildSize()
            || maximum != 2 * ((nodeSize - EntriesOffset()) / entrySize / 2) || minimum != maximum / 2
            || minimum < 1)
            throw Failure(esDamaged);
        nodeSize_ = nodeSize;
        keySize_ = keySize;
        entrySize_ = entrySize;
        minEntries_ = minimum;
        maxEntries_ = maximum;
        // The page is let go before the page size changes and is then fetched again at full node
        // size. The pointer h is stale from here on, which is why its values were copied to
        // locals.
        headerSite_->Release();
        storage_->SetPageSize(nodeSize);
        headerSite_->GoToPage(0);
        const int32_t height = ReadField(HeightOffset(), false);
        const int32_t count = ReadField(NodeCountOffset(), IsNewForm());
        const int32_t freeHead = ReusesNodes() ? ReadField(FreeHeadOffset(), IsNewForm()) : 0;
        // The root is node 1, so a tree with any height needs at least one node. The file must
        // hold the header page and all counted nodes: 5 nodes need 6 pages. Extra pages are
        // accepted, and Flush cuts them off.
        if (height > MaxHeight || count < 0 || count > NodeLimit() || (height > 0 && count < 1)
            || freeHead < 0 || freeHead > count || (count > 0 && storage_->GetPageCount() < count + 1))
            throw Failure(esDamaged);
        readOnly_ = readOnly;
        SetupLayout();
        return 0;
    } catch (const std::exception&) {
        try {
            Close();
        } catch (const std::exception&) {
        }
        errorState_ = esDamaged;
        return -esDamaged;
    }
}

// Works on a closed tree too, so CreateFile, OpenFile and the destructor call it without asking.
// The sites are dropped before the storage closes, and errorState_ is left alone.
void TVlxBTree::Close()
{
    stepNode_ = 0;
    for (auto& path : paths_)
        for (auto& slot : path) {
            slot.Site.reset();
            slot.Node = 0;
        }
    headerSite_.reset();
    load_.clear();
    if (storage_->IsOpen())
        storage_->Close();
}

void TVlxBTree::Flush()
{
    if (!IsOpen() || readOnly_ || storage_->IsReadOnly())
        return;
    try {
        storage_->Flush();
        // One page for each node plus the header: 7 nodes make 8 pages. A changed page count needs
        // the second flush to reach the file.
        const int32_t wanted = NodeCount() + 1;
        if (storage_->GetPageCount() != wanted) {
            storage_->SetPageCount(wanted);
            storage_->Flush();
        }
    } catch (const std::exception&) {
        errorState_ = esWrite;
    }
}

// Like Refresh and Reopen, does nothing on a closed tree and reports a storage exception through
// errorState_ as esDamaged.
void TVlxBTree::DiscardChanges()
{
    if (!IsOpen())
        return;
    try {
        storage_->DiscardChanges();
    } catch (const std::exception&) {
        errorState_ = esDamaged;
    }
}

void TVlxBTree::Refresh()
{
    if (!IsOpen())
        return;
    try {
        storage_->Refresh();
    } catch (const std::exception&) {
        errorState_ = esDamaged;
    }
}

void TVlxBTree::Reopen()
{
    if (!IsOpen())
        return;
    try {
        storage_->Reopen();
    } catch (const std::exception&) {
        errorState_ = esDamaged;
    }
}

// Only the header fields go back to zero; node pages are not wiped and the user area stays. With a
// node count of 0, the next Flush cuts the file to the header page. The sites are released but
// kept for reuse.
void TVlxBTree::Clear()
{
    stepNode_ = 0;
    Guarded([&] {
        for (auto& path : paths_)
            for (auto& slot : path) {
                if (slot.Site)
                    slot.Site->Release();
                slot.Node = 0;
            }
        SetHeight(0);
        SetNodeCount(0);
        SetFreeHead(0);
        return 0;
    });
}

// ---------------------------------------------------------------- the header

uint8_t* TVlxBTree::Header()
{
    if (!headerSite_)
        throw Failure(esDamaged);
    // The page is fetched again if the site no longer holds it, so callers ask for the header each
    // time instead of keeping the pointer.
    if (!headerSite_->HoldsCurrent(0))
        headerSite_->GoToPage(0);
    return BytesOf(*headerSite_, headerBytes_);
}

void TVlxBTree::HeaderChanged()
{
    if (readOnly_)
        throw Failure(esWrite);
    headerSite_->MarkDirty();
}

int32_t TVlxBTree::ReadField(int32_t offset, bool wide)
{
    const uint8_t* h = Header();
    return wide ? kxLE::GetI32(h + offset) : kxLE::GetU16(h + offset);
}

void TVlxBTree::WriteField(int32_t offset, bool wide, int32_t value)
{
    uint8_t* h = Header();
    // An equal value returns early, which keeps the page from being marked dirty and lets a
    // read-only tree pass.
    if ((wide ? kxLE::GetI32(h + offset) : kxLE::GetU16(h + offset)) == value)
        return;
    if (wide)
        kxLE::PutI32(h + offset, value);
    else
        kxLE::PutU16(h + offset, value);
    HeaderChanged();
}

int32_t TVlxBTree::Height()
{
    if (!IsOpen())
        return 0;
    const int32_t height = ReadField(HeightOffset(), false);
    // Checked on each read, since levels up to the height index the path slots.
    if (height > MaxHeight)
        throw Failure(esDamaged);
    return height;
}

int32_t TVlxBTree::NodeCount()
{
    if (!IsOpen())
        return 0;
    const int32_t count = ReadField(NodeCountOffset(), IsNewForm());
    if (count < 0 || count > NodeLimit())
        throw Failure(esDamaged);
    return count;
}

// The lambda stores the value and returns 0 as its success code. If FreeHead throws, the
// assignment never happens and head stays 0. GetHeight and GetNodeCount work the same way.
int32_t TVlxBTree::GetFreeHead()
{
    int32_t head = 0;
    if (IsOpen())
        Guarded([&] { return head = FreeHead(), 0; });
    return head;
}

// Zero can stand for no free node, because page 0 is the header and never a node.
int32_t TVlxBTree::FreeHead()
{
    if (!IsOpen() || !ReusesNodes())
        return 0;
    return ReadField(FreeHeadOffset(), IsNewForm());
}

int32_t TVlxBTree::GetHeight()
{
    int32_t height = 0;
    if (IsOpen())
        Guarded([&] { return height = Height(), 0; });
    return height;
}

int32_t TVlxBTree::GetNodeCount()
{
    int32_t count = 0;
    if (IsOpen())
        Guarded([&] { return count = NodeCount(), 0; });
    return count;
}

void TVlxBTree::SetHeight(int32_t value)
{
    WriteField(HeightOffset(), false, value);
}
void TVlxBTree::SetNodeCount(int32_t value)
{
    WriteField(NodeCountOffset(), IsNewForm(), value);
}
void TVlxBTree::SetFreeHead(int32_t value)
{
    if (ReusesNodes())
        WriteField(FreeHeadOffset(), IsNewForm(), value);
}

int32_t TVlxBTree::UserAreaSize() const
{
    // The old form keeps the free head in the node's last two bytes.
    return nodeSize_ - UserAreaOffset() - (IsNewForm() ? 0 : 2);
}

int32_t TVlxBTree::ReadUserData(int32_t offset, void* buffer, int32_t count)
{
    return Guarded([&] {
        // The sum is taken in 64 bits, as a large offset plus a count could overflow 32 and slip
        // past the limit. A count of 0 at the very end is allowed.
        if (offset < 0 || count < 0 || int64_t(offset) + count > UserAreaSize())
            throw Failure(esPosition);
        std::memcpy(buffer, Header() + UserAreaOffset() + offset, size_t(count));
        return 0;
    });
}

int32_t TVlxBTree::WriteUserData(int32_t offset, const void* buffer, int32_t count)
{
    return Guarded([&] {
        if (offset < 0 || count < 0 || int64_t(offset) + count > UserAreaSize())
            throw Failure(esPosition);
        std::memcpy(Header() + UserAreaOffset() + offset, buffer, size_t(count));
        HeaderChanged();
        return 0;
    });
}

// ---------------------------------------------------------------- nodes

uint8_t* TVlxBTree::BytesOf(TVlxStoragePageSite& site, PinnedBytes& memo)
{
    const TVlxStoragePage* page = site.Page();
    // The remembered pointer is reused only while page object, page number and size all match. A
    // page object that now serves another number, or has another size, would otherwise give the
    // wrong bytes.
    if (page == nullptr || page != memo.Page || site.PageNo() != memo.PageNo || page->Size != memo.Size) {
        memo.Bytes = site.Data();
        memo.Page = page;
        memo.PageNo = site.PageNo();
        memo.Size = page ? page->Size : 0;
    }
    return memo.Bytes;
}

// Loads a node into a path slot and leaves Pos to the caller. Node 0 is refused because that page
// is the header, which also stops a zero child number from being followed.
uint8_t* TVlxBTree::Visit(int32_t slot, int32_t node)
{
    if (node < 1 || node > NodeCount())
        throw Failure(esPosition);
    PathSlot& s = path_[slot];
    if (!s.Site)
        s.Site = storage_->NewSite();
    if (!s.Site->HoldsCurrent(node))
        s.Site->GoToPage(node);
    s.Node = node;
    uint8_t* data = BytesOf(*s.Site, s.Pinned);
    // A larger count would send Entry past the end of the node.
    if (Count(data) > maxEntries_)
        throw Failure(esDamaged);
    return data;
}

// Unlike Visit, does not compare the number with the node count, so the caller answers for it. The
// page is zeroed even when already held, so the node starts with no entries and no old bytes.
uint8_t* TVlxBTree::VisitNew(int32_t slot, int32_t node)
{
    PathSlot& s = path_[slot];
    if (!s.Site)
        s.Site = storage_->NewSite();
    if (!s.Site->HoldsCurrent(node))
        s.Site->GoToNewPage(node);
    s.Node = node;
    uint8_t* data = BytesOf(*s.Site, s.Pinned);
    std::memset(data, 0, size_t(nodeSize_));
    Changed(slot);
    return data;
}

// The slot must have been filled by Visit or VisitNew; nothing is loaded here.
uint8_t* TVlxBTree::Data(int32_t slot)
{
    PathSlot& s = path_[slot];
    return BytesOf(*s.Site, s.Pinned);
}

void TVlxBTree::Changed(int32_t slot)
{
    if (readOnly_)
        throw Failure(esWrite);
    path_[slot].Site->MarkDirty();
}

int32_t TVlxBTree::Count(const uint8_t* node) const
{
    return kxLE::GetU16(node + CountOffset());
}

void TVlxBTree::SetCount(uint8_t* node, int32_t count) const
{
    kxLE::PutU16(node + CountOffset(), count);
}

int32_t TVlxBTree::EntryChild(const uint8_t* entry) const
{
    return IsNewForm() ? kxLE::GetI32(entry) : kxLE::GetI16(entry);
}

void TVlxBTree::SetEntryChild(uint8_t* entry, int32_t child) const
{
    if (IsNewForm())
        kxLE::PutI32(entry, child);
    else
        kxLE::PutU16(entry, child);
}

// A node with n entries has n + 1 children. Child 0 lies at the very start of the node, before the
// entries; child i is stored in entry i and leads to the keys after it.
int32_t TVlxBTree::Child(const uint8_t* node, int32_t index) const
{
    return index == 0 ? EntryChild(node) : EntryChild(Entry(node, index));
}

void TVlxBTree::SetChild(uint8_t* node, int32_t index, int32_t child) const
{
    SetEntryChild(index == 0 ? node : Entry(node, index), child);
}

// Entries count from 1: with 24-byte entries, entry 3 starts 48 bytes after the first.
uint8_t* TVlxBTree::Entry(uint8_t* node, int32_t index) const
{
    return node + EntriesOffset() + (index - 1) * entrySize_;
}

const uint8_t* TVlxBTree::Entry(const uint8_t* node, int32_t index) const
{
    return node + EntriesOffset() + (index - 1) * entrySize_;
}

// ---------------------------------------------------------------- search

int32_t TVlxBTree::BinarySearch(const uint8_t* node, const uint8_t* key, bool& found)
{
    const int32_t n = Count(node);
    int32_t lo = 1;
    int32_t hi = n + 1;
    // The first entry that is not less than the key, unless the key itself
    // is met on the way. The entries on both sides of the place the key
    // would take are compared with it (the compare byte notes equal fields
    // there as an insert needs).
    found = false;
    while (lo < hi) {
        const int32_t mid = (lo + hi) / 2;
        const int32_t order = Order(Key(node, mid), key);
        if (order < 0) {
            lo = mid + 1;
        } else if (order > 0) {
            hi = mid;
        } else {
            found = true;
            return mid;
        }
    }
    return lo - 1;
}

// Returns the level where the key was met, or 0 if it is absent or the tree is empty. Pos at each
// visited level records the way down; after a miss, the last level's Pos is the entry the key
// would follow. A hit above the leaves stops there, so deeper slots keep what they held before.
int32_t TVlxBTree::Search(const uint8_t* key)
{
    const int32_t height = Height();
    int32_t node = 1;
    for (int32_t level = 1; level <= height; ++level) {
        const uint8_t* data = Visit(level, node);
        bool found = false;
        const int32_t pos = BinarySearch(data, key, found);
        path_[level].Pos = pos;
        if (found)
            return level;
        if (level < height)
            node = Child(data, pos);
    }
    return 0;
}

// Finds the nearest key above the leaf level that bounds the current leaf on one side. Pos is the
// child taken, so key Pos lies left of it and key Pos + 1 right. At Pos 0 there is no left bound
// in that node and the climb goes on; null means the leaf is at that edge of the tree. The slots
// above the leaf must still hold the path.
const uint8_t* TVlxBTree::PathBound(int32_t height, bool left)
{
    for (int32_t level = height - 1; level >= 1; --level) {
        const uint8_t* node = Data(level);
        const int32_t pos = path_[level].Pos;
        if (left && pos >= 1)
            return Key(node, pos);
        if (!left && pos < Count(node))
            return Key(node, pos + 1);
    }
    return nullptr;
}

// Follows child 0 from the given node to the leaf level and returns the height. Pos 0 in the leaf
// means before its first entry.
int32_t TVlxBTree::DescendFirst(int32_t level, int32_t node)
{
    const int32_t height = Height();
    for (; level <= height; ++level) {
        const uint8_t* data = Visit(level, node);
        path_[level].Pos = 0;
        // Only the root of a tree may be empty.
        if (level > 1 && Count(data) == 0)
            throw Failure(esDamaged);
        if (level < height)
            node = Child(data, 0);
    }
    return height;
}

int32_t TVlxBTree::DescendLast(int32_t level, int32_t node)
{
    const int32_t height = Height();
    for (; level <= height; ++level) {
        const uint8_t* data = Visit(level, node);
        const int32_t count = Count(data);
        // In an inner node this is the last child, in a leaf the last entry. An empty root leaf
        // gives 0.
        path_[level].Pos = count;
        if (level < height) {
            if (count == 0)
                throw Failure(esDamaged);
            node = Child(data, count);
        }
    }
    return height;
}
