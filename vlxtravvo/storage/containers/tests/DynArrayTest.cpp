/*
 * Checks two containers of untyped, fixed-size records that are handed over by address. TDynArray
 * is tested for growth, index checks and its sorted mode, in which a comparison function chooses
 * the place of each new item. TLinkedRecordList is tested through its cursor: inserting, deleting
 * and reading all work at the current position, and there is one more position past the last
 * record where no record is current. Walk reads a whole list and moves that cursor.
 */
#include "DynArray.h"
#include "LinkedRecordList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Pair {
    int32_t key;
    int32_t value;
};

// Copies the record out instead of casting, so the pointer needs no particular alignment.
int32_t KeyOf(const void* p)
{
    Pair r;
    std::memcpy(&r, p, sizeof r);
    return r.key;
}

TEST(DynArray, GrowsByDoublingAndKeepsMemoryOnClear)
{
    TDynArray array(2, sizeof(Pair));
    for (int32_t i = 0; i < 3; ++i) {
        Pair p {i, i * 10};
        EXPECT_EQ(array.Add(&p), i);
    }
    // The third item doesn't fit into two slots, so the capacity goes from 2 to 4.
    EXPECT_EQ(array.GetCapacity(), 4);
    array.Clear();
    EXPECT_EQ(array.GetCount(), 0);
    EXPECT_EQ(array.GetCapacity(), 4);

    // Doubling a capacity of 0 would stay at 0, so the first item needs a rule of its own; the
    // test asks only for room for one.
    TDynArray none(0, 4);
    const int32_t v = 7;
    none.Add(&v);
    EXPECT_EQ(none.GetCount(), 1);
    EXPECT_GE(none.GetCapacity(), 1);
}

TEST(DynArray, InsertDeleteAndAccess)
{
    TDynArray array(4, sizeof(int32_t));
    for (int32_t v : {1, 3})
        array.Add(&v);
    const int32_t two = 2;
    array.InsertAt(1, &two);
    std::vector<int32_t> got;
    for (int32_t i = 0; i < array.GetCount(); ++i) {
        int32_t v;
        array.GetItem(i, &v);
        got.push_back(v);
    }
    EXPECT_EQ(got, (std::vector<int32_t> {1, 2, 3}));
    array.Delete(0);
    EXPECT_EQ(*static_cast<int32_t*>(array.ItemPtr(0)), 2);
    const int32_t nine = 9;
    array.PutItem(1, &nine);
    // The search goes by contents: nine is a local variable, not the item's own address.
    EXPECT_EQ(array.IndexOf(&nine), 1);
    EXPECT_EQ(array.IndexOf(&two), 0);
    const int32_t absent = 4;
    EXPECT_EQ(array.IndexOf(&absent), -1);
    // Two items are left here, so index 2 is just past the end, and a capacity of 1 would cut off
    // an item.
    EXPECT_THROW(array.Delete(2), EListError);
    EXPECT_THROW(array.ItemPtr(-1), EListError);
    EXPECT_THROW(array.InsertAt(5, &two), EListError);
    EXPECT_THROW(array.SetCapacity(1), EListError);
}

// With room for one item the second Add must grow the block while its argument still points into
// it. Unless the source is kept or found again, the copy would read memory that is no longer the
// array's.
TEST(DynArray, InsertingAnItemOfTheArrayItselfWhileGrowing)
{
    TDynArray array(1, sizeof(int32_t));
    const int32_t v = 42;
    array.Add(&v);
    array.Add(array.ItemPtr(0)); // the source moves when the block grows
    int32_t got;
    array.GetItem(1, &got);
    EXPECT_EQ(got, 42);
}

TEST(DynArray, SortedModeFindsAndRefusesDuplicates)
{
    TDynArray array(2, sizeof(Pair));
    // Negative, zero or positive as the item's key is below, equal to or above the wanted one. The
    // difference can't overflow with keys as small as these.
    array.SetCompare([](const void* item, const void* key) { return KeyOf(item) - KeyOf(key); });
    array.SetSorted(true);
    for (int32_t k : {5, 1, 3}) {
        Pair p {k, 0};
        array.Add(&p);
    }
    EXPECT_EQ(KeyOf(array.ItemPtr(0)), 1);
    EXPECT_EQ(KeyOf(array.ItemPtr(1)), 3);
    EXPECT_EQ(KeyOf(array.ItemPtr(2)), 5);
    Pair probe {4, 0};
    int32_t index = -1;
    EXPECT_FALSE(array.Find(index, &probe));
    // On a miss the index is the place for inserting: 4 belongs between 3 at index 1 and 5 at
    // index 2.
    EXPECT_EQ(index, 2);
    probe.key = 3;
    EXPECT_TRUE(array.Find(index, &probe));
    EXPECT_EQ(index, 1);
    try {
        array.Add(&probe);
        FAIL() << "duplicate accepted";
    } catch (const EListError& e) {
        EXPECT_STREQ(e.what(), "Duplicates not allowed.");
    }
    array.SetDuplicates(true);
    array.Add(&probe);
    EXPECT_EQ(array.GetCount(), 4);
}

// Must stop at the null record: another Next from there goes round to the first record, and the
// loop would never end. Afterwards the cursor stands past the end.
std::vector<std::string> Walk(TLinkedRecordList& list)
{
    std::vector<std::string> out;
    for (list.First(); list.CurrentData(); list.Next())
        out.emplace_back(static_cast<const char*>(list.CurrentData()));
    return out;
}

struct Row {
    char text[8];
};

Row MakeRow(const char* text)
{
    // The row starts zeroed and at most 7 of its 8 bytes are copied, so the text is ended by a
    // zero even when it is cut.
    Row r {};
    std::strncpy(r.text, text, sizeof r.text - 1);
    return r;
}

TEST(LinkedRecordList, InsertAndNavigate)
{
    TLinkedRecordList list(sizeof(Row));
    EXPECT_TRUE(list.IsEmpty());
    Row r = MakeRow("a");
    list.Insert(&r);
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetCurrentIndex(), 1); // appended: position past the end
    EXPECT_EQ(list.CurrentData(), nullptr);
    r = MakeRow("c");
    list.Insert(&r);
    list.First();
    list.Next(); // on "c"
    r = MakeRow("b");
    list.Insert(&r); // before the current record
    // The cursor stays on "c", whose index rises from 1 to 2 because "b" now stands before it.
    EXPECT_EQ(list.GetCurrentIndex(), 2);
    EXPECT_STREQ(static_cast<const char*>(list.CurrentData()), "c");
    EXPECT_EQ(Walk(list), (std::vector<std::string> {"a", "b", "c"}));

    list.Last();
    list.Next();
    EXPECT_EQ(list.CurrentData(), nullptr);
    // The position past the end has the index 3, equal to the count. It links both ends, so Next
    // leads to "a" and Prior from "a" leads back to it.
    EXPECT_EQ(list.GetCurrentIndex(), 3);
    list.Next();
    EXPECT_STREQ(static_cast<const char*>(list.CurrentData()), "a");
    list.Prior();
    EXPECT_EQ(list.CurrentData(), nullptr);
    list.Prior();
    EXPECT_STREQ(static_cast<const char*>(list.CurrentData()), "c");

    list.MoveTo(1);
    EXPECT_STREQ(static_cast<const char*>(list.CurrentData()), "b");
    list.MoveTo(7);
    EXPECT_EQ(list.CurrentData(), nullptr);
}

TEST(LinkedRecordList, DeleteCurrentAndClear)
{
    TLinkedRecordList list(sizeof(Row));
    for (const char* t : {"a", "b", "c"}) {
        Row r = MakeRow(t);
        list.Insert(&r);
    }
    list.MoveTo(1);
    list.DeleteCurrent();
    // The following record moves up into the deleted one's place, so the index stays 1.
    EXPECT_EQ(list.GetCurrentIndex(), 1);
    EXPECT_STREQ(static_cast<const char*>(list.CurrentData()), "c");
    list.DeleteCurrent(); // the last record: no current one afterwards
    EXPECT_EQ(list.CurrentData(), nullptr);
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(Walk(list), (std::vector<std::string> {"a"}));
    list.Clear();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(Walk(list), std::vector<std::string> {});
}

TEST(LinkedRecordList, SortKeepsEqualKeysInOrder)
{
    TLinkedRecordList list(sizeof(Row));
    // First letter is the key; the digit shows the insertion order.
    for (const char* t : {"b1", "a1", "b2", "c1", "a2", "b3", "a3"}) {
        Row r = MakeRow(t);
        list.Insert(&r);
    }
    // Answers whether a belongs after b. It must be strictly greater: equal letters give false,
    // which leaves such records in the order they came.
    list.Sort([](void*, const void* a,
                 const void* b) { return *static_cast<const char*>(a) > *static_cast<const char*>(b); },
              nullptr);
    EXPECT_EQ(list.GetCurrentIndex(), 0);
    EXPECT_EQ(Walk(list), (std::vector<std::string> {"a1", "a2", "a3", "b1", "b2", "b3", "c1"}));
    // Going backwards from the end checks that the sort also set the links to the previous
    // records.
    list.Last();
    EXPECT_STREQ(static_cast<const char*>(list.CurrentData()), "c1");
    list.Prior();
    EXPECT_STREQ(static_cast<const char*>(list.CurrentData()), "b3");
}

} // namespace
