// The dataset-to-dataset move between datasets of the class layer (no
// engine): the append loop, the column map, progress, the source's filter
// given back, and the settings that are refused before anything moves.
#include "MemoryDataSet.h"
#include "ToolTestSupport.h"
#include "VlxBatchMove.h"

#include <gtest/gtest.h>

using tooltest::MessageOf;

namespace {

// Runs the batch move over in-memory datasets and reads the stored cells of the target back by row
// and column, both counted from 0. The class makes MoveRecords callable from the tests, which
// mostly pass it an opened source and a target they never open themselves. Refused settings are
// checked by their exact message and by a target that stays empty. The last test goes through
// Execute on a plain batch move instead.
class TTestBatchMove : public TVlxBatchMove {
public:
    using TVlxBatchMove::MoveRecords;
};

// Rows count from 1 here but from 0 in Stored: stored row r holds the name P(r+1) and the age 21 +
// r, so row 249 has age 270. The caller opens the dataset.
std::unique_ptr<TMemoryDataSet> People(int32_t rows)
{
    auto people = std::make_unique<TMemoryDataSet>();
    people->DefineColumns({{"Name", Db::ftString, 20}, {"Age", Db::ftInteger}, {"City", Db::ftString, 20}});
    for (int32_t i = 1; i <= rows; ++i)
        people->AddRow({Variant("P" + std::to_string(i)), Variant(int32_t(20 + i)), Variant("C")});
    return people;
}

std::unique_ptr<TMemoryDataSet> Target(std::vector<TMemoryDataSet::Column> columns)
{
    auto target = std::make_unique<TMemoryDataSet>();
    target->DefineColumns(std::move(columns));
    return target;
}

} // namespace

TEST(MoveRecords, AppendsEveryRecordWithProgress)
{
    auto source = People(250);
    auto target = Target({{"Name", Db::ftString, 20}, {"Age", Db::ftInteger}, {"City", Db::ftString, 20}});
    source->Open();
    // The text is set but filtering stays off, so both the text and the off state can be checked
    // after the move.
    source->SetFilterText("keep me");
    TTestBatchMove move;
    std::vector<int> reports;
    move.OnProgress = [&](TObject* sender, uint8_t percent, bool& stop) {
        EXPECT_EQ(sender, &move);
        reports.push_back(percent);
        stop = false;
    };
    move.MoveRecords(*source, *target);

    EXPECT_EQ(move.MovedCount, 250);
    ASSERT_EQ(target->RowCount(), 250);
    EXPECT_EQ(target->Stored(0, 0).AsString(), "P1");
    EXPECT_EQ(target->Stored(249, 1).AsInteger(), 270);
    // One opening report and one per record: the dots of an engine copy.
    ASSERT_EQ(reports.size(), 251u);
    EXPECT_EQ(reports[0], 0);
    EXPECT_EQ(reports[1], 0); // 1 * 100 div 250
    // The opening report takes index 0, so record n reports at index n: 125 * 100 div 250 is 50.
    EXPECT_EQ(reports[125], 50);
    EXPECT_EQ(reports[250], 100);
    // The source's filter is its own again.
    EXPECT_EQ(source->Filter(), "keep me");
    EXPECT_FALSE(source->Filtered());
}

TEST(MoveRecords, StopEndsTheMoveAndTheOpeningAnswerIsIgnored)
{
    auto source = People(10);
    auto target = Target({{"Name", Db::ftString, 20}, {"Age", Db::ftInteger}, {"City", Db::ftString, 20}});
    source->Open();
    TTestBatchMove move;
    int calls = 0;
    // Call 1 is the opening report, whose stop has no effect. Calls 2, 3 and 4 follow records 1, 2
    // and 3, so the stop at call 4 leaves three records moved.
    move.OnProgress = [&](TObject*, uint8_t, bool& stop) { stop = ++calls == 1 || calls == 4; };
    move.MoveRecords(*source, *target);
    EXPECT_EQ(move.MovedCount, 3);
    EXPECT_EQ(target->RowCount(), 3);
}

TEST(MoveRecords, MappingLinesByNameAndNumber)
{
    auto source = People(2);
    auto target = Target({{"Town", Db::ftString, 20}, {"Who", Db::ftString, 20}, {"Years", Db::ftInteger}});
    source->Open();
    TTestBatchMove move;
    // Each entry reads target=source, and $n is a field number counted from 1: $2 is Who in the
    // target, $1 is Name in the source.
    move.Mappings().SetCommaText("Town=City,$2=$1,Years=Age");
    move.MoveRecords(*source, *target);
    ASSERT_EQ(target->RowCount(), 2);
    EXPECT_EQ(target->Stored(1, 0).AsString(), "C");
    EXPECT_EQ(target->Stored(1, 1).AsString(), "P2");
    EXPECT_EQ(target->Stored(1, 2).AsInteger(), 22);
}

// By position, source fields past the target's would be left behind: the
// move is refused before any record, naming them.
TEST(MoveRecords, ByPositionRefusesSourceFieldsPastTheTarget)
{
    auto source = People(2);
    auto target = Target({{"Name", Db::ftString, 20}});
    source->Open();
    TTestBatchMove move;
    EXPECT_EQ(MessageOf([&] { move.MoveRecords(*source, *target); }),
              "The source has 3 columns, more than the target's 1: Age, City; map them with -a");
    EXPECT_EQ(target->RowCount(), 0);
    // With a column map the surplus source fields no longer matter: City alone goes into Name, and
    // the same move object runs after its refusal.
    move.Mappings().SetCommaText("Name=City");
    move.MoveRecords(*source, *target);
    EXPECT_EQ(target->RowCount(), 2);
}

TEST(MoveRecords, ByPositionLeavesExtraTargetFieldsEmpty)
{
    auto source = People(1);
    auto target = Target(
        {{"A", Db::ftString, 20}, {"B", Db::ftInteger}, {"C", Db::ftString, 20}, {"D", Db::ftString, 20}});
    source->Open();
    TTestBatchMove move;
    // Name, Age and City pair with A, B and C by position; D has no partner and stays null.
    move.MoveRecords(*source, *target);
    ASSERT_EQ(target->RowCount(), 1);
    EXPECT_EQ(target->Stored(0, 0).AsString(), "P1");
    EXPECT_EQ(target->Stored(0, 2).AsString(), "C");
    EXPECT_TRUE(target->Stored(0, 3).IsNull());
}

TEST(MoveRecords, RefusedSettings)
{
    auto source = People(1);
    auto target = Target({{"Name", Db::ftString, 20}});
    TTestBatchMove move;
    // Must run before the source is opened below, as the closed source is what is refused.
    EXPECT_EQ(MessageOf([&] { move.MoveRecords(*source, *target); }),
              "Source data set must be open for the batch move");
    source->Open();
    // Three source columns against one would be refused by position too, so the expected message
    // also shows that the mode is checked first.
    for (TVlxBatchMode mode : {tbmUpdate, tbmAppendUpdate, tbmCopy, tbmDelete}) {
        move.Mode = mode;
        EXPECT_EQ(MessageOf([&] { move.MoveRecords(*source, *target); }),
                  "Export to non-Vellox table only works in append mode");
    }
    // Back to append, or the mode would be refused before the column names are looked at.
    move.Mode = tbmAppend;
    move.Mappings().SetCommaText("Nom=Name");
    EXPECT_EQ(MessageOf([&] { move.MoveRecords(*source, *target); }), "Unknown target column name \"Nom\".");
    move.Mappings().SetCommaText("Name=$9");
    EXPECT_EQ(MessageOf([&] { move.MoveRecords(*source, *target); }), "Unknown source column name \"$9\".");
    // Every refusal above used this one target, so a single count covers them all.
    EXPECT_EQ(target->RowCount(), 0);

    auto counted = Target({{"Id", Db::ftAutoInc}, {"Name", Db::ftString, 20}});
    // Age is an integer as well, so the refusal is about the AutoInc field and not the type. The
    // test leaves RecalcAutoInc at its default.
    move.Mappings().SetCommaText("Id=$2");
    EXPECT_EQ(MessageOf([&] { move.MoveRecords(*source, *counted); }),
              "VlxBatchMove cannot assign to AutoInc field \"Id\", if property RecalcAutoInc is set");
}

TEST(BatchMove, ExecuteChecksItsSettingsFirst)
{
    TVlxBatchMove move;
    EXPECT_EQ(MessageOf([&] { move.Execute(); }), "No Vellox data set defined for batch move .");
    TMemoryDataSet plain;
    EXPECT_THROW(move.SetVlxDataSet(&plain), EDatabaseError);
    // The refused dataset must not remain assigned.
    EXPECT_EQ(move.VlxDataSet(), nullptr);
    EXPECT_EQ(TVlxBatchMove::ProgressBridge(5, 10), 0); // nothing running
}
