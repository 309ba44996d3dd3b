/*
 * The conversion tables are compared code by code with what iconv gives for code pages 850 and
 * 1252, except for listed codes whose results are fixed in two maps. Further tests run the
 * conversion functions on whole texts and check the Latin-1 case mapping, character classes and
 * umlaut expansion. Expected texts are written as byte escapes, so they don't depend on the
 * encoding of the source.
 */
#include "VlxCharTables.h"
#include "VlxLatin1.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <map>

namespace {

// The counterpart of one byte from one code page in another, as the C
// library's converter sees it; -1 when there is none.
int Counterpart(uint8_t code, const char* from, const char* to)
{
    iconv_t cd = iconv_open(to, from);
    // A separate result for a missing converter keeps it apart from a character without
    // counterpart, which gives -1.
    if (cd == reinterpret_cast<iconv_t>(-1))
        return -2;
    char in[1] = {static_cast<char>(code)};
    char out[8] = {};
    char* inPtr = in;
    char* outPtr = out;
    size_t inLeft = 1;
    size_t outLeft = sizeof out;
    const size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    // Only a result of exactly one byte can be compared with a table entry.
    if (r == static_cast<size_t>(-1) || outPtr - out != 1)
        return -1;
    return static_cast<uint8_t>(out[0]);
}

// Source code to expected table value. Such pairs need not be reversible: 21 becomes 167 here, but
// 167 converts back to 245, as the whole-text test below shows.
const std::map<int, int> kOemFixed = {
    {15, 164},  {20, 182}, {21, 167},  {176, 166}, {177, 166}, {178, 166}, {179, 166}, {180, 166}, {185, 166},
    {186, 166}, {187, 43}, {188, 43},  {191, 43},  {192, 43},  {193, 45},  {194, 45},  {195, 43},  {196, 45},
    {197, 43},  {200, 43}, {201, 43},  {202, 45},  {203, 45},  {204, 166}, {205, 45},  {206, 43},  {213, 105},
    {217, 43},  {218, 43}, {219, 166}, {220, 95},  {223, 175}, {242, 61},  {254, 166}, {255, 255}};

const std::map<int, int> kAnsiFixed
    = {{128, 95}, {129, 95},  {130, 39}, {132, 34},  {133, 46}, {134, 197}, {135, 206}, {136, 94},
       {137, 37}, {138, 83},  {139, 60}, {140, 79},  {141, 95}, {142, 90},  {143, 95},  {144, 95},
       {145, 39}, {146, 39},  {147, 34}, {148, 34},  {149, 7},  {150, 45},  {151, 45},  {152, 126},
       {153, 84}, {154, 115}, {155, 62}, {156, 111}, {157, 95}, {158, 122}, {159, 89},  {255, 255}};

void CheckTable(const uint8_t* table, const std::map<int, int>& fixed, const char* from, const char* to)
{
    for (int code = 0; code < 256; ++code) {
        auto it = fixed.find(code);
        // Listed codes skip iconv entirely, so the maps win even where the converter has an
        // answer.
        if (it != fixed.end()) {
            EXPECT_EQ(table[code], it->second) << from << " " << code;
            continue;
        }
        const int expected = Counterpart(static_cast<uint8_t>(code), from, to);
        // A fatal assertion leaves only this helper; the calling test still goes on to its next
        // table.
        ASSERT_NE(expected, -2) << "no converter " << from << " -> " << to;
        EXPECT_EQ(table[code], expected) << from << " " << code;
    }
}

TEST(CharTables, EqualTheCodePagesWithTheFixedExceptions)
{
    CheckTable(OemToAnsiTable, kOemFixed, "CP850", "CP1252");
    CheckTable(AnsiToOemTable, kAnsiFixed, "CP1252", "CP850");
}

TEST(CharTables, ConversionsOfWholeTexts)
{
    EXPECT_EQ(OemToAnsiChar('\x81'), '\xFC'); // ü
    EXPECT_EQ(AnsiToOemChar('\xFC'), '\x81');
    EXPECT_EQ(AnsiToOemChar('\x80'), '_');

    std::string text = "M\x81ller \x15";
    OemToAnsiStr(text);
    EXPECT_EQ(text, "M\xFCller \xA7");
    AnsiToOemShortStr(text);
    EXPECT_EQ(text, "M\x81ller \xF5"); // the section sign of code page 850

    // An array rather than a pointer to the literal, because the conversion writes in place.
    char buffer[] = "\x84-\x94";
    OemToAnsiPChar(buffer);
    EXPECT_STREQ(buffer, "\xE4-\xF6");

    std::u16string wide = u"\u00FC\u4E00x";
    AnsiToOemWide(wide);
    EXPECT_EQ(wide, u"\u0081\u4E00x"); // only codes below 256 convert
    OemToAnsiWide(wide);
    EXPECT_EQ(wide, u"\u00FC\u4E00x");
}

TEST(Latin1, CaseMappingAndCharacterClasses)
{
    EXPECT_EQ(UpCaseLatin1('a'), 'A');
    EXPECT_EQ(UpCaseLatin1('\xE4'), '\xC4');
    EXPECT_EQ(UpCaseLatin1('\xF7'), '\xF7'); // division sign stays
    // The capital of 0xFF lies at 0x9F, outside the range of the other accented capitals; the
    // lower-case check below covers the way back.
    EXPECT_EQ(UpCaseLatin1('\xFF'), '\x9F');
    EXPECT_EQ(UpCaseLatin1('\xDF'), '\xDF');
    EXPECT_EQ(UpCaseLatin1Wide(u'\u00E9'), u'\u00C9');
    EXPECT_EQ(UpCaseLatin1Wide(u'\u0101'), u'\u0101');
    EXPECT_EQ(LowerCaseLatin1Wide(u"AZ\u00C0\u00D7\u00DE\u009F\u0100"), u"az\u00E0\u00D7\u00FE\u00FF\u0100");

    // The literal is split because e is a hex digit and would otherwise be read as part of the
    // escape.
    std::string s = "stra\xDF"
                    "e \xE9t\xE9";
    UpperCaseLatin1Str(s);
    EXPECT_EQ(s,
              "STRA\xDF"
              "E \xC9T\xC9");
    std::u16string w = u"\u00E4bc";
    UpperCaseLatin1Wide(w);
    EXPECT_EQ(w, u"\u00C4BC");

    // Besides letters, digits and the underscore, the hyphen, the at sign and the German umlauts
    // and sharp s count as identifier characters, while other accented letters such as 0xE9 don't.
    // The cast prints a failing character as its code.
    for (char c : std::string("-09@AZaz_\xC4\xE4\xD6\xF6\xDC\xFC\xDF"))
        EXPECT_TRUE(IsIdentChar(c)) << int(static_cast<uint8_t>(c));
    for (char c : std::string(" .+[\xE9\xC0"))
        EXPECT_FALSE(IsIdentChar(c)) << int(static_cast<uint8_t>(c));
    EXPECT_TRUE(IsIdentCharWide(u'\u00FC'));
    EXPECT_FALSE(IsIdentCharWide(u'\u0100'));
    EXPECT_TRUE(IsLetterChar(u'q'));
    EXPECT_TRUE(IsLetterChar(u'\u00DF'));
    EXPECT_FALSE(IsLetterChar(u'1'));
    EXPECT_FALSE(IsLetterChar(u'@'));

    std::string umlauts = "\xC4pfel-M\xFC\xDF"
                          "e";
    ExpandUmlauts(umlauts);
    // Expansions are upper case even for small letters, and the hyphen is dropped.
    EXPECT_EQ(umlauts, "AEpfelMUESSe");
}

} // namespace
