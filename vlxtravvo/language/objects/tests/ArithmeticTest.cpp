// The interpreter's value arithmetic: every operator over the type pairs it
// serves, the conversions between language types and the convertibility
// rule.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

#include "RecordingSolver.h"
#include "SysUnicode.h"
#include "VlxDate.h"
#include "VlxLanguageStartup.h"
#include "VlxLanguageTypes.h"
#include "VlxVariant.h"

namespace {

// The short-named helpers from here on build operands, so that a table row reads like the
// expression it checks. The false passed to the setters is the same throughout.
TVlxVariant I(int64_t n)
{
    TVlxVariant v;
    VlxVariant::SetInteger(v, false, n);
    return v;
}
TVlxVariant R(double x)
{
    TVlxVariant v;
    VlxVariant::SetFloat(v, false, vtFloat, x);
    return v;
}
TVlxVariant S(const std::u16string& text)
{
    TVlxVariant v;
    VlxVariant::SetString(v, text, false);
    return v;
}
// The time is counted from midnight and scaled by TimeUnitsPerMinute: Tm(1, 30) stores 90 minutes'
// worth of units. Nothing checks the range here, so callers must keep to a real time of day.
TVlxVariant Tm(int hour, int minute)
{
    TVlxVariant v;
    VlxVariant::SetTime(v, (hour * 60 + minute) * VlxDate::TimeUnitsPerMinute);
    return v;
}
// A date value holds a running day number, so the packed form from EncodeDate has to be converted
// first. That is what lets date arithmetic count in days.
TVlxVariant D(int y, int m, int d)
{
    TVlxVariant v;
    VlxVariant::SetDate(v, VlxDate::DateToDayNumber(VlxDate::EncodeDate(y, m, d)));
    return v;
}
// Unlike D, a time stamp keeps the packed date as it is, with the milliseconds since midnight
// beside it. For example, 43200000 is 12 * 3600000, which is noon.
TVlxVariant TS(int y, int m, int d, int32_t ms)
{
    TVlxVariant v;
    VlxVariant::SetTimeStamp(v, {VlxDate::EncodeDate(y, m, d), ms});
    return v;
}
TVlxVariant N()
{
    TVlxVariant v;
    VlxVariant::SetNull(v);
    return v;
}
// The handle is a bare number with no object behind it, which is enough to see how the solver
// treats the tag and how it prints the handle.
TVlxVariant Obj(uint16_t tag, int handle)
{
    TVlxVariant v;
    VlxVariant::SetObject(v, tag, static_cast<uintptr_t>(handle), false);
    return v;
}

// Takes a day number, not a packed date, and undoes the two steps of D in reverse order. The
// year-month-day layout is fixed here, so expected results do not depend on the current date
// style.
std::string DateText(int32_t day)
{
    int32_t y, m, d;
    VlxDate::DecodeDate(VlxDate::DayNumberToDate(day), y, m, d);
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%04d-%02d-%02d", y, m, d);
    return buffer;
}

// The value as a short text with its type.
std::string Show(const TVlxVariant& v)
{
    char buffer[64];
    switch (v.Tag) {
    case vtInteger:
        return "I " + std::to_string(v.Int);
    // Six significant digits hide tiny rounding differences in the tables. A value that needs more
    // digits has to be compared directly, as Conversions does for a day with a fraction.
    case vtFloat:
        std::snprintf(buffer, sizeof(buffer), "R %.6g", v.Float);
        return buffer;
    case vtString:
        return "S " + WideToUtf8(v.Text);
    // Int counts time units here. They are cut down to whole milliseconds and then split: 5400000
    // ms gives 1 hour, 30 minutes and no seconds.
    case vtTime: {
        const int64_t ms = v.Int / VlxDate::TimeUnitsPerMSec;
        std::snprintf(buffer, sizeof(buffer), "T %02d:%02d:%02d.%03d", int(ms / 3600000),
                      int(ms / 60000 % 60), int(ms / 1000 % 60), int(ms % 1000));
        return buffer;
    }
    case vtDate:
        return "D " + DateText(static_cast<int32_t>(v.Int));
    // Here Int is already in milliseconds and the day sits in Date as a packed value. A zero Date
    // prints as "-", which is how a time converted to a time stamp shows up without a day.
    case vtTimeStamp: {
        const int32_t ms = static_cast<int32_t>(v.Int);
        std::snprintf(buffer, sizeof(buffer), " %02d:%02d:%02d.%03d", ms / 3600000, ms / 60000 % 60,
                      ms / 1000 % 60, ms % 1000);
        return "TS " + (v.Date == 0 ? std::string("-") : DateText(VlxDate::DateToDayNumber(v.Date))) + buffer;
    }
    case vtNull:
        return "null";
    // Object values end here. The tables use them as operands and sources, so this text appears in
    // failure labels rather than in expected results.
    default:
        return "tag " + std::to_string(v.Tag);
    }
}

class Arithmetic : public ::testing::Test {
protected:
    // GoogleTest runs this once, before the first test of the fixture, so the language is set up
    // before any solver is built.
    static void SetUpTestSuite() { VlxLanguage::Initialize(); }

    using Operation
        = std::function<int16_t(TVlxSolver&, const TVlxVariant&, const TVlxVariant&, TVlxVariant&)>;

    // Gives the differently shaped solver methods one signature, so that a single loop can run
    // every row of the operator table.
    static Operation Op(char op)
    {
        switch (op) {
        case '+':
            // Add works in place: r must hold the left operand before the call and holds the sum
            // afterwards. The copy also keeps the table's own operand unchanged. Subtract follows
            // the same pattern.
            return [](TVlxSolver& s, const TVlxVariant& a, const TVlxVariant& b, TVlxVariant& r) {
                r = a;
                return s.Add(r, b);
            };
        case '-':
            return [](TVlxSolver& s, const TVlxVariant& a, const TVlxVariant& b, TVlxVariant& r) {
                r = a;
                return s.Subtract(r, b);
            };
        case '*':
            // Multiplication and the division operators read both operands separately and write to
            // r, so no copy is needed first.
            return [](TVlxSolver& s, const TVlxVariant& a, const TVlxVariant& b, TVlxVariant& r) {
                return s.Multiply(a, b, r);
            };
        case '/':
            return [](TVlxSolver& s, const TVlxVariant& a, const TVlxVariant& b, TVlxVariant& r) {
                return s.Divide(a, b, r);
            };
        case 'd':
            return [](TVlxSolver& s, const TVlxVariant& a, const TVlxVariant& b, TVlxVariant& r) {
                return s.IntDivide(a, b, r);
            };
        // The table's 'm' is handled here, as is any character without a case of its own. A new
        // operator therefore needs its own case above.
        default:
            return [](TVlxSolver& s, const TVlxVariant& a, const TVlxVariant& b, TVlxVariant& r) {
                return s.Modulo(a, b, r);
            };
        }
    }

    // GoogleTest builds a new fixture for each test, so a strictness setting does not carry over
    // into the next one. Within a test all rows share this solver, including its ErrorText.
    TRecordingSolver solver {1};
};

TEST_F(Arithmetic, OperatorsOverTheirTypePairs)
{
    // The two ends of the integer range drive the overflow rows. Dividing min by -1 would give
    // 2^63, one more than max, and must report -43, while the remainder of the same pair is a
    // plain 0.
    const int64_t max = INT64_MAX;
    const int64_t min = INT64_MIN;
    struct Case {
        TVlxVariant Left;
        char Op; // + - * / d(iv) m(od)
        TVlxVariant Right;
        // In this table -43 stands for a result out of range, -44 for operand types that do not go
        // together and -178 for a zero divisor. A divisor that only rounds to zero, such as 0.4
        // with 'd', counts as zero too.
        int16_t Code;
        std::string Result; // when the code is 0
        // Checked only when it is filled in. It names the right operand's type, an arrow and the
        // left operand's type, so a string plus an integer gives "Integer->String".
        std::u16string Text = u"";
    };
    // Some rows worked out: 23:50 is minute 1430, plus 20 is 1450, less one day of 1440 is 00:10.
    // 12:00 less 3000 minutes is -2280, and two days added give 600, or 10:00. Adding 1.6 to a
    // date rounds to 2 days, while a time stamp keeps fractions: 0.25 days back from midnight is
    // 18:00 of the day before. With a number on the left and a time on the right the result is a
    // number of minutes, so 10 plus 01:05 is 75.
    const Case cases[] = {
        // Integers and reals.
        {I(2), '+', I(3), 0, "I 5"},
        {I(2), '+', R(0.5), 0, "R 2.5"},
        {R(0.5), '+', I(2), 0, "R 2.5"},
        {I(max), '+', I(1), -43, ""},
        {I(min), '-', I(1), -43, ""},
        {I(max), '*', I(2), -43, ""},
        {I(6), '*', I(7), 0, "I 42"},
        {I(6), '*', R(0.5), 0, "R 3"},
        {R(1e308), '*', R(10), -43, ""},
        {I(2), '*', S(u"abc"), -44, ""},
        {I(2), '*', D(2009, 1, 1), -44, ""},
        {S(u"2"), '*', I(2), -44, ""},
        {I(7), '/', I(2), 0, "R 3.5"},
        {I(5), '/', R(0.0), -178, ""},
        {I(5), '/', I(0), -178, ""},
        {S(u"x"), '/', I(1), -44, ""},
        {I(7), 'd', I(2), 0, "I 3"},
        {I(-7), 'd', I(2), 0, "I -3"},
        {I(-7), 'm', I(2), 0, "I -1"},
        {I(7), 'm', I(-2), 0, "I 1"},
        {I(5), 'd', I(0), -178, ""},
        {I(5), 'm', I(0), -178, ""},
        {I(min), 'd', I(-1), -43, ""},
        {I(min), 'm', I(-1), 0, "I 0"},
        {R(7.5), 'd', I(2), 0, "I 4"}, // 7.5 rounds to 8 first
        {I(7), 'd', R(2.4), 0, "I 3"},
        {I(7), 'd', R(0.4), -178, ""}, // the divisor rounds to 0
        {I(7), 'd', S(u"2"), -44, ""},
        // Strings.
        {S(u"ab"), '+', S(u"cd"), 0, "S abcd"},
        {S(u"abc"), '+', I(1), -44, "", u"Integer->String"},
        {S(u"abc"), '-', S(u"c"), -44, "", u"String->String"},
        // Times: minutes, wrapped into one day.
        {Tm(23, 50), '+', I(20), 0, "T 00:10:00.000"},
        {Tm(0, 10), '-', I(20), 0, "T 23:50:00.000"},
        {Tm(12, 0), '+', R(0.5), 0, "T 12:00:30.000"},
        {Tm(12, 0), '+', I(-3000), 0, "T 10:00:00.000"},
        {Tm(12, 0), '-', Tm(10, 30), 0, "R 90"},
        {Tm(12, 0), '+', D(2009, 1, 1), -44, "", u"Date->Time"},
        {I(10), '+', Tm(1, 5), 0, "I 75"},
        {R(1.5), '+', Tm(0, 1), 0, "R 2.5"},
        {I(100), '-', Tm(1, 0), 0, "I 40"},
        // Dates: days.
        {D(2008, 12, 31), '-', D(2008, 12, 1), 0, "I 30"},
        {D(2008, 12, 31), '+', R(1.6), 0, "D 2009-01-02"},
        {D(2008, 12, 31), '+', I(1), 0, "D 2009-01-01"},
        {D(2009, 3, 1), '-', I(1), 0, "D 2009-02-28"},
        {D(2009, 3, 1), '-', R(1.4), 0, "D 2009-02-28"},
        {D(2009, 1, 1), '+', I(max), -43, ""},
        {D(2009, 1, 1), '-', I(4000000), -43, ""},
        {D(2009, 1, 1), '+', S(u"x"), -44, "", u"String->Date"},
        // Time stamps: days, kept in milliseconds.
        {TS(2009, 1, 1, 0), '+', I(1), 0, "TS 2009-01-02 00:00:00.000"},
        {TS(2009, 1, 1, 0), '+', R(0.5), 0, "TS 2009-01-01 12:00:00.000"},
        {TS(2009, 1, 1, 0), '-', R(0.25), 0, "TS 2008-12-31 18:00:00.000"},
        {TS(2009, 1, 1, 0), '-', I(1), 0, "TS 2008-12-31 00:00:00.000"},
        {TS(2009, 1, 2, 43200000), '-', TS(2009, 1, 1, 0), 0, "R 1.5"},
        {TS(2009, 1, 2, 43200000), '-', D(2009, 1, 2), 0, "R 0.5"},
        {I(2), '+', TS(2009, 1, 1, 0), 0, "TS 2009-01-03 00:00:00.000"},
        {TS(2009, 1, 1, 0), '+', I(max), -43, ""},
        {TS(2009, 1, 1, 0), '+', Tm(1, 0), -44, "", u"Time->DateTime"},
        // Null makes the result null; objects are no numbers.
        {N(), '+', I(1), 0, "null"},
        {I(1), '-', N(), 0, "null"},
        {N(), '*', I(1), 0, "null"},
        {I(1), 'd', N(), 0, "null"},
        {Obj(ltObject, 1), '+', I(1), -44, "", u"Integer->Object"},
    };
    for (const Case& c : cases) {
        TVlxVariant result;
        // The solver is shared by all rows, so a text left by an earlier failure could otherwise
        // satisfy the check of a later one.
        solver.ErrorText.clear();
        const int16_t code = Op(c.Op)(solver, c.Left, c.Right, result);
        const std::string label = Show(c.Left) + " " + c.Op + " " + Show(c.Right);
        EXPECT_EQ(code, c.Code) << label;
        // The value is compared only if the call succeeded and was meant to. After a wrong code,
        // the check above has already reported the row.
        if (code == 0 && c.Code == 0) {
            EXPECT_EQ(Show(result), c.Result) << label;
        }
        if (!c.Text.empty()) {
            EXPECT_EQ(WideToUtf8(solver.ErrorText), WideToUtf8(c.Text)) << label;
        }
    }
}

// Under strict typing it is the operand's type that counts, not its value: 2.0 is refused although
// it has no fraction. The loose mode of the operator table rounds 7.5 to 8 and goes on.
TEST_F(Arithmetic, StrictTypingRefusesRoundedOperands)
{
    TVlxVariant result;
    solver.SetStrictTypes(1);
    EXPECT_EQ(solver.IntDivide(R(7.5), I(2), result), -44);
    EXPECT_EQ(solver.Modulo(I(7), R(2.0), result), -44);
    EXPECT_EQ(solver.IntDivide(I(7), I(2), result), 0);
    EXPECT_EQ(result.Int, 3);
    // The setter hands back the setting it replaces, so the 1 also shows that strict typing was
    // still on after the refused calls.
    EXPECT_EQ(solver.SetStrictTypes(0), 1);
}

TEST_F(Arithmetic, Conversions)
{
    // The day number is computed, not written out, so the rows below hold whatever day the
    // numbering starts from.
    const int64_t day = VlxDate::DateToDayNumber(VlxDate::EncodeDate(2008, 12, 31));
    const std::string dayText = std::to_string(day);
    struct Case {
        TVlxVariant Source;
        int32_t Target;
        int16_t Code;
        std::string Result;
        // For types that do not convert this is "source->target". For a malformed date or time it
        // is the offending text itself.
        std::u16string Text = u"";
    };
    // Numbers become times as minutes of one day, so 90 is 01:30 and 90.5 is 01:30:30, while 1440
    // and -1 are out of range. Reals round halves to the even neighbour: 1.5 and 2.5 both give 2.
    // A time stamp at noon converts to its plain day number, as the time part is dropped.
    const Case cases[] = {
        {I(12), ltReal, 0, "R 12"},
        {I(-5), ltString, 0, "S -5"},
        {I(90), ltTime, 0, "T 01:30:00.000"},
        {I(1440), ltTime, -43, ""},
        {I(-1), ltTime, -43, ""},
        {I(day), ltDate, 0, "D 2008-12-31"},
        {I(3652426), ltDate, -43, ""},
        {I(day), ltDateTime, 0, "TS 2008-12-31 00:00:00.000"},
        {R(1.5), ltInteger, 0, "I 2"},
        {R(2.5), ltInteger, 0, "I 2"},
        {R(-2.5), ltInteger, 0, "I -2"},
        {R(1e19), ltInteger, -43, ""},
        {R(NAN), ltInteger, -43, ""},
        {R(0.25), ltString, 0, "S 0.25"},
        {R(90.5), ltTime, 0, "T 01:30:30.000"},
        {R(1440), ltTime, -43, ""},
        {R(-1), ltDate, -43, ""},
        {R(double(day) + 0.5), ltDateTime, 0, "TS 2008-12-31 12:00:00.000"},
        {S(u""), ltInteger, 0, "null"},
        {S(u""), ltDate, 0, "null"},
        {S(u" 42"), ltInteger, 0, "I 42"},
        {S(u"4x"), ltInteger, -44, "", u"String->Integer"},
        {S(u"1.25"), ltReal, 0, "R 1.25"},
        {S(u"abc"), ltReal, -44, "", u"String->Real"},
        {S(u"12:30"), ltTime, 0, "T 12:30:00.000"},
        {S(u"25:61"), ltTime, -140, "", u"25:61"},
        {S(u"31.12.2008"), ltDate, 0, "D 2008-12-31"},
        {S(u"31.2.2008"), ltDate, -137, "", u"31.2.2008"},
        {S(u"31.12.2008_12:30"), ltDateTime, 0, "TS 2008-12-31 12:30:00.000"},
        {S(u"x_y"), ltDateTime, -158, "", u"x_y"},
        {S(u"abc"), ltObject, -44, "", u"String->Object"},
        {Tm(1, 30), ltInteger, 0, "I 90"},
        {Tm(1, 30), ltReal, 0, "R 90"},
        {Tm(1, 30), ltDateTime, 0, "TS - 01:30:00.000"},
        {Tm(1, 30), ltDate, -44, "", u"Time->Date"},
        {TS(2008, 12, 31, 43200000), ltInteger, 0, "I " + dayText},
        {TS(2008, 12, 31, 43200000), ltTime, 0, "T 12:00:00.000"},
        {TS(2008, 12, 31, 43200000), ltDate, 0, "D 2008-12-31"},
        {D(2008, 12, 31), ltInteger, 0, "I " + dayText},
        {D(2008, 12, 31), ltDateTime, 0, "TS 2008-12-31 00:00:00.000"},
        {D(2008, 12, 31), ltTime, -44, "", u"Date->Time"},
        {Obj(ltObject, 5), ltString, 0, "S Object#5"},
        {Obj(ltObject, 5), ltInteger, 0, "I 5"},
        {I(3), ltInteger, 0, "I 3"},
        {N(), ltInteger, 0, "I 0"},
        {N(), ltString, 0, "S "},
    };
    for (const Case& c : cases) {
        TVlxVariant result;
        solver.ErrorText.clear();
        // With false as the third argument a null source still produces a value of the target
        // type, such as 0 for an integer.
        const int16_t code = solver.Convert(result, c.Source, false, c.Target);
        const std::string label = Show(c.Source) + " as " + std::to_string(c.Target);
        EXPECT_EQ(code, c.Code) << label;
        if (c.Code == 0) {
            EXPECT_EQ(Show(result), c.Result) << label;
        } else {
            // A refused conversion must leave null behind, so that a caller cannot pick up a
            // half-converted value.
            EXPECT_EQ(result.Tag, vtNull) << label;
        }
        if (!c.Text.empty()) {
            EXPECT_EQ(WideToUtf8(solver.ErrorText), WideToUtf8(c.Text)) << label;
        }
    }

    TVlxVariant real;
    // Kept out of the table because Show rounds to six digits and could lose the half day. Noon is
    // 43200000 of 86400000 ms, exactly 0.5, so an exact comparison holds.
    ASSERT_EQ(solver.Convert(real, TS(2008, 12, 31, 43200000), false, ltReal), 0);
    EXPECT_EQ(real.Float, double(day) + 0.5);

    // Texts of dates, times and time stamps follow the current styles.
    TVlxVariant text;
    ASSERT_EQ(solver.Convert(text, D(2008, 12, 31), false, ltString), 0);
    EXPECT_EQ(WideToUtf8(text.Text), VlxDate::DateToStr(VlxDate::EncodeDate(2008, 12, 31)));
    ASSERT_EQ(solver.Convert(text, Tm(1, 30), false, ltString), 0);
    // 01:30 is 90 minutes of 60000 ms, which makes 5400000.
    EXPECT_EQ(WideToUtf8(text.Text), VlxDate::TimeMsToStr(5400000, 3));

    // Null is kept with the flag; the destination may be the source.
    TVlxVariant kept = I(7);
    // The call reports success without touching the 7. The same null source without the flag gives
    // 0 in the table above.
    EXPECT_EQ(solver.Convert(kept, N(), true, ltInteger), 0);
    EXPECT_EQ(Show(kept), "I 7");
    TVlxVariant same = I(9);
    // Convert must finish reading the source before it overwrites the destination, since here both
    // are one variable.
    EXPECT_EQ(solver.Convert(same, same, false, ltString), 0);
    EXPECT_EQ(Show(same), "S 9");
}

// CanConvert is narrower than Convert: it refuses integer to string in both modes, although
// Convert turns -5 into a text.
TEST_F(Arithmetic, ConvertibilityRule)
{
    struct Case {
        int32_t Target;
        int32_t Source;
        bool Strict;
        bool Loose;
    };
    // In these rows loose typing accepts whatever strict typing accepts and adds the lossy or
    // reinterpreting pairs, such as real to integer or integer to time stamp. ltNone fits on
    // neither side, while ltNothing may go into an integer.
    const Case cases[] = {
        {ltInteger, ltInteger, true, true},  {ltInteger, ltBits, true, true},
        {ltInteger, ltReal, false, true},    {ltInteger, ltString, false, false},
        {ltReal, ltInteger, true, true},     {ltReal, ltDateTime, false, true},
        {ltString, ltInteger, false, false}, {ltString, ltString, true, true},
        {ltTime, ltReal, false, true},       {ltDate, ltDate, true, true},
        {ltDateTime, ltDate, true, true},    {ltDateTime, ltInteger, false, true},
        {ltBits, ltInteger, true, true},     {ltOleObject, ltObject, false, false},
        {ltLateBound, ltString, true, true}, {ltInteger, ltNothing, true, true},
        {ltNone, ltInteger, false, false},   {ltInteger, ltNone, false, false},
        {ltObject, ltObject, true, true},
    };
    for (const Case& c : cases) {
        // The strictness is passed with each call, so both columns are checked without switching
        // the solver's own setting.
        EXPECT_EQ(solver.CanConvert(c.Target, c.Source, true), c.Strict) << c.Target << " <- " << c.Source;
        EXPECT_EQ(solver.CanConvert(c.Target, c.Source, false), c.Loose) << c.Target << " <- " << c.Source;
    }
    EXPECT_TRUE(solver.AreCompatible(ltReal, ltInteger));
    EXPECT_FALSE(solver.AreCompatible(ltString, ltInteger));
}

} // namespace
