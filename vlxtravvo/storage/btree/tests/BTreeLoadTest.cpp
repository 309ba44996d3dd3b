// Bottom-up loading of sorted keys and in-order scans: a loaded tree of any
// size is a valid tree (the walker's checks, node fill included), reads back
// from its file, takes inserts and deletes like any other, and a scan from
// any key visits the model's keys from there on.
#include "BTreeTestSupport.h"

#include <random>

using namespace btreetest;

namespace {

using Key = std::vector<uint8_t>;

class BTreeLoadTest : public ::testing::TestWithParam<int16_t> {
protected:
    CacheShare cache_;
    Folder folder_;
};

// The keys visited by a scan from the probe, at most limit of them.
std::vector<Key> Scanned(TVlxBTree& tree, const Key& probe, size_t limit, int32_t& result)
{
    std::vector<Key> keys;
    Key buffer = probe;
    result = tree.Scan(buffer.data(), [&](const uint8_t* key) {
        keys.emplace_back(key, key + tree.GetKeySize());
        return keys.size() < limit;
    });
    return keys;
}

void CheckScans(TVlxBTree& tree, const std::set<Key>& model, std::mt19937& random, uint64_t range)
{
    for (int32_t i = 0; i < 40; ++i) {
        const Key probe = NumberKey(random() % range, tree.GetKeySize());
        const size_t limit = i % 4 == 0 ? model.size() + 1 : 1 + random() % 300;
        int32_t result = -1;
        const std::vector<Key> scanned = Scanned(tree, probe, limit, result);
        ASSERT_EQ(result, model.empty() ? 1 : 0);
        std::vector<Key> expected;
        for (auto it = model.lower_bound(probe); it != model.end() && expected.size() < limit; ++it)
            expected.push_back(*it);
        ASSERT_EQ(scanned, expected) << "scan from " << i;
    }
}

TEST_P(BTreeLoadTest, LoadedTreesAreValidTreesOfFullNodes)
{
    const int16_t level = GetParam();
    const int32_t keySize = 8;
    std::mt19937 random(uint32_t(4321 + level));
    // 256-byte nodes: 20 or 24 entries at most; the counts reach one to
    // four levels and the edges of each.
    for (const int32_t count : {0, 1, 2, 20, 21, 24, 25, 441, 442, 625, 626, 9260, 15000}) {
        SCOPED_TRACE(count);
        const std::string name = "load" + std::to_string(count) + ".ind";
        TVlxBTree tree(folder_.NewStorage());
        tree.SetLevel(level);
        tree.CreateFile(name, 256, keySize);
        ASSERT_EQ(tree.GetErrorState(), 0);
        std::set<Key> model;
        ASSERT_EQ(tree.BeginLoad(count), 0);
        for (int32_t i = 0; i < count; ++i) {
            const Key key = NumberKey(uint64_t(2 * i), keySize);
            model.insert(key);
            ASSERT_EQ(tree.LoadKey(key.data()), 0) << i;
        }
        ASSERT_EQ(tree.EndLoad(), 0);

        std::vector<Key> walked;
        Walker walker(tree);
        walker.Check(walked);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(std::equal(walked.begin(), walked.end(), model.begin(), model.end()));
        // As few nodes as the keys need: every leaf but a few is full.
        const int32_t maximum = tree.GetMaxEntries();
        EXPECT_LE(tree.GetNodeCount(), count / maximum + count / (maximum * maximum) + 2);
        EXPECT_EQ(tree.GetHeight() == 0, count == 0);
        CheckScans(tree, model, random, uint64_t(2 * count + 4));

        tree.Flush();
        ASSERT_EQ(tree.GetErrorState(), 0);
        tree.Close();
        ASSERT_EQ(tree.OpenFile(name, false, false), 0);
        walker.Check(walked);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(std::equal(walked.begin(), walked.end(), model.begin(), model.end()));

        // Full nodes split and underfull ones merge as usual afterwards.
        for (int32_t op = 0; op < 3000; ++op) {
            const Key key = NumberKey(random() % uint64_t(2 * count + 100), keySize);
            if (random() % 2 == 0) {
                ASSERT_EQ(tree.Insert(key.data()), model.insert(key).second ? 0 : 1);
            } else {
                ASSERT_EQ(tree.Delete(key.data()), model.erase(key) ? 0 : 1);
            }
        }
        walker.Check(walked);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(std::equal(walked.begin(), walked.end(), model.begin(), model.end()));
        CheckScans(tree, model, random, uint64_t(2 * count + 100));
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, BTreeLoadTest, ::testing::Values(int16_t(2), int16_t(3), int16_t(4)),
                         [](const auto& info) { return "Level" + std::to_string(info.param); });

TEST(BTreeLoad, LoadsThatDoNotFitAreRefused)
{
    CacheShare cache;
    Folder folder;
    TVlxBTree tree(folder.NewStorage());
    tree.SetLevel(4);
    tree.CreateFile("refused.ind", 256, 8);
    ASSERT_EQ(tree.GetErrorState(), 0);

    // More levels than allowed: nothing is written.
    tree.SetHeightLimit(2);
    EXPECT_EQ(tree.BeginLoad(21 * 21), 2);
    EXPECT_EQ(tree.GetErrorState(), TVlxBTree::esCapacity);
    EXPECT_EQ(tree.GetHeight(), 0);
    tree.SetHeightLimit(TVlxBTree::MaxHeight);

    // Fewer keys than announced, then one more than announced.
    tree.SetErrorState(0);
    ASSERT_EQ(tree.BeginLoad(30), 0);
    for (uint64_t i = 0; i < 29; ++i)
        ASSERT_EQ(tree.LoadKey(NumberKey(i, 8).data()), 0);
    EXPECT_EQ(tree.EndLoad(), 2);
    EXPECT_EQ(tree.GetErrorState(), TVlxBTree::esPosition);
    EXPECT_EQ(tree.GetHeight(), 0);
    tree.SetErrorState(0);
    ASSERT_EQ(tree.BeginLoad(3), 0);
    for (uint64_t i = 0; i < 3; ++i)
        ASSERT_EQ(tree.LoadKey(NumberKey(i, 8).data()), 0);
    EXPECT_EQ(tree.LoadKey(NumberKey(3, 8).data()), 2);
    tree.SetErrorState(0);

    // Only an empty tree is loaded.
    ASSERT_EQ(tree.Insert(NumberKey(7, 8).data()), 0);
    EXPECT_EQ(tree.BeginLoad(1), 2);
    EXPECT_EQ(tree.GetErrorState(), TVlxBTree::esPosition);
}

} // namespace
