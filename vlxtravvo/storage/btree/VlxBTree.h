// The on-disk B-tree under every index of the engine.
//
// Fixed-size entries {child node, key} live in fixed-size nodes; node n is
// client page n of one client storage of the page manager and node 0 is the
// header. The root is always node 1. The tree does not interpret keys: a
// caller-supplied "less than" function orders them.
//
// Two forms: the old one (table levels 1 to 3) with 16-bit node numbers and
// header fields, the new one (levels 4 and 5) with 32-bit node numbers and a
// magic number. Nodes freed by merges are reused from level 3 on.
//
// Results: 0 success; 1 not found, already present or nothing there; 2 an
// error, with the error state telling which (1 node position out of range,
// 2 file missing, damaged or unreadable, 3 write failure, 98 invalid node
// size, 171 node count or height limit reached).
#pragma once

#include "SysObject.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TVlxClientStorage;
class TVlxStoragePage;
class TVlxStoragePageSite;

// Orders key A against key B: below 0 when A orders before B, above 0 when
// after it, 0 when neither (the same key: a tree holds each key once). The
// compare byte may be changed by the function (set to 0 where the keys'
// fields are equal, by the engine's own order); the tree hands it over and
// keeps what it becomes.
using TVlxBTreeCompare = int32_t (*)(void* userData, const uint8_t* keyA, const uint8_t* keyB,
                                     uint8_t& compareByte, const void* keyDescription);

class TVlxBTree : public TObject {
public:
    static constexpr uint32_t Magic = 0x00E537AF;
    static constexpr int32_t MinNodeSize = 256;
    static constexpr int32_t MaxNodeSizeNew = 16 * 1024 * 1024;
    static constexpr int32_t MaxNodeSizeOld = 16 * 1024;
    static constexpr int32_t MaxNodeCountNew = 1073741822;
    static constexpr int32_t MaxNodeCountOld = 32766;
    static constexpr int32_t MaxHeight = 30;

    enum ErrorState : int16_t {
        esNone = 0,
        esPosition = 1,
        esDamaged = 2,
        esWrite = 3,
        esNodeSize = 98,
        esCapacity = 171,
    };

    // Owns the client storage.
    explicit TVlxBTree(TVlxClientStorage* storage);
    ~TVlxBTree() override;
    TVlxBTree(const TVlxBTree&) = delete;
    TVlxBTree& operator=(const TVlxBTree&) = delete;

    // Set before creating or opening: levels 1 to 3 use the old form.
    void SetLevel(int16_t level) { level_ = level; }
    int16_t GetLevel() const { return level_; }
    bool IsNewForm() const { return level_ >= 4; }
    int32_t MaxNodeSize() const { return IsNewForm() ? MaxNodeSizeNew : MaxNodeSizeOld; }

    // 4096 doubled until an entry and 8 bytes fit, then while fewer than 39
    // entries fit and the doubled size stays within the maximum.
    int32_t ChooseNodeSize(int32_t keySize) const;

    void CreateFile(const std::string& fileName, int32_t nodeSize, int32_t keySize);
    // 0 or the negated error state.
    int32_t OpenFile(const std::string& fileName, bool readOnly, bool exclusive);
    void Close();
    void Flush();
    void DiscardChanges();
    void Refresh();
    void Reopen();
    // Empties the tree: height, node count and free head become 0.
    void Clear();
    bool IsOpen() const;

    void SetCompareFunc(const void* keyDescription, TVlxBTreeCompare function, void* userData);
    uint8_t CompareByte = 0;

    int32_t Insert(const uint8_t* key);
    // Answers whether a new key may go in, asked after the search for its
    // place and before anything changes: `next` is the first key after that
    // place (nullptr at the tree's end), `equalMet` whether the search
    // compared the new key with one whose fields are equal (the compare
    // function set the compare byte to 0). It must not use the tree.
    using TAdmit = std::function<bool(const uint8_t* next, bool equalMet)>;
    // As Insert, asking admit first: 1 with the tree unchanged when it
    // answers false. Every neighbour of the new key's place is compared on
    // the way down, so no key of equal fields is passed unmet. The compare
    // byte ends as Insert leaves it.
    int32_t InsertAdmitted(const uint8_t* key, const TAdmit& admit);
    // As Insert, for a run of keys in ascending order with no other use of
    // the tree in between (`follows` false for the run's first key): a key
    // that falls into the leaf the key before it went into is placed by a
    // search of that leaf alone.
    int32_t InsertInRun(const uint8_t* key, bool follows);
    int32_t Delete(const uint8_t* key);
    // Puts the new key into the place of the old one where that keeps the
    // order: the old key stands in a leaf and the new one orders between
    // its neighbours there (or the separators above the leaf's ends), as a
    // key whose fields stay and whose record number changes mostly does.
    // 0 when replaced; 1 when the old key is not there, stands in an inner
    // node or the new key belongs elsewhere (the tree unchanged: a delete
    // and an insert do it then); 2 an error.
    int32_t ReplaceInPlace(const uint8_t* oldKey, const uint8_t* newKey);
    int32_t FindFirst(uint8_t* key);
    int32_t FindLast(uint8_t* key);
    // The first key not less than the given one. When there is none and the
    // tree is not empty, its last key is left in the buffer.
    int32_t FindNearest(uint8_t* key);
    int32_t FindNext(uint8_t* key);
    int32_t FindPrior(uint8_t* key);
    // Bottom-up filling of an empty tree: BeginLoad with the number of keys
    // that follow, LoadKey with each of them in ascending order (no key is
    // compared or searched: the caller answers for the order), then EndLoad,
    // which sets the height and node count once every planned key came.
    // Every node is written once, full but for the even spread of the keys;
    // node 1 is the root. 0, or 2 with the error state (1 for a tree that is
    // not empty or a count that does not match the keys, 171 for a tree that
    // would need more nodes or levels than allowed).
    int32_t BeginLoad(int64_t count);
    int32_t LoadKey(const uint8_t* key);
    int32_t EndLoad();
    // Hands the keys from the first one not less than the given key on to
    // visit in order, while it answers true, reading each node once. The key
    // buffer holds the key visited last. visit must not use the tree. 0, 1
    // for an empty tree, 2 with the error state.
    int32_t Scan(uint8_t* key, const std::function<bool(const uint8_t* key)>& visit);

    // 1-based; an estimate above 1000 nodes; 0 for an empty tree or an error.
    int32_t GetKeyPosition(const uint8_t* key);
    // The entries of an in-order walk and the neighbouring pairs out of order.
    void CountEntries(int32_t& entries, int32_t& outOfOrder);

    // The header's user area (from byte 14 in the old form, 30 in the new).
    // 0, or 2 with error state 1 for bytes outside the area.
    int32_t ReadUserData(int32_t offset, void* buffer, int32_t count);
    int32_t WriteUserData(int32_t offset, const void* buffer, int32_t count);
    int32_t UserAreaSize() const;

    // 0 when the tree is closed or its header is damaged (error state 2).
    int32_t GetNodeCount();
    int32_t GetHeight();
    int32_t GetFreeHead();
    int32_t GetNodeSize() const { return nodeSize_; }
    int32_t GetKeySize() const { return keySize_; }
    int32_t GetEntrySize() const { return entrySize_; }
    int32_t GetMinEntries() const { return minEntries_; }
    int32_t GetMaxEntries() const { return maxEntries_; }
    int16_t GetErrorState() const { return errorState_; }
    void SetErrorState(int16_t state) { errorState_ = state; }
    TVlxClientStorage& Storage() const { return *storage_; }

    // Below MaxHeight only for tests: the insert that would need one more
    // level is refused with the tree unchanged.
    void SetHeightLimit(int32_t limit);

    // Node layout, for readers of raw nodes.
    int32_t ChildSize() const { return IsNewForm() ? 4 : 2; }
    int32_t CountOffset() const { return ChildSize(); }
    int32_t EntriesOffset() const { return ChildSize() + 2; }

private:
    // Where a site's client page lies in the cached page it pins, kept
    // while the site stands on the same page number of the same cached page
    // (a pinned page's buffer stays in place), so that the bytes are not
    // looked up again at every step.
    struct PinnedBytes {
        const TVlxStoragePage* Page = nullptr;
        int32_t PageNo = -1;
        int32_t Size = 0;
        uint8_t* Bytes = nullptr;
    };
    struct PathSlot {
        int32_t Node = 0;
        int32_t Pos = 0; // the child index taken, or the entry found
        std::unique_ptr<TVlxStoragePageSite> Site;
        PinnedBytes Pinned;
    };
    class Failure;
    struct LoadLevel;

    // Form-dependent offsets.
    void SetupLayout();
    int32_t HeightOffset() const { return IsNewForm() ? 14 : 6; }
    int32_t NodeCountOffset() const { return IsNewForm() ? 16 : 8; }
    int32_t FreeHeadOffset() const { return IsNewForm() ? 24 : nodeSize_ - 2; }
    int32_t UserAreaOffset() const { return IsNewForm() ? 30 : 14; }
    int32_t NodeLimit() const { return IsNewForm() ? MaxNodeCountNew : MaxNodeCountOld; }
    bool ReusesNodes() const { return level_ >= 3; }

    // Header access (re-read when the page went stale).
    uint8_t* Header();
    // The header's fields; a value out of range raises a failure.
    int32_t Height();
    int32_t NodeCount();
    int32_t FreeHead();
    void HeaderChanged();
    int32_t ReadField(int32_t offset, bool wide);
    void WriteField(int32_t offset, bool wide, int32_t value);
    void SetHeight(int32_t value);
    void SetNodeCount(int32_t value);
    void SetFreeHead(int32_t value);

    // The site's client page (TVlxStoragePageSite::Data), through the memo.
    static uint8_t* BytesOf(TVlxStoragePageSite& site, PinnedBytes& memo);
    // Node access through a path slot.
    uint8_t* Visit(int32_t slot, int32_t node);
    uint8_t* VisitNew(int32_t slot, int32_t node);
    uint8_t* Data(int32_t slot);
    void Changed(int32_t slot);
    int32_t Count(const uint8_t* node) const;
    void SetCount(uint8_t* node, int32_t count) const;
    int32_t Child(const uint8_t* node, int32_t index) const;
    void SetChild(uint8_t* node, int32_t index, int32_t child) const;
    uint8_t* Entry(uint8_t* node, int32_t index) const;
    const uint8_t* Entry(const uint8_t* node, int32_t index) const;
    const uint8_t* Key(const uint8_t* node, int32_t index) const { return Entry(node, index) + ChildSize(); }
    int32_t EntryChild(const uint8_t* entry) const;
    void SetEntryChild(uint8_t* entry, int32_t child) const;

    // The compare function's answer for a against b (see TVlxBTreeCompare).
    int32_t Order(const uint8_t* a, const uint8_t* b);
    bool Less(const uint8_t* a, const uint8_t* b) { return Order(a, b) < 0; }
    // The position in the node (0 .. count) and whether the key is there:
    // each key of the node compared at most once, and none after the one
    // that is the key.
    int32_t BinarySearch(const uint8_t* node, const uint8_t* key, bool& found);
    // The insert of Insert, InsertInRun and InsertAdmitted.
    int32_t InsertEntry(const uint8_t* key, bool inRun, const TAdmit* admit = nullptr);
    // Whether the key falls into the run's leaf (the path's last slot, which
    // the key before it went into): then its position there is set as a
    // search from the root would have set it.
    bool FindInRunLeaf(const uint8_t* key, int32_t height, bool& found);
    // Walks from the root; the found level (0 when absent). The path's slots
    // 1 .. height hold the nodes and positions.
    int32_t Search(const uint8_t* key);
    // The separator nearest to the path's leaf on its left (or right) side,
    // among the inner nodes of the path; nullptr at the tree's edge.
    const uint8_t* PathBound(int32_t height, bool left);
    // From the node at the level down to a leaf along the first (or last)
    // children; answers the leaf's slot.
    int32_t DescendFirst(int32_t level, int32_t node);
    int32_t DescendLast(int32_t level, int32_t node);
    // The next key after the path's position at the level, climbing.
    bool ClimbNext(int32_t level, uint8_t* key);
    // Remembers that the key just found stands in the leaf of the slot at
    // the position, as long as nothing of the file changes.
    void NoteStep(int32_t slot, int32_t pos);
    // FindNext without a search from the root: when the key is the one found
    // last, the file has not changed since, and a key follows it in the same
    // leaf, that key is the next one.
    bool StepInLeaf(uint8_t* key);
    // Whether the key is the one a find answered last and the path still
    // leads from the root to its leaf: then the path's slots 1 .. height
    // are set as a search for the key would set them, and no node is read
    // again. The bytes themselves are checked (the root's links down to the
    // leaf and the key in its place), not only the file's change count.
    bool PathToStep(const uint8_t* key, int32_t height);
    // Whether the key stands in the leaf the path ends at, the path still
    // leading there from the root (its links and positions checked in the
    // nodes' bytes): then the path's leaf position is set to it and no other
    // node is read.
    bool FoundInPathLeaf(const uint8_t* key, int32_t height);
    bool ClimbPrior(int32_t level, uint8_t* key);

    // Insert and delete steps.
    int32_t NodesAvailable(int32_t wanted);
    int32_t TakeNode();
    void FreeNode(int32_t slot);
    void InsertAt(uint8_t* node, int32_t pos, const uint8_t* entry);
    void RemoveAt(uint8_t* node, int32_t pos);
    void Rebalance(int32_t level);
    // Whether the full node on the path at the level passes entries to its
    // left sibling (read into slot 0) instead of splitting: the new entry
    // goes after every entry of the node and the sibling has room.
    bool PassesLeft(int32_t level);
    // Moves the node's first entries through the parent's separator into
    // the left sibling, as many as it has room for; answers how many.
    int32_t PassLeft(int32_t level);

    // Writes the current node of a level of a load (0 the leaves), and
    // its parent when that completes it.
    void WriteLoadNode(size_t level);

    int32_t SubtreeCount(int32_t level, int32_t node, int32_t& visits);
    void Walk(int32_t level, int32_t node, int32_t& entries, int32_t& outOfOrder, bool& havePrev,
              int32_t& visits);
    // Runs an operation, turning page-manager failures into error state 2.
    template <typename Op> int32_t Guarded(Op op);

    TVlxClientStorage* storage_;
    std::unique_ptr<TVlxStoragePageSite> headerSite_;
    PinnedBytes headerBytes_;
    int16_t level_ = 5;
    int32_t nodeSize_ = 0;
    int32_t keySize_ = 0;
    int32_t entrySize_ = 0;
    int32_t minEntries_ = 0;
    int32_t maxEntries_ = 0;
    int16_t errorState_ = 0;
    int32_t heightLimit_ = MaxHeight;
    bool readOnly_ = false;
    const void* keyDescription_ = nullptr;
    TVlxBTreeCompare compare_ = nullptr;
    void* compareData_ = nullptr;
    std::vector<uint8_t> entry_[3];
    std::vector<uint8_t> work_; // 2 max + 1 entries during a split
    // The path of the tree's operations (path_) is one of two: replacements
    // in place keep the second, so that the finds and deletions between
    // them keep their own (see ReplaceInPlace).
    PathSlot paths_[2][MaxHeight + 1];
    PathSlot* path_ = paths_[0];
    // Replacements in a row whose key lay outside the leaf of the one before
    // (2 at most): from 2 on the replacement path's leaf is not tried first.
    uint8_t replaceMisses_ = 0;
    std::vector<LoadLevel> load_; // leaves first
    // The path ends at the leaf the last key of a run went into.
    bool runLeaf_ = false;
    // The leaf and position of the key a find answered last, and the file's
    // change count then (stepNode_ 0: none).
    int32_t stepSlot_ = 0;
    int32_t stepNode_ = 0;
    int32_t stepPos_ = 0;
    uint32_t stepChanges_ = 0;
    int32_t loadNextNode_ = 2;
};
