/*
 * Exercises the parts of a relation that do not depend on indexes: column layout and lookup,
 * opening and closing, calculated columns, field descriptions, listeners and access sections. Each
 * test makes its own folder and an in-memory relation on it, adds columns, calls OpenRelation and
 * then reads back what the relation derived from them. Failures are provoked through public result
 * fields of the relation, such as OpenResult and CloseResult, which hold the code the next call is
 * to return. The folder is declared before the relation because the relation works on its file
 * system. Column numbers count from 1.
 */
#include "VlxFieldSpec.h"
#include "VlxMemoryRelation.h"
#include "VlxRelationTesting.h"
#include "VlxTableColumns.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Carries only a text and the SQL flag, which is what the descriptions and the calculated kinds
// need here. Preparing and calculating do nothing, so a test can hang such an object on a column
// without a text that could really be evaluated.
class TextCalculation : public TVlxCalculation {
public:
    TextCalculation(const std::u16string& text, bool sql) : TVlxCalculation(nullptr, text), sql_(sql) {}
    bool IsSql() const override { return sql_; }
    void PrepareForRelation(int16_t) override {}
    void Unprepare() override {}
    void CalculateRecord(int16_t, uint8_t*, TVlxVariant&) override {}

private:
    bool sql_;
};

// Orders: Id (RecordId), Name String(20), Qty LongInt, Customer Link.
std::unique_ptr<TVlxMemoryRelation> MakeOrders(TVlxTestFolder& folder, int16_t level,
                                               const std::string& fileName = "Orders.dat")
{
    // The relation keeps using the folder's file system, so the folder passed in has to outlive
    // the returned object.
    auto relation = std::make_unique<TVlxMemoryRelation>(nullptr, &folder.FileSystem(), fileName, level);
    relation->AddColumn(std::make_unique<TVlxRecordIdColumnDef>("Id", "", 0, ftRecordId));
    relation->AddColumn(std::make_unique<TVlxStringColumnDef>("Name", 20, 0, ftString));
    relation->AddColumn(std::make_unique<TVlxColumnDef>("Qty", 0, ftLongInt));
    relation->AddColumn(std::make_unique<TVlxAdlColumnDef>("Customer", "C:\\data\\Customers.dat", 0, ftLink));
    return relation;
}

TEST(RelationBase, ColumnsAreLaidOutAndFound)
{
    TVlxTestFolder folder;
    auto relation = MakeOrders(folder, 5);
    ASSERT_EQ(relation->OpenRelation(0), 0);
    EXPECT_EQ(relation->GetColumnCount(), 4);
    // A String(20) takes 21 bytes, one for the length and 20 for the characters. With 4 bytes each
    // for Id, Qty and Customer the record comes to 33 bytes, and Qty starts at 4 + 21 = 25.
    EXPECT_EQ(relation->GetRecordSize(), 4 + 21 + 4 + 4);
    EXPECT_EQ(relation->GetColumnOffset(3), 25);
    EXPECT_EQ(relation->GetColumnType(2), ftString);
    EXPECT_EQ(relation->GetColumnSize(2), 21);
    EXPECT_EQ(relation->GetRecordIdColumn(), 1);
    EXPECT_TRUE(relation->HasRecordIdColumn());
    EXPECT_NE(relation->GetRecordBuffer(), nullptr);

    EXPECT_EQ(relation->FindColumn("Qty"), 3);
    EXPECT_EQ(relation->FindColumn("qTY"), 3); // the collation ignores case
    EXPECT_EQ(relation->FindColumnByName("customer"), 4);
    EXPECT_EQ(relation->FindColumn("Cust"), 0); // no prefix match without the option
    EXPECT_EQ(relation->FindColumn(""), 0);
    EXPECT_EQ(relation->ColumnNo("Name"), 2);
    // ResolveColumn also accepts a name with a leading dollar sign and finds the same column as
    // the bare name.
    EXPECT_EQ(relation->ResolveColumn("$Name"), 2);

    // A number is taken as it is; the column services check their bounds.
    EXPECT_EQ(relation->FindColumn("7"), 7);
    // The number is too large for 32 bits and stops at the highest int32_t instead of wrapping
    // round to something that might be a real column.
    EXPECT_EQ(relation->FindColumn("99999999999"), 2147483647);
    // Valid numbers here are 1 to 4. The calls below use 0, -1, 5 and 7, and each service has its
    // own answer for no such column: a null pointer, -1, an empty name, false or 0. Callers can
    // therefore pass on the result of FindColumn without checking it first.
    EXPECT_EQ(relation->GetColumnDef(7), nullptr);
    EXPECT_EQ(relation->GetColumnDef(0), nullptr);
    EXPECT_EQ(relation->GetColumnType(7), -1);
    EXPECT_EQ(relation->GetColumnName(7), "");
    EXPECT_EQ(relation->GetColumnSize(-1), -1);
    EXPECT_EQ(relation->GetColumnOffset(5), -1);
    // The mask -1 has all bits set, so one flag on an existing column would be enough for true.
    EXPECT_FALSE(relation->TestColumnFlag(7, -1));
    EXPECT_EQ(relation->GetEnumOrdinal(7, "x"), 0);
    TVlxFieldSpec spec;
    EXPECT_FALSE(relation->GetColumnDescription(5, spec));
}

TEST(RelationBase, TwoColumnRelationAnswersNumbersBeyondItsColumns)
{
    TVlxTestFolder folder;
    TVlxMemoryRelation relation(nullptr, &folder.FileSystem(), "Pair.dat", 4);
    relation.AddColumn(std::make_unique<TVlxColumnDef>("a", 0, ftInt16));
    relation.AddColumn(std::make_unique<TVlxColumnDef>("b", 0, ftInt16));
    ASSERT_EQ(relation.OpenRelation(0), 0);
    // With two columns the text "3" still gives 3, so a result above 0 does not prove that the
    // column exists; GetColumnDef does the real check.
    EXPECT_EQ(relation.FindColumn("3"), 3);
    EXPECT_EQ(relation.GetColumnDef(3), nullptr);
}

TEST(RelationBase, OpenRelationNamesTheRelationAndItsLinks)
{
    TVlxTestFolder folder;
    // The directory and the upper-case extension are there to show that both are left out of the
    // relation name: "sub/Orders.DAT" becomes "Orders".
    auto relation = MakeOrders(folder, 4, "sub/Orders.DAT");
    ASSERT_EQ(relation->OpenRelation(8), 0);
    EXPECT_EQ(relation->GetRelationName(), "Orders");
    EXPECT_EQ(relation->GetOpenMode(), 8);
    // The link column was made with a full path in Windows form, and after opening it names just
    // the table, "Customers", without folder and extension.
    EXPECT_EQ(dynamic_cast<TVlxAdlColumnDef&>(*relation->GetColumnDef(4)).GetReferencedTable(), "Customers");
    EXPECT_TRUE(relation->IsOpen());

    // With the name emptied, AfterCreate has to fill it in again, which gives the same result as
    // opening did.
    relation->SetRelationName("");
    EXPECT_EQ(relation->AfterCreate(), 0);
    EXPECT_EQ(relation->GetRelationName(), "Orders");
}

TEST(RelationBase, AFailedOpenClosesTheRelationAgain)
{
    TVlxTestFolder folder;
    auto relation = MakeOrders(folder, 4);
    ASSERT_EQ(relation->OpenRelation(0), 0);
    ASSERT_EQ(relation->Close(), 0);
    // The next open is to fail with -37. One column is put into the list by hand beforehand, so
    // that a count of 0 afterwards shows that the failed open cleared the list and did not merely
    // find it empty.
    relation->OpenResult = -37;
    relation->GetColumns().Add(std::make_unique<TVlxColumnDef>("left over", 0, ftInt16));
    EXPECT_EQ(relation->OpenRelation(0), -37);
    EXPECT_EQ(relation->GetColumnCount(), 0);
    EXPECT_FALSE(relation->IsOpen());
}

TEST(RelationBase, CloseKeepsEverythingWhenTheFilesDoNotClose)
{
    TVlxTestFolder folder;
    auto relation = MakeOrders(folder, 4);
    ASSERT_EQ(relation->OpenRelation(0), 0);
    // The address is kept to show that a refused close neither frees nor replaces the record
    // buffer; a caller may go on working with the open relation and try to close it later.
    uint8_t* buffer = relation->GetRecordBuffer();
    relation->CloseResult = -10;
    EXPECT_EQ(relation->Close(), -10);
    EXPECT_EQ(relation->GetColumnCount(), 4);
    EXPECT_EQ(relation->GetRecordBuffer(), buffer);

    relation->CloseResult = 0;
    EXPECT_EQ(relation->Close(), 0);
    EXPECT_EQ(relation->GetColumnCount(), 0);
    EXPECT_EQ(relation->GetRecordBuffer(), nullptr);
    EXPECT_FALSE(relation->IsOpen());

    ASSERT_EQ(relation->OpenRelation(0), 0); // a relation can be opened again
    // Close emptied the column list, yet all four columns are back, so the definitions given
    // through AddColumn survive closing and are laid out anew by each open.
    EXPECT_EQ(relation->GetColumnCount(), 4);
}

TEST(RelationBase, CalculatedKindsAndTheIndication)
{
    TVlxTestFolder folder;
    TVlxMemoryRelation relation(nullptr, &folder.FileSystem(), "People.dat", 5);
    relation.AddColumn(std::make_unique<TVlxRecordIdColumnDef>("Old", "", 0, ftRecordId));
    relation.AddColumn(std::make_unique<TVlxStringColumnDef>("Name", 30, 0, ftString));
    relation.AddColumn(std::make_unique<TVlxStringColumnDef>("Vorname", 20, 0, ftString));
    relation.AddColumn(std::make_unique<TVlxRecordIdColumnDef>("Id", "", 0, ftRecordId));
    // Each part names a column, its length in bytes and its type. For Name 31 is the whole column,
    // 30 characters and the length byte, so no length is shown. For Vorname 11 of the 21 bytes
    // leave 10 characters, which gives "Vorname:10".
    relation.SetIndicationDef(VlxKeyDescription({{2, 31, ftString}, {3, 11, ftString}}));
    ASSERT_EQ(relation.OpenRelation(0), 0);
    EXPECT_EQ(relation.GetRecordIdColumn(), 4); // the last RecordId column
    EXPECT_EQ(dynamic_cast<TVlxRecordIdColumnDef&>(*relation.GetColumnDef(4)).GetIndication(),
              "Name, Vorname:10");
    // Only the column chosen as the record id gets the indication; the earlier RecordId column
    // keeps its empty one.
    EXPECT_EQ(dynamic_cast<TVlxRecordIdColumnDef&>(*relation.GetColumnDef(1)).GetIndication(), "");
    EXPECT_EQ(relation.GetCalculatedKinds(), 0);

    // Name gets a calculation without the cdfCalculated flag, Vorname gets one with it. The flag
    // is what makes a column computed, so only column 3 answers true below, although both have a
    // calculation.
    relation.GetColumnDef(2)->SetCalculation(std::make_unique<TextCalculation>(u"a", false));
    relation.GetColumnDef(3)->SetFlags(cdfCalculated);
    relation.GetColumnDef(3)->SetCalculation(std::make_unique<TextCalculation>(u"b", false));
    // The kinds were 0 after opening. The columns have been changed since then, so they are
    // initialised again before the kinds are read.
    relation.InitColumns();
    EXPECT_EQ(relation.GetCalculatedKinds(), 1 | 4);
    EXPECT_TRUE(relation.HasCalculatedKinds(4));
    EXPECT_FALSE(relation.HasCalculatedKinds(2));
    EXPECT_TRUE(relation.IsComputedColumn(3));
    EXPECT_FALSE(relation.IsComputedColumn(2));

    // An indication that does not fit the columns is not shown.
    TVlxMemoryRelation wrong(nullptr, &folder.FileSystem(), "Wrong.dat", 5);
    wrong.AddColumn(std::make_unique<TVlxRecordIdColumnDef>("Id", "kept", 0, ftRecordId));
    // Column 2 does not exist in this relation of one column, so the text "kept" from the
    // constructor has to stay.
    wrong.SetIndicationDef(VlxKeyDescription({{2, 4, ftLongInt}}));
    ASSERT_EQ(wrong.OpenRelation(0), 0);
    EXPECT_EQ(dynamic_cast<TVlxRecordIdColumnDef&>(*wrong.GetColumnDef(1)).GetIndication(), "kept");
}

TEST(RelationBase, ColumnDescriptionsForTheFlatInterface)
{
    TVlxTestFolder folder;
    // Both levels are run because the description of a calculation differs between them; all other
    // expectations are the same.
    for (int16_t level : {4, 5}) {
        TVlxMemoryRelation relation(nullptr, &folder.FileSystem(), "All.dat", level);
        relation.AddColumn(std::make_unique<TVlxStringColumnDef>("Flag", 1, cdfTransient | 1, ftChar));
        relation.AddColumn(std::make_unique<TVlxStringColumnDef>("Name", 20, cdfNullIndicator, ftString));
        relation.AddColumn(std::make_unique<TVlxStringColumnDef>("Wide", 10, 0, ftWideString));
        relation.AddColumn(std::make_unique<TVlxNumberColumnDef>("Price", 2, 0, ftFloat));
        relation.AddColumn(std::make_unique<TVlxTimeColumnDef>("At", 3, 0, ftTime));
        relation.AddColumn(std::make_unique<TVlxEnumColumnDef>(
            "Colour", std::vector<std::string> {"red", "green"}, 0, ftEnum));
        relation.AddColumn(std::make_unique<TVlxRecordIdColumnDef>("Id", "", 0, ftRecordId));
        relation.AddColumn(std::make_unique<TVlxAdlColumnDef>("Customer", "Customers.dat", 0, ftLink));
        // A name of 50 characters is longer than the description can hold; the check further down
        // expects the first 40.
        relation.AddColumn(std::make_unique<TVlxColumnDef>(std::string(50, 'n'), 0, ftInt64));
        // Name has a null indicator, so its full length is 20 characters, a length byte and the
        // indicator, 22 in all. Being the whole column, it appears as plain "Name" in the details
        // of Id.
        relation.SetIndicationDef(VlxKeyDescription({{2, 22, ftString}}));
        ASSERT_EQ(relation.OpenRelation(0), 0);
        relation.GetColumnDef(2)->SetCalculation(std::make_unique<TextCalculation>(u"Upper(Name)", false));
        relation.GetColumnDef(4)->SetCalculation(std::make_unique<TextCalculation>(u"Qty * 2", true));

        // Size is the size as declared and not the bytes in the record: Name reports 20 here,
        // while ByteSize is compared with GetColumnSize. An enum lists its values in the details,
        // a link its table and a record id its indication.
        struct Expected {
            int16_t type;
            int32_t size;
            std::string typeDetails;
        };
        const Expected expected[] = {
            {ftString, 1, ""},       {ftString, 20, ""},       {ftWideString, 10, ""},
            {ftFloat, 2, ""},        {ftTime, 3, ""},          {ftEnum, 1, "red,green"},
            {ftRecordId, 1, "Name"}, {ftLink, 4, "Customers"}, {ftInt64, 8, ""},
        };
        for (int32_t column = 1; column <= 9; ++column) {
            TVlxFieldSpec spec;
            ASSERT_TRUE(relation.GetColumnDescription(column, spec));
            if (column == 1) {
                // The first description still reports the transient flag and removes it from the
                // column while doing so. This works once per opened relation, so no earlier call
                // may describe column 1.
                EXPECT_EQ(spec.Flags, cdfTransient | 1);
                EXPECT_EQ(relation.GetColumnDef(1)->GetFlags(),
                          1); // the transient flag is cleared afterwards
            }
            const Expected& e = expected[column - 1];
            EXPECT_EQ(spec.Number, column);
            EXPECT_EQ(spec.Type, e.type) << column;
            EXPECT_EQ(spec.Size, e.size) << column;
            EXPECT_STREQ(spec.TypeDetails, e.typeDetails.c_str()) << column;
            EXPECT_EQ(spec.Offset, relation.GetColumnOffset(column));
            EXPECT_EQ(spec.ByteSize, relation.GetColumnSize(column));
        }
        TVlxFieldSpec spec;
        // This is the second description of column 1, so only the flag 1 is left.
        relation.GetColumnDescription(1, spec);
        EXPECT_STREQ(spec.Name, "Flag");
        EXPECT_EQ(spec.Flags, 1);
        relation.GetColumnDescription(9, spec);
        EXPECT_EQ(std::string(spec.Name), std::string(40, 'n'));
        relation.GetColumnDescription(2, spec);
        // From level 5 on, a calculation that is not SQL is marked with a leading @. The SQL one
        // on column 4 is shown without a mark at both levels.
        EXPECT_STREQ(spec.Calculation, level >= 5 ? "@Upper(Name)" : "Upper(Name)");
        relation.GetColumnDescription(4, spec);
        EXPECT_STREQ(spec.Calculation, "Qty * 2");
        // The same spec still holds "Qty * 2" from the call before, so the empty text shows that a
        // column without a calculation clears the field.
        relation.GetColumnDescription(3, spec);
        EXPECT_STREQ(spec.Calculation, "");
    }
}

TEST(RelationBase, ListenersAreToldInOrderUnlessHeld)
{
    TVlxTestFolder folder;
    auto relation = MakeOrders(folder, 4);
    ASSERT_EQ(relation->OpenRelation(0), 0);
    TVlxRecordingListener first("first");
    TVlxRecordingListener second("second");
    // The relation stores the bare addresses. The listeners are declared after it and are
    // destroyed first, so they are removed again before the test ends.
    relation->AddListener(&first);
    relation->AddListener(&second);
    EXPECT_EQ(relation->GetListenerCount(), 2);
    EXPECT_EQ(relation->GetListener(1), &second);
    EXPECT_EQ(relation->GetListener(2), nullptr);

    relation->NotifyRecordDeleted(3, 7);
    relation->NotifyRecordModified(2);
    relation->NotifyRecordsAdded();
    relation->NotifyTableEmptied();
    const std::vector<std::string> told = {"deleted 3 7", "modified 2", "added", "emptied"};
    EXPECT_EQ(first.Calls, told);
    EXPECT_EQ(second.Calls, told);

    // Notifications sent during a hold are dropped and not saved up: the first listener still has
    // its four calls after the hold has ended.
    relation->HoldNotifications();
    EXPECT_EQ(relation->GetNotificationHoldCount(), 1);
    relation->NotifyRecordsAdded();
    relation->NotifyRecordDeleted(1, 0);
    EXPECT_EQ(first.Calls.size(), 4u);
    relation->ResumeNotifications();
    relation->ResumeNotifications(); // never below 0
    EXPECT_EQ(relation->GetNotificationHoldCount(), 0);

    relation->RemoveListener(&first);
    relation->NotifyRecordsAdded();
    EXPECT_EQ(first.Calls.size(), 4u);
    EXPECT_EQ(second.Calls.back(), "added");
    relation->RemoveListener(&second);
}

TEST(RelationBase, ChangesOfRecordsReachTheListeners)
{
    TVlxTestFolder folder;
    auto relation = MakeOrders(folder, 4);
    ASSERT_EQ(relation->OpenRelation(0), 0);
    TVlxRecordingListener listener;
    relation->AddListener(&listener);
    for (int i = 0; i < 3; ++i)
        relation->Append(relation->NewRecord());
    std::vector<uint8_t> record = relation->NewRecord();
    TVlxBlobDataList none;
    EXPECT_EQ(relation->ModifyRecord(record.data(), nullptr, 2, none), 0);
    // Deleting moves the last record into the gap, so the listener hears both numbers: removing 1
    // of 3 gives "deleted 1 3". Removing record 2 of the remaining two moves nothing, and the
    // second number is 0.
    EXPECT_EQ(relation->DeleteRecord(record.data(), 1), 0);
    EXPECT_EQ(relation->DeleteRecord(record.data(), 2), 0);
    EXPECT_EQ(
        listener.Calls,
        std::vector<std::string>({"added", "added", "added", "modified 2", "deleted 1 3", "deleted 2 0"}));
    relation->RemoveListener(&listener);
}

TEST(RelationBase, AccessSections)
{
    TVlxTestFolder folder;
    auto relation = MakeOrders(folder, 4);
    ASSERT_EQ(relation->OpenRelation(0), 0);
    EXPECT_EQ(relation->BeginAccess(false), 0);
    EXPECT_EQ(relation->ReadSections(), 1);
    // A write section may be opened inside a read section, and the two are counted apart. Each
    // EndAccess passes the same flag as its BeginAccess, otherwise one counter would stay above 0.
    EXPECT_EQ(relation->BeginAccess(true), 0);
    EXPECT_EQ(relation->WriteSections(), 1);
    relation->EndAccess(true);
    relation->EndAccess(false);
    EXPECT_EQ(relation->ReadSections(), 0);
    EXPECT_EQ(relation->WriteSections(), 0);
}

} // namespace
