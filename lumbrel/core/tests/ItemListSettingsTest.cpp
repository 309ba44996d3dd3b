/*
 * Checks the search filter, the sort order and the list cache on their own, with no real location
 * or item. All three are reached through global getters and keep their state between calls, so the
 * fixture resets them before and after each test. The filter and sort tests first mark the list
 * valid, then expect the new setting to have made it invalid.
 */
#include <gtest/gtest.h>

#include "ItemListCache.h"
#include "SearchFilter.h"
#include "SortOrder.h"

namespace {

class ItemListSettings : public testing::Test {
protected:
    void SetUp() override { ResetAll(); }
    void TearDown() override { ResetAll(); }
    static void ResetAll()
    {
        GetSearchFilter().Reset();
        GetSortOrder().Reset();
        GetItemListCache().Reset();
    }
    // Any non-null location pointer will do: the cache only compares them.
    Location* const here = reinterpret_cast<Location*>(this);
};

} // namespace

TEST_F(ItemListSettings, SearchFilterStoresUpperCaseAndInvalidates)
{
    EXPECT_EQ(GetSearchFilter().GetText(), wxString());
    EXPECT_EQ(GetSearchFilter().GetColumn(), 0);
    GetItemListCache().SetValid(true, here);
    GetSearchFilter().Set(wxS("Lamp 2b"), 3);
    EXPECT_EQ(GetSearchFilter().GetText(), wxS("LAMP 2B"));
    EXPECT_EQ(GetSearchFilter().GetColumn(), 3);
    EXPECT_FALSE(GetItemListCache().IsValidFor(here));
}

TEST_F(ItemListSettings, SortOrderReversesOnTheSameColumnOnly)
{
    SortOrder& order = GetSortOrder();
    EXPECT_EQ(order.GetColumn(), 0);
    EXPECT_TRUE(order.IsAscending());
    // Starting from column 0 ascending, the same column again flips the direction and another
    // column keeps it. So 9 stays ascending and then flips, and 1 stays descending and then flips;
    // each step depends on the one before.
    struct Step {
        int column;
        bool ascending;
    } steps[] = {{0, false}, {0, true}, {9, true}, {9, false}, {1, false}, {1, true}};
    for (const Step& step : steps) {
        GetItemListCache().SetValid(true, here);
        order.SetColumn(step.column);
        EXPECT_EQ(order.GetColumn(), step.column);
        EXPECT_EQ(order.IsAscending(), step.ascending) << step.column;
        EXPECT_FALSE(GetItemListCache().IsValidFor(here));
    }
}

TEST_F(ItemListSettings, CacheCountsAndForgetsTheLocationWhenInvalid)
{
    ItemListCache& cache = GetItemListCache();
    // A second address, different from here, acts as a location the list was not built for.
    Location* other = reinterpret_cast<Location*>(&cache);
    EXPECT_EQ(cache.GetStatistics(), wxS("hits 0, miss 0, bad-location 0"));
    EXPECT_FALSE(cache.IsValidFor(here)); // miss
    cache.SetValid(true, here);
    EXPECT_TRUE(cache.IsValidFor(here));   // hit
    EXPECT_FALSE(cache.IsValidFor(other)); // bad location
    EXPECT_FALSE(cache.IsValidFor(nullptr));
    EXPECT_EQ(cache.GetStatistics(), wxS("hits 1, miss 1, bad-location 2"));
    // Once the list is invalid, even its former location counts as a miss, so misses go from 1 to
    // 2.
    cache.SetValid(false, here);
    EXPECT_FALSE(cache.IsValidFor(here));
    EXPECT_EQ(cache.GetStatistics(), wxS("hits 1, miss 2, bad-location 2"));
}
