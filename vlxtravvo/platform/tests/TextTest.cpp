/*
 * Fixes how text passes between Windows-1252, UTF-16 and UTF-8, and how case, trimming, comparing
 * and quoting treat it. The plain functions handle ASCII letters only, while those with Ansi or
 * Wide in their names also know accented letters.
 */
#include "SysText.h"
#include "SysUnicode.h"

#include <gtest/gtest.h>

TEST(Unicode, AnsiRoundTripsEveryByte)
{
    std::string all;
    for (int b = 1; b < 256; ++b)
        all += static_cast<char>(b);
    EXPECT_EQ(WideToAnsi(AnsiToWide(all)), all);
    EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(all)), all);
    EXPECT_EQ(AnsiToWide("\x80\x9f\xe9"), u"\u20ac\u0178\u00e9");
    // Windows-1252 assigns no character to this byte; mapping it to the same number lets every
    // byte survive the round trip.
    EXPECT_EQ(AnsiToWide("\x81"), u"\u0081");
}

TEST(Unicode, CharactersOutsideTheCodePageBecomeQuestionMarks)
{
    EXPECT_EQ(WideToAnsi(u"a\u0416b"), "a?b");
    // The surrogate pair counts as one character and gives one question mark.
    EXPECT_EQ(WideToAnsi(u"\U0001F600"), "?");
}

TEST(Unicode, Utf8Conversions)
{
    const std::u16string wide = u"a\u00e9\u20ac\U0001F600";
    const std::string utf8 = WideToUtf8(wide);
    EXPECT_EQ(utf8, "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80");
    EXPECT_EQ(Utf8ToWide(utf8), wide);
    // Overlong forms and surrogates encoded in UTF-8 are not UTF-8.
    EXPECT_EQ(Utf8ToWide("\xc0\xaf"), u"\u00c0\u00af");
    // Input that is not UTF-8 is read byte by byte as Windows-1252, which turns 80 into the euro
    // sign.
    EXPECT_EQ(Utf8ToWide("\xed\xa0\x80"), u"\u00ed\u00a0\u20ac");
    // A lone surrogate becomes U+FFFD.
    EXPECT_EQ(WideToUtf8(std::u16string(1, char16_t(0xD800))), "\xef\xbf\xbd");
}

TEST(Text, CaseTrimAndCompare)
{
    EXPECT_EQ(UpperCase("ab\xe9"), "AB\xe9");
    // The sharp s stays, having no single upper-case letter, and ff becomes 9f, far from the usual
    // distance of 32.
    EXPECT_EQ(AnsiUpperCase("ab\xe9\xdf\xff\x9a"), "AB\xc9\xdf\x9f\x8a");
    EXPECT_EQ(AnsiLowerCase("AB\xc9\x9f"), "ab\xe9\xff");
    EXPECT_EQ(WideUpperCase(u"a\u00e9\u00ff"), u"A\u00c9\u0178");
    EXPECT_EQ(Trim(" \t a b \r\n"), "a b");
    EXPECT_EQ(TrimLeft("  a "), "a ");
    EXPECT_EQ(TrimRight("  a "), "  a");
    EXPECT_EQ(WideTrim(u"  x  "), u"x");
    EXPECT_EQ(CompareText("abc", "ABC"), 0);
    EXPECT_LT(CompareText("abc", "ABD"), 0);
    EXPECT_LT(CompareText("ab", "abc"), 0);
    EXPECT_TRUE(AnsiSameText("\xe9t\xe9", "\xc9T\xc9"));
    EXPECT_FALSE(SameText("\xe9", "\xc9"));
    EXPECT_GT(CompareStr("b", "a"), 0);
}

TEST(Text, Quoting)
{
    EXPECT_EQ(QuotedStr("it's"), "'it''s'");
    EXPECT_EQ(AnsiQuotedStr("a\"b", '"'), "\"a\"\"b\"");
    size_t pos = 0;
    EXPECT_EQ(AnsiExtractQuotedStr("\"a\"\"b\"rest", pos, '"'), "a\"b");
    // The position ends just behind the closing quote: the quoted part is six characters long, the
    // doubled quote included.
    EXPECT_EQ(pos, 6u);
    pos = 0;
    EXPECT_EQ(AnsiExtractQuotedStr("\"open", pos, '"'), "open");
    EXPECT_EQ(pos, 5u);
}
