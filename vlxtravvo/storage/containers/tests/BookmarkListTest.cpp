/*
 * Checks a list of numbers in which 0 marks an empty slot, a hole. Deleting inside the list leaves
 * a hole so that later items keep their index, while holes at the end are cut off. The tests
 * therefore tell the top (slots in use, holes included) from the count (slots that are not 0). Of
 * builds a list and Slots reads it back with its holes.
 */
#include "VlxBitArray.h"
#include "VlxBookmarkList.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Reads up to the top and not up to the count, so that holes show up as 0 and items behind them
// aren't missed.
std::vector<int32_t> Slots(const TVlxBookmarkList& list)
{
    std::vector<int32_t> out;
    for (int32_t i = 0; i < list.GetTop(); ++i)
        out.push_back(list.Get(i));
    return out;
}

TVlxBookmarkList Of(std::initializer_list<int32_t> values)
{
    TVlxBookmarkList list;
    for (int32_t v : values)
        list.Add(v);
    return list;
}

TEST(BookmarkList, DeleteLeavesHolesAndCutsTrailingOnes)
{
    auto list = Of({1, 2, 3});
    list.Delete(2);
    EXPECT_EQ(list.GetTop(), 2);
    EXPECT_EQ(list.GetCount(), 2);

    auto other = Of({1, 2, 3});
    other.Delete(1);
    EXPECT_EQ(Slots(other), (std::vector<int32_t> {1, 0, 3}));
    EXPECT_EQ(other.GetCount(), 2);
    // Removing the 3 leaves the hole at index 1 at the end as well, so both slots go and the top
    // falls from 3 to 1.
    other.Delete(2);
    EXPECT_EQ(other.GetTop(), 1);
    EXPECT_EQ(other.GetCount(), 1);

    // A hole or an index out of range changes nothing.
    auto holes = Of({1, 2, 3});
    holes.Delete(1);
    holes.Delete(1);
    holes.Delete(-1);
    holes.Delete(7);
    EXPECT_EQ(Slots(holes), (std::vector<int32_t> {1, 0, 3}));
    EXPECT_EQ(holes.GetCount(), 2);
}

TEST(BookmarkList, SearchingAndWalking)
{
    auto list = Of({0, 5, 3});
    // The rank counts only the filled slots before the value: 3 stands at index 2, but just the 5
    // comes before it, so its rank is 1.
    EXPECT_EQ(list.RankOf(3), 1);
    EXPECT_EQ(list.RankOf(5), 0);
    EXPECT_EQ(list.RankOf(9), -1);
    EXPECT_EQ(list.IndexOf(3), 2);
    EXPECT_EQ(list.IndexOf(9), -1);
    EXPECT_EQ(list.FirstIndex(), 1);
    EXPECT_EQ(list.LastIndex(), 2);
    EXPECT_EQ(list.NextIndex(1), 2);
    EXPECT_EQ(list.NextIndex(2), -1);
    EXPECT_EQ(list.PriorIndex(2), 1);
    EXPECT_EQ(list.PriorIndex(1), -1);
    EXPECT_EQ(list.NextIndex(5), -1);
    EXPECT_EQ(list.PriorIndex(-1), -1);

    TVlxBookmarkList empty;
    EXPECT_EQ(empty.FirstIndex(), -1);
    EXPECT_EQ(empty.LastIndex(), -1);
}

TEST(BookmarkList, ToggleRemoveInsert)
{
    auto list = Of({4, 7});
    list.Toggle(9);
    EXPECT_EQ(Slots(list), (std::vector<int32_t> {4, 7, 9}));
    // The value is present now, so it is removed; as the last slot it leaves no hole, unlike the 4
    // removed next.
    list.Toggle(9);
    EXPECT_EQ(Slots(list), (std::vector<int32_t> {4, 7}));
    list.Remove(4);
    EXPECT_EQ(Slots(list), (std::vector<int32_t> {0, 7}));
    // Insert shifts the slots up and doesn't fill the hole at index 0, which moves to index 1.
    list.Insert(0, 2);
    EXPECT_EQ(Slots(list), (std::vector<int32_t> {2, 0, 7}));
    EXPECT_EQ(list.GetCount(), 2);
    list.Pack();
    EXPECT_EQ(Slots(list), (std::vector<int32_t> {2, 7}));
}

TEST(BookmarkList, CapacityRules)
{
    TVlxBookmarkList fresh;
    EXPECT_EQ(fresh.GetCapacity(), 0);
    fresh.Add(1);
    EXPECT_EQ(fresh.GetCapacity(), 1024);

    TVlxBookmarkList big(5000);
    EXPECT_EQ(big.GetCapacity(), 1024); // a list without slots first gets 1024
    big.SetCapacity(3000);
    EXPECT_EQ(big.GetCapacity(), 3000);
    for (int32_t i = 1; i <= 3001; ++i)
        big.Add(i);
    // Item 3001 no longer fits into 3000 slots, and the capacity doubles.
    EXPECT_EQ(big.GetCapacity(), 6000);
    EXPECT_EQ(big.GetCount(), 3001);
    big.Clear();
    EXPECT_EQ(big.GetTop(), 0);
    EXPECT_EQ(big.GetCapacity(), 6000);
}

TEST(BookmarkList, AssignSortAndBits)
{
    auto source = Of({5, 6, 7});
    source.Delete(1);
    TVlxBookmarkList copy;
    copy.Add(99);
    copy.Assign(source);
    // Assign drops the old contents (99) and copies only the filled slots, so the hole between 5
    // and 7 is gone.
    EXPECT_EQ(Slots(copy), (std::vector<int32_t> {5, 7}));

    auto unsorted = Of({3, 0, 2});
    unsorted.Sort();
    // A hole sorts as the number 0 and so comes first; sorting doesn't pack the list.
    EXPECT_EQ(Slots(unsorted), (std::vector<int32_t> {0, 2, 3}));

    TVlxBookmarkList large;
    for (int32_t i = 0; i < 200000; ++i)
        large.Add(i + 1); // already sorted: the worst case of a plain quicksort
    large.Sort();
    EXPECT_EQ(large.Get(199999), 200000);

    TVlxBitArray bits(16, false);
    bits.SetBit(0);
    bits.SetBit(4);
    TVlxBookmarkList marks;
    marks.AssignBits(bits);
    // Bit n becomes the number n + 1, since a 0 would be a hole: bits 0 and 4 give 1 and 5.
    EXPECT_EQ(Slots(marks), (std::vector<int32_t> {1, 5}));
}

} // namespace
