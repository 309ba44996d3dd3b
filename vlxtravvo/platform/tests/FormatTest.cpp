/*
 * Checks the formatting of texts and the conversion between numbers and texts in both directions.
 * Small tables fix single results, while two tests compare thousands of random values with what
 * std::to_chars and std::from_chars give. The random generators have a fixed seed, so a failure
 * shows up again on each run. Conversions that can fail are tested in their raising and their Try
 * forms.
 */
#include "SysExceptions.h"
#include "SysFormat.h"
#include "SysNumbers.h"

#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

TEST(Format, PatternsOfTheEngine)
{
    EXPECT_EQ(Format("Index file \"%s\" already exists", {"a.ind"}), "Index file \"a.ind\" already exists");
    EXPECT_EQ(Format("VlxLog%d_%.2d.txt", {3, 7}), "VlxLog3_07.txt");
    // For integers the precision is the least number of digits, not counting the sign: -12 becomes
    // "-012", and 123 is not cut to two.
    EXPECT_EQ(Format("%.4d|%.3d|%.2d", {5, -12, 123}), "0005|-012|123");
    EXPECT_EQ(Format("%5d|%-5d|%5s|%-4s|", {42, 42, "ab", "ab"}), "   42|42   |   ab|ab  |");
    // Both letters write capitals, and -1 passed as a 32-bit value fills eight digits.
    EXPECT_EQ(Format("%x %.4x %X", {255, 10, -1}), "FF 000A FFFFFFFF");
    EXPECT_EQ(Format("%u", {-1}), "4294967295");
    // For strings the precision is a maximum length.
    EXPECT_EQ(Format("%.3s", {"abcdef"}), "abc");
    EXPECT_EQ(Format("100%%", {}), "100%");
    // A specifier without an index takes the argument after the last one used: after %0:s that is
    // argument 1, "b".
    EXPECT_EQ(Format("%1:s-%0:s-%s", {"a", "b"}), "b-a-b");
    // Each star takes its width from the argument list ahead of the value: 4 is the width for 7,
    // and 3 for 8.
    EXPECT_EQ(Format("%*d|%-*d|", {4, 7, 3, 8}), "   7|8  |");
    // The expected text is split because "\x9f" followed by "e" would be read as one longer hex
    // escape.
    EXPECT_EQ(Format("%s", {std::u16string(u"Stra\u00dfe")}),
              "Stra\xc3\x9f"
              "e");
    EXPECT_EQ(Format("%d", {int64_t(1) << 40}), "1099511627776");
}

TEST(Format, FloatsUseThePointWhateverTheLocale)
{
    // A locale with a decimal comma must not leak into the texts.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because a later setlocale call may overwrite the string that was returned.
    const std::string saved = old ? old : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    // Without a precision %f writes two decimals and %e fifteen significant digits with a
    // three-digit exponent; %n adds commas between the thousands.
    EXPECT_EQ(Format("%.2f|%f|%n|%g|%e", {3.14159, 2.0, 1234567.891, 0.5, 1234.5}),
              "3.14|2.00|1,234,567.89|0.5|1.23450000000000E+003");
    EXPECT_EQ(FloatToStr(1.5), "1.5");
    EXPECT_DOUBLE_EQ(StrToFloat("2.25"), 2.25);
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(Format, MismatchesRaise)
{
    EXPECT_THROW(Format("%d", {"text"}), EConvertError);
    // Types must match the specifier: a number is not turned into text for %s, nor an integer into
    // a float for %f.
    EXPECT_THROW(Format("%s", {12}), EConvertError);
    EXPECT_THROW(Format("%f", {12}), EConvertError);
    EXPECT_THROW(Format("%s %s", {"one"}), EConvertError);
    EXPECT_THROW(Format("%", {1}), EConvertError);
    EXPECT_THROW(Format("%q", {1}), EConvertError);
}

TEST(Format, WideFormatReadsUtf8AndAnsiArguments)
{
    EXPECT_EQ(WideFormat(u"Table \"%s\" not found (%d)", {"M\xc3\xbcller", 3}),
              u"Table \"M\u00fcller\" not found (3)");
    // A byte that is not UTF-8 is read as Windows-1252.
    EXPECT_EQ(WideFormat(u"%s", {"\x80 \xfc"}), u"\u20ac \u00fc");
}

TEST(Numbers, IntegerTexts)
{
    EXPECT_EQ(IntToStr(-2147483648LL), "-2147483648");
    EXPECT_EQ(IntToHex(0xBEEF, 8), "0000BEEF");
    struct Case {
        const char* text;
        bool ok;
        int32_t value;
    };
    // Hexadecimal texts may use all 32 bits, so "$FFFFFFFF" reads as -1, while the decimal
    // 2147483648 is one too large and fails. A leading blank is accepted, a trailing one is not.
    const Case cases[] = {
        {"12", true, 12},
        {" -7", true, -7},
        {"+3", true, 3},
        {"$FF", true, 255},
        {"0x10", true, 16},
        {"$FFFFFFFF", true, -1},
        {"2147483647", true, 2147483647},
        {"2147483648", false, 0},
        {"-2147483648", true, INT32_MIN},
        {"", false, 0},
        {"12 ", false, 0},
        {"1.5", false, 0},
        {"abc", false, 0},
        {"-", false, 0},
    };
    for (const Case& c : cases) {
        int32_t v = 0;
        EXPECT_EQ(TryStrToInt(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    try {
        StrToInt("x1");
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'x1' is not a valid integer value");
    }
    EXPECT_EQ(StrToIntDef("zz", -5), -5);
    EXPECT_EQ(StrToInt64("-9223372036854775808"), INT64_MIN);
}

TEST(Numbers, FloatTexts)
{
    struct Case {
        double value;
        const char* text;
    };
    // Texts carry at most 15 significant digits. Plain notation reaches down to 0.0001 and up to
    // 15 whole digits; 0.00001 and 1e15 switch to the exponent form.
    const Case cases[] = {
        {0, "0"},
        {1.5, "1.5"},
        {2, "2"},
        {-0.25, "-0.25"},
        {1.0 / 3, "0.333333333333333"},
        {0.0001, "0.0001"},
        {0.00001, "1E-5"},
        {1.5e-7, "1.5E-7"},
        {1e20, "1E20"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1E15"},
        {-1234.5678, "-1234.5678"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FloatToStr(c.value), c.text) << c.value;
    // A value that rounds to zero loses its minus sign.
    EXPECT_EQ(FloatToStrFixed(-0.001, 2), "0.00");
    EXPECT_EQ(FloatToStrFixed(-1234567.891, 1, true), "-1,234,567.9");
    EXPECT_EQ(FloatToStrFixed(-0.0, 2), "0.00");
    // 0.125 is an exact tie and goes to the even digit, 0.12; the double for 2.675 lies just below
    // the tie and gives 2.67.
    EXPECT_EQ(FloatToStrFixed(0.125, 2), "0.12");
    EXPECT_EQ(FloatToStrFixed(2.675, 2), "2.67");
    EXPECT_EQ(FloatToStrFixed(1e14, 2), "100000000000000.00");
}

// Fixed texts are the exact value rounded to the decimals, whichever way
// they are made: short values, ties, values next to a rounding boundary and
// large ones, beside the library's exact rounding.
TEST(Numbers, FixedTextsRoundTheExactValue)
{
    auto exact = [](double value, int decimals) {
        char buf[400];
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
        std::string s(buf, end);
        // to_chars keeps the minus of a result that is all zeros, and FloatToStrFixed does not, so
        // it is removed before comparing.
        if (s[0] == '-' && s.find_first_of("123456789") == std::string::npos)
            s.erase(0, 1);
        return s;
    };
    std::mt19937_64 random(58);
    std::vector<double> values = {0.5, 1.5, 2.5, 0.05, 0.15, 0.25, 0.35, 1e15, 9.99e14, 123456789.125,
                                  4503599627370495.5, 0.1 + 0.2, 1.005, 1e-9};
    for (int i = 0; i < 20000; ++i) {
        // Whole numbers from -1000000000 to 999999999; divided by 100 or 1000 they give short
        // decimals, many of them close to a rounding boundary.
        const double cents = static_cast<double>(static_cast<int64_t>(random() % 2000000000) - 1000000000);
        values.push_back(cents / 100);
        values.push_back(cents / 1000);
        values.push_back(std::nextafter(cents / 100, 1e300));
        // The shift leaves 53 bits, which a double holds exactly; they are scaled by powers of two
        // from -60 to 19.
        values.push_back(std::ldexp(static_cast<double>(random() >> 11), static_cast<int>(random() % 80) - 60));
    }
    for (double value : values)
        for (int decimals : {0, 1, 2, 3, 4, 6, 9, 15, 18})
            ASSERT_EQ(FloatToStrFixed(value, decimals), exact(value, decimals)) << value << " " << decimals;

    double v = 0;
    EXPECT_TRUE(TryStrToFloat(" 1.5e3 ", v));
    EXPECT_EQ(v, 1500);
    EXPECT_TRUE(TryStrToFloat(".5", v));
    EXPECT_EQ(v, 0.5);
    EXPECT_TRUE(TryStrToFloat("-2", v));
    EXPECT_EQ(v, -2);
    // "inf" and "nan" are refused here although std::from_chars would read them.
    for (const char* bad : {"", "1,5", "inf", "nan", "1e", "abc", "1.5x", "++1"})
        EXPECT_FALSE(TryStrToFloat(bad, v)) << bad;
    EXPECT_THROW(StrToFloat("1,5"), EConvertError);
}

// Plain decimal texts read to the same double as the library's reading,
// bit for bit (the sign of zero too), around and beyond 15 digits.
TEST(Numbers, DecimalTextsReadAsTheLibraryReadsThem)
{
    std::mt19937_64 random(58);
    std::vector<std::string> texts = {"0", "-0", "-0.00", "0.1", "0.3", "9.95", "1.005", "999999999999999",
                                      "-999999999999999", "9999999999999999", "0.000000000000001",
                                      "123456789.123456", "12345678.9012345", "00000000000000012", "5.", "-.5"};
    for (int i = 0; i < 20000; ++i) {
        const int length = 1 + static_cast<int>(random() % 18);
        std::string digits;
        for (int k = 0; k < length; ++k)
            digits += static_cast<char>('0' + random() % 10);
        const size_t point = random() % (digits.size() + 1);
        // A point drawn at either end is not inserted, so those texts stay whole numbers.
        if (point > 0 && point < digits.size())
            digits.insert(point, ".");
        texts.push_back(random() % 2 ? "-" + digits : digits);
    }
    for (const std::string& text : texts) {
        double expected = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), expected);
        double v = 0;
        // TryStrToFloat must use up the whole text, so the library's reading counts as a success
        // only if it stopped at the end.
        ASSERT_EQ(TryStrToFloat(text, v), ec == std::errc() && end == text.data() + text.size()) << text;
        if (ec == std::errc()) {
            // Compared by bytes because == would treat -0 and 0 as equal.
            ASSERT_EQ(std::memcmp(&v, &expected, sizeof v), 0) << text;
        }
    }
}
