#include "VlxCollate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

int Cmp(const std::string& a, const std::string& b, int flags)
{
    return CollateCompare(a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()),
                          flags);
}

int CmpWide(const std::u16string& a, const std::u16string& b, int flags)
{
    return CollateCompareWide(a.data(), static_cast<int32_t>(a.size()), b.data(),
                              static_cast<int32_t>(b.size()), flags);
}

std::u16string Latin1(const std::string& text)
{
    std::u16string wide;
    for (const char c : text)
        wide += char16_t(static_cast<uint8_t>(c));
    return wide;
}

const std::string kMueller = "M\xFCller"; // Müller
const std::string kStrasse = "Stra\xDF"
                             "e"; // Straße

struct Case {
    std::string a, b;
    int flags;
    int expected;
};

const std::vector<Case>& EngineCases()
{
    static const std::vector<Case> cases = {
        {"abc", "ABC", 0, 0},
        {"abc", "ABC", collateCaseSensitive, 1}, // 'a' (97) after 'A' (65)
        {"MULLER", kMueller, 0, -1},             // plain before accented
        {kMueller, "MULLER", 0, 1},
        {kMueller, "M\xDCLLER", 0, 0},              // ü against Ü: same fold place
        {kMueller, "Mueller", 0, 1},                // ü folds to U, then L > E
        {kStrasse, "STRASSE", 0, 0},                // sharp s reads as ss
        {kStrasse, "STRASSE", collateNoSharpS, -1}, // ... or as one s
        {"STRASSE", kStrasse, collateNoSharpS, 1},
        {"\xDF", "s", 0, 1},
        {"\xDF", "ss", 0, 0},
        {"s\xDF", "\xDFs", 0, 0},
        {"a^b", "a b", 0, 0},     // ^ counts as a space
        {"a\x7F", "a\xFF", 0, 1}, // 127 counts as 255, ÿ folds to Y
        {"a\x7F", "az", 0, 1},    // ... above every letter
        {"ab", "abc", 0, -1},
        {"", "", 0, 0},
        {"", "a", 0, -1},
        {"b", "a", 0, 1},
        {"\xE9", "\xE8", 0, 0}, // é and è fold at the same place
        {"e\xE9",
         "\xE9"
         "e",
         0, -1},                                 // earlier fold is the greater
        {"\xC0", "a", collateCaseSensitive, -1}, // À folds to 'A' < 'a'
    };
    return cases;
}

TEST(Collate, CasesOfTheEngineOrder)
{
    for (const Case& c : EngineCases()) {
        EXPECT_EQ(Cmp(c.a, c.b, c.flags), c.expected)
            << '"' << c.a << "\" vs \"" << c.b << "\" flags " << c.flags;
    }
}

// Units both texts share unchanged before the cases above decide nothing,
// however long (word by word and byte by byte) and whatever they hold.
TEST(Collate, ASharedLeadChangesNoAnswer)
{
    const std::string pieces[] = {"Item number ", "\xDF", "\xE9", "^", "a", "\x7F", "Z", "0123456789"};
    for (const Case& c : EngineCases()) {
        std::string lead;
        for (size_t n = 0; n < 12; ++n) {
            EXPECT_EQ(Cmp(lead + c.a, lead + c.b, c.flags), c.expected)
                << '"' << lead + c.a << "\" vs \"" << lead + c.b << "\" flags " << c.flags;
            EXPECT_EQ(CmpWide(Latin1(lead + c.a), Latin1(lead + c.b), c.flags),
                      CmpWide(Latin1(c.a), Latin1(c.b), c.flags));
            lead += pieces[n % std::size(pieces)];
        }
    }
}

TEST(Collate, AntisymmetricOnMixedTexts)
{
    const std::string texts[]
        = {"abc",   "ABC",   kMueller, "MULLER", kStrasse, "STRASSE", "Strase", "\xC4rger",
           "Arger", "arger", "a^b",    "a b",    "",       "zz",      "\xFF"};
    for (const auto& a : texts)
        for (const auto& b : texts)
            for (int flags : {0, 1, 4, 5})
                EXPECT_EQ(Cmp(a, b, flags), -Cmp(b, a, flags)) << a << " / " << b << " flags " << flags;
}

TEST(Collate, PrefixModeWithTrailingStar)
{
    for (const std::string a : {"ab", "AB", "abc", "aBxyz", "Ab\xFC"})
        EXPECT_EQ(Cmp(a, "AB*", collatePrefix), 0) << a;
    EXPECT_EQ(Cmp("a", "AB*", collatePrefix), -1);
    EXPECT_EQ(Cmp("ac", "AB*", collatePrefix), 1);
    // Without the flag the star is an ordinary character.
    EXPECT_NE(Cmp("abc", "AB*", 0), 0);
    // A b without a star compares normally under the flag.
    EXPECT_EQ(Cmp("abc", "AB", collatePrefix), 1);
}

TEST(Collate, LengthsLimitTheComparedBytes)
{
    const char a[] = "abcX";
    const char b[] = "ABCY";
    EXPECT_EQ(CollateCompare(a, 3, b, 3, 0), 0);
    EXPECT_EQ(CollateCompare(a, 4, b, 4, 0), -1);
}

TEST(Collate, WideFormFoldsOnlyLatin1AndCounts127AsTop)
{
    EXPECT_EQ(CmpWide(u"M\u00FCller", u"MULLER", 0), 1);
    EXPECT_EQ(CmpWide(u"Stra\u00DFe", u"STRASSE", 0), 0);
    EXPECT_EQ(CmpWide(u"\u0100", u"A", 0), 1);        // above 255: no fold
    EXPECT_EQ(CmpWide(u"a\u007F", u"a\u4E00", 0), 1); // 127 counts as 65535
    EXPECT_EQ(CollateCompareWideStr(u"Abc", u"aBC"), 0);
}

TEST(Collate, StringFormsCompareNames)
{
    EXPECT_LT(CollateCompareStr("MULLER", kMueller), 0);
    EXPECT_EQ(CollateCompareShortStr("customer", "CUSTOMER"), 0);
    // OEM 0x81 is ü, OEM 0x9A is Ü: equal names after conversion.
    const std::string a = "M\x81ller";
    const std::string b = "M\x9ALLER";
    EXPECT_EQ(CollateCompareOemShortStr(a, b), 0);
    EXPECT_EQ(CollateCompareOemShortStr("MULLER", a), -1);
    EXPECT_EQ(a, "M\x81ller"); // arguments unchanged
}

} // namespace
