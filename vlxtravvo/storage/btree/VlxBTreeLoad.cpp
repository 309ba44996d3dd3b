// Filling an empty tree bottom-up from keys in ascending order, and reading
// keys in order from a starting key without searching again for each one.
//
// The shape is planned from the number of keys before the first one comes:
// level 1 (the leaves) gets as few nodes as hold the keys with every node as
// full as the even spread allows; the key between two neighbouring nodes of a
// level goes to the levels above, which are planned the same way from the
// number of keys left for them, until one node (the root) holds the rest.
// Every node but the root then holds between the minimum and the maximum.
// The keys arrive in order, so each goes to the lowest level whose current
// node is not complete; a node is written once, when it is complete.
#include "VlxBTreeInternal.h"

int32_t TVlxBTree::BeginLoad(int64_t count)
{
    return Guarded([&]() -> int32_t {
        if (readOnly_)
            throw Failure(esWrite);
        if (Height() != 0 || NodeCount() != 0 || count < 0)
            throw Failure(esPosition);
        load_.clear();
        loadNextNode_ = 2;
        if (count == 0)
            return 0;
        const int64_t maximum = maxEntries_;
        int64_t keys = count; // keys for this level and those above
        int64_t nodes = 0;
        for (;;) {
            LoadLevel level;
            level.Nodes = keys <= maximum ? 1 : int32_t((keys + 1 + maximum) / (maximum + 1));
            level.Entries = keys - (level.Nodes - 1);
            level.Data.assign(size_t(nodeSize_), 0);
            nodes += level.Nodes;
            load_.push_back(std::move(level));
            if (keys <= maximum)
                break;
            keys = load_.back().Nodes - 1;
        }
        if (int32_t(load_.size()) > heightLimit_ || nodes > NodeLimit()) {
            load_.clear();
            throw Failure(esCapacity);
        }
        return 0;
    });
}

void TVlxBTree::WriteLoadNode(size_t level)
{
    LoadLevel& l = load_[level];
    uint8_t* data = l.Data.data();
    SetCount(data, l.Count);
    const int32_t slot = int32_t(load_.size() - level);
    std::memcpy(VisitNew(slot, l.Node), data, size_t(nodeSize_));
    Changed(slot);
    path_[slot].Site->Release();
    const int32_t written = l.Node;
    std::memset(data, 0, size_t(nodeSize_));
    l.Count = 0;
    l.Node = 0;
    l.Child = 0;
    ++l.Done;
    l.Closed = true;
    if (level + 1 == load_.size())
        return;
    // The written node is the child to the right of the parent's last key,
    // or the parent's child 0 when the parent has no key yet.
    LoadLevel& parent = load_[level + 1];
    if (parent.Node == 0) {
        parent.Child = written;
        return;
    }
    SetEntryChild(Entry(parent.Data.data(), parent.Count), written);
    if (parent.Count == parent.Planned())
        WriteLoadNode(level + 1);
}

int32_t TVlxBTree::LoadKey(const uint8_t* key)
{
    return Guarded([&]() -> int32_t {
        size_t level = 0;
        while (level < load_.size() && load_[level].Closed)
            ++level;
        if (level == load_.size() || load_[level].Done == load_[level].Nodes)
            throw Failure(esPosition); // more keys than planned
        for (size_t below = 0; below < level; ++below)
            load_[below].Closed = false;
        LoadLevel& l = load_[level];
        uint8_t* data = l.Data.data();
        if (l.Node == 0) {
            l.Node = level + 1 == load_.size() ? 1 : loadNextNode_++;
            SetChild(data, 0, l.Child);
        }
        ++l.Count;
        uint8_t* entry = Entry(data, l.Count);
        SetEntryChild(entry, 0);
        std::memcpy(entry + ChildSize(), key, size_t(keySize_));
        if (level == 0 && l.Count == l.Planned())
            WriteLoadNode(0);
        return 0;
    });
}

int32_t TVlxBTree::EndLoad()
{
    return Guarded([&]() -> int32_t {
        for (const LoadLevel& l : load_)
            if (l.Done != l.Nodes)
                throw Failure(esPosition); // fewer keys than planned
        if (!load_.empty()) {
            SetNodeCount(loadNextNode_ - 1);
            SetHeight(int32_t(load_.size()));
        }
        load_.clear();
        return 0;
    });
}

int32_t TVlxBTree::Scan(uint8_t* key, const std::function<bool(const uint8_t* key)>& visit)
{
    return Guarded([&]() -> int32_t {
        const int32_t height = Height();
        if (height == 0)
            return 1;
        // The position at each level of the path is the entry before the one
        // taken next there: a key found on the way is itself the first one.
        const int32_t found = Search(key);
        int32_t level = found != 0 ? found : height;
        if (found != 0)
            --path_[found].Pos;
        for (;;) {
            const uint8_t* data = Visit(level, path_[level].Node);
            int32_t& pos = path_[level].Pos;
            if (level == height) {
                // A leaf: its entries after the position, then up to the
                // first level with an entry left.
                const int32_t count = Count(data);
                while (pos < count) {
                    ++pos;
                    std::memcpy(key, Key(data, pos), size_t(keySize_));
                    if (!visit(key))
                        return 0;
                }
                do
                    --level;
                while (level >= 1 && path_[level].Pos >= Count(Visit(level, path_[level].Node)));
                if (level < 1)
                    return 0;
                continue;
            }
            // An inner node: its next entry, then the leftmost leaf below
            // the entry's child.
            if (pos >= Count(data))
                throw Failure(esDamaged);
            ++pos;
            std::memcpy(key, Key(data, pos), size_t(keySize_));
            if (!visit(key))
                return 0;
            DescendFirst(level + 1, Child(data, pos));
            level = height;
        }
    });
}
