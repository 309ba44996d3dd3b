// The record commands and the record scans over the current table, on an
// in-memory relation.
#include <gtest/gtest.h>

#include "LanguageTestHost.h"
#include "SysUnicode.h"
#include "VlxCoreCoder.h"
#include "VlxCoreSolver.h"
#include "VlxLanguageTypes.h"
#include "VlxTableColumns.h"
#include "VlxVariables.h"

namespace {

// Runs record commands and scans as compiled expressions on a three-record table and compares
// their results as text. Run compiles and evaluates one statement with the table as current
// relation. The statements share one accessor with its record buffer and edit state, so the lines
// of a test build on each other and cannot be reordered. SetUp raises the solver's run flag,
// without which a command such as DelRec changes nothing.
class RecordCommands : public ::testing::Test, public TLanguageFixture {
protected:
    void SetUp() override
    {
        table_ = AddTable("Items", [] {
            std::vector<std::unique_ptr<TVlxColumnDef>> columns;
            columns.push_back(StringColumn("Name", 20));
            columns.push_back(IntColumn("Qty"));
            return columns;
        }());
        // The quantities are out of order on purpose of telling records apart: record 1 holds 3,
        // record 2 holds 8 and record 3 holds 5.
        for (int32_t qty : {3, 8, 5}) {
            TVlxMemoryRelation& table = Table(table_);
            std::vector<uint8_t> record = table.NewRecord();
            table.SetString(record, 1, "item" + std::to_string(qty));
            table.SetInt32(record, 2, qty);
            table.Append(record);
        }
        Host.GetDefaultContext().SetCurrentRelation(static_cast<int16_t>(table_));
        Solver().RunFlag = 1;
    }

    std::string Run(const std::u16string& text, uint8_t mode = emRun)
    {
        return Result(text, mode, static_cast<int16_t>(table_));
    }

    int32_t table_ = 0;
};

TEST_F(RecordCommands, ReadWriteAndDelete)
{
    EXPECT_EQ(Run(u"ReadRec(Items, 2)"), "2");
    EXPECT_EQ(Run(u"Qty"), "8");
    // Only three records exist, so 4 is refused. The failed read does not move the accessor, as
    // the next call still answers 2.
    EXPECT_EQ(Run(u"ReadRec(Items, 4)"), "error 49 Parameter \"RecNo\" has an invalid value");
    EXPECT_EQ(Run(u"ReadRec(Items, 0)"), "2") << "0 clears the buffer";
    EXPECT_EQ(Run(u"Qty"), "0");
    EXPECT_EQ(Run(u"ReadRec(Items, 1)"), "1");
    // This changes the buffer of record 1; WriteRec then stores that buffer under number 4, so the
    // appended record carries 30.
    EXPECT_EQ(Run(u"Qty := 30"), "30");
    EXPECT_EQ(Run(u"WriteRec(Items, 4)"), "4") << "beyond the count appends";
    EXPECT_EQ(Table(table_).GetRecordCount(), 4);
    EXPECT_EQ(Table(table_).GetInt32(Table(table_).RawRecord(4).data(), 2), 30);
    // WriteRec leaves no edit mode behind, so PostRec is refused until ModifyRec opens one. The
    // post then goes to record 4, the current one since the append.
    EXPECT_EQ(Run(u"PostRec(Items)"), "error 181 The record ist not in edit mode (call NewRec or ModfiyRec)");
    EXPECT_EQ(Run(u"ModifyRec(Items)"), "(empty)");
    EXPECT_EQ(Run(u"Qty := 31"), "31");
    EXPECT_EQ(Run(u"PostRec(Items)"), "4");
    EXPECT_EQ(Table(table_).GetInt32(Table(table_).RawRecord(4).data(), 2), 31);
    // A new record does not count before it is posted: deleting record 1 takes the count from 4 to
    // 3.
    EXPECT_EQ(Run(u"NewRec(Items)"), "(empty)");
    EXPECT_EQ(Run(u"DelRec(Items, 1)"), "1");
    EXPECT_EQ(Table(table_).GetRecordCount(), 3);
    // Nothing acts without the run flag.
    Solver().RunFlag = 0;
    EXPECT_EQ(Run(u"DelRec(Items, 1)"), "0");
    EXPECT_EQ(Table(table_).GetRecordCount(), 3);
}

TEST_F(RecordCommands, DelRecWithoutTheDeleteRightDoesNothing)
{
    Table(table_).SetOpenMode(0x0B);
    EXPECT_EQ(Run(u"DelRec(Items, 1)"), "0");
    EXPECT_EQ(Table(table_).GetRecordCount(), 3);
}

TEST_F(RecordCommands, DelRecThatCannotMoveDeletesNothing)
{
    // The record count may change between the range check and the move: the
    // record that stays current is not the one asked for, so nothing goes.
    ASSERT_EQ(Host.Accessor(table_).SetRecordNo(2), 0);
    // The failure code is negative here and comes out of the command as the positive error 19. It
    // applies to one move only: the same DelRec succeeds further down without a reset.
    Host.Accessor(table_).MoveFailure = -19;
    EXPECT_EQ(Run(u"DelRec(Items, 3)"), "error 19 Record not found");
    EXPECT_EQ(Table(table_).GetRecordCount(), 3);
    EXPECT_EQ(Host.Accessor(table_).GetRecordNo(), 2);
    EXPECT_EQ(Run(u"Qty"), "8") << "the current record is in place";
    // The result is not the number asked for: once the last of three records is gone, 2 is the
    // highest left.
    EXPECT_EQ(Run(u"DelRec(Items, 3)"), "2") << "a move that works deletes";
    EXPECT_EQ(Table(table_).GetRecordCount(), 2);
}

TEST_F(RecordCommands, ScansOverTheCurrentTable)
{
    EXPECT_EQ(Run(u"CountRecs(Qty > 4)"), "2");
    EXPECT_EQ(Run(u"CountRecs(Qty > 40)"), "0");
    EXPECT_EQ(Run(u"Exists(Qty = 5)"), "1");
    EXPECT_EQ(Run(u"Exists(Qty = 6)"), "0");
    // 3, 8 and 5 doubled give 6 + 16 + 10 = 32.
    EXPECT_EQ(Run(u"SumRecs(Qty * 2)"), "32");
    // Trial mode does not scan; it answers the zero value with the "not now" warning.
    EXPECT_EQ(Run(u"CountRecs(Qty > 4)", emTrial), "0 (not now)");
    // The accessor stands where it stood.
    ASSERT_EQ(Host.Accessor(table_).SetRecordNo(2), 0);
    Run(u"CountRecs(Qty > 0)");
    EXPECT_EQ(Host.Accessor(table_).GetRecordNo(), 2);
    // "Sel" answers for the current record alone.
    EXPECT_EQ(Run(u"Sel(Qty > 4)"), "1");
    ASSERT_EQ(Host.Accessor(table_).SetRecordNo(1), 0);
    EXPECT_EQ(Run(u"Sel(Qty > 4)"), "0");
    // Unlike CountRecs, Sel gives its trial answer without the warning.
    EXPECT_EQ(Run(u"Sel(Qty > 4)", emTrial), "0");
}

TEST_F(RecordCommands, TheNumberArrayCheck)
{
    // An array of three texts is refused by its element type with 44, and a variable that is no
    // array at all with 51.
    TVlxArrayDescriptor descriptor;
    const int32_t bounds[] = {3};
    ASSERT_EQ(TVlxArrayValue::MakeDescriptor(ltString, bounds, 1, descriptor), 0);
    const int32_t texts = Services.Variables().CreateArray("texts", false, descriptor, ltString);
    ASSERT_EQ(Solver().CheckNumberArray(texts), 44);
    EXPECT_EQ(WideToAnsi(Solver().ErrorText), "String -> Integer/Real/<Unknown type>");
    const int32_t single = Services.Variables().CreateSingle("single", false, ltInteger);
    EXPECT_EQ(Solver().CheckNumberArray(single), 51);
}

} // namespace
