/*
 * Tests which passwords open a table's password check field for a given encryption mode and table
 * level. The helper runs the whole path: PasswordCheckText makes the check text, EncodeCheckField
 * packs it into an 11-byte field, and DecodeCheckField and CheckPassword take that field back and
 * yield a mode and a cipher. The first test drives this path from a table of cases; the second
 * looks at the text and the field in between.
 */
#include <gtest/gtest.h>

#include <string>

#include "VlxTablePassword.h"

namespace {

using namespace VlxDataFile;

struct Opened {
    bool ok = false;
    uint8_t mode = 0;
    bool cipher = false;
};

// Writes the check field of a mode and password and opens it with another password.
Opened WriteAndOpen(uint8_t mode, int32_t level, const std::u16string& written, const std::u16string& given)
{
    std::string text;
    // EXPECT rather than ASSERT: the helper returns a value, and a fatal gtest assertion may only
    // stand in a void function.
    EXPECT_TRUE(PasswordCheckText(mode, level, written, text));
    const std::string field = EncodeCheckField(text);
    EXPECT_EQ(field.size(), 11u);
    Opened opened;
    std::unique_ptr<TVlxEncryption> cipher;
    uint8_t found = 0;
    opened.ok = CheckPassword(DecodeCheckField(field), level, given, found, cipher);
    opened.mode = found;
    opened.cipher = cipher != nullptr;
    return opened;
}

TEST(TablePassword, CheckFieldOpensWithTheRightPasswordOnly)
{
    struct Case {
        uint8_t mode;
        int32_t level;
        std::u16string written, given;
        bool ok;
        uint8_t openedMode;
    };
    // In the rows that must fail, openedMode is only a filler, because the loop leaves them before
    // it compares the mode.
    const Case cases[] = {
        {temNone, 3, u"", u"", true, temNone},
        {temNone, 4, u"", u"anything", true, temNone},
        {temProtection, 3, u"secret", u"Secret", true, temProtection}, // both sides upper-cased
        {temProtection, 4, u"Secret", u"secret", false, 0},            // case counts at level 4
        {temProtection, 4, u"Secret", u"Secret", true, temProtection},
        {temProtection, 4, u"averylongpassword", u"averylongpassword", true, temProtection},
        {temProtection, 4, u"Secret", u"", false, 0},
        {temClassic, 3, u"acc;1234", u"ACC;1234", true, temClassic},
        {temClassic, 3, u"acc;1234", u"acc;12x4", false, 0}, // the code must be a number
        {temClassic, 3, u"acc;1234", u"other;1234", false, 0},
        {temClassic, 4, u"acc;1234", u"acc;1234", true, temFast}, // level 4 stores the tag
        {temFast, 4, u"Geheim", u"Geheim", true, temFast},
        {temBlowfish, 4, u"Geheim", u"Geheim", true, temBlowfish},
        {temRijndael, 4, u"Geheim", u"", false, 0},
    };
    for (const auto& c : cases) {
        // Names the failing row in the test output, since all rows run through the same lines.
        SCOPED_TRACE(std::to_string(c.mode) + " at level " + std::to_string(c.level));
        const Opened opened = WriteAndOpen(c.mode, c.level, c.written, c.given);
        EXPECT_EQ(opened.ok, c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(opened.mode, c.openedMode);
        EXPECT_TRUE(opened.cipher);
    }
}

TEST(TablePassword, FieldHoldsTheTransformedTextBehindAPlainLength)
{
    std::string text;
    ASSERT_TRUE(PasswordCheckText(temBlowfish, 4, u"x", text));
    EXPECT_EQ(text, "_en:bf_");
    const std::string field = EncodeCheckField(text);
    // The text has 7 characters, so the first byte is 7; that length byte and room for ten
    // characters make up the 11 bytes.
    EXPECT_EQ(field[0], 7);
    EXPECT_EQ(field.find("_en:bf_"), std::string::npos);
    EXPECT_EQ(DecodeCheckField(field), "_en:bf_");
    EXPECT_EQ(EncodeCheckField(""), std::string(11, '\0'));

    // Cut to ten characters; a classic password below level 4 needs its ";".
    ASSERT_TRUE(PasswordCheckText(temProtection, 3, u"abcdefghijkl", text));
    // Twelve letters go in and the first ten come out, upper-cased as level 3 does.
    EXPECT_EQ(text, "ABCDEFGHIJ");
    EXPECT_FALSE(PasswordCheckText(temClassic, 3, u"no code", text));
}

} // namespace
