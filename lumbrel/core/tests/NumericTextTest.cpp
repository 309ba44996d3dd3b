/*
 * Checks how a number is read out of free text, such as a price with a currency sign or thousands
 * separators. One table of cases runs under both the default and a comma-decimal locale, and must
 * give the same results.
 */
#include <gtest/gtest.h>

#include "NumericText.h"

#include <clocale>
#include <limits>
#include <string>

namespace {

struct NumericCase {
    const char* text;
    double clear; // result with emptyIsLargest clear
};

constexpr double Largest = std::numeric_limits<double>::max();

// In "1,299.99" the last separator is the point, so the comma is dropped; in "1.234,56" it is the
// other way round. By the same rule "1,000" is 1, and a minus sign is ignored.
const NumericCase numericCases[] = {
    {"1,299.99", 1299.99}, {"$ 45", 45}, {".5", 5},           {"1.234,56", 1234.56},
    {"1,000", 1.0},        {"-5", 5},    {"12.50 EUR", 12.5}, {"10", 10},
    {"2.50", 2.5},         {"0", 0},     {"1.5 - 2", 0.152}, // the point goes first when other text follows the separator
};

void ExpectCases()
{
    for (const NumericCase& c : numericCases) {
        SCOPED_TRACE(c.text);
        EXPECT_DOUBLE_EQ(ReadNumericText(wxString::FromUTF8(c.text), false), c.clear);
        // Each text in the table holds a digit, so the flag must make no difference.
        EXPECT_DOUBLE_EQ(ReadNumericText(wxString::FromUTF8(c.text), true), c.clear);
    }
}

} // namespace

TEST(NumericText, ReadsDigitsWithTheLastSeparatorAsDecimalPoint)
{
    ExpectCases();
}

TEST(NumericText, TextWithoutDigitsIsZeroOrLargest)
{
    for (const char* text : {"n/a", "", "-", ".,"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ReadNumericText(wxString::FromUTF8(text), false), 0.0);
        EXPECT_EQ(ReadNumericText(wxString::FromUTF8(text), true), Largest);
    }
}

TEST(NumericText, OutOfRangeNumberGivesZero)
{
    // Four hundred nines exceed the largest double, about 1.8e308.
    EXPECT_EQ(ReadNumericText(wxString('9', 400), false), 0.0);
}

TEST(NumericText, CommaDecimalLocaleChangesNothing)
{
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
    ExpectCases();
    std::setlocale(LC_NUMERIC, saved.c_str());
}
