// The three-way comparison of values and the conditions built on it.
#include <gtest/gtest.h>

#include "LanguageTestHost.h"
#include "SysUnicode.h"
#include "VlxCoreCoder.h"
#include "VlxCoreSolver.h"
#include "VlxDate.h"
#include "VlxLanguageTypes.h"
#include "VlxVariables.h"

namespace {

// Tests comparison on two levels: CompareVariants gets finished values directly, while condition
// texts are compiled and their code is run by EvaluateCondition. The small builders in front make
// one variant of a given type each, so a table row can name a pair of types briefly.
// CompareVariants answers 1 for smaller, 2 for equal, 3 for greater, 0 when an operand is null,
// and a negative number when it refuses the pair. Solver flags and variables belong to the fixture
// and last through a test, so a test that needs assignments sets RunFlag before it evaluates.
TVlxVariant Integer(int64_t n)
{
    TVlxVariant v;
    VlxVariant::SetInteger(v, false, n);
    return v;
}

TVlxVariant Real(double x)
{
    TVlxVariant v;
    VlxVariant::SetFloat(v, false, vtFloat, x);
    return v;
}

TVlxVariant Text(const std::u16string& text)
{
    TVlxVariant v;
    VlxVariant::SetString(v, text, false);
    return v;
}

// Takes minutes and scales them to the unit the variant stores, so Time(90) is 1:30.
TVlxVariant Time(int32_t minutes)
{
    TVlxVariant v;
    VlxVariant::SetTime(v, minutes * VlxDate::TimeUnitsPerMinute);
    return v;
}

TVlxVariant Date(int32_t year, int32_t month, int32_t day)
{
    TVlxVariant v;
    VlxVariant::SetDate(v, VlxDate::DateToDayNumber(VlxDate::EncodeDate(year, month, day)));
    return v;
}

// The milliseconds count from midnight: 43200000 is noon, which is why that stamp equals the day
// number plus 0.5 in the table below.
TVlxVariant Stamp(int32_t year, int32_t month, int32_t day, int32_t ms)
{
    TVlxVariant v;
    VlxVariant::SetTimeStamp(v, VlxDate::MakeTimeStamp(VlxDate::EncodeDate(year, month, day), ms));
    return v;
}

TVlxVariant Null()
{
    TVlxVariant v;
    VlxVariant::SetNull(v);
    return v;
}

class Compare : public ::testing::Test, public TLanguageFixture {
protected:
    // "passes" / "fails" / "error <n>" of a condition in a mode.
    std::string Condition(const std::u16string& text, uint8_t mode = emRun)
    {
        // The code is local to each call, so whatever an evaluation writes into it is gone before
        // the next condition.
        std::string code;
        if (Compile(text, code) < 0)
            return "compile " + Message();
        uint16_t level = 0;
        int16_t error = 0;
        const bool passes = Solver().EvaluateCondition(0, code, level, error, mode);
        // The error is looked at before the outcome, because a condition that stopped with an
        // error still returns a bool.
        if (error > 0)
            return "error " + std::to_string(error);
        return passes ? "passes" : "fails";
    }
};

// A date compares with numbers as its day count, and a time stamp adds the fraction of the day.
// Texts are not ordered by character code: "abc" comes before "ABD" although "a" has a higher code
// than "A". Pairs without a common form, such as a time and a date, give -44 in either order.
TEST_F(Compare, ThePairOfTypesDecidesTheCommonForm)
{
    const TVlxVariant day = Date(2009, 1, 1);
    // Taken from the variant itself, so that the numeric rows need no knowledge of the day on
    // which counting starts.
    const int64_t dayNumber = day.Int;
    struct Case {
        TVlxVariant A;
        TVlxVariant B;
        int16_t Result;
    } cases[] = {
        {Integer(1), Integer(2), 1},
        {Integer(2), Integer(2), 2},
        {Real(2.5), Integer(2), 3},
        {Integer(dayNumber), day, 2},
        {day, Real(double(dayNumber) + 0.5), 1},
        {Time(90), Integer(90), 2}, // a time against numbers counts minutes
        {Time(90), Real(90.5), 1},
        {Integer(91), Time(90), 3},
        {Time(90), Time(91), 1},
        {Stamp(2009, 1, 1, 0), day, 2}, // a date is midnight
        {Stamp(2009, 1, 1, 1), day, 3},
        {Integer(dayNumber), Stamp(2009, 1, 1, 0), 2},
        {Real(double(dayNumber) + 0.5), Stamp(2009, 1, 1, 43200000), 2},
        {Text(u"abc"), Text(u"ABD"), 1},
        {Text(u"b"), Text(u"a"), 3},
        {Null(), Integer(1), 0},
        {Text(u"x"), Null(), 0},
        {Time(1), day, -44},
        {day, Time(1), -44},
        {Text(u"1"), Integer(1), -44},
        {TVlxVariant(), Integer(1), -44}, // an empty value raises nothing
        {Integer(1), TVlxVariant(), -44},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Solver().CompareVariants(c.A, c.B, 0), c.Result)
            << Vlx02::EasyTypeToName(c.A.Tag) << " " << Vlx02::EasyTypeToName(c.B.Tag) << " " << &c - cases;
    // Compared once more on its own, because the loop ended with other pairs and ErrorText has to
    // belong to this one.
    Solver().CompareVariants(Text(u"1"), Integer(1), 0);
    EXPECT_EQ(WideToAnsi(Solver().ErrorText), "String<->Integer");
    // Dates kept apart from numbers (a transfer's filter): refused with the
    // SQL side's text, the second operand's column type first.
    Solver().DatesApartFromNumbers = 1;
    EXPECT_EQ(Solver().CompareVariants(day, Real(2.5), 0), -44);
    EXPECT_EQ(WideToAnsi(Solver().ErrorText), "Float->Date");
    EXPECT_EQ(Solver().CompareVariants(Integer(5), Stamp(2009, 1, 1, 0), 0), -44);
    EXPECT_EQ(WideToAnsi(Solver().ErrorText), "TimeStamp->HugeInt");
    // The flag separates dates from numbers only; two dates still compare.
    EXPECT_EQ(Solver().CompareVariants(day, day, 0), 2);
    Solver().DatesApartFromNumbers = 0;
    // A time stamp from a damaged file compares with nothing.
    TVlxVariant damaged = Stamp(2009, 1, 1, 0);
    // Int is written directly, past MakeTimeStamp. The answer is -158 and not -44: the types would
    // fit, but the value is refused.
    damaged.Int = VlxDate::MSecsPerDay + 5;
    EXPECT_EQ(Solver().CompareVariants(damaged, day, 0), -158);
}

// Here x holds 1. "like" ignores case ('Smith' matches 's*') while "has" respects it ('abc' has no
// 'B'). The -44 of CompareVariants surfaces as the positive error 44, and a range without "upto"
// is error 48.
TEST_F(Compare, ConditionsInThreeValuedLogic)
{
    Solver().RunFlag = 1;
    const int32_t x = Services.Variables().CreateSingle("x", false, ltInteger);
    TVlxVariant one = Integer(1);
    Services.Variables().SetValue(x, one);
    EXPECT_EQ(Condition(u"x = 1"), "passes");
    EXPECT_EQ(Condition(u"x = 2"), "fails");
    EXPECT_EQ(Condition(u"x = 1 and 2 > 1"), "passes");
    EXPECT_EQ(Condition(u"x = 2 or 2 > 1"), "passes");
    EXPECT_EQ(Condition(u"not x = 2"), "passes");
    EXPECT_EQ(Condition(u"x from 0 upto 3"), "passes");
    EXPECT_EQ(Condition(u"x from 2 upto 3"), "fails");
    EXPECT_EQ(Condition(u"x from 1"), "error 48");
    EXPECT_EQ(Condition(u"'Smith' like 's*'"), "passes");
    EXPECT_EQ(Condition(u"'abc' has 'b'"), "passes");
    EXPECT_EQ(Condition(u"'abc' has 'B'"), "fails");
    EXPECT_EQ(Condition(u"'Robert' similar 'Rupert'"), "passes");
    EXPECT_EQ(Condition(u"'Robert' similar 'Rubin'"), "fails");
    EXPECT_EQ(Condition(u"2 in [1, 2, 3]"), "passes");
    EXPECT_EQ(Condition(u"4 in [1, 2, 3]"), "fails");
    EXPECT_EQ(Condition(u"'x'"), "passes") << "a bare text that is not empty";
    EXPECT_EQ(Condition(u"''"), "fails");
    EXPECT_EQ(Condition(u"NULL"), "fails");
    EXPECT_EQ(Condition(u"'a' = 1"), "error 44");
    EXPECT_EQ(Condition(u""), "passes") << "the empty condition";
    // The text compiles; only the evaluation finds the second operand, where a connective or the
    // end has to follow.
    EXPECT_EQ(Condition(u"1 = 1 2"), "error 56");
    EXPECT_EQ(Message(), "\"or\" expected");
}

TEST_F(Compare, AWarningMakesAComparisonUnknown)
{
    // A procedure call with defaults answers the warning without a host.
    EXPECT_EQ(Condition(u"Default = 1", emPass), "passes") << "unknown passes in mode 2";
    EXPECT_EQ(Condition(u"Default = 1", emRun), "fails") << "only true passes in mode 3";
    // Unknown or true is true, so this passes even in the mode that accepts nothing but true.
    EXPECT_EQ(Condition(u"Default = 1 or 1 = 1", emRun), "passes");
    EXPECT_EQ(Condition(u"Default from 1 upto 2, 1 = 1", emPass), "passes");
}

// The right side contains an assignment, so n counts how often it was evaluated: it starts at 0,
// and a second evaluation would make it 2.
TEST_F(Compare, SkipMarkersAreWrittenOnceAndThenSkip)
{
    // Without the run flag the assignment would leave n at 0 and the count would show nothing.
    Solver().RunFlag = 1;
    const int32_t n = Services.Variables().CreateSingle("n", false, ltInteger);
    std::string code;
    // The left side is false and the comma means "and", so the right side cannot change the
    // outcome.
    ASSERT_EQ(Compile(u"1 = 2, (n := n + 1) = 1", code), 0);
    const size_t before = code.size();
    uint16_t level = 0;
    int16_t error = 0;
    EXPECT_FALSE(Solver().EvaluateCondition(0, code, level, error, emRun));
    EXPECT_EQ(code.size(), before + 3) << "the marker after the AND";
    TVlxVariant value;
    Services.Variables().GetValue(n, value);
    EXPECT_EQ(value.Int, 1) << "the first run evaluates the right side";
    // Must get the same code string as the first run, since the marker is stored in it. The size
    // stays at three bytes more than compiled, so no second marker is added.
    EXPECT_FALSE(Solver().EvaluateCondition(0, code, level, error, emRun));
    EXPECT_EQ(code.size(), before + 3);
    Services.Variables().GetValue(n, value);
    EXPECT_EQ(value.Int, 1) << "the second run skips it";
    // Range mode skips nothing.
    Solver().RunFlag = 0;
    EXPECT_FALSE(Solver().EvaluateCondition(0, code, level, error, emTrial));
}

// An opening bracket may start a group of conditions or an operand, and what follows the closing
// bracket decides. With x = 1, (x + 1) * 2 gives 4, and Choice(1, 2, 3) + x picks 2 and gives 3.
// In "(x + 1) 2" no operator follows, hence error 56.
TEST_F(Compare, ABracketThatAnOperatorFollowsStartsAnExpression)
{
    const int32_t x = Services.Variables().CreateSingle("x", false, ltInteger);
    TVlxVariant one = Integer(1);
    // Stored directly in the variables, which works without the run flag.
    Services.Variables().SetValue(x, one);
    struct Case {
        const char16_t* Text;
        const char* Result;
    } cases[] = {
        {u"(1 + 1) > 1", "passes"},
        {u"(x as Real) = 1", "passes"},
        {u"(x as String) = '1'", "passes"},
        {u"(x + 1) * 2 = 4", "passes"},
        {u"((x)) - 1 = 0", "passes"},
        {u"(x) in [2, 1]", "passes"},
        {u"(Choice(1, 2, 3) + x) = 3", "passes"},
        {u"('ab')[2] = 'b'", "passes"},
        // Brackets around conditions stay groups.
        {u"(x = 1)", "passes"},
        {u"(x = 2) or (x + 1 = 2)", "passes"},
        {u"not (x = 1)", "fails"},
        {u"((x = 1) and (1 < 2)), x = 1", "passes"},
        {u"(x + 1) 2", "error 56"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Condition(c.Text), c.Result) << WideToUtf8(c.Text);
}

TEST_F(Compare, DateMakersWorkInFiltersWithoutTheRunFlag)
{
    // Filters run in mode 3 without the run flag: the values are computed
    // in full, and so are their errors.
    ASSERT_EQ(Solver().RunFlag, 0);
    EXPECT_EQ(Condition(u"MakeDate(2009, 2, 3) = 3.2.2009"), "passes");
    // The minutes are left out and count as zero.
    EXPECT_EQ(Condition(u"MakeDateTime(2009, 2, 3, 4) = 3.2.2009_4:00"), "passes");
    EXPECT_EQ(Condition(u"MakeTime(4, 30) = 4:30"), "passes");
    // Month 13 raises its error although the run flag is off: mode 3 alone is enough for that.
    EXPECT_EQ(Condition(u"MakeDate(2009, 13, 1) = 3.2.2009"), "error 137");
    EXPECT_EQ(Condition(u"Sqrt(-1) = 0"), "error 43");
    // While trying, they are not made.
    EXPECT_EQ(Condition(u"MakeDate(2009, 13, 1) = 3.2.2009", emPass), "fails");
}

} // namespace
