/*
 * Follows indexes through their whole life on a small table of items: defining, opening, filling,
 * walking, rebuilding, dropping and creating. DefineIndex only makes a description known;
 * OpenRelation gives the indexes defined before it their slots, while AddIndex followed by
 * BuildIndex, or CreateIndex alone, adds one to an open relation. Appending, modifying and
 * deleting records keep the open indexes in step, which the tests see by walking a slot and
 * collecting record numbers. Negative results are error codes. Several tests end by checking that
 * the access section counters are back at 0.
 */
#include "VlxMemoryRelation.h"
#include "VlxRelationTesting.h"
#include "VlxTableColumns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// A key begins with the record number in its first four bytes. It is copied out because a byte
// buffer need not be aligned for an int32_t.
int32_t RecordNoOf(const uint8_t* key)
{
    int32_t n;
    std::memcpy(&n, key, 4);
    return n;
}

// Items: Id (RecordId), Name String(20), Qty LongInt; the system indexes
// "sys_Inr" (by id) and "sys_Id" (by name), and a user index on Qty.
class RelationIndexes : public ::testing::Test {
protected:
    // All relations of one test share the fixture's folder, so two of them with the same file name
    // meet the same index files. Tests that need separate ones pass another name.
    std::unique_ptr<TVlxMemoryRelation> Make(int16_t level = 4, const std::string& file = "Items.dat")
    {
        auto relation = std::make_unique<TVlxMemoryRelation>(nullptr, &folder.FileSystem(), file, level);
        relation->AddColumn(std::make_unique<TVlxRecordIdColumnDef>("Id", "", 0, ftRecordId));
        relation->AddColumn(std::make_unique<TVlxStringColumnDef>("Name", 20, 0, ftString));
        relation->AddColumn(std::make_unique<TVlxColumnDef>("Qty", 0, ftLongInt));
        return relation;
    }

    void DefineStandardIndexes(TVlxMemoryRelation& relation)
    {
        // The lengths are bytes in the record, so the whole Name is 20 + 1 for its length byte. A
        // negative column number, as in ByQty, sorts that field in descending order.
        relation.DefineIndex("sys_Inr", VlxKeyDescription({{1, 4, ftRecordId}}), true);
        relation.DefineIndex("sys_Id", VlxKeyDescription({{2, 21, ftString}}));
        relation.DefineIndex("ByQty", VlxKeyDescription({{-3, 4, ftLongInt}}));
    }

    // Appends the rows in the given order, so on an empty relation row 1 becomes record 1 and gets
    // id 1. A failing assertion leaves only this helper; the calling test goes on.
    void Fill(TVlxMemoryRelation& relation, const std::vector<std::pair<std::string, int32_t>>& rows)
    {
        for (const auto& [name, qty] : rows) {
            auto record = relation.NewRecord();
            relation.AssignAutoInc(record.data());
            relation.SetString(record, 2, name);
            relation.SetInt32(record, 3, qty);
            ASSERT_GT(relation.Append(record), 0);
        }
    }

    // The record numbers of an index in its order.
    std::vector<int32_t> Walk(TVlxMemoryRelation& relation, int32_t slot)
    {
        std::vector<int32_t> order;
        // The buffer is also the position: IndexNext continues from the key that the call before
        // left in it, so nothing may change it between the calls.
        std::vector<uint8_t> key(static_cast<size_t>(relation.GetIndex(slot)->KeyBufferSize()), 0);
        int32_t result = relation.IndexFirst(slot, key.data());
        while (result == 0) {
            order.push_back(RecordNoOf(key.data()));
            result = relation.IndexNext(slot, key.data());
        }
        // The result 1 means that the end was reached. Any other value is an error that would
        // otherwise pass for a short but complete walk.
        EXPECT_EQ(result, 1);
        return order;
    }

    TVlxTestFolder folder;
};

TEST_F(RelationIndexes, OpeningBuildsAndMaintainsIndexes)
{
    auto relation = Make();
    DefineStandardIndexes(*relation);
    ASSERT_EQ(relation->OpenRelation(8), 0);
    EXPECT_EQ(relation->GetRecordNoIndexSlot(), 0);
    EXPECT_EQ(relation->GetRecordIdIndexSlot(), 1);
    // None of the three indexes counts as a primary index, and -1 says that there is no slot for
    // one.
    EXPECT_EQ(relation->GetPrimaryIndexSlot(), -1);
    EXPECT_EQ(relation->GetLastIndexSlot(), 2);
    EXPECT_EQ(relation->GetIndexSlot(1), 2); // the user index follows the system indexes
    EXPECT_TRUE(folder.Exists("Items!ByQty.ind"));
    EXPECT_EQ(relation->FindIndex("byqty"), 2);
    EXPECT_EQ(relation->FindIndex("none"), -6);

    Fill(*relation, {{"pear", 5}, {"Apple", 9}, {"fig", 1}, {"apple", 7}});
    EXPECT_EQ(Walk(*relation, 0), std::vector<int32_t>({1, 2, 3, 4}));
    // "Apple" and "apple" are equal for the index, so records 2 and 4 follow their record numbers,
    // then fig (3) and pear (1). By Qty, downwards, the values 9, 7, 5, 1 give 2, 4, 1, 3.
    EXPECT_EQ(Walk(*relation, 1), std::vector<int32_t>({2, 4, 3, 1})); // without case, then record number
    EXPECT_EQ(Walk(*relation, 2), std::vector<int32_t>({2, 4, 1, 3})); // descending

    std::vector<uint8_t> record = relation->NewRecord();
    ASSERT_EQ(relation->ReadRecord(3, record.data()), 0);
    // Qty of record 3 goes from 1 to 100, which takes it from the last place to the first in the
    // descending index.
    relation->SetInt32(record, 3, 100);
    TVlxBlobDataList none;
    ASSERT_EQ(relation->ModifyRecord(record.data(), nullptr, 3, none), 0);
    EXPECT_EQ(Walk(*relation, 2), std::vector<int32_t>({3, 2, 4, 1}));
    ASSERT_EQ(relation->DeleteRecord(record.data(), 1), 0); // record 4 (apple, id 4) moves to 1
    // What remains is record 1 (apple, 7), record 2 (Apple, 9) and record 3 (fig, 100). The
    // indexes must have replaced the number 4 by 1, or the walk would show a record that is gone.
    EXPECT_EQ(Walk(*relation, 2), std::vector<int32_t>({3, 2, 1}));
    EXPECT_EQ(Walk(*relation, 1), std::vector<int32_t>({1, 2, 3}));

    // Four bytes for the record number and four for the id. The ids are now 2, 3 and 4 in records
    // 2, 3 and 1, so the last key by id belongs to record 1 and the one before it to record 3.
    std::vector<uint8_t> key(8, 0);
    EXPECT_EQ(relation->IndexLast(0, key.data()), 0);
    EXPECT_EQ(RecordNoOf(key.data()), 1);
    EXPECT_EQ(relation->IndexPrior(0, key.data()), 0);
    EXPECT_EQ(RecordNoOf(key.data()), 3);
    EXPECT_EQ(relation->IndexFirst(7, key.data()), -95); // an empty slot
    EXPECT_EQ(relation->ReadSections(), 0);
}

TEST_F(RelationIndexes, BuildsEqualIndexesBySortingAndByInserting)
{
    // This index exists before the rows arrive and takes each key as its record is appended. The
    // second relation gets the same rows first and its index afterwards, in one build; both must
    // end in the same order.
    auto inserted = Make(4, "One.dat");
    inserted->DefineIndex("ByName", VlxKeyDescription({{2, 21, ftString}, {3, 4, ftLongInt}}));
    ASSERT_EQ(inserted->OpenRelation(8), 0);
    std::vector<std::pair<std::string, int32_t>> rows;
    // 7919 and 1000 have no common factor, so each of the names n0 to n999 occurs three times.
    // Their quantities differ: rows 1, 1001 and 2001 are all "n919" with 14, 6 and 15, so the
    // second key field has to decide among them.
    for (int i = 0; i < 3000; ++i)
        rows.push_back({"n" + std::to_string((i * 7919) % 1000), (i * 31) % 17});
    Fill(*inserted, rows);

    auto built = Make(4, "Two.dat");
    ASSERT_EQ(built->OpenRelation(8), 0);
    Fill(*built, rows);
    built->DefineIndex("ByName", VlxKeyDescription({{2, 21, ftString}, {3, 4, ftLongInt}}));
    // AddIndex only finds a slot for the index; the keys come with BuildIndex.
    const int32_t slot = built->AddIndex("ByName");
    ASSERT_GE(slot, 0);
    std::vector<std::pair<int32_t, int32_t>> progress;
    ASSERT_EQ(built->BuildIndex(
                  slot, 0,
                  [&](int32_t done, int32_t total) {
                      progress.push_back({done, total});
                  },
                  false),
              0);
    EXPECT_EQ(Walk(*built, slot), Walk(*inserted, 0));
    // There must be at least one report between the start and the end. The total of 6000 is twice
    // the number of records, and sorted reports mean that the progress never goes back.
    ASSERT_GE(progress.size(), 3u);
    EXPECT_EQ(progress.front(), std::make_pair(0, 6000));
    EXPECT_EQ(progress.back(), std::make_pair(6000, 6000));
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(built->ReadSections(), 0);
    EXPECT_EQ(built->WriteSections(), 0);

    // The same keys again in a sorted order that every index must show.
    const std::vector<int32_t> order = Walk(*built, slot);
    // Plain string comparison is enough here because the names are a small n and digits, so case
    // plays no part.
    for (size_t i = 1; i < order.size(); ++i) {
        const std::string a = built->GetString(built->RawRecord(order[i - 1]).data(), 2);
        const std::string b = built->GetString(built->RawRecord(order[i]).data(), 2);
        ASSERT_LE(a, b) << i;
    }
}

TEST_F(RelationIndexes, AUniqueIndexRefusesEqualKeys)
{
    auto relation = Make();
    ASSERT_EQ(relation->OpenRelation(8), 0);
    Fill(*relation, {{"a", 1}, {"b", 2}, {"A", 3}});
    relation->DefineIndex("Names", VlxKeyDescription({{2, 21, ftString}}), true);
    const int32_t slot = relation->AddIndex("Names");
    // "a" and "A" are the same key without case, which a unique index cannot hold. The build fails
    // with -30, but the index object keeps its slot and is merely not open.
    EXPECT_EQ(relation->BuildIndex(slot, 0, nullptr, false), -30);
    EXPECT_FALSE(relation->GetIndex(slot)->IsOpen());

    // The quantities 1, 2 and 3 are all different, so a unique index over the same records
    // succeeds.
    relation->DefineIndex("Qty", VlxKeyDescription({{3, 4, ftLongInt}}), true);
    const int32_t qty = relation->AddIndex("Qty");
    EXPECT_EQ(relation->BuildIndex(qty, 0, nullptr, false), 0);
    EXPECT_TRUE(relation->GetIndex(qty)->IsOpen());
}

TEST_F(RelationIndexes, AddIndexNeedsAFreeSlot)
{
    for (int16_t level : {3, 4}) {
        auto relation = Make(level, "Slots.dat");
        ASSERT_EQ(relation->OpenRelation(8), 0);
        // Level 3 has 15 slots and level 4 has 50. The loop fills them from 0 upwards without a
        // gap.
        const int32_t slots = level >= 4 ? 50 : 15;
        for (int32_t i = 0; i < slots; ++i)
            ASSERT_EQ(relation->AddIndex("ix" + std::to_string(i)), i);
        EXPECT_EQ(relation->GetLastIndexSlot(), slots - 1);
        EXPECT_EQ(relation->AddIndex("one more"), -67);
        EXPECT_EQ(relation->FindFreeIndexSlot(), -67);
        // The free slot in the middle is used again before anything else, and the last slot does
        // not change because the slots above it are still taken.
        relation->CloseIndex(4);
        EXPECT_EQ(relation->AddIndex("again"), 4);
        EXPECT_EQ(relation->GetLastIndexSlot(), slots - 1);
    }
}

TEST_F(RelationIndexes, AFailedOpenIndexLeavesTheSlotFree)
{
    auto relation = Make();
    ASSERT_EQ(relation->OpenRelation(8), 0);
    // Opening an index of this name is made to fail with -12. With LeaveObjectOnFailure the failed
    // attempt also leaves an index object behind, and the slot still has to end up empty, so that
    // "good" can take slot 0.
    relation->RefusedIndexNames = {"bad"};
    EXPECT_EQ(relation->AddIndex("bad"), -12);
    EXPECT_EQ(relation->GetIndex(0), nullptr);
    relation->LeaveObjectOnFailure = true;
    EXPECT_EQ(relation->AddIndex("bad"), -12);
    EXPECT_EQ(relation->GetIndex(0), nullptr);
    EXPECT_EQ(relation->GetLastIndexSlot(), -1);
    EXPECT_EQ(relation->AddIndex("good"), 0);
}

TEST_F(RelationIndexes, ASystemIndexThatCannotBeReadIsRebuilt)
{
    auto relation = Make();
    DefineStandardIndexes(*relation);
    ASSERT_EQ(relation->OpenRelation(8), 0);
    Fill(*relation, {{"b", 2}, {"a", 1}, {"c", 3}});
    // The index files are closed before they are overwritten or removed, while the index objects
    // stay in their slots. The calls below therefore have to open the files again and meet the
    // changed state.
    for (int32_t slot = 0; slot <= relation->GetLastIndexSlot(); ++slot)
        relation->GetIndex(slot)->Close();
    folder.Write("Items!sys_Inr.ind", "not an index at all");
    folder.Remove("Items!sys_Id.ind");
    folder.Remove("Items!ByQty.ind");

    EXPECT_TRUE(relation->EnsureIndexOpen(0)); // unreadable: made anew from the records
    EXPECT_EQ(Walk(*relation, 0), std::vector<int32_t>({1, 2, 3}));
    EXPECT_TRUE(relation->EnsureIndexOpen(1)); // missing: made anew
    EXPECT_TRUE(folder.Exists("Items!sys_Id.ind"));
    EXPECT_EQ(Walk(*relation, 1), std::vector<int32_t>({2, 1, 3}));

    EXPECT_FALSE(relation->EnsureIndexOpen(2)); // a user index is not rebuilt
    EXPECT_FALSE(folder.Exists("Items!ByQty.ind"));
    // The failed attempt marks the index as damaged. From then on, opening it and reading from it
    // both answer -95.
    EXPECT_TRUE(relation->GetIndex(2)->IsDamaged());
    EXPECT_EQ(relation->OpenIndexChecked(2), -95);
    EXPECT_EQ(relation->IndexFirst(2, relation->GetIndex(2)->KeyBuffer(0)), -95);
    EXPECT_EQ(relation->ReadSections(), 0);
    EXPECT_EQ(relation->WriteSections(), 0);
}

TEST_F(RelationIndexes, RebuiltIndexesHoldTheRecords)
{
    auto relation = Make();
    DefineStandardIndexes(*relation);
    ASSERT_EQ(relation->OpenRelation(8), 0);
    Fill(*relation, {{"b", 2}, {"a", 1}, {"c", 3}});
    relation->GetIndex(1)->Close();
    // A longer file of equal bytes this time, in place of the short text in the test before.
    // OpenIndexChecked also rebuilds a system index and reports 0 when that worked.
    folder.Write("Items!sys_Id.ind", std::string(8192, '\xEE'));
    EXPECT_EQ(relation->OpenIndexChecked(1), 0);
    EXPECT_EQ(Walk(*relation, 1), std::vector<int32_t>({2, 1, 3}));
}

TEST_F(RelationIndexes, AnIndexThatDoesNotFitTheRelationIsDamaged)
{
    {
        // The inner block ends the first relation and so lets go of the files before the second
        // one opens them under the same name.
        auto relation = Make();
        relation->DefineIndex("ByQty", VlxKeyDescription({{3, 4, ftLongInt}}));
        ASSERT_EQ(relation->OpenRelation(8), 0);
    }
    // The same table with Qty now an Int16 column.
    auto relation = std::make_unique<TVlxMemoryRelation>(nullptr, &folder.FileSystem(), "Items.dat", 4);
    relation->AddColumn(std::make_unique<TVlxRecordIdColumnDef>("Id", "", 0, ftRecordId));
    relation->AddColumn(std::make_unique<TVlxStringColumnDef>("Name", 20, 0, ftString));
    relation->AddColumn(std::make_unique<TVlxColumnDef>("Qty", 0, ftInt16));
    // The key still asks for four bytes of type LongInt, but Qty now has two of type Int16. The
    // first attempt finds this and returns -28; later ones see only the damage mark and return
    // -95.
    relation->DefineIndex("ByQty", VlxKeyDescription({{3, 4, ftLongInt}}));
    ASSERT_EQ(relation->OpenRelation(8), 0);
    EXPECT_EQ(relation->OpenIndexChecked(0), -28);
    EXPECT_FALSE(relation->GetIndex(0)->IsOpen());
    EXPECT_TRUE(relation->GetIndex(0)->IsDamaged());
    EXPECT_EQ(relation->OpenIndexChecked(0), -95);
    EXPECT_FALSE(relation->EnsureIndexOpen(0));
}

TEST_F(RelationIndexes, OpeningWaitsForTheReadSection)
{
    auto relation = Make();
    DefineStandardIndexes(*relation);
    ASSERT_EQ(relation->OpenRelation(8), 0);
    relation->GetIndex(2)->Close();
    // The read section is refused with -104. This says nothing about the index file, so the index
    // must not be marked as damaged, or the retry further down could not succeed. Opening an index
    // that is already open also returns 0.
    relation->AccessResult = -104;
    EXPECT_EQ(relation->OpenIndexChecked(2), -104);
    EXPECT_FALSE(relation->GetIndex(2)->IsDamaged());
    relation->AccessResult = 0;
    EXPECT_EQ(relation->OpenIndexChecked(2), 0);
    EXPECT_EQ(relation->OpenIndexChecked(2), 0);
}

TEST_F(RelationIndexes, DroppingNeedsRightsAndNoUser)
{
    auto relation = Make();
    DefineStandardIndexes(*relation);
    relation->DefineIndex("tmp001", VlxKeyDescription({{3, 4, ftLongInt}}));
    // Mode 0 gives no index rights and mode 8 does. The slots are 0 and 1 for the system indexes,
    // 2 for ByQty and 3 for tmp001.
    ASSERT_EQ(relation->OpenRelation(0), 0);
    EXPECT_EQ(relation->CheckDropIndex(0), -34); // a system index
    EXPECT_EQ(relation->CheckDropIndex(2), -34); // a user index without index rights
    EXPECT_EQ(relation->CheckDropIndex(3), 0);   // a temporary index needs none
    relation->SetOpenMode(8);
    EXPECT_EQ(relation->CheckDropIndex(0), -34);
    EXPECT_EQ(relation->CheckDropIndex(2), 0);

    TVlxRecordingListener reader;
    TVlxRecordingListener user;
    user.RefusedDrops = {2};
    relation->AddListener(&reader);
    relation->AddListener(&user);
    // Each listener is asked in turn, and a single refusal is enough for -116. The first one had
    // no objection, and its log shows that it was asked exactly once, for slot 2.
    EXPECT_EQ(relation->CheckDropIndex(2), -116);
    EXPECT_EQ(reader.Calls, std::vector<std::string>({"drop? 2"}));
    EXPECT_EQ(relation->CheckDropIndex(3), 0);
    relation->RemoveListener(&reader);
    relation->RemoveListener(&user);
}

TEST_F(RelationIndexes, DeleteIndexRemovesItsFile)
{
    auto relation = Make();
    DefineStandardIndexes(*relation);
    ASSERT_EQ(relation->OpenRelation(8), 0);
    // The index is open at the time, so DeleteIndex has to deal with an open file as well as clear
    // the slot.
    ASSERT_TRUE(relation->EnsureIndexOpen(2));
    relation->DeleteIndex(2);
    EXPECT_EQ(relation->GetIndex(2), nullptr);
    EXPECT_FALSE(folder.Exists("Items!ByQty.ind"));
    EXPECT_TRUE(folder.Exists("Items!sys_Id.ind"));
}

TEST_F(RelationIndexes, UnusableIndexesAreDroppedUpToTheLastSlot)
{
    auto relation = Make();
    DefineStandardIndexes(*relation);
    relation->DefineIndex("tmp001", VlxKeyDescription({{3, 4, ftLongInt}}));
    relation->DefineIndex("tmp002", VlxKeyDescription({{2, 21, ftString}}));
    ASSERT_EQ(relation->OpenRelation(0), 0);
    EXPECT_EQ(relation->GetLastIndexSlot(), 4);
    TVlxRecordingListener listener;
    // Slot 4 is tmp002. The listener will not let it go, so it has to outlast the drops below.
    listener.RefusedDrops = {4};
    relation->AddListener(&listener);

    // Dropping needs a table lock. When the lock is refused nothing is touched and the answer is
    // false.
    relation->LockTableResult = -104;
    EXPECT_FALSE(relation->DropUnusableIndexes());
    EXPECT_NE(relation->GetIndex(3), nullptr);
    relation->LockTableResult = 0;

    relation->GetIndex(1)->SetDamaged(true); // a damaged system index goes as well
    // Slots 1 and 3 go, the damaged and the temporary one. The gap at slot 1 must not end the
    // search, or tmp001 behind it would remain.
    EXPECT_TRUE(relation->DropUnusableIndexes());
    EXPECT_FALSE(relation->TableLocked());
    EXPECT_EQ(relation->GetIndex(3), nullptr);
    EXPECT_FALSE(folder.Exists("Items!tmp001.ind"));
    EXPECT_NE(relation->GetIndex(4), nullptr); // still in use
    EXPECT_EQ(relation->GetIndex(1), nullptr);
    EXPECT_NE(relation->GetIndex(0), nullptr);
    EXPECT_NE(relation->GetIndex(2), nullptr);
    // The answer tells whether something was dropped. tmp002 is still there but refused, so this
    // call gives false.
    EXPECT_FALSE(relation->DropUnusableIndexes()); // nothing left to drop
    relation->RemoveListener(&listener);
}

} // namespace

namespace {

// Adds nothing to the fixture; a separate class gives the tests about creating indexes a suite
// name of their own.
class CreatingIndexes : public RelationIndexes {};

TEST_F(CreatingIndexes, CreateIndexChecksBeforeItBuilds)
{
    auto relation = Make();
    ASSERT_EQ(relation->OpenRelation(0), 0);
    Fill(*relation, {{"b", 2}, {"a", 1}, {"a", 3}});
    const auto byName = VlxKeyDescription({{2, 21, ftString}});
    // Without index rights the call ends with -149 before a file is made.
    EXPECT_EQ(relation->CreateIndex("ByName", byName.data(), nullptr, 0, false), -149);
    EXPECT_FALSE(folder.Exists("Items!ByName.ind"));

    relation->SetOpenMode(8);
    // Qty takes four bytes and the key asks for two, so the description is refused with -98 before
    // anything is built.
    EXPECT_EQ(relation->CreateIndex("Bad", VlxKeyDescription({{3, 2, ftLongInt}}).data(), nullptr, 0, false),
              -98);
    EXPECT_EQ(relation->CreateIndex("Names", byName.data(), nullptr, 0, true), -30);
    EXPECT_FALSE(folder.Exists("Items!Names.ind")); // a failed build leaves no index
    EXPECT_EQ(relation->GetIndex(0), nullptr);

    // Slot 0 is free again because the failed unique build gave it back. Records 2 and 3 are both
    // "a" and follow their numbers, then comes "b" in record 1.
    const int32_t slot = relation->CreateIndex("ByName", byName.data(), nullptr, 0, false);
    ASSERT_EQ(slot, 0);
    EXPECT_TRUE(relation->GetIndex(slot)->IsOpen());
    EXPECT_EQ(Walk(*relation, slot), std::vector<int32_t>({2, 3, 1}));
    // Index names are compared without case, so this one is already taken and the result is -23.
    EXPECT_EQ(relation->CreateIndex("BYNAME", byName.data(), nullptr, 0, false), -23);

    // A file of the index's name that no index of the relation names is
    // what a build that never ended left: the new index takes its place.
    folder.Write("Items!Other.ind", "x");
    const int32_t other = relation->CreateIndex("Other", byName.data(), nullptr, 0, false);
    ASSERT_EQ(other, 1);
    EXPECT_EQ(Walk(*relation, other), std::vector<int32_t>({2, 3, 1}));
    EXPECT_EQ(relation->WriteSections(), 0);
    EXPECT_EQ(relation->ReadSections(), 0);
}

TEST_F(CreatingIndexes, TemporaryIndexesTakeTheNextFreeName)
{
    for (int16_t level : {3, 4}) {
        auto relation = Make(level, "Temp" + std::to_string(level) + ".dat");
        ASSERT_EQ(relation->OpenRelation(0), 0); // temporary indexes need no rights
        Fill(*relation, {{"x", 1}});
        const auto byQty = VlxKeyDescription({{3, 4, ftLongInt}});
        const int32_t first = relation->CreateTempIndex(byQty.data(), false);
        const int32_t second = relation->CreateTempIndex(byQty.data(), false);
        ASSERT_GE(first, 0);
        ASSERT_GE(second, 0);
        // From level 4 on the names count up as tmp001, tmp002. At level 3 they are built from the
        // relation's name, as in "Temp3.$01", and GetIndexKind has to recognise that form as
        // temporary too.
        EXPECT_EQ(relation->GetIndex(first)->IndexName, level >= 4 ? "tmp001" : "Temp3.$01");
        EXPECT_EQ(relation->GetIndex(second)->IndexName, level >= 4 ? "tmp002" : "Temp3.$02");
        EXPECT_EQ(relation->GetIndexKind(relation->GetIndex(second)->IndexName), VlxRelation::ikTemporary);
    }
}

TEST_F(CreatingIndexes, AFullRelationMakesRoomFromTemporaryIndexes)
{
    auto relation = Make(3, "Full.dat");
    ASSERT_EQ(relation->OpenRelation(8), 0);
    const auto byQty = VlxKeyDescription({{3, 4, ftLongInt}});
    // The temporary index takes slot 0 and the loop fills 1 to 14, so all 15 slots of level 3 are
    // in use.
    ASSERT_EQ(relation->CreateTempIndex(byQty.data(), false), 0);
    for (int32_t i = 1; i < 15; ++i)
        ASSERT_EQ(relation->CreateIndex("ix" + std::to_string(i), byQty.data(), nullptr, 0, false), i);
    const int32_t slot = relation->CreateIndex("last", byQty.data(), nullptr, 0, false);
    EXPECT_EQ(slot, 0); // the temporary index gave up its slot
    EXPECT_FALSE(folder.Exists("Full.$01"));
    // No temporary index is left to make room, so a full relation now answers -67.
    EXPECT_EQ(relation->CreateIndex("more", byQty.data(), nullptr, 0, false), -67);
}

} // namespace
