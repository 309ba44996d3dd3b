/*
 * Checks a full-text result as a set of record numbers with a fixed capacity, first on its own and
 * then applied to a bookmark list. Hits builds a filled result in one call, and Entries reads a
 * list back as plain numbers in list order. The combining tests mix sizes on purpose, since two
 * results need not cover the same number of records. The list tests select an action by mode
 * number, and the last one compares the toggle mode with the list's own Toggle as a reference.
 */
#include "VlxFulltextResult.h"

#include "VlxBitArray.h"
#include "VlxBookmarkList.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Zero slots are skipped, so the cases can state expected lists without caring where gaps lie.
std::vector<int32_t> Entries(const TVlxBookmarkList& list)
{
    std::vector<int32_t> entries;
    for (int32_t i = 0; i < list.GetTop(); ++i)
        if (list.Get(i) != 0)
            entries.push_back(list.Get(i));
    return entries;
}

std::unique_ptr<TVlxFulltextResult> Hits(int32_t capacity, std::initializer_list<int32_t> records)
{
    auto result = std::make_unique<TVlxFulltextResult>("Orders", capacity, u"word");
    for (int32_t n : records)
        result->Include(n);
    return result;
}

TEST(FulltextResult, RecordsOutsideTheCapacityChangeNothing)
{
    TVlxFulltextResult result("Orders", 10, u"rot & grün");
    EXPECT_EQ(result.GetCount(), 10);
    EXPECT_EQ(result.GetTableName(), "Orders");
    EXPECT_EQ(result.GetSearchText(), u"rot & grün");
    // Records count from 1, so 0 and 11 are the nearest numbers outside a capacity of 10.
    for (int32_t n : {-1, 0, 11, 1000}) {
        result.Include(n);
        EXPECT_FALSE(result.Contains(n)) << n;
        result.Exclude(n);
    }
    EXPECT_EQ(result.GetHits().CountSet(), 0);
    result.Include(10);
    result.Include(1);
    EXPECT_TRUE(result.Contains(1));
    EXPECT_TRUE(result.Contains(10));
    EXPECT_TRUE(result.GetHits().TestBit(0)); // record n is bit n - 1
    result.Exclude(1);
    EXPECT_FALSE(result.Contains(1));

    result.SetAll();
    EXPECT_EQ(result.GetHits().CountSet(), 10);
    EXPECT_FALSE(result.Contains(11));
    result.ClearAll();
    EXPECT_EQ(result.GetHits().CountSet(), 0);

    // A negative capacity counts as zero, and SetAll then has nothing to set.
    TVlxFulltextResult empty("Orders", -5, u"");
    EXPECT_EQ(empty.GetCount(), 0);
    empty.SetAll();
    EXPECT_FALSE(empty.Contains(1));
}

TEST(FulltextResult, CombinesOverTheShorterArray)
{
    auto wide = Hits(16, {1, 2, 9, 16});
    wide->AndResult(*Hits(8, {2, 3}));
    EXPECT_FALSE(wide->Contains(1));
    EXPECT_TRUE(wide->Contains(2));
    EXPECT_TRUE(wide->Contains(9)); // records 9..16 lie beyond the narrow bits
    EXPECT_TRUE(wide->Contains(16));

    // OrResult does not grow the target: record 12 exceeds its capacity of 8 and is dropped, while
    // 4 is taken over.
    auto sum = Hits(8, {1});
    sum->OrResult(*Hits(16, {4, 12}));
    EXPECT_TRUE(sum->Contains(1));
    EXPECT_TRUE(sum->Contains(4));
    EXPECT_FALSE(sum->Contains(12));

    TVlxBitArray bits(16, false);
    bits.SetBit(0);
    bits.SetBit(10);
    auto masked = Hits(16, {1, 2, 11});
    masked->AndBits(bits);
    EXPECT_TRUE(masked->Contains(1));
    EXPECT_FALSE(masked->Contains(2));
    EXPECT_TRUE(masked->Contains(11));

    // AssignBits replaces the hits instead of merging them, so record 5 is gone afterwards.
    auto copied = Hits(16, {5});
    copied->AssignBits(bits);
    EXPECT_FALSE(copied->Contains(5));
    EXPECT_TRUE(copied->Contains(1));
    EXPECT_TRUE(copied->Contains(11));
}

TEST(FulltextResult, RankIsAlwaysZero)
{
    auto result = Hits(4, {2});
    EXPECT_EQ(result->GetRank(2), 0);
    EXPECT_EQ(result->GetRank(3), 0);
}

TEST(FulltextResult, AppliesToRecordLists)
{
    // Mode 1 replaces the list, 2 toggles each hit, 3 removes hits and 6 keeps only hits already
    // listed; 0 and 4 leave the list alone. Toggling {2, 3, 5} drops 3 and appends 4, which gives
    // {2, 5, 4}.
    struct Case {
        int32_t mode;
        std::vector<int32_t> before;
        std::vector<int32_t> after;
    };
    // Hits are 3 and 4 throughout.
    const Case cases[] = {
        {1, {2, 5}, {3, 4}},       {6, {2, 5}, {}},           {6, {5, 3, 2, 4}, {3, 4}},
        {2, {2, 3, 5}, {2, 5, 4}}, {3, {4, 2, 3, 5}, {2, 5}}, {3, {3, 3}, {3}}, // one entry per hit goes
        {6, {7, 2}, {7}}, // records beyond the capacity are not visited
        {4, {2, 5}, {2, 5}},       {0, {2, 5}, {2, 5}},
    };
    for (const auto& c : cases) {
        TVlxBookmarkList list;
        for (int32_t n : c.before)
            list.Add(n);
        Hits(6, {3, 4})->ApplyToBookmarks(list, c.mode);
        EXPECT_EQ(Entries(list), c.after) << "mode " << c.mode;
        EXPECT_EQ(list.GetCount(), static_cast<int32_t>(c.after.size())) << "mode " << c.mode;
    }
}

TEST(FulltextResult, TogglingAgreesWithTheListsOwnToggle)
{
    // A large list: the result must match what one Toggle per hit gives.
    auto result = Hits(3000, {});
    // Hits are 1, 4, 7 up to 2998, 1000 in all. The list below holds the even numbers, so 500 hits
    // leave it and 500 join it.
    for (int32_t n = 1; n <= 3000; n += 3)
        result->Include(n);
    TVlxBookmarkList fast;
    TVlxBookmarkList slow;
    for (int32_t n = 3000; n >= 1; n -= 2) {
        fast.Add(n);
        slow.Add(n);
    }
    result->ApplyToBookmarks(fast, 2);
    for (int32_t n = 1; n <= 3000; ++n)
        if (result->Contains(n))
            slow.Toggle(n);
    ASSERT_EQ(fast.GetTop(), slow.GetTop());
    for (int32_t i = 0; i < fast.GetTop(); ++i)
        ASSERT_EQ(fast.Get(i), slow.Get(i)) << i;
    EXPECT_EQ(fast.GetCount(), slow.GetCount());
}

} // namespace
