// The relation base in a session: the services object's error state,
// column-name options, caret swap and relation numbers.
#include "VlxMemoryRelation.h"
#include "VlxRelationList.h"
#include "VlxRelationTesting.h"
#include "VlxServices.h"
#include "VlxTableColumns.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Reads four key bytes as a number. The copy avoids a cast to an int32_t pointer, which would
// require aligned data.
int32_t RecordNoOf(const uint8_t* key)
{
    int32_t n;
    std::memcpy(&n, key, 4);
    return n;
}

class RelationInSession : public ::testing::Test {
protected:
    // Builds the table unopened, so that a test can define indexes first. Columns count from 1 in
    // the order added: Id 1, Name 2, Qty 3, Customer 4.
    std::unique_ptr<TVlxMemoryRelation> MakeOrders()
    {
        auto relation
            = std::make_unique<TVlxMemoryRelation>(&services, &folder.FileSystem(), "Orders.dat", 4);
        relation->AddColumn(std::make_unique<TVlxRecordIdColumnDef>("Id", "", 0, ftRecordId));
        relation->AddColumn(std::make_unique<TVlxStringColumnDef>("Name", 20, 0, ftString));
        relation->AddColumn(std::make_unique<TVlxColumnDef>("Qty", 0, ftLongInt));
        relation->AddColumn(std::make_unique<TVlxAdlColumnDef>("Customer", "Customers", 0, ftLink));
        return relation;
    }

    // The relations made by the tests hold pointers to both members. They are locals of the test
    // body and so are gone before the fixture is destroyed.
    TVlxTestFolder folder;
    TVlxServices services {3};
};

TEST_F(RelationInSession, FailuresAreRecordedWithTheirArgument)
{
    auto relation = MakeOrders();
    relation->DefineIndex("ByQty", VlxKeyDescription({{3, 4, ftLongInt}}));
    ASSERT_EQ(relation->OpenRelation(0), 0);
    // The failure shows up twice: as the return value and in the services object, which also keeps
    // the name asked for and puts it into the message.
    EXPECT_EQ(relation->FindIndex("Missing"), -6);
    EXPECT_EQ(services.ErrorNumber(), -6);
    EXPECT_EQ(services.ErrorText(), "Missing");
    EXPECT_EQ(services.GetErrorMessage(), "Index \"Missing\" not found");

    EXPECT_EQ(relation->CheckDropIndex(0), -34);
    EXPECT_EQ(services.ErrorNumber(), -34);
    EXPECT_EQ(services.GetErrorMessage(), "Permission to perform this operation not granted");

    // ByQty plus these 49 fill the 50 index slots of a level 4 table, so the next one is refused.
    for (int i = 0; i < 49; ++i)
        relation->AddIndex("x" + std::to_string(i));
    EXPECT_EQ(relation->AddIndex("Overflow"), -67);
    EXPECT_EQ(services.GetErrorMessage(), "Number of indexes per table exceeds the maximum");

    services.ClearError();
    // The number is passed as positive 28 here, unlike the negative codes returned above.
    relation->ReportError(28, "ByQty");
    EXPECT_EQ(services.GetErrorMessage(), "Inconsistent definition for index \"ByQty\"");
}

TEST_F(RelationInSession, ColumnNameOptions)
{
    auto relation = MakeOrders();
    ASSERT_EQ(relation->OpenRelation(0), 0);
    // The result is the column number, and 0 means not found. Case is ignored until
    // ExactColumnNames is set.
    EXPECT_EQ(relation->FindColumn("qty"), 3);
    services.ExactColumnNames = 1;
    EXPECT_EQ(relation->FindColumn("qty"), 0);
    EXPECT_EQ(relation->FindColumn("Qty"), 3);
    services.ExactColumnNames = 0;

    EXPECT_EQ(relation->FindColumn("Cust"), 0);
    // With this option the beginning of a name is enough. A full name is still found, as Qty shows
    // below.
    services.ColumnResolution = 1;
    EXPECT_EQ(relation->FindColumn("Cust"), 4);
    EXPECT_EQ(relation->FindColumn("cust"), 0); // the prefix is compared with case
    EXPECT_EQ(relation->FindColumn("Na"), 2);
    EXPECT_EQ(relation->FindColumn("Qty"), 3);
}

TEST_F(RelationInSession, CaretSwapInTextKeys)
{
    auto relation = MakeOrders();
    ASSERT_EQ(relation->OpenRelation(0), 0);
    // The width 21 is the 20 characters of Name plus a length byte. The key has the record number
    // in bytes 0 to 3, the length in byte 4 and the text from byte 5, which makes 4 + 21 = 25
    // bytes.
    const auto byName = VlxKeyDescription({{2, 21, ftString}});
    auto record = relation->NewRecord();
    relation->SetString(record, 2, "Smith^John");
    std::vector<uint8_t> key(25, 0);
    relation->MakeKey(record.data(), byName.data(), key.data(), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(key.data() + 5), key[4]), "Smith^John");
    // The option is read when a key is built, so the same record now gives a different key. Keys
    // built under different settings do not match each other.
    services.CaretSwap = 1;
    relation->MakeKey(record.data(), byName.data(), key.data(), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(key.data() + 5), key[4]), "John^Smith");
}

TEST_F(RelationInSession, LinkKeyFieldsHoldTheLinkedRecordNumber)
{
    auto customers
        = std::make_unique<TVlxMemoryRelation>(&services, &folder.FileSystem(), "Customers.dat", 4);
    customers->AddColumn(std::make_unique<TVlxRecordIdColumnDef>("Id", "", 0, ftRecordId));
    customers->AddColumn(std::make_unique<TVlxStringColumnDef>("Name", 20, 0, ftString));
    customers->DefineIndex("sys_Inr", VlxKeyDescription({{1, 4, ftRecordId}}), true);
    ASSERT_EQ(customers->OpenRelation(8), 0);
    for (const char* name : {"Ann", "Bob", "Cid"}) {
        auto record = customers->NewRecord();
        customers->AssignAutoInc(record.data()); // ids 1, 2, 3
        customers->SetString(record, 2, name);
        customers->Append(record);
    }
    // Deleting record 1 moves the last record into the gap. Id 3 is then record 1, id 2 stays
    // record 2 and id 1 is gone, so that ids and record numbers differ and the key cannot pass by
    // holding the id.
    auto gone = customers->NewRecord();
    ASSERT_EQ(customers->DeleteRecord(gone.data(), 1), 0); // id 3 is record 1 now
    customers->SetRelationNo(7);
    TRelationList& list = VlxRelationList::GetRelationList();
    list.SetRelation(customers->GetHandle(), customers.get());

    auto orders = MakeOrders();
    ASSERT_EQ(orders->OpenRelation(8), 0);
    // The link finds its table through this relation number within the session: 2 * 256 + 7 = 519
    // is the handle registered above.
    dynamic_cast<TVlxAdlColumnDef&>(*orders->GetColumnDef(4)).FirstRelationNo = 7;
    const auto byCustomer = VlxKeyDescription({{4, 4, 25}});
    EXPECT_TRUE(orders->IsValidKeyDesc(byCustomer.data(), 4));
    std::vector<uint8_t> key(8, 0);
    auto order = orders->NewRecord();
    struct Case {
        int32_t id;
        int32_t recordNo;
    };
    // Two records are left, so the missing ids 1 and 9 both give 2 + 1 = 3.
    for (const Case& c : {Case {3, 1}, Case {2, 2}, Case {1, 3}, Case {9, 3}}) {
        orders->SetInt32(order, 4, c.id);
        orders->MakeKey(order.data(), byCustomer.data(), key.data(), 5);
        EXPECT_EQ(RecordNoOf(key.data()), 5);
        EXPECT_EQ(RecordNoOf(key.data() + 4), c.recordNo) << "id " << c.id; // a missing id: count + 1
    }
    // The shared list keeps a plain pointer, so the slot is emptied before customers is destroyed.
    list.Clear(customers->GetHandle());
}

} // namespace
