/*
 * Checks the conversions between wxString and byte strings, and the HTML escaping, against fixed
 * tables and against wxWidgets' own UTF-8 converter. Text that cannot be converted is expected to
 * come out empty, not shortened or patched, and a zero byte ends the text.
 */
#include <random>
#include <string>

#include <gtest/gtest.h>
#include <wx/strconv.h>

#include "EscapeHtml.h"
#include "TextConversion.h"

TEST(TextConversion, RoundTripsThroughUtf8)
{
    struct Case {
        wxString text;
        std::string bytes;
    };
    const Case cases[] = {
        {wxString(), std::string()},
        {wxS("plain"), "plain"},
        {wxString::FromUTF8("caf\xC3\xA9"), "caf\xC3\xA9"},           // Latin-1 letter: two bytes
        {wxString::FromUTF8("\xE2\x82\xAC 5"), "\xE2\x82\xAC 5"},     // euro sign: three bytes
        {wxString::FromUTF8("\xF0\x9F\x93\xA6"), "\xF0\x9F\x93\xA6"}, // outside the BMP: four bytes
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToStdString(c.text), c.bytes) << c.bytes;
        EXPECT_EQ(ToWxString(c.bytes), c.text) << c.bytes;
    }
}

TEST(TextConversion, MalformedUtf8GivesEmptyText)
{
    // A lone lead byte, a sequence cut off after good text, and an overlong form of the slash:
    // even the valid "ab" is dropped with the broken byte behind it.
    for (const std::string& bytes : {std::string("\xE9"), std::string("ab\xC3"), std::string("\xC0\xAF")})
        EXPECT_TRUE(ToWxString(bytes).empty()) << bytes;
}

// Texts of plain and other bytes, well-formed or not, short and long, come
// out as the library's own UTF-8 conversion makes them.
TEST(TextConversion, AgreesWithTheLibraryConverter)
{
    // Joining pieces can mend or break them: "\xC3" followed by "\x80" is a valid letter, while
    // each alone is malformed. The list also has a surrogate, a value above U+10FFFF and a long
    // run for size. No piece holds a zero byte, so the rule tested further down does not
    // interfere.
    const std::string pieces[] = {"a",
                                  " ",
                                  "\xC3\xA9",
                                  "\xE2\x82\xAC",
                                  "\xF0\x9F\x93\xA6",
                                  "\xC3",
                                  "\x80",
                                  "\xED\xA0\x80",
                                  "\xF4\x90\x80\x80",
                                  "\xC0\xAF",
                                  "\xEF\xBF\xBF",
                                  std::string(700, 'x')};
    // The fixed seed repeats the same 3000 texts in each run, so a failure can be reproduced. A
    // text has 0 to 5 pieces.
    std::mt19937 random(3);
    for (int i = 0; i < 3000; ++i) {
        std::string bytes;
        for (unsigned n = random() % 6; n > 0; --n)
            bytes += pieces[random() % std::size(pieces)];
        size_t length = 0;
        const wxWCharBuffer wide = wxConvUTF8.cMB2WC(bytes.data(), bytes.size(), &length);
        // Empty input and both signs of failure, a null buffer or wxCONV_FAILED, map to the empty
        // text that ToWxString has to give.
        const wxString expected = bytes.empty() || !wide.data() || length == wxCONV_FAILED
            ? wxString()
            : wxString(wide.data(), length);
        ASSERT_EQ(ToWxString(bytes), expected) << bytes;
        ASSERT_EQ(ToWxString(bytes.data(), bytes.size()), expected) << bytes;
    }
}

TEST(TextConversion, StopsAtFirstZeroByte)
{
    // The explicit length 7 brings the zero byte and "def" into the string; without it the
    // constructor itself would stop at "abc" and the test would prove nothing.
    EXPECT_EQ(ToWxString(std::string("abc\0def", 7)), wxS("abc"));
    EXPECT_EQ(ToStdString(wxString(L"abc\0def", 7)), "abc");
}

TEST(TextConversion, UsesTheGivenConverter)
{
    const wxString text = wxString::FromUTF8("caf\xC3\xA9");
    EXPECT_EQ(ToStdString(text, &wxConvISO8859_1), "caf\xE9");
    // The single byte E9 is malformed as UTF-8 and would give empty text, so this passes only if
    // the given converter is used.
    EXPECT_EQ(ToWxString("caf\xE9", &wxConvISO8859_1), text);
    // A character that Latin-1 cannot hold makes the conversion fail.
    EXPECT_EQ(ToStdString(wxString::FromUTF8("\xE2\x82\xAC"), &wxConvISO8859_1), "");
}

TEST(EscapeHtml, ReplacesMarkupCharactersAndLineBreaks)
{
    struct Case {
        wxString text;
        bool lineBreaks;
        wxString expected;
    };
    // With lineBreaks on, a line feed becomes <BR> and a carriage return is dropped; with it off
    // both stay, though markup characters are still replaced. Input counts as plain text, so an
    // existing "&amp;" has its ampersand escaped again.
    const Case cases[] = {
        {wxString(), true, wxString()},
        {wxS("a & b < c > d \"e\""), true, wxS("a &amp; b &lt; c &gt; d &quot;e&quot;")},
        {wxS("\"<&>\""), false, wxS("&quot;&lt;&amp;&gt;&quot;")},
        {wxS("one\r\ntwo"), true, wxS("one<BR>two")},
        {wxS("one\rtwo\nthree"), true, wxS("onetwo<BR>three")},
        {wxS("one\r\ntwo"), false, wxS("one\r\ntwo")},
        {wxString::FromUTF8("it's caf\xC3\xA9"), true, wxString::FromUTF8("it's caf\xC3\xA9")},
        {wxS("&amp;"), true, wxS("&amp;amp;")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EscapeHtml(c.text, c.lineBreaks), c.expected) << c.text;
}
