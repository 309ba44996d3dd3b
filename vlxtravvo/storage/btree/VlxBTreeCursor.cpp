// Walking the tree: first, last, nearest, next and prior keys, positions and
// the whole-tree count used by table checks.
#include "VlxBTreeInternal.h"

#include <cmath>

// Climbs from the given level toward the root. Pos is the index of the child taken, which is also
// the number of entries to its left, so entry Pos + 1 is the separator just after that subtree. A
// level with Pos equal to its count was left through its last child and has nothing after it. A
// start level of 0 (the root is the leaf) answers false at once, and on false the key buffer is
// untouched, which FindNearest relies on.
bool TVlxBTree::ClimbNext(int32_t level, uint8_t* key)
{
    for (; level >= 1; --level) {
        const uint8_t* data = Data(level);
        const int32_t pos = path_[level].Pos;
        if (pos < Count(data)) {
            std::memcpy(key, Key(data, pos + 1), size_t(keySize_));
            return true;
        }
    }
    return false;
}

// Mirror of ClimbNext: entry Pos is the separator just left of the child taken, and Pos 0 means
// the leftmost child, so the search goes one level up.
bool TVlxBTree::ClimbPrior(int32_t level, uint8_t* key)
{
    for (; level >= 1; --level) {
        const uint8_t* data = Data(level);
        const int32_t pos = path_[level].Pos;
        if (pos >= 1) {
            std::memcpy(key, Key(data, pos), size_t(keySize_));
            return true;
        }
    }
    return false;
}

void TVlxBTree::NoteStep(int32_t slot, int32_t pos)
{
    // The change count is stored with the position because any later change may shift the leaf's
    // entries; StepInLeaf and PathToStep refuse the step once the counts differ.
    stepSlot_ = slot;
    stepNode_ = path_[slot].Node;
    stepPos_ = pos;
    stepChanges_ = storage_->ChangeCount();
}

bool TVlxBTree::StepInLeaf(uint8_t* key)
{
    if (stepNode_ == 0)
        return false;
    // The counter, the page's state and its bytes as one: a writer through
    // another handle of this process changes them under the same lock.
    TCriticalSectionGuard pages(storage_->Manager().Lock());
    if (stepChanges_ != storage_->ChangeCount())
        return false;
    TVlxStoragePageSite* site = path_[stepSlot_].Site.get();
    if (!site || !site->HoldsCurrent(stepNode_))
        return false;
    const uint8_t* data = site->Data();
    // The caller may pass another key than the one found last, so its bytes must match the
    // remembered entry. The leaf's last entry is refused too, as its successor stands in an inner
    // node: with 5 entries, position 4 steps to 5, but position 5 needs the search and climb of
    // FindNext.
    if (stepPos_ >= Count(data) || std::memcmp(Key(data, stepPos_), key, size_t(keySize_)) != 0)
        return false;
    ++stepPos_;
    std::memcpy(key, Key(data, stepPos_), size_t(keySize_));
    return true;
}

bool TVlxBTree::PathToStep(const uint8_t* key, int32_t height)
{
    if (stepNode_ == 0 || stepSlot_ != height || path_[height].Node != stepNode_ || path_[1].Node != 1
        || stepChanges_ != storage_->ChangeCount())
        return false;
    for (int32_t level = 1; level <= height; ++level) {
        const PathSlot& slot = path_[level];
        if (!slot.Site || !slot.Site->HoldsCurrent(slot.Node))
            return false;
        // Each inner slot must still lead to the node in the slot below it; otherwise the slots
        // are left over from different walks and do not form one path.
        if (level < height && Child(Data(level), slot.Pos) != path_[level + 1].Node)
            return false;
    }
    const uint8_t* leaf = Data(height);
    if (stepPos_ < 1 || stepPos_ > Count(leaf) || std::memcmp(Key(leaf, stepPos_), key, size_t(keySize_)) != 0)
        return false;
    // StepInLeaf advances only stepPos_, so the slot's own position may lag behind and is set
    // here.
    path_[height].Pos = stepPos_;
    return true;
}

int32_t TVlxBTree::FindFirst(uint8_t* key)
{
    stepNode_ = 0;
    return Guarded([&]() -> int32_t {
        if (Height() == 0)
            return 2;
        if (Count(Visit(1, 1)) == 0)
            return 1;
        const int32_t leaf = DescendFirst(1, 1);
        std::memcpy(key, Key(Data(leaf), 1), size_t(keySize_));
        NoteStep(leaf, 1);
        return 0;
    });
}

int32_t TVlxBTree::FindLast(uint8_t* key)
{
    return Guarded([&]() -> int32_t {
        if (Height() == 0)
            return 2;
        if (Count(Visit(1, 1)) == 0)
            return 1;
        const int32_t leaf = DescendLast(1, 1);
        const uint8_t* data = Data(leaf);
        std::memcpy(key, Key(data, Count(data)), size_t(keySize_));
        return 0;
    });
}

int32_t TVlxBTree::FindNext(uint8_t* key)
{
    if (StepInLeaf(key))
        return 0;
    // Forgotten before the search moves the path, so that a failure or a key found in an inner
    // node leaves no step behind.
    stepNode_ = 0;
    return Guarded([&]() -> int32_t {
        const int32_t height = Height();
        const int32_t found = height == 0 ? 0 : Search(key);
        if (found == 0)
            return 1;
        const uint8_t* data = Data(found);
        const int32_t pos = path_[found].Pos;
        if (found < height) {
            // The successor of an inner entry is the first key of the leftmost leaf under the
            // child to its right, which has the entry's own index.
            const int32_t leaf = DescendFirst(found + 1, Child(data, pos));
            std::memcpy(key, Key(Data(leaf), 1), size_t(keySize_));
            NoteStep(leaf, 1);
            return 0;
        }
        if (pos < Count(data)) {
            std::memcpy(key, Key(data, pos + 1), size_t(keySize_));
            NoteStep(found, pos + 1);
            return 0;
        }
        // The climb starts above the exhausted leaf. No step is noted, since the key it finds
        // stands in an inner node.
        return ClimbNext(found - 1, key) ? 0 : 1;
    });
}

int32_t TVlxBTree::FindPrior(uint8_t* key)
{
    return Guarded([&]() -> int32_t {
        const int32_t height = Height();
        const int32_t found = height == 0 ? 0 : Search(key);
        if (found == 0)
            return 1;
        const uint8_t* data = Data(found);
        const int32_t pos = path_[found].Pos;
        if (found < height) {
            // Child pos - 1 is the subtree just left of entry pos, and its last key is the
            // predecessor.
            const int32_t leaf = DescendLast(found + 1, Child(data, pos - 1));
            const uint8_t* leafData = Data(leaf);
            std::memcpy(key, Key(leafData, Count(leafData)), size_t(keySize_));
            return 0;
        }
        if (pos > 1) {
            std::memcpy(key, Key(data, pos - 1), size_t(keySize_));
            return 0;
        }
        return ClimbPrior(found - 1, key) ? 0 : 1;
    });
}

int32_t TVlxBTree::FindNearest(uint8_t* key)
{
    stepNode_ = 0;
    return Guarded([&]() -> int32_t {
        const int32_t height = Height();
        if (height == 0)
            return 1;
        const int32_t found = Search(key);
        if (found != 0) {
            // The stored bytes replace the caller's, so a following FindNext can match them in
            // StepInLeaf.
            std::memcpy(key, Key(Data(found), path_[found].Pos), size_t(keySize_));
            if (found == height)
                NoteStep(found, path_[found].Pos);
            return 0;
        }
        const uint8_t* leaf = Data(height);
        const int32_t pos = path_[height].Pos;
        const int32_t count = Count(leaf);
        if (count == 0)
            return 1;
        // Here pos counts the leaf's entries below the key. In a leaf of 10, 20, 30 a search for
        // 25 ends at pos 2, and entry 3 (30) is the answer.
        if (pos < count) {
            std::memcpy(key, Key(leaf, pos + 1), size_t(keySize_));
            NoteStep(height, pos + 1);
            return 0;
        }
        // Past the leaf's last entry: the key after it, if any; otherwise
        // that entry (the tree's last key) stays in the buffer.
        std::memcpy(key, Key(leaf, count), size_t(keySize_));
        return ClimbNext(height - 1, key) ? 0 : 1;
    });
}

int32_t TVlxBTree::SubtreeCount(int32_t level, int32_t node, int32_t& visits)
{
    // Each node read uses up one visit, so damaged links that reach more nodes than the header
    // counts end in error state 1.
    if (--visits < 0)
        throw Failure(esPosition);
    const uint8_t* data = Visit(level, node);
    const int32_t count = Count(data);
    int32_t total = count;
    if (level < Height())
        for (int32_t i = 0; i <= count; ++i)
            total += SubtreeCount(level + 1, Child(data, i), visits);
    return total;
}

int32_t TVlxBTree::GetKeyPosition(const uint8_t* key)
{
    int32_t position = 0;
    Guarded([&]() -> int32_t {
        const int32_t height = Height();
        if (height == 0)
            return 0;
        const int32_t nodes = NodeCount();
        if (nodes > 1000) {
            const uint8_t* root = Visit(1, 1);
            const int32_t count = Count(root);
            if (count == 0)
                return 0;
            bool found = false;
            const int32_t pos = BinarySearch(root, key, found);
            // Only the root is read: the share of its entries before the key is scaled by the node
            // count, taking one and a half times the minimum as a node's fill. With 2000 nodes, a
            // minimum of 20 and pos 3 of 10 this gives 18001.
            position = int32_t(std::lround(double(nodes) * 1.5 * minEntries_ * pos / count)) + 1;
            return 0;
        }
        int32_t before = 0;
        int32_t visits = nodes;
        int32_t node = 1;
        for (int32_t level = 1; level <= height; ++level) {
            const uint8_t* data = Visit(level, node);
            bool found = false;
            const int32_t pos = BinarySearch(data, key, found);
            // Adds this node's smaller entries; the loop below adds the whole subtrees left of
            // pos. If a root holds 40 and 80 over leaves of 3 entries each, key 80 is found at pos
            // 2: 1 + 3 + 3 = 7 before it, position 8. An absent key gets the position it would
            // take.
            before += found ? pos - 1 : pos;
            if (level < height)
                for (int32_t i = 0; i < pos; ++i)
                    before += SubtreeCount(level + 1, Child(data, i), visits);
            if (found || level == height)
                break;
            node = Child(data, pos);
        }
        position = before + 1;
        return 0;
    });
    return position;
}

void TVlxBTree::Walk(int32_t level, int32_t node, int32_t& entries, int32_t& outOfOrder, bool& havePrev,
                     int32_t& visits)
{
    if (--visits < 0)
        throw Failure(esPosition);
    const uint8_t* data = Visit(level, node);
    const int32_t count = Count(data);
    const bool inner = level < Height();
    // One buffer serves the whole recursion, so the last key of one leaf is compared with the
    // separator above it and that with the next leaf's first key. It is a copy because the slot
    // moves on to other nodes.
    uint8_t* previous = entry_[2].data();
    for (int32_t i = 0; i <= count; ++i) {
        if (inner)
            Walk(level + 1, Child(data, i), entries, outOfOrder, havePrev, visits);
        if (i == count)
            break;
        const uint8_t* current = Key(data, i + 1);
        // Equal neighbours count as out of order as well, since a tree holds each key once. Keys
        // 5, 9, 7, 8 give one such pair, 9 and 7.
        if (havePrev && !Less(previous, current))
            ++outOfOrder;
        std::memcpy(previous, current, size_t(keySize_));
        havePrev = true;
        ++entries;
    }
}

// Guarded's result is dropped: after a failure the outputs hold what was counted up to then, and
// the error state tells of it.
void TVlxBTree::CountEntries(int32_t& entries, int32_t& outOfOrder)
{
    entries = 0;
    outOfOrder = 0;
    Guarded([&] {
        if (Height() == 0)
            return 0;
        bool havePrev = false;
        int32_t visits = NodeCount();
        Walk(1, 1, entries, outOfOrder, havePrev, visits);
        return 0;
    });
}
