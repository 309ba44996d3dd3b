/*
 * Exercises the wildcard matcher through its file mask form and through the general form, where
 * the caller chooses case handling, the escape character and both wildcards. The cases cover empty
 * input, runs of stars, escapes, letters beyond ASCII and the running time on a long text.
 */
#include "VlxPattern.h"

#include <gtest/gtest.h>

namespace {

struct WildCase {
    const char* text;
    const char* pattern;
    bool expected;
};

TEST(Pattern, FileMasks)
{
    // An empty pattern accepts a text such as report.txt, not just the empty one. A star may stand
    // for nothing, whereas a question mark needs one character.
    const WildCase cases[] = {
        {"report.txt", "*.TXT", true},
        {"report.txt", "r?port*", true},
        {"report.txt", "*.doc", false},
        {"report.txt", "", true},
        {"", "", true},
        {"", "*", true},
        {"", "?", false},
        {"a", "**", true},
        {"", "**", true},
        {"abc", "a*c", true},
        {"abc", "a*b", false},
        {"abcbc", "a*bc", true},
        {"ab", "abc", false},
        {"abc", "ab", false},
        {"M\xFCLLER.DAT", "m\xDC*", true}, // Latin-1 letters without case
        {"x.dat", "*.dat*", true},
    };
    for (const WildCase& c : cases)
        EXPECT_EQ(MatchWildcard(c.text, c.pattern), c.expected) << c.text << " ~ " << c.pattern;
}

TEST(Pattern, EscapeAndSqlWildcards)
{
    auto like = [](const std::u16string& text, const std::u16string& pattern) {
        // The arguments after the pattern are case sensitivity, escape, the wildcard for a run and
        // the wildcard for one character.
        return MatchPattern(text, pattern, false, u'\\', u'%', u'_');
    };
    // The escaped percent is an ordinary character, so 50, 500 and 50%x all fail against it.
    EXPECT_TRUE(like(u"50%", u"50\\%"));
    EXPECT_FALSE(like(u"50", u"50\\%"));
    EXPECT_FALSE(like(u"500", u"50\\%"));
    EXPECT_FALSE(like(u"50%x", u"50\\%"));
    EXPECT_TRUE(like(u"a_b", u"a\\_b"));
    EXPECT_FALSE(like(u"axb", u"a\\_b"));
    EXPECT_TRUE(like(u"axb", u"a_b"));
    EXPECT_TRUE(like(u"Stra\u00DFe", u"STRA\u00DF%"));
    EXPECT_TRUE(like(u"\u00E9t\u00E9", u"\u00C9T\u00C9"));
    EXPECT_TRUE(like(u"abc\\", u"abc\\")); // a trailing escape stands for itself
    EXPECT_TRUE(like(u"*?", u"*?"));       // file-mask characters are plain here
    EXPECT_FALSE(like(u"ab", u"*?"));
}

TEST(Pattern, CaseSensitiveMatching)
{
    // An escape of 0 means the pattern has no escape character.
    EXPECT_FALSE(MatchPattern(u"Abc", u"abc", true, 0, u'*', u'?'));
    EXPECT_TRUE(MatchPattern(u"Abc", u"A*", true, 0, u'*', u'?'));
    EXPECT_FALSE(MatchPattern(u"\u00E9", u"\u00C9", true, 0, u'*', u'?'));
    // Wide characters above Latin-1 compare as they are.
    EXPECT_TRUE(MatchPattern(u"\u4E00\u4E01", u"?\u4E01", false, 0, u'*', u'?'));
}

TEST(Pattern, ManyWildcardsOnALongTextStayFast)
{
    // A pattern that makes naive backtracking explode.
    const std::u16string text(20000, u'a');
    // Without a b in the text, each way of sharing the letters among the stars fails, and trying
    // them all would take far too long.
    EXPECT_FALSE(MatchPattern(text, u"*a*a*a*a*a*a*a*a*b", false, 0, u'*', u'?'));
    EXPECT_TRUE(MatchPattern(text + u"b", u"*a*a*a*a*a*a*a*a*b", false, 0, u'*', u'?'));
}

} // namespace
