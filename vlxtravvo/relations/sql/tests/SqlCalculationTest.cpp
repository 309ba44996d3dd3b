// Calculated columns and checks written in SQL, built by factory 1 and run
// through the context bases on a caller's record buffer.
#include "SqlFixture.h"

#include "VlxCommon.h"
#include "VlxDbContext.h"
#include "VlxServices.h"
#include "VlxSolver.h"
#include "VlxSqlCalculation.h"

namespace {

// Runs SQL calculations and checks on record buffers that the caller owns. The factory picks the
// SQL or the engine-language class from the text and level; creating an object does not parse its
// text, so syntax and binding errors surface in PrepareForRelation. After that, CalculateRecord
// and EvaluateRecord work on the buffer passed in, and EvaluateCurrent on the accessor's record.
// The constructor registers the factories before any test body asks for an object.
class SqlCalculationTest : public ::testing::Test, public TSqlFixture {
protected:
    SqlCalculationTest() { VlxSqlStartup::RegisterFactories(); }

    std::vector<uint8_t> Record(int32_t recordNo)
    {
        // The buffer must have the relation's full record size, because ReadRecord fills it as a
        // whole.
        std::vector<uint8_t> record(static_cast<size_t>(Table(Items).GetRecordSize()));
        EXPECT_EQ(Table(Items).ReadRecord(recordNo, record.data()), 0);
        return record;
    }

    std::unique_ptr<TVlxCalculation> Calculation(const std::u16string& text, int32_t level = 5)
    {
        auto calculation = TVlxCalculation::CreateCalculation(&Services, text, level);
        EXPECT_NE(calculation, nullptr);
        return calculation;
    }

    std::unique_ptr<TVlxCondition> Condition(const std::u16string& text)
    {
        auto condition = TVlxCondition::CreateCondition(&Services, text, 5);
        EXPECT_NE(condition, nullptr);
        return condition;
    }
};

TEST_F(SqlCalculationTest, CalculatedColumnOnACallersRecord)
{
    auto calculation = Calculation(u"qty * price");
    EXPECT_TRUE(calculation->IsSql());
    calculation->PrepareForRelation(static_cast<int16_t>(Items));
    EXPECT_EQ(calculation->GetPreparedRelationNo(), Items);
    EXPECT_TRUE(VlxServices::RelSetContains(calculation->RelationSet, Items));

    // The accessor stands on another record; the calculation sees the
    // caller's, and the accessor keeps its own.
    ASSERT_EQ(ItemAccessor().SetRecordNo(7), 0);
    std::vector<uint8_t> record = Record(1);
    TVlxVariant value;
    calculation->CalculateRecord(static_cast<int16_t>(Items), record.data(), value);
    EXPECT_EQ(value.Tag, vtFloat);
    // Record 1 holds qty 5 and price 2.5.
    EXPECT_DOUBLE_EQ(value.Float, 12.5);
    record = Record(3);
    calculation->CalculateRecord(static_cast<int16_t>(Items), record.data(), value);
    // qty is NULL in record 3, which makes the product NULL and not 0; the value left from record
    // 1 is replaced.
    EXPECT_EQ(value.Tag, vtNull);
    TVlxVariant own;
    ASSERT_EQ(ItemAccessor().GetFieldValue(emRun, 4, own), 0);
    EXPECT_EQ(own.Int, 7);

    calculation->Unprepare();
    EXPECT_EQ(calculation->GetPreparedRelationNo(), 0);
    // Unprepare takes the binding away, so calculating needs another PrepareForRelation first.
    EXPECT_THROW(calculation->CalculateRecord(static_cast<int16_t>(Items), record.data(), value), EVlxEngine);
}

TEST_F(SqlCalculationTest, CalculationTextsAreOneWholeExpression)
{
    // Creation succeeds even with broken text, so the exception comes from the prepare call.
    EXPECT_THROW(Calculation(u"qty *")->PrepareForRelation(static_cast<int16_t>(Items)), ESqlParser);
    auto trailing = Calculation(u"qty 1");
    // "qty" is already a complete expression, so the 1 is left over and the end of the statement
    // was expected in its place. The failed attempt leaves the calculation unprepared.
    const auto u = CatchUnexpected([&] { trailing->PrepareForRelation(static_cast<int16_t>(Items)); });
    EXPECT_EQ(u.Argument, "<end of statement>");
    EXPECT_EQ(trailing->GetPreparedRelationNo(), 0);
    try {
        Calculation(u"qty + zz")->PrepareForRelation(static_cast<int16_t>(Items));
        ADD_FAILURE();
    } catch (const EVlxEngine& e) {
        EXPECT_EQ(e.ErrorCode(), 50);
        EXPECT_EQ(U8(e.Description()), "zz");
    }
    // The relation of interest is the context's current one only while the
    // text is prepared.
    Context().SetCurrentRelation(0);
    Calculation(u"qty")->PrepareForRelation(static_cast<int16_t>(Items));
    EXPECT_EQ(Context().GetCurrentRelation(), 0);

    // The factory rule: "@" and levels up to 4 are the engine language's.
    for (const auto& [text, level] : {std::pair(u"@qty*2", 5), std::pair(u"qty*2", 4)}) {
        auto language = Calculation(text, level);
        EXPECT_FALSE(language->IsSql());
        language->PrepareForRelation(static_cast<int16_t>(Items));
        std::vector<uint8_t> record = Record(1);
        TVlxVariant value;
        language->CalculateRecord(static_cast<int16_t>(Items), record.data(), value);
        EXPECT_EQ(value.Int, 10);
    }
}

TEST_F(SqlCalculationTest, ChecksPassOnlyWhenTrue)
{
    auto check = Condition(u"qty > 0");
    EXPECT_TRUE(check->IsSql());
    check->PrepareForRelation(static_cast<int16_t>(Items));
    // The result works like an error code: 0 means the check passed, 1 that it did not. Record 3
    // with its NULL qty gets 1 as well, because unknown does not pass.
    const std::pair<int32_t, uint8_t> rows[] = {{1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 0}};
    for (const auto& [recordNo, result] : rows) {
        std::vector<uint8_t> record = Record(recordNo);
        EXPECT_EQ(check->EvaluateRecord(static_cast<int16_t>(Items), record.data()), result) << recordNo;
    }
    ASSERT_EQ(ItemAccessor().SetRecordNo(8), 0);
    EXPECT_EQ(check->EvaluateCurrent(), 0);

    // Words after a complete condition are not looked at here.
    auto lenient = Condition(u"qty > 0 abc");
    EXPECT_NO_THROW(lenient->PrepareForRelation(static_cast<int16_t>(Items)));
    // The cast holds because IsSql-type objects come from the SQL factory at level 5. The text
    // written back from the tree shows that "abc" never became part of the condition.
    EXPECT_EQ(U8(static_cast<TVlxSqlCondition&>(*lenient).GetCondition()->GetSqlText()), "qty > 0");
}

TEST_F(SqlCalculationTest, PreparationAndCopies)
{
    auto check = Condition(u"price < 50");
    try {
        check->EvaluateCurrent();
        ADD_FAILURE();
    } catch (const EVlxEngine& e) {
        // Evaluating before preparation raises code 7 with the condition's own text as the
        // argument.
        EXPECT_EQ(e.ErrorCode(), 7);
        EXPECT_EQ(U8(e.Description()), "price < 50");
    }
    // A copy made before preparation is prepared on its own; the original stays unprepared until
    // its own call below.
    auto unprepared = check->Clone();
    unprepared->PrepareForRelation(static_cast<int16_t>(Items));
    ASSERT_EQ(ItemAccessor().SetRecordNo(8), 0);
    EXPECT_EQ(unprepared->EvaluateCurrent(), 1);

    check->PrepareForRelation(static_cast<int16_t>(Items));
    auto copy = check->Clone();
    // A copy of a prepared check reports no relation, yet it keeps the bound condition and can
    // evaluate the current record at once: 2.5 < 50 passes.
    EXPECT_EQ(copy->GetPreparedRelationNo(), 0);
    EXPECT_EQ(copy->GetText(), u"price < 50");
    ASSERT_EQ(ItemAccessor().SetRecordNo(1), 0);
    EXPECT_EQ(copy->EvaluateCurrent(), 0);

    // A condition that fails to bind leaves nothing prepared.
    auto bad = Condition(u"qty = 'x'");
    // The text parses, but 'x' is no number for qty. The parsed tree is dropped along with the
    // failed binding, so later evaluation throws instead of using a half-bound condition.
    EXPECT_THROW(bad->PrepareForRelation(static_cast<int16_t>(Items)), EVlxEngine);
    EXPECT_EQ(static_cast<TVlxSqlCondition&>(*bad).GetCondition(), nullptr);
    EXPECT_EQ(bad->GetPreparedRelationNo(), 0);
    EXPECT_THROW(bad->EvaluateCurrent(), EVlxEngine);
}

} // namespace
