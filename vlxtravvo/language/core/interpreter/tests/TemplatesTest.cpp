// Calculated columns and check conditions in the engine language, built by
// the registries as factory 0 and evaluated over an in-memory relation.
#include <gtest/gtest.h>

#include "LanguageTestHost.h"
#include "SysUnicode.h"
#include "VlxCommon.h"
#include "VlxCoreSolver.h"
#include "VlxFields.h"
#include "VlxTableColumns.h"
#include "VlxTemplates.h"

namespace {

// Builds calculations and conditions from source text, prepares them for a relation and evaluates
// them on a record buffer. The order is create, prepare, evaluate; a condition evaluated too early
// raises an error. Failures arrive as engine exceptions, which Raised turns into "code message"
// text for comparison. The tests also check that the solver and the context get their settings
// back, after failures as well.
class Templates : public ::testing::Test, public TLanguageFixture {
protected:
    void SetUp() override
    {
        items_ = AddTable("Items", [] {
            std::vector<std::unique_ptr<TVlxColumnDef>> columns;
            columns.push_back(FloatColumn("Price"));
            columns.push_back(IntColumn("Qty"));
            return columns;
        }());
        // This buffer is never appended to the table, so the results can only come from the bytes
        // handed to each call. It holds a Price of 2.5 and a Qty of 4.
        record_ = Table(items_).NewRecord();
        const TVlxColumnDef* price = Table(items_).GetColumnDef(1);
        SetFieldFloat(record_.data(), price->GetOffset(), price->GetSize(), false, 2.5, 4,
                      price->HasNullIndicator());
        Table(items_).SetInt32(record_, 2, 4);
    }

    // The code and message of the engine error a call raises.
    template <typename Call> std::string Raised(Call call)
    {
        try {
            // Only engine errors are caught. An exception of another kind leaves this method and
            // fails the test.
            call();
        } catch (const EVlxEngine& error) {
            return std::to_string(error.ErrorCode()) + " " + WideToUtf8(error.Description());
        }
        return "nothing";
    }

    int32_t items_ = 0;
    std::vector<uint8_t> record_;
};

TEST_F(Templates, ACalculationBuiltByTheRegistry)
{
    auto calculation = TVlxCalculation::CreateCalculation(&Services, u"@Price * Qty", 5);
    ASSERT_NE(calculation, nullptr);
    EXPECT_FALSE(calculation->IsSql());
    // The leading "@" is not part of the text that the calculation keeps.
    EXPECT_EQ(WideToAnsi(calculation->GetText()), "Price * Qty");
    calculation->PrepareForRelation(static_cast<int16_t>(items_));
    EXPECT_EQ(calculation->GetPreparedRelationNo(), items_);
    EXPECT_TRUE(VlxServices::RelSetContains(calculation->RelationSet, items_));
    TVlxVariant value;
    calculation->CalculateRecord(static_cast<int16_t>(items_), record_.data(), value);
    // 2.5 * 4 = 10.
    EXPECT_DOUBLE_EQ(value.Float, 10.0);
    // Always strict typing, and the session's setting is kept.
    EXPECT_EQ(Solver().StrictTypes, 0);
    auto loose = TVlxCalculation::CreateCalculation(&Services, u"7.5 div 2", 4);
    // Preparing accepts the real operand of "div"; the type error appears only when the value is
    // calculated. The strictness is the calculation's own, since the session's setting is 0 before
    // and after, even though the call threw.
    loose->PrepareForRelation(static_cast<int16_t>(items_));
    EXPECT_EQ(Raised([&] { loose->CalculateRecord(static_cast<int16_t>(items_), record_.data(), value); }),
              "44 Type mismatch: Integer -> Real");
    EXPECT_EQ(Solver().StrictTypes, 0);
    EXPECT_EQ(Solver().RunFlag, 0);
}

TEST_F(Templates, CalculationsThatCannotBePrepared)
{
    // "Price * 2" is complete in itself, and the Qty left over makes the text invalid. A
    // calculation is refused for this while it is prepared.
    auto two = TVlxCalculation::CreateCalculation(&Services, u"Price * 2 Qty", 4);
    EXPECT_EQ(Raised([&] { two->PrepareForRelation(static_cast<int16_t>(items_)); }),
              "25 Syntax error in expression \"Price * 2 Qty\"");
    auto unknown = TVlxCalculation::CreateCalculation(&Services, u"Nosuch * 2", 4);
    EXPECT_EQ(Raised([&] { unknown->PrepareForRelation(static_cast<int16_t>(items_)); }),
              "50 Unknown identifier \"Nosuch\"");
    // Both attempts threw, so the relation is restored on the error path too.
    EXPECT_EQ(Host.GetDefaultContext().GetCurrentRelation(), 0) << "the current relation is back";
}

TEST_F(Templates, Conditions)
{
    auto condition = TVlxCondition::CreateCondition(&Services, u"Price >= 0", 4);
    ASSERT_NE(condition, nullptr);
    // Not yet prepared, so there is no code to run and the error quotes the source text.
    EXPECT_EQ(Raised([&] { condition->EvaluateRecord(static_cast<int16_t>(items_), record_.data()); }),
              "7 The search-condition is invalid: Price >= 0");
    condition->PrepareForRelation(static_cast<int16_t>(items_));
    // 0 means the condition holds and 1 that it does not: 2.5 passes "Price >= 0", and the -1
    // stored below fails it.
    EXPECT_EQ(condition->EvaluateRecord(static_cast<int16_t>(items_), record_.data()), 0);
    const TVlxColumnDef* price = Table(items_).GetColumnDef(1);
    SetFieldFloat(record_.data(), price->GetOffset(), price->GetSize(), false, -1, 4,
                  price->HasNullIndicator());
    EXPECT_EQ(condition->EvaluateRecord(static_cast<int16_t>(items_), record_.data()), 1);
    // A clone carries the compiled code.
    auto clone = condition->Clone();
    // The clone reports no prepared relation and can nevertheless be evaluated without preparing
    // it again.
    EXPECT_EQ(clone->GetPreparedRelationNo(), 0);
    EXPECT_EQ(clone->EvaluateRecord(static_cast<int16_t>(items_), record_.data()), 1);
    // A comparison with an empty value is an error, never an exception of
    // another kind.
    auto empty = TVlxCondition::CreateCondition(&Services, u"Default = 0, Price < 0", 4);
    empty->PrepareForRelation(static_cast<int16_t>(items_));
    // Price is -1 by now, so the second term holds; the 1 comes from the comparison with the empty
    // value.
    EXPECT_EQ(empty->EvaluateRecord(static_cast<int16_t>(items_), record_.data()), 1);
    auto newRec = TVlxCondition::CreateCondition(&Services, u"NewRec(Items) = 0", 4);
    newRec->PrepareForRelation(static_cast<int16_t>(items_));
    // NewRec yields no value that could be compared with 0, which is reported as a type mismatch.
    EXPECT_EQ(Raised([&] { newRec->EvaluateRecord(static_cast<int16_t>(items_), record_.data()); }),
              "44 Type mismatch: <Unknown type><->Integer");
}

TEST_F(Templates, ANewTablesConditionMustBeOneWholeCondition)
{
    // A table being created asks for the whole text: the code is walked
    // without reading a value, and what cannot be read as one condition is
    // refused.
    auto prepare = [&](const char16_t* text) {
        auto condition = TVlxCondition::CreateCondition(&Services, text, 4);
        // Must be set before preparing, because the walk over the whole text takes place there.
        condition->WholeText = true;
        return Raised([&] { condition->PrepareForRelation(static_cast<int16_t>(items_)); });
    };
    // The valid cases include "Qty div 0" and "Price := 3": as nothing is calculated, neither a
    // zero divisor nor an assignment has any effect during the walk.
    struct Case {
        const char16_t* Text;
        const char* Raised;
    } cases[] = {
        {u"Qty > 0 Qty", "25 Syntax error in expression \"Qty > 0 Qty\""},
        {u"Qty > 0, Price >= 0 1", "25 Syntax error in expression \"Qty > 0, Price >= 0 1\""},
        {u"Qty >", "41 Expression not complete"},
        {u"Qty > 0 and", "48 Logical operand missing"},
        {u"Qty from 1", "48 Logical operand missing"},
        {u"Qty in", "56 \"[\" expected"},
        {u"Round(Price) > 0", "177 Not enough arguments given for procedure call"},
        {u"(Qty > 0", "41 Expression not complete"},
        // Whole conditions, whatever the values will be.
        {u"Qty > 0", "nothing"},
        {u"Price >= 0 and (Qty from 1 upto 5 or Qty in [7, 9])", "nothing"},
        {u"(Price * Qty) / 2 > 10 or not Qty = 3", "nothing"},
        {u"Choice(Qty > 1, 'a', 'b') = 'a'", "nothing"},
        {u"Sqrt(Price) + Qty div 0 > 1", "nothing"},
        {u"Price := 3", "nothing"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(prepare(c.Text), c.Raised) << WideToUtf8(c.Text);
    // Together with the two flags below, this shows that the walks neither touched the table nor
    // left the solver in a changed state.
    EXPECT_EQ(Host.Accessor(items_).Reads, 0) << "no record was read";
    EXPECT_EQ(Solver().RunFlag, 0);
    EXPECT_EQ(Solver().AssignmentGuard, 0);
    // The checks of existing files are read as leniently as they were
    // written: the fault shows when the condition is evaluated.
    auto lenient = TVlxCondition::CreateCondition(&Services, u"Qty > 0 Qty", 4);
    // The text is the first one refused above, here without WholeText. After "Qty > 0" the
    // evaluation meets a second Qty where only a connecting word can follow, and so reports 56.
    lenient->PrepareForRelation(static_cast<int16_t>(items_));
    EXPECT_EQ(Raised([&] { lenient->EvaluateRecord(static_cast<int16_t>(items_), record_.data()); }),
              "56 \"or\" expected");
}

} // namespace
