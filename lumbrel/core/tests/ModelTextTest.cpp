/*
 * Checks the text helpers beneath the item model: the property name table, trimming, comparison
 * without case, and upper-casing. They are plain functions tested with tables of inputs, and just
 * the upper-casing test changes process state, the character locale, which it puts back.
 */
#include <gtest/gtest.h>

#include "PropertyNames.h"
#include "TextCase.h"
#include "TextTrim.h"

#include <clocale>
#include <string>

TEST(PropertyNames, TableAndOutOfRange)
{
    // Needs an entry for each index below PropertyNameCount, because the loop reads this array
    // with no bound of its own.
    const char* expected[] = {"Name", "Category", "Comment", "Quantity", "Serial", "Barcode", "Color",
                              "Year", "Expires",  "Value",   "Insured",  "Policy", "Location"};
    for (int i = 0; i < PropertyNameCount; ++i)
        EXPECT_EQ(GetPropertyName(i), wxString(expected[i])) << i;
    EXPECT_EQ(GetPropertyName(13), wxString());
    EXPECT_EQ(GetPropertyName(-1), wxString());
}

TEST(ModelText, TrimTrailingWhitespace)
{
    struct Case {
        const char* text;
        const char* trimmed;
    } cases[] = {
        {"Tools  ", "Tools"},
        {"a \t\n\v\f\r", "a"},
        {"  lead", "  lead"},
        {"", ""},
        {"   ", ""},
        {"mid dle", "mid dle"},
        {"nbsp\xC2\xA0", "nbsp\xC2\xA0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TrimTrailingWhitespace(wxString::FromUTF8(c.text)), wxString::FromUTF8(c.trimmed))
            << c.text;
}

TEST(ModelText, CompareNoCase)
{
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"apple", "Apple", 0}, {"apple", "banana", -1}, {"Zebra", "apple", 1},
        {"app", "apple", -1},  {"", "a", -1},           {"", "", 0},
        {"~~~", "zebra", 1},
    };
    for (const Case& c : cases) {
        const int result = CompareNoCase(wxString::FromUTF8(c.a), wxString::FromUTF8(c.b));
        // Reduces the result to -1, 0 or 1, as its size does not matter: 5 gives 1 - 0 = 1.
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " / " << c.b;
    }
}

TEST(ModelText, UpperCaseFollowsTheCharacterLocale)
{
    EXPECT_EQ(ToUpperText(wxS("Lamp 2b!")), wxS("LAMP 2B!"));
    const std::string saved = std::setlocale(LC_CTYPE, nullptr);
    if (!std::setlocale(LC_CTYPE, "C.UTF-8"))
        GTEST_SKIP() << "locale C.UTF-8 is not available";
    // The letter ü needs a locale that knows it, unlike the ASCII text above.
    EXPECT_EQ(ToUpperText(wxString::FromUTF8("grün")), wxString::FromUTF8("GRÜN"));
    std::setlocale(LC_CTYPE, saved.c_str());
}
