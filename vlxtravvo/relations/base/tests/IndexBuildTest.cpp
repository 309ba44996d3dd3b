// Index building over more records than one sorted run holds: every key
// lands in the index in key order, and progress runs from (0, 2n) to
// (2n, 2n) without going back.
#include "VlxMemoryRelation.h"
#include "VlxRelationTesting.h"
#include "VlxTableColumns.h"
#include "kxByteOrder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

TEST(IndexBuild, ManyRunsGiveOneOrderedIndex)
{
    constexpr int32_t kRecords = 100000; // twice the sorter's run limit
    TVlxTestFolder folder;
    TVlxMemoryRelation relation(nullptr, &folder.FileSystem(), "Big.dat", 4);
    relation.AddColumn(std::make_unique<TVlxStringColumnDef>("Name", 12, 0, ftString));
    relation.AddColumn(std::make_unique<TVlxColumnDef>("Qty", 0, ftLongInt));
    ASSERT_EQ(relation.OpenRelation(8), 0);
    uint32_t seed = 12345;
    for (int32_t i = 0; i < kRecords; ++i) {
        // Unsigned arithmetic wraps, so the fixed seed yields the same records on each run.
        seed = seed * 1103515245u + 12345u;
        std::vector<uint8_t> record = relation.NewRecord();
        // At most 40000 different names for 100000 records, so names must repeat and Qty has to
        // take part in the order.
        relation.SetString(record, 1, "k" + std::to_string(seed % 40000)); // equal names too
        relation.SetInt32(record, 2, static_cast<int32_t>(seed >> 8) % 1000);
        ASSERT_GT(relation.Append(std::move(record)), 0);
    }
    const TVlxKeyDescription description = VlxKeyDescription({{1, 13, ftString}, {-2, 4, ftLongInt}});
    std::vector<std::pair<int32_t, int32_t>> progress;
    // The total counts every record twice, so with 100000 records progress goes from 0 to 200000.
    const int32_t slot = relation.CreateIndex(
        "ByName", description.data(), [&](int32_t done, int32_t total) { progress.emplace_back(done, total); },
        0, false);
    ASSERT_GE(slot, 0);

    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), std::make_pair(0, 2 * kRecords));
    EXPECT_EQ(progress.back(), std::make_pair(2 * kRecords, 2 * kRecords));
    for (size_t i = 1; i < progress.size(); ++i)
        ASSERT_LE(progress[i - 1].first, progress[i].first) << i;
    EXPECT_GE(progress.size(), 100u); // every 1 % of the work

    TVlxIndexFile* index = relation.GetIndex(slot);
    EXPECT_EQ(index->EntryCount(), kRecords);
    std::vector<uint8_t> previous(static_cast<size_t>(index->KeyBufferSize()), 0);
    std::vector<uint8_t> key = previous;
    // One flag more than there are records, because record numbers start at 1 and index the flags
    // directly.
    std::vector<bool> seen(kRecords + 1, false);
    int32_t count = 0;
    for (int32_t found = relation.IndexFirst(slot, key.data()); found == 0;
         found = relation.IndexNext(slot, key.data())) {
        // The first four bytes of a key hold its record number, little-endian.
        const int32_t recordNo = kxLE::GetI32(key.data());
        // A number out of range or met twice fails here. Together with the final count this proves
        // that each record appears exactly once.
        ASSERT_TRUE(recordNo >= 1 && recordNo <= kRecords && !seen[recordNo]);
        seen[recordNo] = true;
        // The first key has no predecessor, as previous still holds only zeros. From the second
        // key on, the earlier key must sort strictly before the current one.
        if (count++ > 0) {
            bool differ = true;
            ASSERT_TRUE(relation.CompareKeys(previous.data(), key.data(), differ, description.data())) << count;
        }
        // Copied, because the next IndexNext call writes into the same key buffer.
        previous = key;
    }
    EXPECT_EQ(count, kRecords);
}

} // namespace
