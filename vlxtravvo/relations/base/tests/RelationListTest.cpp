/*
 * Checks how a session number and a relation number pack into one handle, and how a list keyed by
 * such handles stores relation pointers. Storing and validity are separate: a slot may hold a
 * relation that does not count as valid because it is closed or its handle is out of the valid
 * range. The last test goes through the shared list, so it clears its slot before the relation
 * goes out of scope.
 */
#include "VlxMemoryRelation.h"
#include "VlxRelationList.h"
#include "VlxRelationTesting.h"
#include "VlxServices.h"
#include "VlxTableColumns.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(RelationList, HandleArithmetic)
{
    // The handle is (session - 1) * 256 + relation number, so (2, 5) gives 256 + 5 = 261 and (100,
    // 64) gives 25344 + 64 = 25408.
    EXPECT_EQ(TRelationList::MakeHandle(2, 5), 261);
    EXPECT_EQ(TRelationList::MakeHandle(1, 1), 1);
    EXPECT_EQ(TRelationList::MakeHandle(1, 255), 255);
    EXPECT_EQ(TRelationList::MakeHandle(100, 64), 25408);
    // A relation number of zero or below comes back unchanged, without the session part: (3, 0)
    // gives 0, not 512.
    EXPECT_EQ(TRelationList::MakeHandle(3, 0), 0);
    EXPECT_EQ(TRelationList::MakeHandle(3, -4), -4);
    EXPECT_EQ(TRelationList::SessionNoOf(261), 2);
    EXPECT_EQ(TRelationList::RelationNoOf(261), 5);
    EXPECT_EQ(TRelationList::SessionNoOf(255), 1);
    // 256 is the first handle of session 2, with relation number 0.
    EXPECT_EQ(TRelationList::SessionNoOf(256), 2);
    EXPECT_EQ(TRelationList::RelationNoOf(256), 0);
}

TEST(RelationList, SlotsAndValidHandles)
{
    TVlxTestFolder folder;
    TVlxMemoryRelation relation(nullptr, &folder.FileSystem(), "Orders.dat", 4);
    relation.AddColumn(std::make_unique<TVlxColumnDef>("n", 0, ftLongInt));
    TRelationList list;

    list.SetRelation(261, &relation);
    EXPECT_EQ(list.GetRelation(261), &relation);
    EXPECT_EQ(list.GetRelation(2, 5), &relation);
    EXPECT_FALSE(list.IsValidHandle(261)); // not open yet
    ASSERT_EQ(relation.OpenRelation(0), 0);
    EXPECT_TRUE(list.IsValidHandle(261));
    EXPECT_TRUE(list.IsValid(2, 5));
    relation.Close();
    EXPECT_FALSE(list.IsValidHandle(261));
    ASSERT_EQ(relation.OpenRelation(0), 0);

    list.SetRelation(25408, &relation);
    EXPECT_TRUE(list.IsValidHandle(25408));
    list.SetRelation(25409, &relation); // stored, but beyond the valid handles
    EXPECT_EQ(list.GetRelation(25409), &relation);
    EXPECT_FALSE(list.IsValidHandle(25409));
    list.SetRelation(0, &relation);
    EXPECT_FALSE(list.IsValidHandle(0));

    list.Clear(261);
    EXPECT_EQ(list.GetRelation(261), nullptr);
    EXPECT_FALSE(list.IsValidHandle(261));

    // Handles from outside are checked: nothing is read or written beyond
    // the slots.
    for (int32_t handle : {-1, -256, 25601, 100000}) {
        list.SetRelation(handle, &relation);
        EXPECT_EQ(list.GetRelation(handle), nullptr) << handle;
        list.Clear(handle);
        EXPECT_FALSE(list.IsValidHandle(handle)) << handle;
    }
    // 25600 = 100 * 256 is the last slot; 25601 above is already refused.
    EXPECT_EQ(list.GetRelation(25600), nullptr);
    list.SetRelation(25600, &relation);
    EXPECT_EQ(list.GetRelation(25600), &relation);
}

TEST(RelationList, ARelationKnowsItsHandle)
{
    TVlxTestFolder folder;
    TVlxServices services(2);
    TVlxMemoryRelation relation(&services, &folder.FileSystem(), "Orders.dat", 4);
    relation.SetRelationNo(5);
    EXPECT_EQ(relation.GetHandle(), 261);
    TRelationList& list = VlxRelationList::GetRelationList();
    list.SetRelation(relation.GetHandle(), &relation);
    EXPECT_EQ(list.GetRelation(2, 5), &relation);
    list.Clear(relation.GetHandle());
}

} // namespace
