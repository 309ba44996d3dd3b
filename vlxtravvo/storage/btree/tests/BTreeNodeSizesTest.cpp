// B-trees at every node size the two forms allow, not only the doubled sizes
// the engine picks itself: node n lies at n * node size whatever that size,
// and a file of another program (its length not padded to the cache's
// blocks) reads and changes without a byte outside its nodes.
#include "BTreeTestSupport.h"

#include <filesystem>
#include <fstream>

using namespace btreetest;

namespace {

using Key = std::vector<uint8_t>;
constexpr int32_t KeySize = 16;

struct SizeCase {
    int16_t level;
    int32_t nodeSize;
};

std::string CaseName(const ::testing::TestParamInfo<SizeCase>& info)
{
    return "Level" + std::to_string(info.param.level) + "Node" + std::to_string(info.param.nodeSize);
}

class BTreeNodeSizes : public ::testing::TestWithParam<SizeCase> {
protected:
    CacheShare cache_;
    Folder folder_;

    std::unique_ptr<TVlxBTree> Tree()
    {
        auto tree = std::make_unique<TVlxBTree>(folder_.NewStorage());
        tree->SetLevel(GetParam().level);
        return tree;
    }

    void Rewrite(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        std::ofstream(folder_.Path() + "/" + name, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    // The walker's keys against the expected set.
    void ExpectKeys(TVlxBTree& tree, const std::set<Key>& expected)
    {
        Walker walker(tree);
        std::vector<Key> walked;
        walker.Check(walked);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_TRUE(std::equal(walked.begin(), walked.end(), expected.begin(), expected.end()));
    }
};

TEST_P(BTreeNodeSizes, InsertDeleteSearchAndReopen)
{
    const int32_t nodeSize = GetParam().nodeSize;
    std::set<Key> keys;
    int32_t nodeCount = 0;
    {
        auto tree = Tree();
        tree->CreateFile("sizes.ind", nodeSize, KeySize);
        ASSERT_EQ(tree->GetErrorState(), 0);
        // Enough keys for a tree of at least two levels.
        const int32_t count = std::max(3 * tree->GetMaxEntries(), 2000);
        for (int32_t i = 0; i < count; ++i) {
            const Key key = NumberKey(uint64_t(i) * 7919 % 100003, KeySize);
            ASSERT_EQ(tree->Insert(key.data()), keys.insert(key).second ? 0 : 1) << i;
        }
        int32_t i = 0;
        for (auto it = keys.begin(); it != keys.end(); ++i) {
            if (i % 3 == 0) {
                ASSERT_EQ(tree->Delete(it->data()), 0);
                it = keys.erase(it);
            } else {
                ++it;
            }
        }
        EXPECT_GE(tree->GetHeight(), 2);
        ExpectKeys(*tree, keys);
        Key probe = NumberKey(50000, KeySize);
        ASSERT_EQ(tree->FindNearest(probe.data()), 0);
        EXPECT_EQ(probe, *keys.lower_bound(NumberKey(50000, KeySize)));
        nodeCount = tree->GetNodeCount();
        tree->Flush();
        ASSERT_EQ(tree->GetErrorState(), 0);
    }

    // Node n at n * node size: the root's entry count at its offset.
    const std::vector<uint8_t> file = folder_.ReadFile("sizes.ind");
    ASSERT_GE(file.size(), size_t(nodeCount + 1) * size_t(nodeSize));
    const bool newForm = GetParam().level >= 4;
    EXPECT_EQ(newForm ? Le32(&file[6]) : Le16(&file[0]), nodeSize);
    const int32_t rootCount = Le16(&file[size_t(nodeSize) + (newForm ? 4 : 2)]);
    EXPECT_GE(rootCount, 1);

    auto tree = Tree();
    ASSERT_EQ(tree->OpenFile("sizes.ind", true, false), 0);
    EXPECT_EQ(tree->GetNodeSize(), nodeSize);
    ExpectKeys(*tree, keys);
    tree->Close();

    // The same tree as another program would leave it: exactly its nodes,
    // no padding to whole cache blocks. It opens, reads and grows.
    std::vector<uint8_t> exact(file.begin(), file.begin() + std::ptrdiff_t(nodeCount + 1) * nodeSize);
    Rewrite("sizes.ind", exact);
    ASSERT_EQ(tree->OpenFile("sizes.ind", false, false), 0);
    ExpectKeys(*tree, keys);
    for (int32_t i = 0; i < tree->GetMaxEntries() + 1; ++i) {
        const Key key = NumberKey(200000 + uint64_t(i), KeySize);
        ASSERT_EQ(tree->Insert(key.data()), 0);
        keys.insert(key);
    }
    Key last(KeySize, 0);
    ASSERT_EQ(tree->FindLast(last.data()), 0);
    EXPECT_EQ(last, *keys.rbegin());
    tree->Flush();
    ASSERT_EQ(tree->GetErrorState(), 0);
    tree->Close();
    ASSERT_EQ(tree->OpenFile("sizes.ind", true, false), 0);
    ExpectKeys(*tree, keys);
}

INSTANTIATE_TEST_SUITE_P(OldForm, BTreeNodeSizes,
                         ::testing::Values(SizeCase {3, 1000}, SizeCase {3, 3000}, SizeCase {3, 5000},
                                           SizeCase {3, 12000}, SizeCase {3, 12288}, SizeCase {3, 16384}),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(NewForm, BTreeNodeSizes,
                         ::testing::Values(SizeCase {4, 1000}, SizeCase {4, 3000}, SizeCase {4, 5000},
                                           SizeCase {4, 12000}, SizeCase {4, 12288}, SizeCase {4, 65768},
                                           SizeCase {4, 100000}),
                         CaseName);

// Node sizes outside a form's range are refused when a file is created and
// when a header claims one.
TEST(BTreeNodeSizeLimits, FilesWithForbiddenNodeSizesAreRefused)
{
    CacheShare cache;
    Folder folder;
    struct Case {
        int16_t level;
        int32_t nodeSize;
    } cases[] = {{3, 255}, {3, 16386}, {3, 100000}, {4, 255}, {4, 16 * 1024 * 1024 + 1}};
    for (const Case& c : cases) {
        TVlxBTree tree(folder.NewStorage());
        tree.SetLevel(c.level);
        tree.CreateFile("bad.ind", c.nodeSize, KeySize);
        EXPECT_EQ(tree.GetErrorState(), TVlxBTree::esNodeSize) << c.level << "/" << c.nodeSize;
        EXPECT_FALSE(tree.IsOpen());
    }
    // A good header changed to claim such a size.
    for (const Case& c : cases) {
        {
            TVlxBTree tree(folder.NewStorage());
            tree.SetLevel(c.level);
            tree.CreateFile("claim.ind", 4096, KeySize);
            ASSERT_EQ(tree.GetErrorState(), 0);
            tree.Flush();
        }
        std::vector<uint8_t> bytes = folder.ReadFile("claim.ind");
        ASSERT_GE(bytes.size(), 10u);
        if (c.level >= 4) {
            for (int i = 0; i < 4; ++i)
                bytes[size_t(6 + i)] = uint8_t(uint32_t(c.nodeSize) >> (8 * i));
        } else {
            bytes[0] = uint8_t(c.nodeSize);
            bytes[1] = uint8_t(c.nodeSize >> 8);
        }
        std::filesystem::remove(folder.Path() + "/claim.ind");
        std::ofstream(folder.Path() + "/claim.ind", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        TVlxBTree tree(folder.NewStorage());
        tree.SetLevel(c.level);
        EXPECT_EQ(tree.OpenFile("claim.ind", false, false), -2) << c.level << "/" << c.nodeSize;
        EXPECT_FALSE(tree.IsOpen());
    }
}

} // namespace
