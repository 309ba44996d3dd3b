// The batch move's progress percentage and the column-name rules of a copy
// into an old-level table.
#include "VlxBatchMoveRules.h"

#include <gtest/gtest.h>

using namespace VlxBatchMove;

TEST(BatchMoveRules, ProgressPercent)
{
    struct Case {
        int32_t done, total;
        int percent;
    };
    const Case cases[] = {
        {50, 200, 25},
        {7, 0, 100},
        {0, 0, 0},
        {1, 3, 33},
        {1, 8, 12},  // 12.5 -> 12
        {3, 8, 38},  // 37.5 -> 38
        {5, 200, 2}, // 2.5 -> 2
        {100, 100, 100},
        {0, 1000, 0},
        {30000000, 60000000, 50},
        {2147483647, 2147483647, 100},
        {21474837, 21474837, 100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProgressPercent(c.done, c.total), c.percent) << c.done << "/" << c.total;
}

TEST(BatchMoveRules, Identifiers)
{
    // Table text: "Größe (cm)" in Windows-1252.
    const std::string groesse = "Gr\xF6\xDF"
                                "e (cm)";
    struct Case {
        std::string name;
        int check;
        std::string valid;
    };
    const Case cases[] = {
        {"Name", 0, "Name"},
        {"1st Name", 2, "Ast_Name"},
        {groesse, 2,
         "Gr\xF6\xDF"
         "e_cm"},
        {"\xC4pfel-Menge_2", 0, "\xC4pfel-Menge_2"},
        {"\xDF"
         "a",
         2, "Aa"}, // ß is a name character but not a letter
        {"_x", 2, "Ax"},
        {"a.b$c", 2, "abc"},
        {"", 1, ""},
        {std::string(39, 'x'), 0, std::string(39, 'x')},
        {std::string(40, 'x'), 1, std::string(40, 'x')},
        {"caf\xE9", 2, "caf"}, // é is no letter of these rules
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckIdentifier(c.name), c.check) << c.name;
        EXPECT_EQ(MakeValidIdentifier(c.name), c.valid) << c.name;
    }
    for (unsigned char c : {196, 214, 220, 228, 246, 252})
        EXPECT_FALSE(IsNonLetter(c)) << int(c);
    EXPECT_TRUE(IsNonLetter(223));
    EXPECT_FALSE(IsInvalidNameChar(223));
    EXPECT_TRUE(IsInvalidNameChar(' '));
}
