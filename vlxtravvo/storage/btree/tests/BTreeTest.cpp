// B-tree layout on disk, root splits, node sizes, edge answers, the height
// limit and opening damaged files.
#include "BTreeTestSupport.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

using namespace btreetest;

namespace {

using Key = std::vector<uint8_t>;

// Fixture for the tests below: each test gets its own cache share and folder, so file names can
// repeat from one test to the next. Trees are locals of the test bodies and so are gone before
// these members are destroyed.
class BTreeTest : public ::testing::Test {
protected:
    // Sets the level before creating the file, since the level picks the form that is written. The
    // small default node soon fills: 20 entries at level 4, 24 in the old form, so a few keys are
    // enough to split nodes. A failure is reported with EXPECT because the ASSERT macros need a
    // function returning void.
    std::unique_ptr<TVlxBTree> NewTree(int16_t level, int32_t nodeSize = 256, int32_t keySize = 8,
                                       const std::string& name = "t.ind")
    {
        auto tree = std::make_unique<TVlxBTree>(folder_.NewStorage());
        tree->SetLevel(level);
        tree->CreateFile(name, nodeSize, keySize);
        EXPECT_EQ(tree->GetErrorState(), 0);
        return tree;
    }
    // Every node's bytes, read through a site of its own.
    std::vector<Key> Nodes(TVlxBTree& tree)
    {
        // The index in the result is the node number: page 0 is the header, page 1 the root. The
        // bytes are copied, so a result taken before a change can be compared with one taken after
        // it.
        std::vector<Key> nodes;
        auto site = tree.Storage().NewSite();
        for (int32_t n = 0; n <= tree.GetNodeCount(); ++n) {
            site->GoToPage(n);
            nodes.emplace_back(site->Data(), site->Data() + tree.GetNodeSize());
        }
        return nodes;
    }

    CacheShare cache_;
    Folder folder_;
};

// Checks the first insert byte by byte in the file itself, not through the tree's own reading, so
// a change to either form's layout shows up here.
TEST_F(BTreeTest, FirstInsertMakesNodeOneALeafRootInBothForms)
{
    struct Case {
        int16_t level;
        // Offsets within a node. Level 4 has a 4-byte first child, the count at 4 and entries from
        // 6; the old form has a 2-byte child, the count at 2 and entries from 4. An entry is its
        // child number followed by the key.
        int32_t countAt, entryAt, childSize;
    } cases[] = {{4, 4, 6, 4}, {3, 2, 4, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        const std::string name = "first" + std::to_string(c.level) + ".ind";
        auto tree = NewTree(c.level, 256, 8, name);
        // Eight different bytes, none of them zero, so a shifted or swapped byte cannot pass the
        // comparison at the end.
        const Key key = NumberKey(0x1122334455667788ull, 8);
        ASSERT_EQ(tree->Insert(key.data()), 0);
        // The tree is still open when the file is read below, so its changes have to be written
        // out first.
        tree->Flush();
        ASSERT_EQ(tree->GetErrorState(), 0);
        const std::vector<uint8_t> file = folder_.ReadFile(name);
        ASSERT_EQ(file.size() % 256, 0u);
        ASSERT_GE(file.size(), 512u);
        const uint8_t* header = file.data();
        const uint8_t* node = file.data() + 256;
        if (c.level >= 4) {
            EXPECT_EQ(uint32_t(Le32(header)), 0x00E537AFu);
            EXPECT_EQ(Le16(header + 4), 4);
            EXPECT_EQ(Le32(header + 6), 256);
            EXPECT_EQ(Le16(header + 10), 8);
            // Entry size: 4 bytes of child number plus 8 of key. The old form's 10 below is 2 plus
            // 8.
            EXPECT_EQ(Le16(header + 12), 12);
            EXPECT_EQ(Le16(header + 14), 1);  // height
            EXPECT_EQ(Le32(header + 16), 1);  // node count
            EXPECT_EQ(Le16(header + 20), 10); // (256 - 6) div 12 = 20 entries at most
            EXPECT_EQ(Le16(header + 22), 20);
            EXPECT_EQ(Le32(header + 24), 0); // free head
        } else {
            // The old form has neither the leading 4-byte mark nor a level field; its header
            // starts with the node size at once.
            EXPECT_EQ(Le16(header), 256);
            EXPECT_EQ(Le16(header + 2), 8);
            EXPECT_EQ(Le16(header + 4), 10);
            EXPECT_EQ(Le16(header + 6), 1);
            EXPECT_EQ(Le16(header + 8), 1);
            EXPECT_EQ(Le16(header + 10), 12); // (256 - 4) div 10 = 25, kept even: 24
            EXPECT_EQ(Le16(header + 12), 24);
            EXPECT_EQ(Le16(header + 254), 0); // free head in the last two bytes
        }
        // Child numbers of 0, both the first child and the one in the entry, are what make node 1
        // a leaf.
        for (int32_t i = 0; i < c.childSize; ++i)
            EXPECT_EQ(node[i], 0) << "first child";
        EXPECT_EQ(Le16(node + c.countAt), 1);
        for (int32_t i = 0; i < c.childSize; ++i)
            EXPECT_EQ(node[c.entryAt + i], 0) << "entry child";
        EXPECT_TRUE(std::equal(key.begin(), key.end(), node + c.entryAt + c.childSize));
    }
}

// Follows one split by its numbers: 21 keys do not fit into 20 places, so they become 10 on the
// left, one in the root and 10 on the right. Node 1 stays the root by moving its own half into a
// new node.
TEST_F(BTreeTest, SplittingTheFullRootKeepsNodeOneAsRoot)
{
    auto tree = NewTree(4);
    const int32_t maximum = tree->GetMaxEntries(); // 20, minimum 10
    for (int32_t i = 1; i <= maximum; ++i)
        ASSERT_EQ(tree->Insert(NumberKey(uint64_t(i) * 10, 8).data()), 0);
    EXPECT_EQ(tree->GetHeight(), 1);
    // Five keys, 10 to 50, come before 55, so its position counted from 0 is 5, in the half that
    // moves to node 3.
    ASSERT_EQ(tree->Insert(NumberKey(55, 8).data()), 0); // lands at position 5
    EXPECT_EQ(tree->GetHeight(), 2);
    EXPECT_EQ(tree->GetNodeCount(), 3);
    // Nothing is flushed before this: the site comes from the tree's own storage and sees the
    // changed pages.
    const std::vector<Key> nodes = Nodes(*tree);
    const uint8_t* root = nodes[1].data();
    // The right half went to node 2, the left half moved from node 1 to node 3.
    EXPECT_EQ(Le32(root), 3);
    // The root keeps a single entry, whose child, node 2, holds the keys above 100; the first
    // child, node 3, holds those below.
    EXPECT_EQ(Le16(root + 4), 1);
    EXPECT_EQ(Le32(root + 6), 2);
    // 21 keys: 10 20 30 40 50 55 60 ... 200; the 11th, 100, moves up.
    EXPECT_EQ(Key(root + 10, root + 18), NumberKey(100, 8));
    EXPECT_EQ(Le16(nodes[3].data() + 4), 10);
    // Entry 5 starts at 6 + 5 * 12 = 66; its key follows the 4 bytes of the child, at 70 to 77.
    EXPECT_EQ(Key(nodes[3].data() + 6 + 5 * 12 + 4, nodes[3].data() + 6 + 5 * 12 + 12), NumberKey(55, 8));
    EXPECT_EQ(Le16(nodes[2].data() + 4), 10);
    EXPECT_EQ(Key(nodes[2].data() + 10, nodes[2].data() + 18), NumberKey(110, 8));
    std::vector<Key> keys;
    Walker(*tree).Check(keys);
    EXPECT_EQ(keys.size(), 21u);
}

// The size is doubled from 4096 until 39 entries fit. Keys of 8 bytes would need far less, 6 + 39
// * 12 = 474 bytes, but still get 4096, the smallest answer.
TEST_F(BTreeTest, ChooseNodeSizeFitsThirtyNineEntries)
{
    // Keys of 10000 bytes need 39 * 10004 = 390156 bytes, more than 262144, so 524288. In the old
    // form 39 entries of 1002 bytes would need over 32 KB; the cap of 16384 wins and about 16
    // entries have to do.
    struct Case {
        int16_t level;
        int32_t keySize, nodeSize;
    } cases[] = {
        {4, 100, 4096}, // 39 entries of 104 bytes fit
        {4, 110, 8192}, // only 35 of 114 fit into 4096
        {4, 8, 4096},   {4, 10000, 524288}, {3, 100, 4096},
        {3, 110, 8192}, {3, 1000, 16384}, // the old form stops at 16 KB
    };
    for (const Case& c : cases) {
        TVlxBTree tree(folder_.NewStorage());
        tree.SetLevel(c.level);
        EXPECT_EQ(tree.ChooseNodeSize(c.keySize), c.nodeSize) << c.level << "/" << c.keySize;
    }
}

TEST_F(BTreeTest, InvalidNodeSizesAreRefused)
{
    // One reason for refusal per case: a node below 256 bytes, one above the old form's limit, a
    // key so long that a single entry fits ((256 - 6) div 204 = 1), a node above the new form's
    // limit, and a key without bytes.
    struct Case {
        int16_t level;
        int32_t nodeSize, keySize;
    } cases[] = {{4, 255, 8}, {3, 32768, 8}, {4, 256, 200}, {4, 32 * 1024 * 1024, 8}, {4, 4096, 0}};
    for (const Case& c : cases) {
        // A new tree for each case, so the error state of one refusal cannot pass for that of the
        // next.
        TVlxBTree tree(folder_.NewStorage());
        tree.SetLevel(c.level);
        tree.CreateFile("bad.ind", c.nodeSize, c.keySize);
        EXPECT_EQ(tree.GetErrorState(), 98) << c.nodeSize << "/" << c.keySize;
        EXPECT_FALSE(tree.IsOpen());
    }
}

// Separates a tree that never held a key, where FindFirst and FindLast answer 2, from one whose
// root was emptied, where they answer 1.
TEST_F(BTreeTest, EdgeAnswersOfEmptyAndEmptiedTrees)
{
    auto tree = NewTree(4);
    Key buffer(8, 0);
    EXPECT_EQ(tree->FindFirst(buffer.data()), 2) << "never held a key";
    EXPECT_EQ(tree->FindLast(buffer.data()), 2);
    EXPECT_EQ(tree->FindNearest(buffer.data()), 1);
    EXPECT_EQ(tree->Delete(buffer.data()), 1);
    // Positions count from 1, so 0 is free to mean that there is no position.
    EXPECT_EQ(tree->GetKeyPosition(buffer.data()), 0);

    const Key key = NumberKey(7, 8);
    ASSERT_EQ(tree->Insert(key.data()), 0);
    EXPECT_EQ(tree->Insert(key.data()), 1) << "already present";
    Key absent = NumberKey(8, 8);
    EXPECT_EQ(tree->FindNext(absent.data()), 1) << "FindNext of an absent key";
    ASSERT_EQ(tree->Delete(key.data()), 0);
    // Deleting the last key leaves node 1 in place as an empty leaf. The height stays 1, and that
    // is why the answers below differ from those at the start.
    EXPECT_EQ(tree->GetHeight(), 1);
    EXPECT_EQ(tree->GetNodeCount(), 1);
    EXPECT_EQ(tree->FindFirst(buffer.data()), 1) << "emptied root";
    EXPECT_EQ(tree->FindLast(buffer.data()), 1);
    // Absent and duplicate keys are plain results: none of the calls above has set the error
    // state.
    EXPECT_EQ(tree->GetErrorState(), 0);
}

TEST_F(BTreeTest, PositionsAndCountsFollowTheOrder)
{
    // 7 and 500 share no factor, so i * 7 % 500 gives each of 0 to 499 once: the keys 0, 2, ...
    // 998 go in scattered and without duplicates.
    auto tree = NewTree(4);
    for (int32_t i = 0; i < 500; ++i)
        ASSERT_EQ(tree->Insert(NumberKey(uint64_t(i * 7 % 500) * 2, 8).data()), 0);
    for (int32_t i : {0, 1, 137, 499})
        EXPECT_EQ(tree->GetKeyPosition(NumberKey(uint64_t(i) * 2, 8).data()), i + 1);
    // An absent key gets the position it would take: 0, 2, ... 274 are 138 keys, so 275 would be
    // the 139th.
    EXPECT_EQ(tree->GetKeyPosition(NumberKey(275, 8).data()), 139) << "between 274 and 276";
    int32_t entries = 0, outOfOrder = 0;
    tree->CountEntries(entries, outOfOrder);
    EXPECT_EQ(entries, 500);
    EXPECT_EQ(outOfOrder, 0);
    // Read against the opposite order every neighbouring pair is wrong.
    tree->SetCompareFunc(
        nullptr,
        [](void*, const uint8_t* a, const uint8_t* b, uint8_t&, const void*) -> int32_t {
            // The swapped arguments reverse the order. The stored entries stay as they are; the
            // count just judges them by this function, and 500 keys have 499 neighbouring pairs.
            return std::memcmp(b, a, 8);
        },
        nullptr);
    tree->CountEntries(entries, outOfOrder);
    EXPECT_EQ(entries, 500);
    EXPECT_EQ(outOfOrder, 499);
}

// Up to 1000 nodes a key's position is counted; beyond, it is estimated from
// the key's place among the root's entries alone:
// round(nodes * 1.5 * minimum entries * p / root count) + 1.
TEST_F(BTreeTest, KeyPositionsAreEstimatedFromTheRootAboveAThousandNodes)
{
    for (int16_t level : {int16_t(3), int16_t(4)}) {
        SCOPED_TRACE(level);
        auto tree = NewTree(level, 256, 8, "estimate" + std::to_string(level) + ".ind");
        // Mirrors the tree's keys, so that the counted positions can be checked against a count
        // made without the tree.
        std::set<uint64_t> inserted;
        uint64_t i = 0;
        auto insertNext = [&] {
            // The values repeat only after 30011 steps. A node holds at most 24 entries, so 1000
            // nodes hold at most 24000 keys and no insert here meets a duplicate.
            const uint64_t value = (i++ * 7919 % 30011) * 2; // even keys, scattered
            ASSERT_EQ(tree->Insert(NumberKey(value, 8).data()), 0);
            inserted.insert(value);
        };
        // Stops a little short of 1000, because one insert can split a node on several levels and
        // so add more than one node.
        while (tree->GetNodeCount() < 995)
            insertNext();
        ASSERT_LE(tree->GetNodeCount(), 1000);
        for (uint64_t probe : {uint64_t(0), uint64_t(20001), uint64_t(40000)}) {
            const auto before = std::distance(inserted.begin(), inserted.lower_bound(probe));
            EXPECT_EQ(tree->GetKeyPosition(NumberKey(probe, 8).data()), before + 1) << "counted: " << probe;
        }
        while (tree->GetNodeCount() <= 1000)
            insertNext();

        const int32_t nodes = tree->GetNodeCount();
        // For example 1001 nodes with a minimum of 10 give 15015; entry 2 of 4 in the root then
        // gives 7507.5, rounded to 7508, and so position 7509.
        const double scale = nodes * 1.5 * tree->GetMinEntries();
        auto site = tree->Storage().NewSite();
        site->GoToPage(1);
        const std::vector<uint8_t> root(site->Data(), site->Data() + tree->GetNodeSize());
        const int32_t count = Le16(&root[size_t(tree->CountOffset())]);
        ASSERT_GE(count, 2);
        // Entries are numbered from 1 here. At level 4 the key of entry 2 lies at 6 + 12 + 4 = 22.
        auto rootKey = [&](int32_t n) {
            const uint8_t* key
                = &root[size_t(tree->EntriesOffset() + (n - 1) * tree->GetEntrySize() + tree->ChildSize())];
            return Key(key, key + 8);
        };
        auto estimate = [&](int32_t p) { return int32_t(std::lround(scale * p / count)) + 1; };
        // Counted, this key would be at position 2, behind key 0. The estimate sees just the root,
        // where nothing comes before it: p is 0 and the answer 1.
        EXPECT_EQ(tree->GetKeyPosition(NumberKey(1, 8).data()), 1) << "before the root's first entry";
        for (int32_t p : {1, count / 2, count}) {
            Key key = rootKey(p);
            EXPECT_EQ(tree->GetKeyPosition(key.data()), estimate(p)) << "root entry " << p;
            key[7] |= 1; // the odd key after it: still position p in the root
            EXPECT_EQ(tree->GetKeyPosition(key.data()), estimate(p)) << "after root entry " << p;
        }
        EXPECT_EQ(tree->GetErrorState(), 0);
    }
}

// A refused insert must not leave a split half done: the need for another level has to be known
// before the first node changes.
TEST_F(BTreeTest, AnInsertThatNeedsOneLevelTooManyIsRefusedWithTheTreeUnchanged)
{
    for (int16_t level : {int16_t(3), int16_t(4)}) {
        SCOPED_TRACE(level);
        auto tree = NewTree(level, 256, 8, "limit" + std::to_string(level) + ".ind");
        tree->SetHeightLimit(2);
        int32_t inserted = 0;
        int32_t result = 0;
        // The bound is a mere guard. Two levels hold at most 20 + 21 * 20 = 440 keys at level 4
        // and 24 + 25 * 24 = 624 in the old form.
        for (uint64_t i = 0; result == 0 && i < 100000; ++i) {
            result = tree->Insert(NumberKey(i, 8).data());
            inserted += result == 0 ? 1 : 0;
        }
        ASSERT_EQ(result, 2);
        EXPECT_EQ(tree->GetErrorState(), 171);
        EXPECT_EQ(tree->GetHeight(), 2);
        // Taken after the first refusal and compared after a second one with the same key. The
        // header is part of it, so node count and free head must stay the same too.
        const std::vector<Key> before = Nodes(*tree);
        // The keys run from 0 without gaps, so the number of keys inserted is also the number of
        // the key that was refused.
        const Key refused = NumberKey(uint64_t(inserted), 8);
        EXPECT_EQ(tree->Insert(refused.data()), 2);
        EXPECT_EQ(Nodes(*tree), before) << "no node changed";
        std::vector<Key> keys;
        Walker(*tree).Check(keys);
        EXPECT_EQ(int32_t(keys.size()), inserted);
        // Keys that fit into a node with room still go in.
        tree->SetErrorState(0);
        // Taking key 0 out first makes the room for putting it back, so no third level is needed
        // and the height limit does not apply.
        ASSERT_EQ(tree->Delete(NumberKey(0, 8).data()), 0);
        EXPECT_EQ(tree->Insert(NumberKey(0, 8).data()), 0);
    }
}

// Fills, empties and refills a tree. From level 3 on, freed nodes are chained from the free head
// and taken up again; at level 2 the head stays 0 and the refill adds new nodes at the end.
TEST_F(BTreeTest, FreedNodesAreReusedFromLevelThreeOnOnly)
{
    for (int16_t level : {int16_t(2), int16_t(3), int16_t(4)}) {
        SCOPED_TRACE(level);
        auto tree = NewTree(level, 256, 8, "reuse" + std::to_string(level) + ".ind");
        // The keys that stay first, then the others in the order they come
        // back in below, so that both fills shape their nodes alike.
        for (uint64_t i = 1900; i < 2000; ++i)
            ASSERT_EQ(tree->Insert(NumberKey(i, 8).data()), 0);
        for (uint64_t i = 0; i < 1900; ++i)
            ASSERT_EQ(tree->Insert(NumberKey(i, 8).data()), 0);
        const int32_t grown = tree->GetNodeCount();
        for (uint64_t i = 0; i < 1900; ++i)
            ASSERT_EQ(tree->Delete(NumberKey(i, 8).data()), 0);
        // Freed nodes still count, since the node count tells how far the file's nodes reach, not
        // how many are in use.
        EXPECT_EQ(tree->GetNodeCount(), grown) << "deleting never shortens the node count";
        EXPECT_EQ(tree->GetFreeHead() != 0, level >= 3);
        for (uint64_t i = 0; i < 1900; ++i)
            ASSERT_EQ(tree->Insert(NumberKey(i, 8).data()), 0);
        if (level >= 3) {
            EXPECT_EQ(tree->GetNodeCount(), grown);
        } else {
            EXPECT_GT(tree->GetNodeCount(), grown);
        }
        std::vector<Key> keys;
        Walker(*tree).Check(keys);
        EXPECT_EQ(keys.size(), 2000u);
    }
}

// Replacing in place moves no entry, so the new key must sort between the same neighbours as the
// old one. A key of an inner node also separates subtrees and is refused whatever the new value.
TEST_F(BTreeTest, AKeyIsReplacedInPlaceOnlyInALeafAndBetweenItsNeighbours)
{
    auto tree = NewTree(4, 256, 8, "replace.ind");
    std::set<uint64_t> model;
    // Descending: nodes split in halves, with room left in the leaves.
    for (uint64_t i = 300; i >= 1; --i) {
        ASSERT_EQ(tree->Insert(NumberKey(i * 10, 8).data()), 0);
        model.insert(i * 10);
    }
    ASSERT_GE(tree->GetHeight(), 3);
    // Turns a key's bytes back into the number it was made from, highest byte first.
    auto value = [](const uint8_t* key) {
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i)
            v = (v << 8) | key[i];
        return v;
    };
    // The keys of inner nodes: those of the nodes with a first child.
    std::set<uint64_t> inner;
    for (const Key& bytes : Nodes(*tree)) {
        const uint8_t* node = bytes.data();
        // A first child of 0 marks a leaf; its keys stay out of the set.
        if (Le32(node) <= 0)
            continue;
        for (int32_t i = 1; i <= Le16(node + 4); ++i)
            inner.insert(value(node + 6 + (i - 1) * 12 + 4));
    }
    ASSERT_FALSE(inner.empty());
    auto replace = [&](uint64_t from, uint64_t to) {
        return tree->ReplaceInPlace(NumberKey(from, 8).data(), NumberKey(to, 8).data());
    };
    for (auto at = model.begin(); at != model.end(); ++at) {
        const uint64_t k = *at;
        // The neighbours come from the whole model, so a leaf's last key is bounded by the
        // separator above it. The first and last keys have no neighbour on one side: 3000 may
        // become 3015, while 20 may not become 35.
        const uint64_t low = at == model.begin() ? 0 : *std::prev(at);
        const uint64_t high = std::next(at) == model.end() ? UINT64_MAX : *std::next(at);
        // Past a neighbour (or a separator above the leaf's end) never; within them in a leaf.
        for (const int64_t delta : {-15, -1, 1, 15}) {
            // For key 10 a delta of -15 would wrap round to a huge number, so that case is left
            // out.
            if (delta < 0 && k < uint64_t(-delta))
                continue;
            const uint64_t to = k + uint64_t(delta);
            const bool fits = inner.count(k) == 0 && to > low && to < high;
            ASSERT_EQ(replace(k, to), fits ? 0 : 1) << k << " -> " << to;
            if (fits) {
                // Put back at once, so the model and the neighbours still hold for the next case.
                ASSERT_EQ(replace(to, k), 0) << to << " back to " << k;
            }
        }
        // Keys are multiples of 10, so k + 5 is in no node.
        ASSERT_EQ(replace(k + 5, k + 6), 1) << "a key that is not there";
    }
    // This finds 10, since the smallest key of a tree with inner nodes lies in its leftmost leaf.
    // It becomes 11 for good, so that the walk below sees a lasting replacement.
    const uint64_t leafKey = *std::find_if(model.begin(), model.end(), [&](uint64_t k) { return !inner.count(k); });
    ASSERT_EQ(replace(leafKey, leafKey + 1), 0);
    model.erase(leafKey);
    model.insert(leafKey + 1);
    std::vector<Key> keys;
    Walker(*tree).Check(keys);
    std::vector<Key> expected;
    for (const uint64_t k : model)
        expected.push_back(NumberKey(k, 8));
    EXPECT_EQ(keys, expected);
}

// Keys {record number, field}, both big-endian, ordered by the field and
// then the number; the compare byte goes to 0 where fields are equal.
TEST_F(BTreeTest, AnAdmittedInsertIsAskedWithTheNextKeyAndTheEqualFieldsItMet)
{
    auto tree = NewTree(4, 256, 8, "admit.ind");
    tree->SetCompareFunc(
        nullptr,
        [](void*, const uint8_t* a, const uint8_t* b, uint8_t& compareByte, const void*) -> int32_t {
            const int fields = std::memcmp(a + 4, b + 4, 4);
            if (fields != 0)
                return fields;
            // The byte is cleared on equal fields and not set otherwise, so whoever wants to read
            // it must set it to 1 beforehand.
            compareByte = 0;
            return std::memcmp(a, b, 4);
        },
        nullptr);
    auto key = [](uint32_t recordNo, uint32_t field) {
        // The record number fills bytes 0 to 3 and the field bytes 4 to 7, which is why the
        // compare function starts at offset 4.
        Key bytes = NumberKey(uint64_t(recordNo) << 32 | field, 8);
        return bytes;
    };
    auto field = [](const uint8_t* bytes) {
        return uint32_t(bytes[4]) << 24 | uint32_t(bytes[5]) << 16 | uint32_t(bytes[6]) << 8 | bytes[7];
    };
    // In the tree's order: by field (the record numbers follow it here).
    std::map<uint32_t, Key> model;
    for (uint32_t i = 0; i < 1000; ++i) {
        // 7 and 1000 share no factor, so the fields 10, 20, ... 10000 come once each, with record
        // numbers 1 to 1000.
        const uint32_t f = (i * 7 % 1000 + 1) * 10;
        ASSERT_EQ(tree->Insert(key(f / 10, f).data()), 0);
        model[f] = key(f / 10, f);
    }
    auto inOrder = [&] {
        std::vector<Key> keys;
        for (const auto& entry : model)
            keys.push_back(entry.second);
        return keys;
    };
    ASSERT_GE(tree->GetHeight(), 3);
    // Every place, between separators of inner nodes and leaves' ends too.
    for (uint32_t f = 5; f <= 10005; f += 5) {
        bool asked = false, equalMet = false;
        uint32_t next = 0;
        tree->CompareByte = 1;
        // Record number 9999 is not in the tree, so even with an equal field the key is a new one
        // and the callback is asked. It answers false, so each round meets the same unchanged
        // tree.
        const int32_t result = tree->InsertAdmitted(key(9999, f).data(), [&](const uint8_t* after, bool equal) {
            asked = true;
            equalMet = equal;
            next = after ? field(after) : 0;
            return false;
        });
        ASSERT_EQ(result, 1) << f;
        ASSERT_TRUE(asked) << f;
        ASSERT_EQ(equalMet, f % 10 == 0) << f;
        EXPECT_EQ(tree->CompareByte, f % 10 == 0 ? 0 : 1) << f;
        if (!equalMet) {
            // The next field is f rounded up to a multiple of 10: 15 gives 24 / 10 * 10 = 20.
            // Above 10000 nothing follows, the callback gets null and next is 0.
            ASSERT_EQ(next, f > 10000 ? 0 : (f + 9) / 10 * 10) << f;
        }
    }
    std::vector<Key> keys;
    Walker(*tree).Check(keys);
    ASSERT_EQ(keys, inOrder()) << "refused: nothing changed";
    // Admitted, the key goes in (its number keeps the walker's byte order);
    // the exact key again is there already.
    const auto yes = [](const uint8_t*, bool) { return true; };
    ASSERT_EQ(tree->InsertAdmitted(key(1, 15).data(), yes), 0);
    // The answer 1 has two meanings, refused by the callback or already present; here the callback
    // would have agreed.
    ASSERT_EQ(tree->InsertAdmitted(key(1, 15).data(), yes), 1);
    model[15] = key(1, 15);
    Walker(*tree).Check(keys);
    EXPECT_EQ(keys, inOrder());
    // The first key of an empty tree is asked with nothing after it.
    auto empty = NewTree(4, 256, 8, "admit-empty.ind");
    bool asked = false;
    EXPECT_EQ(empty->InsertAdmitted(key(1, 1).data(),
                                    [&](const uint8_t* after, bool equal) {
                                        // Both conditions go into the one flag, so it also stays
                                        // false if the callback is called with other arguments.
                                        asked = after == nullptr && !equal;
                                        return false;
                                    }),
              1);
    EXPECT_TRUE(asked);
    // A refused first key creates no root: the height is still 0, as before any insert.
    EXPECT_EQ(empty->GetHeight(), 0);
}

TEST_F(BTreeTest, ALeafWithoutEntriesIsDamageForADelete)
{
    {
        auto tree = NewTree(4, 256, 8, "empty-leaf.ind");
        for (int32_t i = 1; i <= 21; ++i)
            ASSERT_EQ(tree->Insert(NumberKey(uint64_t(i) * 10, 8).data()), 0);
        ASSERT_EQ(tree->GetHeight(), 2); // 110 in the root, 120 .. 210 in node 2 on its right
        tree->Flush();
    }
    std::vector<uint8_t> bytes = folder_.ReadFile("empty-leaf.ind");
    // Node 2 starts at 2 * 256 and its count lies 4 bytes in. The child numbers and keys stay, so
    // the leaf is reached as usual and then turns out to have no entries.
    bytes[2 * 256 + 4] = 0; // node 2's entry count
    bytes[2 * 256 + 5] = 0;
    std::ofstream(folder_.Path() + "/damaged.ind", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    TVlxBTree tree(folder_.NewStorage());
    tree.SetLevel(4);
    // Opening succeeds because the header is intact; the damage shows when a delete gets to the
    // leaf.
    ASSERT_EQ(tree.OpenFile("damaged.ind", false, false), 0);
    // The root's key takes the smallest key of its right subtree: the empty
    // leaf has none.
    EXPECT_EQ(tree.Delete(NumberKey(110, 8).data()), 2);
    // The error state tells this failure from others that also return 2, such as the height limit
    // with 171.
    EXPECT_EQ(tree.GetErrorState(), TVlxBTree::esDamaged);
}

TEST_F(BTreeTest, OpenChecksTheHeader)
{
    {
        auto tree = NewTree(4, 4096, 16, "good.ind");
        for (uint64_t i = 0; i < 1000; ++i)
            ASSERT_EQ(tree->Insert(NumberKey(i * 3, 16).data()), 0);
        ASSERT_EQ(tree->WriteUserData(0, "user", 4), 0);
        // Two bytes from the last offset reach one past the end of the user area, so the write is
        // refused.
        EXPECT_EQ(tree->WriteUserData(tree->UserAreaSize() - 1, "ab", 2), 2);
        EXPECT_EQ(tree->GetErrorState(), 1);
        // Cleared so that the check after Flush speaks for the flush and not for the refused
        // write.
        tree->SetErrorState(0);
        tree->Flush();
        ASSERT_EQ(tree->GetErrorState(), 0);
    }
    EXPECT_EQ(folder_.ReadFile("good.ind").size() % 4096, 0u);
    TVlxBTree tree(folder_.NewStorage());
    tree.SetLevel(4);
    ASSERT_EQ(tree.OpenFile("good.ind", true, false), 0);
    // Node and key size were not given to this tree; they come from the header of the file.
    EXPECT_EQ(tree.GetNodeSize(), 4096);
    EXPECT_EQ(tree.GetKeySize(), 16);
    char user[4];
    ASSERT_EQ(tree.ReadUserData(0, user, 4), 0);
    EXPECT_EQ(std::string(user, 4), "user");
    Key buffer(16, 0);
    ASSERT_EQ(tree.FindLast(buffer.data()), 0);
    EXPECT_EQ(buffer, NumberKey(999 * 3, 16));
    EXPECT_EQ(tree.Insert(NumberKey(1, 16).data()), 2) << "read-only";
    tree.Close();

    // The tree's level must match the one stored in the file, which is 4.
    tree.SetLevel(5);
    EXPECT_EQ(tree.OpenFile("good.ind", false, false), -2) << "another level";
    EXPECT_EQ(tree.GetErrorState(), 2);
    tree.SetLevel(4);
    EXPECT_EQ(tree.OpenFile("missing.ind", false, false), -2);

    std::vector<uint8_t> bytes = folder_.ReadFile("good.ind");
    auto writeCopy = [&](const std::string& name, const std::vector<uint8_t>& content) {
        std::ofstream(folder_.Path() + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(content.data()), std::streamsize(content.size()));
    };
    std::vector<uint8_t> wrongMagic = bytes;
    wrongMagic[0] ^= 1;
    writeCopy("magic.ind", wrongMagic);
    EXPECT_EQ(tree.OpenFile("magic.ind", false, false), -2);
    // Two pages are left, the header and node 1. A node holds at most (4096 - 6) div 20 = 204
    // entries, so the 1000 keys need at least five nodes and the header's node count cannot be
    // met.
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + 8192);
    writeCopy("cut.ind", cut);
    EXPECT_EQ(tree.OpenFile("cut.ind", false, false), -2) << "fewer pages than nodes";
    EXPECT_FALSE(tree.IsOpen());
    // Failed opens leave the object usable: the same tree opens the good file next, and no earlier
    // error remains.
    ASSERT_EQ(tree.OpenFile("good.ind", false, false), 0);
    EXPECT_EQ(tree.GetErrorState(), 0);
}

} // namespace
