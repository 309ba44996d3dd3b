// Inserting and deleting keys: splits, merges, rotations, the free list.
#include "VlxBTreeInternal.h"

#include <algorithm>

void TVlxBTree::InsertAt(uint8_t* node, int32_t pos, const uint8_t* entry)
{
    const int32_t count = Count(node);
    // A count the node's own bytes cannot hold, or a place outside it: the
    // tree is damaged (never a move of a negative or oversized length).
    if (pos < 0 || pos > count || count >= maxEntries_)
        throw Failure(esDamaged);
    uint8_t* at = Entry(node, pos + 1);
    std::memmove(at + entrySize_, at, size_t(count - pos) * size_t(entrySize_));
    std::memcpy(at, entry, size_t(entrySize_));
    SetCount(node, count + 1);
}

void TVlxBTree::RemoveAt(uint8_t* node, int32_t pos)
{
    const int32_t count = Count(node);
    // An entry that is not there (a damaged leaf with no entries, say).
    if (pos < 1 || pos > count)
        throw Failure(esDamaged);
    uint8_t* at = Entry(node, pos);
    std::memmove(at, at + entrySize_, size_t(count - pos) * size_t(entrySize_));
    SetCount(node, count - 1);
}

int32_t TVlxBTree::NodesAvailable(int32_t wanted)
{
    int32_t available = NodeLimit() - NodeCount();
    if (ReusesNodes()) {
        int32_t next = FreeHead();
        for (int32_t i = 0; i < wanted && next != 0 && available < wanted; ++i) {
            ++available;
            next = -Child(Visit(0, next), 0);
        }
    }
    return available;
}

int32_t TVlxBTree::TakeNode()
{
    const int32_t head = FreeHead();
    if (head != 0) {
        const uint8_t* data = Visit(0, head);
        const int32_t next = -Child(data, 0);
        if (Count(data) != 0 || next < 0 || next > NodeCount())
            throw Failure(esDamaged);
        SetFreeHead(next);
        return head;
    }
    const int32_t node = NodeCount() + 1;
    if (node > NodeLimit())
        throw Failure(esCapacity);
    SetNodeCount(node);
    return node;
}

void TVlxBTree::FreeNode(int32_t slot)
{
    uint8_t* data = Data(slot);
    SetCount(data, 0);
    if (ReusesNodes()) {
        SetChild(data, 0, -FreeHead());
        SetFreeHead(path_[slot].Node);
    } else {
        SetChild(data, 0, 0);
    }
    Changed(slot);
}

int32_t TVlxBTree::Insert(const uint8_t* key)
{
    return InsertEntry(key, false);
}

int32_t TVlxBTree::InsertAdmitted(const uint8_t* key, const TAdmit& admit)
{
    // The search notes equal fields from a clear start.
    const uint8_t before = CompareByte;
    CompareByte = 1;
    runLeaf_ = false;
    const int32_t result = InsertEntry(key, false, &admit);
    if (CompareByte != 0)
        CompareByte = before;
    return result;
}

int32_t TVlxBTree::InsertInRun(const uint8_t* key, bool follows)
{
    runLeaf_ = runLeaf_ && follows;
    return InsertEntry(key, true);
}

bool TVlxBTree::FindInRunLeaf(const uint8_t* key, int32_t height, bool& found)
{
    // Above the leaf's first key and below the nearest separator to its
    // right: every level of a search would take the path's branch.
    for (int32_t level = 1; level <= height; ++level)
        if (!path_[level].Site || !path_[level].Site->HoldsCurrent(path_[level].Node))
            return false;
    const uint8_t* leaf = Data(height);
    if (Count(leaf) == 0 || !Less(Key(leaf, 1), key))
        return false;
    for (int32_t level = height - 1; level >= 1; --level) {
        const uint8_t* node = Data(level);
        const int32_t pos = path_[level].Pos;
        if (pos < Count(node)) {
            if (!Less(key, Key(node, pos + 1)))
                return false;
            break;
        }
    }
    path_[height].Pos = BinarySearch(leaf, key, found);
    return true;
}

int32_t TVlxBTree::InsertEntry(const uint8_t* key, bool inRun, const TAdmit* admit)
{
    const bool runLeaf = inRun && runLeaf_;
    runLeaf_ = false;
    return Guarded([&]() -> int32_t {
        if (readOnly_)
            throw Failure(esWrite);
        const int32_t childSize = ChildSize();
        uint8_t* e = entry_[0].data();
        SetEntryChild(e, 0);
        std::memcpy(e + childSize, key, size_t(keySize_));
        const int32_t height = Height();
        if (height == 0) {
            if (admit && !(*admit)(nullptr, false))
                return 1;
            // The tree's first key: node 1 becomes a leaf root.
            if (NodesAvailable(1) < 1)
                throw Failure(esCapacity);
            const int32_t root = TakeNode();
            uint8_t* data = VisitNew(1, root);
            SetChild(data, 0, 0);
            SetCount(data, 1);
            std::memcpy(Entry(data, 1), e, size_t(entrySize_));
            SetHeight(1);
            return 0;
        }
        bool found = false;
        if (runLeaf && FindInRunLeaf(key, height, found)) {
            if (found)
                return 1;
        } else if (Search(key) != 0) {
            return 1;
        }
        if (admit) {
            const uint8_t* leaf = Data(height);
            const int32_t pos = path_[height].Pos;
            const uint8_t* next = pos < Count(leaf) ? Key(leaf, pos + 1) : PathBound(height, false);
            if (!(*admit)(next, CompareByte == 0))
                return 1;
        }

        // Everything is checked before the first byte changes: how many
        // full nodes split, whether the root splits, and whether nodes and
        // levels are left for that. A full node whose keys all order before
        // the new entry passes entries to its left sibling when that has
        // room, rather than splitting (see PassesLeft).
        int32_t splits = 0;
        int32_t passLevel = 0;
        for (int32_t level = height; level >= 1 && Count(Data(level)) >= maxEntries_; --level) {
            if (PassesLeft(level)) {
                passLevel = level;
                break;
            }
            ++splits;
        }
        const bool rootSplits = passLevel == 0 && splits == height;
        if (rootSplits && height >= heightLimit_)
            throw Failure(esCapacity);
        const int32_t wanted = splits + (rootSplits ? 1 : 0);
        if (wanted > 0 && NodesAvailable(wanted) < wanted)
            throw Failure(esCapacity);

        const int32_t m = minEntries_;
        int32_t level = height;
        int32_t pos = path_[level].Pos;
        for (;;) {
            uint8_t* data = Data(level);
            if (level == passLevel) {
                pos -= PassLeft(level);
                data = Data(level);
            }
            const int32_t count = Count(data);
            if (count < maxEntries_) {
                InsertAt(data, pos, e);
                Changed(level);
                // Only a leaf that did not split stays the run's.
                runLeaf_ = inRun && level == height;
                return 0;
            }
            // Split: the full node's entries with the new one make 2m + 1;
            // the first m stay, the middle one moves up, the last m go to a
            // new node.
            uint8_t* work = work_.data();
            std::memcpy(work, Entry(data, 1), size_t(pos) * size_t(entrySize_));
            std::memcpy(work + size_t(pos) * size_t(entrySize_), e, size_t(entrySize_));
            std::memcpy(work + size_t(pos + 1) * size_t(entrySize_), Entry(data, pos + 1),
                        size_t(count - pos) * size_t(entrySize_));
            std::memcpy(Entry(data, 1), work, size_t(m) * size_t(entrySize_));
            SetCount(data, m);
            Changed(level);
            const uint8_t* median = work + size_t(m) * size_t(entrySize_);
            const int32_t right = TakeNode();
            uint8_t* rightData = VisitNew(0, right);
            SetChild(rightData, 0, EntryChild(median));
            SetCount(rightData, m);
            std::memcpy(Entry(rightData, 1), median + entrySize_, size_t(m) * size_t(entrySize_));
            SetEntryChild(e, right);
            std::memcpy(e + childSize, median + childSize, size_t(keySize_));
            if (level == 1) {
                // The root stays node 1: its left half moves to a new node.
                data = Data(1);
                const int32_t left = TakeNode();
                uint8_t* leftData = VisitNew(0, left);
                std::memcpy(leftData, data, size_t(nodeSize_));
                SetChild(data, 0, left);
                SetCount(data, 1);
                std::memcpy(Entry(data, 1), e, size_t(entrySize_));
                Changed(1);
                SetHeight(height + 1);
                return 0;
            }
            --level;
            pos = path_[level].Pos;
        }
    });
}

bool TVlxBTree::PassesLeft(int32_t level)
{
    // Keys that come in ascending order always end their leaf: split in
    // halves, every leaf they leave behind would stay half full. Passing
    // the node's first entries to a left sibling with room fills that
    // sibling instead, and both nodes keep at least the minimum.
    if (level <= 1 || path_[level].Pos != Count(Data(level)))
        return false;
    const int32_t separator = path_[level - 1].Pos;
    if (separator < 1)
        return false;
    return Count(Visit(0, Child(Data(level - 1), separator - 1))) < maxEntries_;
}

int32_t TVlxBTree::PassLeft(int32_t level)
{
    const int32_t childSize = ChildSize();
    uint8_t* parent = Data(level - 1);
    uint8_t* separator = Entry(parent, path_[level - 1].Pos);
    uint8_t* left = Visit(0, Child(parent, path_[level - 1].Pos - 1));
    uint8_t* data = Data(level);
    const int32_t leftCount = Count(left);
    const int32_t count = Count(data);
    const int32_t passed = std::min(maxEntries_ - leftCount, count);
    if (passed < 1)
        throw Failure(esDamaged);
    // The separator comes down to the sibling's end with the node's first
    // child, the node's first entries after it; the last entry passed goes
    // up in the separator's place, its child becoming the node's first.
    uint8_t* down = Entry(left, leftCount + 1);
    SetEntryChild(down, Child(data, 0));
    std::memcpy(down + childSize, separator + childSize, size_t(keySize_));
    std::memcpy(Entry(left, leftCount + 2), Entry(data, 1), size_t(passed - 1) * size_t(entrySize_));
    SetCount(left, leftCount + passed);
    const uint8_t* up = Entry(data, passed);
    std::memcpy(separator + childSize, up + childSize, size_t(keySize_));
    SetChild(data, 0, EntryChild(up));
    std::memmove(Entry(data, 1), Entry(data, passed + 1), size_t(count - passed) * size_t(entrySize_));
    SetCount(data, count - passed);
    Changed(0);
    Changed(level - 1);
    Changed(level);
    return passed;
}

int32_t TVlxBTree::Delete(const uint8_t* key)
{
    return Guarded([&]() -> int32_t {
        if (readOnly_)
            throw Failure(esWrite);
        const int32_t height = Height();
        if (height == 0)
            return 1;
        // A key just found (a record looked up, then deleted) is not
        // searched for again.
        const int32_t found = PathToStep(key, height) ? height : Search(key);
        stepNode_ = 0;
        if (found == 0)
            return 1;
        if (found < height) {
            // An inner entry takes the smallest key of its right subtree,
            // whose leaf entry is then the one removed.
            uint8_t* data = Data(found);
            const int32_t pos = path_[found].Pos;
            DescendFirst(found + 1, Child(data, pos));
            const uint8_t* leaf = Data(height);
            std::memcpy(Entry(data, pos) + ChildSize(), Key(leaf, 1), size_t(keySize_));
            Changed(found);
            RemoveAt(Data(height), 1);
        } else {
            RemoveAt(Data(height), path_[height].Pos);
        }
        Changed(height);
        Rebalance(height);
        return 0;
    });
}

bool TVlxBTree::FoundInPathLeaf(const uint8_t* key, int32_t height)
{
    if (path_[1].Node != 1)
        return false;
    for (int32_t level = 1; level <= height; ++level) {
        const PathSlot& slot = path_[level];
        if (!slot.Site || !slot.Site->HoldsCurrent(slot.Node))
            return false;
        // A count out of range is left to the search, which reports it.
        const uint8_t* data = Data(level);
        if (Count(data) > maxEntries_)
            return false;
        // A node's children differ from one another: the link at the
        // position is the path's only while the position is an entry's.
        if (level < height && (slot.Pos > Count(data) || Child(data, slot.Pos) != path_[level + 1].Node))
            return false;
    }
    // A leaf holds every key of the tree from its first to its last.
    const uint8_t* leaf = Data(height);
    const int32_t count = Count(leaf);
    if (count == 0 || Less(key, Key(leaf, 1)) || Less(Key(leaf, count), key))
        return false;
    bool found = false;
    const int32_t pos = BinarySearch(leaf, key, found);
    if (!found)
        return false;
    path_[height].Pos = pos;
    return true;
}

int32_t TVlxBTree::ReplaceInPlace(const uint8_t* oldKey, const uint8_t* newKey)
{
    // The keys replaced are mostly those of a record moved into a deleted
    // one's place: the last record's, which lie near the last ones moved
    // (at the end of a tree whose keys grow with the records). The
    // replacements keep a path of their own, tried before a search from the
    // root, and the path of the finds and deletions stays as it is.
    struct OwnPath {
        TVlxBTree& Tree;
        explicit OwnPath(TVlxBTree& tree) : Tree(tree) { Tree.path_ = Tree.paths_[1]; }
        ~OwnPath() { Tree.path_ = Tree.paths_[0]; }
    } own(*this);
    return Guarded([&]() -> int32_t {
        if (readOnly_)
            throw Failure(esWrite);
        const int32_t height = Height();
        if (height == 0)
            return 1;
        // Where the keys replaced lie all over the tree, the path's leaf is
        // not tried, until a search finds a key in it again.
        const int32_t lastLeaf = path_[height].Node;
        bool near = replaceMisses_ < 2 && FoundInPathLeaf(oldKey, height);
        if (!near) {
            if (Search(oldKey) != height) {
                replaceMisses_ = 2;
                return 1;
            }
            near = path_[height].Node == lastLeaf;
        }
        replaceMisses_ = near ? 0 : uint8_t(std::min(replaceMisses_ + 1, 2));
        uint8_t* leaf = Data(height);
        const int32_t pos = path_[height].Pos;
        const uint8_t* before = pos > 1 ? Key(leaf, pos - 1) : PathBound(height, true);
        const uint8_t* after = pos < Count(leaf) ? Key(leaf, pos + 1) : PathBound(height, false);
        if ((before && !Less(before, newKey)) || (after && !Less(newKey, after)))
            return 1;
        std::memcpy(Entry(leaf, pos) + ChildSize(), newKey, size_t(keySize_));
        Changed(height);
        return 0;
    });
}

void TVlxBTree::Rebalance(int32_t level)
{
    const int32_t childSize = ChildSize();
    while (level > 1) {
        uint8_t* data = Data(level);
        if (Count(data) >= minEntries_)
            return;
        uint8_t* parent = Data(level - 1);
        const int32_t f = path_[level - 1].Pos;
        // The separator: the entry between this node and its neighbour.
        const int32_t s = f > 0 ? f : 1;
        uint8_t* separator = Entry(parent, s);
        const int32_t neighbour = Child(parent, f > 0 ? s - 1 : s);
        uint8_t* sibling = Visit(0, neighbour);
        const int32_t leftSlot = f > 0 ? 0 : level;
        const int32_t rightSlot = f > 0 ? level : 0;
        uint8_t* left = Data(leftSlot);
        uint8_t* right = Data(rightSlot);

        if (Count(data) + Count(sibling) < maxEntries_) {
            // Merge into the left node: the separator comes down, the right
            // node's entries follow, the right node is freed.
            const int32_t leftCount = Count(left);
            const int32_t rightCount = Count(right);
            uint8_t* down = Entry(left, leftCount + 1);
            SetEntryChild(down, Child(right, 0));
            std::memcpy(down + childSize, separator + childSize, size_t(keySize_));
            std::memcpy(Entry(left, leftCount + 2), Entry(right, 1), size_t(rightCount) * size_t(entrySize_));
            SetCount(left, leftCount + 1 + rightCount);
            Changed(leftSlot);
            FreeNode(rightSlot);
            RemoveAt(parent, s);
            Changed(level - 1);
            if (level - 1 == 1 && Count(parent) == 0) {
                // The root's only child moves up into node 1.
                std::memcpy(parent, left, size_t(nodeSize_));
                Changed(1);
                FreeNode(leftSlot);
                SetHeight(Height() - 1);
                return;
            }
            --level;
            continue;
        }

        // Borrow one entry through the parent.
        if (f == 0) {
            const int32_t count = Count(data);
            uint8_t* down = Entry(data, count + 1);
            SetEntryChild(down, Child(sibling, 0));
            std::memcpy(down + childSize, separator + childSize, size_t(keySize_));
            SetCount(data, count + 1);
            const uint8_t* up = Entry(sibling, 1);
            std::memcpy(separator + childSize, up + childSize, size_t(keySize_));
            SetChild(sibling, 0, EntryChild(up));
            RemoveAt(sibling, 1);
        } else {
            const int32_t siblingCount = Count(sibling);
            const uint8_t* up = Entry(sibling, siblingCount);
            uint8_t* down = entry_[1].data();
            SetEntryChild(down, Child(data, 0));
            std::memcpy(down + childSize, separator + childSize, size_t(keySize_));
            InsertAt(data, 0, down);
            SetChild(data, 0, EntryChild(up));
            std::memcpy(separator + childSize, up + childSize, size_t(keySize_));
            SetCount(sibling, siblingCount - 1);
        }
        Changed(level);
        Changed(0);
        Changed(level - 1);
        return;
    }
}
