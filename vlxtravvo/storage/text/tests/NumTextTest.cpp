/*
 * Pins down the conversions between numbers and text in both directions, with their rounding,
 * padding and limits. Formatting is compared as exact text, and the parsers are checked by their
 * result code, 0 for success and -1 for failure, together with the value they store. Two rounding
 * rules occur side by side, half up on the decimal text and half to even, so each expectation
 * belongs to its own function.
 */
#include "VlxNumText.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(NumText, FormatNumberSeparatorsAndPadding)
{
    // After the value come width, decimals, decimal separator, thousands separator and fill
    // character. A thousands separator of 0 turns grouping off.
    EXPECT_EQ(FormatNumber(1234567.891, 0, 2, ',', '.', ' '), "1.234.567,89");
    EXPECT_EQ(FormatNumber(-123456.7, 0, 1, '.', ',', ' '), "-123,456.7");
    EXPECT_EQ(FormatNumber(-123.4, 0, 1, '.', ',', ' '), "-123.4");
    // Rounding comes before grouping: 999.5 becomes 1000 and only then gets its separator.
    EXPECT_EQ(FormatNumber(999.5, 0, 0, ',', '.', ' '), "1.000");
    EXPECT_EQ(FormatNumber(42, 8, 0, ',', 0, '*'), "******42");
    EXPECT_EQ(FormatNumber(3.14159, 10, 3, ',', 0, ' '), "     3,142");
    EXPECT_EQ(FormatNumber(1, 0, 20, '.', 0, ' '), "1.00000000000"); // at most 11 decimals
    EXPECT_EQ(FormatNumber(1, 200, 0, '.', 0, ' ').size(), 80u);     // width at most 80
    EXPECT_EQ(FormatNumber(123456, 3, 0, '.', 0, ' '), "123456");    // never cut
}

TEST(NumText, RoundToDecimalsRoundsHalfUpByText)
{
    struct Case {
        double value;
        int decimals;
        double expected;
    } cases[] = {
        {2.675, 2, 2.68}, // 2.67499999... in binary
        {1.005, 2, 1.01}, {1.004, 2, 1.0}, {-2.675, 2, -2.68},  {123.5, 0, 124},
        {0.125, 2, 0.13}, {7, 2, 7},       {1.23456, 3, 1.235},
    };
    for (const Case& c : cases) {
        double v = c.value;
        // The value is rounded in place, hence the copy of the constant case.
        RoundToDecimals(v, c.decimals);
        EXPECT_DOUBLE_EQ(v, c.expected) << c.value << " / " << c.decimals;
    }
}

TEST(NumText, FloatTexts)
{
    EXPECT_EQ(FloatToShortStr(2), "2");
    EXPECT_EQ(FloatToShortStr(-17), "-17");
    EXPECT_EQ(FloatToShortStr(0.1), "0.1");
    // At most 15 significant digits are given.
    EXPECT_EQ(FloatToShortStr(1.0 / 3), "0.333333333333333");
    EXPECT_EQ(FloatToShortStr(1e-20), "1E-20");
    EXPECT_EQ(FloatToShortStr(1.5e20), "1.5E20");
    EXPECT_EQ(FloatToStrDecimals(2, 3.14159), "3.14");
    EXPECT_EQ(FloatToStrDecimals(0, 2.5), "2"); // exact binary value, half to even
    // A negative value that rounds to zero loses its sign.
    EXPECT_EQ(FormatNumber(-0.001, 0, 2, '.', 0, ' '), "0.00");
    // Decimals of -1 ask for as many digits as the value needs, without trailing zeros.
    EXPECT_EQ(FloatToStrDecimals(-1, 1.5), "1.5");
    EXPECT_EQ(FloatToStrDecimals(-1, 2), "2");
    EXPECT_EQ(FloatToStrDecimals(-1, 1.0 / 3), "0.333333333333333");
    EXPECT_EQ(FloatToStrDecimals(-1, -0.25), "-0.25");
    EXPECT_EQ(FloatToStrDecimals(-1, 1e20), "100000000000000000000"); // the whole integer part

    // Ten characters and the terminating zero fill this array exactly.
    char buffer[11];
    FloatToPChar(1.25, buffer, 10);
    EXPECT_STREQ(buffer, "1.25000000");
    FloatToPChar(-1, buffer, 2);
    EXPECT_STREQ(buffer, "-1");
}

TEST(NumText, WordsAndPaddedIntegers)
{
    EXPECT_EQ(DigitsToWords(42), "four*two");
    EXPECT_EQ(DigitsToWords(-907), "nine*zero*seven");
    EXPECT_EQ(DigitsToWords(0), "zero");
    // INT64_MIN has no positive counterpart in 64 bits, so a plain negation would overflow before
    // the digits 9, 2 and so on are read.
    EXPECT_EQ(DigitsToWords(INT64_MIN).substr(0, 9), "nine*two*");
    // The padding goes on the right, and a number wider than the field stays whole.
    EXPECT_EQ(IntToPaddedShortStr(-12, 5), "-12  ");
    EXPECT_EQ(IntToPaddedShortStr(12345, 3), "12345");
}

TEST(NumText, ValueParsing)
{
    int64_t i = 7;
    EXPECT_EQ(ValInt64Wide(u"123", i), 0);
    EXPECT_EQ(i, 123);
    // Leading blanks are accepted, but a trailing one is refused below.
    EXPECT_EQ(ValInt64Wide(u"  -9223372036854775808", i), 0);
    EXPECT_EQ(i, INT64_MIN);
    EXPECT_EQ(ValInt64Wide(u"$FF", i), 0);
    EXPECT_EQ(i, 255);
    // 9223372036854775808 is one above the largest value, and the last entry is a digit outside
    // ASCII.
    for (const char16_t* bad : {u"", u"12a", u"9223372036854775808", u"1.5", u"--1", u"12 ", u"\u0661"})
        EXPECT_EQ(ValInt64Wide(bad, i), -1);

    double d = 0;
    EXPECT_EQ(ValFloatWide(u"-1.5e3", d), 0);
    EXPECT_EQ(d, -1500);
    EXPECT_EQ(ValFloatWide(u".5", d), 0);
    EXPECT_EQ(d, 0.5);
    EXPECT_EQ(ValFloatWide(u"+3", d), 0);
    EXPECT_EQ(d, 3);
    for (const char16_t* bad : {u"", u"1,5", u"inf", u"nan", u"1e", u"0x10", u".", u"1e999"})
        EXPECT_EQ(ValFloatWide(bad, d), -1);
}

TEST(NumText, ClampsAndSteps)
{
    // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    EXPECT_EQ(RoundClamped(2.5), 2);
    EXPECT_EQ(RoundClamped(3.5), 4);
    EXPECT_EQ(RoundClamped(-2.6), -3);
    EXPECT_EQ(RoundClamped(1e12), 2147483647);
    // The lower limit mirrors the upper one and is one above INT32_MIN.
    EXPECT_EQ(RoundClamped(-1e12), -2147483647);
    EXPECT_EQ(RoundClamped(NAN), 0);
    // 12345 gives 123, a hundredth rounded down. For 50 that would be 0, so the step is held at 1.
    EXPECT_EQ(ProgressStep(50), 1);
    EXPECT_EQ(ProgressStep(12345), 123);
}

} // namespace
