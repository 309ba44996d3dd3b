// Randomised inserts and deletes against an ordered set, at the old and the
// new form, with the node walker checking the tree's shape along the way.
#include "BTreeTestSupport.h"

#include <algorithm>
#include <random>

#include <sys/wait.h>
#include <unistd.h>

using namespace btreetest;

namespace {

using Key = std::vector<uint8_t>;

class BTreeModelTest : public ::testing::TestWithParam<int16_t> {
protected:
    // A new tree file of the test's level, its keys of the given size.
    void CreateTree(TVlxBTree& tree, const std::string& name, int32_t keySize)
    {
        tree.SetLevel(GetParam());
        tree.CreateFile(name, 256, keySize);
    }

    CacheShare cache_;
    Folder folder_;
};

// Compares the tree's answers for one probe key with the model's.
void CheckNeighbours(TVlxBTree& tree, const std::set<Key>& model, const Key& probe)
{
    Key buffer = probe;
    auto after = model.lower_bound(probe);
    const int32_t nearest = tree.FindNearest(buffer.data());
    if (after == model.end()) {
        EXPECT_EQ(nearest, 1);
        if (!model.empty()) {
            EXPECT_EQ(buffer, *model.rbegin()) << "the last key stays in the buffer";
        }
    } else {
        ASSERT_EQ(nearest, 0);
        EXPECT_EQ(buffer, *after);
    }
    buffer = probe;
    const bool present = model.count(probe) != 0;
    const int32_t next = tree.FindNext(buffer.data());
    if (!present) {
        EXPECT_EQ(next, 1) << "FindNext of an absent key";
    } else {
        auto it = std::next(model.find(probe));
        EXPECT_EQ(next, it == model.end() ? 1 : 0);
        if (it != model.end()) {
            EXPECT_EQ(buffer, *it);
        }
    }
    buffer = probe;
    const int32_t prior = tree.FindPrior(buffer.data());
    if (!present) {
        EXPECT_EQ(prior, 1);
    } else {
        auto it = model.find(probe);
        EXPECT_EQ(prior, it == model.begin() ? 1 : 0);
        if (it != model.begin()) {
            EXPECT_EQ(buffer, *std::prev(it));
        }
    }
}

TEST_P(BTreeModelTest, MixedInsertsAndDeletesKeepTheTreeEqualToTheModel)
{
    const int16_t level = GetParam();
    const int32_t keySize = 8;
    TVlxBTree tree(folder_.NewStorage());
    CreateTree(tree, "model.ind", keySize);
    ASSERT_EQ(tree.GetErrorState(), 0);

    std::mt19937 random(uint32_t(1234 + level));
    std::set<Key> model;
    Walker walker(tree);
    std::vector<Key> walked;
    int32_t peakHeight = 0;
    int32_t peakNodes = 0;
    const int32_t operations = 100000;
    for (int32_t op = 0; op < operations; ++op) {
        // Grows for the first 40%, holds, then shrinks for the last 30%.
        const int32_t insertShare = op < 40000 ? 70 : (op < 70000 ? 50 : 25);
        const Key key = NumberKey(random() % 24000, keySize);
        if (int32_t(random() % 100) < insertShare) {
            const int32_t result = tree.Insert(key.data());
            ASSERT_EQ(result, model.insert(key).second ? 0 : 1) << "insert at operation " << op;
        } else {
            const int32_t result = tree.Delete(key.data());
            ASSERT_EQ(result, model.erase(key) ? 0 : 1) << "delete at operation " << op;
        }
        peakHeight = std::max(peakHeight, tree.GetHeight());
        peakNodes = std::max(peakNodes, tree.GetNodeCount());
        if (op % 12500 == 12499) {
            walker.Check(walked);
            ASSERT_FALSE(HasFatalFailure()) << "after operation " << op;
            ASSERT_TRUE(std::equal(walked.begin(), walked.end(), model.begin(), model.end()))
                << "tree and model differ after operation " << op;
            for (int32_t i = 0; i < 200; ++i)
                CheckNeighbours(tree, model, NumberKey(random() % 24010, keySize));
            int32_t entries = 0, outOfOrder = 0;
            tree.CountEntries(entries, outOfOrder);
            EXPECT_EQ(entries, int32_t(model.size()));
            EXPECT_EQ(outOfOrder, 0);
        }
    }
    EXPECT_GE(peakHeight, 3) << "the test should reach several levels";
    if (level >= 3) {
        EXPECT_EQ(tree.GetNodeCount(), peakNodes) << "freed nodes are reused before new ones";
    }

    // Everything written reads back the same from the file.
    tree.Flush();
    ASSERT_EQ(tree.GetErrorState(), 0);
    tree.Close();
    ASSERT_EQ(tree.OpenFile("model.ind", true, false), 0);
    Walker reread(tree);
    reread.Check(walked);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(std::equal(walked.begin(), walked.end(), model.begin(), model.end()));

    // Deleting what is left empties the tree down to an empty root.
    tree.Close();
    ASSERT_EQ(tree.OpenFile("model.ind", false, false), 0);
    for (const Key& key : model)
        ASSERT_EQ(tree.Delete(key.data()), 0);
    EXPECT_EQ(tree.GetHeight(), 1);
    Key buffer(keySize, 0);
    EXPECT_EQ(tree.FindFirst(buffer.data()), 1);
    walker.Check(walked);
    EXPECT_TRUE(walked.empty());
}

// Runs of ascending keys (some there already) inserted with InsertInRun make
// the tree that inserting each of them makes: same answers, same nodes.
TEST_P(BTreeModelTest, RunsOfAscendingKeysMakeTheTreeSingleInsertsMake)
{
    const int16_t level = GetParam();
    const int32_t keySize = 8;
    TVlxBTree single(folder_.NewStorage());
    TVlxBTree runs(folder_.NewStorage());
    for (TVlxBTree* tree : {&single, &runs}) {
        tree->SetLevel(level);
        tree->CreateFile(tree == &single ? "single.ind" : "runs.ind", 256, keySize);
        ASSERT_EQ(tree->GetErrorState(), 0);
    }
    std::mt19937 random(uint32_t(4321 + level));
    std::set<Key> model;
    for (int32_t run = 0; run < 12; ++run) {
        std::set<Key> keys;
        while (keys.size() < 1500)
            keys.insert(NumberKey(random() % 30000, keySize));
        bool follows = false;
        for (const Key& key : keys) {
            const int32_t expected = model.insert(key).second ? 0 : 1;
            ASSERT_EQ(single.Insert(key.data()), expected);
            ASSERT_EQ(runs.InsertInRun(key.data(), follows), expected) << "run " << run;
            follows = true;
        }
    }
    std::vector<Key> walkedSingle, walkedRuns;
    Walker(single).Check(walkedSingle);
    Walker(runs).Check(walkedRuns);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(std::equal(walkedRuns.begin(), walkedRuns.end(), model.begin(), model.end()));
    EXPECT_EQ(runs.GetHeight(), single.GetHeight());
    EXPECT_EQ(runs.GetNodeCount(), single.GetNodeCount());
    EXPECT_GE(runs.GetHeight(), 3);
}

// A walk by FindNext (which steps inside the leaf it stands on while the
// file is unchanged) sees every change made between two of its steps: keys
// put in or taken out right after it through the walking tree or through a
// second tree on the same file, a cleared and refilled tree, a closed and
// reopened one, and another process's insert once the file is refreshed.
TEST_P(BTreeModelTest, WalksByFindNextSeeChangesMadeBetweenSteps)
{
    const int16_t level = GetParam();
    const int32_t keySize = 8;
    TVlxBTree tree(folder_.NewStorage());
    CreateTree(tree, "walk.ind", keySize);
    ASSERT_EQ(tree.GetErrorState(), 0);
    std::set<Key> model;
    for (uint64_t n = 0; n < 40000; n += 4) {
        const Key key = NumberKey(n, keySize);
        ASSERT_EQ(tree.Insert(key.data()), 0);
        model.insert(key);
    }
    ASSERT_GE(tree.GetHeight(), 3);
    tree.Flush();
    TVlxBTree other(folder_.NewStorage(2));
    other.SetLevel(level);
    ASSERT_EQ(other.OpenFile("walk.ind", false, false), 0);

    std::mt19937 random(uint32_t(77 + level));
    Key buffer(keySize, 0);
    ASSERT_EQ(tree.FindFirst(buffer.data()), 0);
    Key current = buffer;
    int32_t steps = 0;
    for (;;) {
        ASSERT_EQ(buffer, current);
        auto after = std::next(model.find(current));
        // Between the steps: a change right after the current key, now and
        // then, by either tree.
        TVlxBTree& changer = random() % 2 ? tree : other;
        switch (random() % 8) {
        case 0: { // a key between the current one and the next
            uint64_t value = 0;
            for (uint8_t byte : current)
                value = value << 8 | byte;
            const Key inserted = NumberKey(value + 1, keySize);
            if (model.insert(inserted).second) {
                ASSERT_EQ(changer.Insert(inserted.data()), 0);
            }
            break;
        }
        case 1: // the next key goes
            if (after != model.end()) {
                ASSERT_EQ(changer.Delete(after->data()), 0);
                model.erase(after);
            }
            break;
        default:
            break;
        }
        after = std::next(model.find(current));
        const int32_t result = tree.FindNext(buffer.data());
        if (after == model.end()) {
            ASSERT_EQ(result, 1);
            break;
        }
        ASSERT_EQ(result, 0) << "step " << steps;
        ASSERT_EQ(buffer, *after) << "step " << steps;
        current = buffer;
        ++steps;
    }
    EXPECT_GT(steps, 9000);

    // Cleared and refilled between two steps: the step finds the new keys.
    ASSERT_EQ(tree.FindFirst(buffer.data()), 0);
    tree.Clear();
    for (uint64_t n = 0; n < 20000; n += 2)
        ASSERT_EQ(tree.Insert(NumberKey(n, keySize).data()), 0);
    ASSERT_EQ(tree.FindNext(buffer.data()), 0);
    EXPECT_EQ(buffer, NumberKey(2, keySize));

    // Another process puts a key right after the current one; this one sees
    // it once it refreshes the file, as every read does after a change.
    tree.Flush();
    other.Close();
    buffer = NumberKey(100, keySize);
    ASSERT_EQ(tree.FindNearest(buffer.data()), 0);
    fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TVlxBTree writer(folder_.NewStorage(3));
        writer.SetLevel(level);
        int code = writer.OpenFile("walk.ind", false, false) == 0 ? 0 : 1;
        writer.Refresh();
        if (code == 0 && writer.Insert(NumberKey(101, keySize).data()) != 0)
            code = 2;
        writer.Flush();
        if (writer.GetErrorState() != 0)
            code = 3;
        writer.Close();
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    tree.Refresh();
    ASSERT_EQ(tree.FindNext(buffer.data()), 0);
    EXPECT_EQ(buffer, NumberKey(101, keySize));
    ASSERT_EQ(tree.FindNext(buffer.data()), 0);
    EXPECT_EQ(buffer, NumberKey(102, keySize));

    // Closed and opened again in between.
    tree.Close();
    ASSERT_EQ(tree.OpenFile("walk.ind", false, false), 0);
    ASSERT_EQ(tree.FindNext(buffer.data()), 0);
    EXPECT_EQ(buffer, NumberKey(104, keySize));
}

// A delete of the key a find answered last takes the find's path instead of
// searching again. Whatever happened in between, through this tree or a
// second one on the same file, the key that goes is the one asked for and
// the tree stays whole.
TEST_P(BTreeModelTest, ADeleteRightAfterAFindOfItsKeyTakesOutThatKey)
{
    const int16_t level = GetParam();
    const int32_t keySize = 8;
    TVlxBTree tree(folder_.NewStorage());
    CreateTree(tree, "found.ind", keySize);
    ASSERT_EQ(tree.GetErrorState(), 0);
    TVlxBTree other(folder_.NewStorage(2));
    other.SetLevel(level);
    std::set<Key> model;
    for (uint64_t n = 0; n < 6000; n += 3) {
        ASSERT_EQ(tree.Insert(NumberKey(n, keySize).data()), 0);
        model.insert(NumberKey(n, keySize));
    }
    ASSERT_GE(tree.GetHeight(), 3);
    tree.Flush();
    ASSERT_EQ(other.OpenFile("found.ind", false, false), 0);

    // What happens between the find and the delete.
    enum Between { nothing, findLast, absentDelete, countEntries, otherInsertsBefore, otherDeletesIt,
                   otherDeletesNeighbour, thisInsertsBefore };
    std::mt19937 random(uint32_t(5 + level));
    Walker walker(tree);
    std::vector<Key> walked;
    for (int32_t round = 0; round < 600 && model.size() > 10; ++round) {
        auto at = model.begin();
        std::advance(at, random() % model.size());
        const Key key = *at;
        uint64_t value = 0;
        for (uint8_t byte : key)
            value = value << 8 | byte;
        Key buffer = key;
        ASSERT_EQ(tree.FindNearest(buffer.data()), 0);
        ASSERT_EQ(buffer, key);
        bool gone = false;
        Key scratch(keySize, 0);
        int32_t entries = 0, outOfOrder = 0;
        switch (Between(round % 8)) {
        case nothing:
            break;
        case findLast:
            ASSERT_EQ(tree.FindLast(scratch.data()), 0);
            break;
        case absentDelete:
            ASSERT_EQ(tree.Delete(NumberKey(value + 1, keySize).data()), 1);
            break;
        case countEntries:
            tree.CountEntries(entries, outOfOrder);
            break;
        case otherInsertsBefore:
            if (value > 0 && model.insert(NumberKey(value - 1, keySize)).second) {
                ASSERT_EQ(other.Insert(NumberKey(value - 1, keySize).data()), 0);
            }
            break;
        case otherDeletesIt:
            ASSERT_EQ(other.Delete(key.data()), 0);
            gone = true;
            break;
        case otherDeletesNeighbour:
            if (std::next(at) != model.end()) {
                ASSERT_EQ(other.Delete(std::next(at)->data()), 0);
                model.erase(std::next(at));
            }
            break;
        case thisInsertsBefore:
            if (value > 0 && model.insert(NumberKey(value - 1, keySize)).second) {
                ASSERT_EQ(tree.Insert(NumberKey(value - 1, keySize).data()), 0);
            }
            break;
        }
        ASSERT_EQ(tree.Delete(key.data()), gone ? 1 : 0) << "round " << round;
        model.erase(key);
        if (round % 50 == 49) {
            walker.Check(walked);
            ASSERT_FALSE(HasFatalFailure()) << "after round " << round;
            ASSERT_TRUE(std::equal(walked.begin(), walked.end(), model.begin(), model.end()))
                << "tree and model differ after round " << round;
        }
    }
    walker.Check(walked);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(std::equal(walked.begin(), walked.end(), model.begin(), model.end()));
}

// A table's deletion moves its last record into the gap: the moved record's
// key is replaced in place, mostly next to the one replaced before it, while
// deletions and inserts (through this tree and another handle on the same
// file) split, merge and free nodes in between. Replacements near the end
// alternate with ones all over the tree; each must find its key whatever
// changed since the last, and the tree stays equal to the model.
TEST_P(BTreeModelTest, KeysReplacedInPlaceBetweenOtherChangesKeepTheTreeEqualToTheModel)
{
    const int16_t level = GetParam();
    const int32_t keySize = 8;
    TVlxBTree tree(folder_.NewStorage());
    CreateTree(tree, "moved.ind", keySize);
    ASSERT_EQ(tree.GetErrorState(), 0);
    TVlxBTree other(folder_.NewStorage(2));
    other.SetLevel(level);
    std::set<uint64_t> model;
    for (uint64_t n = 1; n <= 3000; ++n) {
        ASSERT_EQ(tree.Insert(NumberKey(n * 16, keySize).data()), 0);
        model.insert(n * 16);
    }
    ASSERT_GE(tree.GetHeight(), 3);
    tree.Flush();
    ASSERT_EQ(other.OpenFile("moved.ind", false, false), 0);

    std::mt19937 random(uint32_t(77 + level));
    auto pick = [&]() {
        auto at = model.begin();
        std::advance(at, random() % model.size());
        return *at;
    };
    Walker walker(tree);
    std::vector<Key> walked;
    int32_t inPlace = 0;
    for (int32_t round = 0; round < 6000 && model.size() > 20; ++round) {
        // Something else first: a deletion, an insert (a split), or nothing.
        TVlxBTree& changer = round % 3 == 0 ? other : tree;
        switch (random() % 4) {
        case 0:
        case 1: {
            const uint64_t gone = pick();
            ASSERT_EQ(changer.Delete(NumberKey(gone, keySize).data()), 0);
            model.erase(gone);
            break;
        }
        case 2: {
            const uint64_t added = (random() % 60000) * 16 + 8;
            if (model.insert(added).second) {
                ASSERT_EQ(changer.Insert(NumberKey(added, keySize).data()), 0);
            }
            break;
        }
        default:
            break;
        }
        // The moved key: the last one (rounds in runs of three), else any.
        const uint64_t from = round % 4 != 3 ? *model.rbegin() : pick();
        auto at = model.find(from);
        const uint64_t low = at == model.begin() ? 0 : *std::prev(at);
        if (from - 1 <= low)
            continue;
        const uint64_t to = from - 1;
        const int32_t replaced = tree.ReplaceInPlace(NumberKey(from, keySize).data(), NumberKey(to, keySize).data());
        ASSERT_NE(replaced, 2) << "round " << round;
        if (replaced == 1) {
            // Standing in an inner node: the table deletes and inserts then.
            ASSERT_EQ(tree.Delete(NumberKey(from, keySize).data()), 0) << "round " << round;
            ASSERT_EQ(tree.Insert(NumberKey(to, keySize).data()), 0) << "round " << round;
        } else {
            ++inPlace;
        }
        model.erase(from);
        model.insert(to);
        if (round % 100 == 99) {
            walker.Check(walked);
            ASSERT_FALSE(HasFatalFailure()) << "after round " << round;
            std::vector<Key> expected;
            for (const uint64_t k : model)
                expected.push_back(NumberKey(k, keySize));
            ASSERT_EQ(walked, expected) << "tree and model differ after round " << round;
        }
    }
    EXPECT_GT(inPlace, 1000);
    walker.Check(walked);
    ASSERT_FALSE(HasFatalFailure());
    std::vector<Key> expected;
    for (const uint64_t k : model)
        expected.push_back(NumberKey(k, keySize));
    EXPECT_EQ(walked, expected);
}

// Keys in ascending order leave full nodes behind: a full node that the new
// key would end passes entries to its left sibling while that has room, and
// splits in halves only when it has none. Such full nodes then take a key
// at every place (each node at the same place, every level splitting), and
// deletes thin them out again: the tree stays equal to the model, with
// every node between the minimum and the maximum.
TEST_P(BTreeModelTest, AscendingKeysFillTheirNodesAndFullNodesTakeKeysAtEveryPlace)
{
    const int16_t level = GetParam();
    const int32_t keySize = 8;
    for (int32_t place = 0;; ++place) {
        SCOPED_TRACE(place);
        const std::string name = "ascending" + std::to_string(place) + ".ind";
        TVlxBTree tree(folder_.NewStorage());
        CreateTree(tree, name, keySize);
        ASSERT_EQ(tree.GetErrorState(), 0);
        const int32_t maximum = tree.GetMaxEntries();
        if (place > maximum)
            break;
        // A leaf and the separator after it: maximum + 1 keys in a row.
        const uint64_t group = uint64_t(maximum) + 1;
        const uint64_t count = group * group * 3;
        std::set<Key> model;
        for (uint64_t n = 0; n < count; ++n) {
            const Key key = NumberKey(8 * n + 8, keySize);
            ASSERT_EQ(tree.Insert(key.data()), 0);
            model.insert(key);
        }
        Walker walker(tree);
        std::vector<Key> walked;
        auto check = [&](const char* stage) {
            walker.Check(walked);
            ASSERT_FALSE(HasFatalFailure()) << stage;
            ASSERT_TRUE(std::equal(walked.begin(), walked.end(), model.begin(), model.end())) << stage;
            int32_t entries = 0, outOfOrder = 0;
            tree.CountEntries(entries, outOfOrder);
            EXPECT_EQ(entries, int32_t(model.size())) << stage;
            EXPECT_EQ(outOfOrder, 0) << stage;
        };
        check("ascending");
        const int32_t height = tree.GetHeight();
        ASSERT_EQ(height, 3);
        // Full nodes but for the last two of each level (halves would take
        // twice as many).
        EXPECT_LE(tree.GetNodeCount(), int32_t(double(count) / (maximum - 1)) + 2 * height);
        if (place == 0) {
            tree.Flush();
            EXPECT_EQ(tree.GetErrorState(), 0);
            tree.Close();
            ASSERT_EQ(tree.OpenFile(name, false, false), 0);
            check("read again");
        }

        // Every leaf takes a key at the same place: before its entry at
        // that place, or after its last one.
        for (uint64_t leaf = 0; leaf * group + uint64_t(place) < count; ++leaf) {
            const Key key = NumberKey(8 * (leaf * group + uint64_t(place)) + 7, keySize);
            ASSERT_EQ(tree.Insert(key.data()), 0) << "leaf " << leaf;
            model.insert(key);
        }
        check("a key at the place of every leaf");
        EXPECT_GE(tree.GetHeight(), height);
        std::mt19937 random(uint32_t(place * 10 + level));
        for (int32_t i = 0; i < 300; ++i)
            CheckNeighbours(tree, model, NumberKey(random() % (8 * count + 16), keySize));

        // Every second key of the first half goes, from the front; then
        // the last third of the keys, from the back.
        std::vector<Key> keys(model.begin(), model.end());
        for (size_t i = 0; i < keys.size() / 2; i += 2) {
            ASSERT_EQ(tree.Delete(keys[i].data()), 0);
            model.erase(keys[i]);
        }
        for (size_t i = keys.size(); i-- > keys.size() * 2 / 3;) {
            ASSERT_EQ(tree.Delete(keys[i].data()), 0);
            model.erase(keys[i]);
        }
        check("deletes");
        // Ascending keys again, after the last one left.
        for (uint64_t n = 0; n < count / 2; ++n) {
            const Key key = NumberKey(8 * count + 8 * n + 3, keySize);
            ASSERT_EQ(tree.Insert(key.data()), 0);
            model.insert(key);
        }
        check("ascending after the deletes");
        if (HasFatalFailure())
            return;
    }
}

// The pairs of keys compared during one operation of the tree, each pair
// smaller key first.
struct ComparedPairs {
    std::vector<std::pair<Key, Key>> Pairs;

    // Whether no pair came twice; empties the list for the next operation.
    bool EachOnce()
    {
        std::sort(Pairs.begin(), Pairs.end());
        const bool once = std::adjacent_find(Pairs.begin(), Pairs.end()) == Pairs.end();
        Pairs.clear();
        return once;
    }
};

int32_t CountedOrder(void* userData, const uint8_t* a, const uint8_t* b, uint8_t&, const void*)
{
    Key first(a, a + 8);
    Key second(b, b + 8);
    if (second < first)
        std::swap(first, second);
    static_cast<ComparedPairs*>(userData)->Pairs.emplace_back(std::move(first), std::move(second));
    return std::memcmp(a, b, 8);
}

// The search of every operation takes the key's place in a node from one
// three-way comparison with each key it meets there: no key is compared
// with the key searched for twice (an equal key ends the search in its
// node), and the answers are the model's. Inserts of keys there already,
// deletes of absent ones and finds of both kinds, at several levels.
TEST_P(BTreeModelTest, ASearchComparesEachKeyItMeetsOnceAndAnswersAsTheModel)
{
    const int16_t level = GetParam();
    const int32_t keySize = 8;
    TVlxBTree tree(folder_.NewStorage());
    CreateTree(tree, "three-way.ind", keySize);
    ASSERT_EQ(tree.GetErrorState(), 0);
    ComparedPairs compared;
    tree.SetCompareFunc(nullptr, CountedOrder, &compared);

    std::mt19937 random(uint32_t(77 + level));
    std::set<Key> model;
    int32_t peakHeight = 0;
    for (int32_t op = 0; op < 20000; ++op) {
        const Key key = NumberKey(random() % 5000, keySize);
        Key buffer = key;
        switch (random() % (op < 8000 ? 3 : 5)) {
        case 0:
        case 1:
            ASSERT_EQ(tree.Insert(key.data()), model.insert(key).second ? 0 : 1) << "insert at " << op;
            break;
        case 2:
            ASSERT_EQ(tree.Delete(key.data()), model.erase(key) ? 0 : 1) << "delete at " << op;
            break;
        case 3: {
            const auto after = model.lower_bound(key);
            ASSERT_EQ(tree.FindNearest(buffer.data()), after == model.end() ? 1 : 0) << "find at " << op;
            if (after != model.end()) {
                ASSERT_EQ(buffer, *after) << "find at " << op;
            }
            break;
        }
        default: {
            const auto at = model.find(key);
            const bool first = at == model.end() || at == model.begin();
            ASSERT_EQ(tree.FindPrior(buffer.data()), first ? 1 : 0) << "prior at " << op;
            if (!first) {
                ASSERT_EQ(buffer, *std::prev(at)) << "prior at " << op;
            }
            break;
        }
        }
        ASSERT_TRUE(compared.EachOnce()) << "a pair of keys compared twice at operation " << op;
        peakHeight = std::max(peakHeight, tree.GetHeight());
    }
    EXPECT_GE(peakHeight, 3) << "the test should reach several levels";
    Walker walker(tree);
    std::vector<Key> walked;
    walker.Check(walked);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(std::equal(walked.begin(), walked.end(), model.begin(), model.end()));
}

INSTANTIATE_TEST_SUITE_P(Levels, BTreeModelTest, ::testing::Values(int16_t(2), int16_t(3), int16_t(4)),
                         [](const auto& info) { return "Level" + std::to_string(info.param); });

} // namespace
