/*
 * Checks the HTML encoding of single characters and of whole narrow and wide texts, then the
 * building of quoted string literals. The encoders change their argument in place, while the
 * literal builder returns a new text.
 */
#include "VlxHtml.h"
#include "VlxLiteral.h"

#include <gtest/gtest.h>

namespace {

TEST(Html, EntitiesOfSingleCharacters)
{
    EXPECT_EQ(CharToHtmlEntity('\xE9'), "&eacute;");
    EXPECT_EQ(CharToHtmlEntity('\xC3'), "&#195;");
    EXPECT_EQ(CharToHtmlEntity('A'), "A");
    EXPECT_EQ(CharToHtmlEntity('&'), "&amp;");
    EXPECT_EQ(CharToHtmlEntity('"'), "&quot;");
    EXPECT_EQ(CharToHtmlEntity('\xA2'), "&cslash;");
    EXPECT_EQ(CharToHtmlEntity('\xFF'), "&#255;");
    EXPECT_EQ(CharToHtmlEntity('\''), "'");
}

TEST(Html, EncodingKeepsTheKeepCharacters)
{
    std::string text = "<a href=\"x\">caf\xE9 & more</a>";
    // The second argument lists characters to leave alone, so the tag survives while the ampersand
    // and the accented letter are encoded.
    HtmlEncodeStr(text, "<>\"");
    EXPECT_EQ(text, "<a href=\"x\">caf&eacute; &amp; more</a>");

    // U+4E00 lies above Latin-1 and passes through unchanged.
    std::u16string wide = u"<\u00FC\u4E00&>";
    HtmlEncodeWide(wide, u"");
    EXPECT_EQ(wide, u"&lt;&uuml;\u4E00&amp;&gt;");
    std::u16string kept = u"a&b";
    HtmlEncodeWide(kept, u"&");
    EXPECT_EQ(kept, u"a&b");
}

struct LiteralCase {
    std::u16string text;
    std::u16string literal;
};

TEST(Literal, QuotesChooseTheDelimiters)
{
    // A piece runs on until it would hold both kinds of quote. In a'b\"c the double quote starts a
    // new piece, delimited by single quotes and joined with a plus.
    const LiteralCase cases[] = {
        {u"", u"''"},
        {u"abc", u"'abc'"},
        {u"it's", u"\"it's\""},
        {u"say \"hi\"", u"'say \"hi\"'"},
        {u"a'b\"c", u"\"a'b\"+'\"c'"},
        {u"a\"b'c", u"'a\"b'+\"'c\""},
        {u"'x'", u"\"'x'\""},
        {u"a'b\"c'd", u"\"a'b\"+'\"c'+\"'d\""},
        {u"\"", u"'\"'"},
    };
    for (const LiteralCase& c : cases)
        EXPECT_EQ(MakeStringLiteral(c.text), c.literal);
}

} // namespace
