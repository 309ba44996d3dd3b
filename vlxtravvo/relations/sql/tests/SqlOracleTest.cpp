// Conditions and expressions over the fixture rows, compared row by row with
// sqlite3 evaluating the same texts over the same rows, NULLs included; and
// the rows the engine's own answers differ from standard SQL, with the
// answers the engine gives.
#include "SqlFixture.h"

namespace {

class SqlOracleTest : public ::testing::Test, public TSqlFixture {
protected:
    TSqliteItems Sqlite;
};

struct TOracleCase {
    const char* Engine;
    const char* Sqlite; // nullptr: the same text
};

// Oracle-safe conditions: comparisons, BETWEEN, IN without NULL in the list,
// IS NULL, arithmetic, LIKE and HAS over a column without NULLs, and AND/OR
// only where no operand is unknown.
const TOracleCase kConditions[] = {
    {"qty = 5", nullptr},
    {"qty <> 5", nullptr},
    {"qty != 5", "qty <> 5"},
    {"qty < 5", nullptr},
    {"qty <= 5", nullptr},
    {"qty > 5", nullptr},
    {"qty >= 5", nullptr},
    {"5 < qty", nullptr},
    {"qty = NULL", nullptr},
    {"NOT (qty = NULL)", nullptr},
    {"NOT qty > 5", nullptr},
    {"price > 5", nullptr},
    {"price = 7", nullptr},
    {"price < qty", nullptr},
    {"qty BETWEEN 0 AND 7", nullptr},
    {"qty NOT BETWEEN 0 AND 7", nullptr},
    {"price BETWEEN 2.5 AND 7.25", nullptr},
    {"qty IN (0, 5, 7)", nullptr},
    {"qty NOT IN (0, 5, 7)", nullptr},
    {"price IN (2.5, 7)", nullptr},
    {"city IS NULL", nullptr},
    {"city IS NOT NULL", nullptr},
    {"NOT qty IS NULL", nullptr},
    {"qty + 1 > 5", nullptr},
    {"qty * 2 = 10", nullptr},
    {"qty - price < 0", nullptr},
    {"-qty > 0", nullptr},
    {"qty DIV 2 = 2", "qty / 2 = 2"},
    {"qty MOD 3 = 1", "qty % 3 = 1"},
    {"qty MOD 3 = -1", "qty % 3 = -1"},
    {"qty / 2 > 2", "CAST(qty AS REAL) / 2 > 2"},
    {"name LIKE 'A%'", nullptr},
    {"name LIKE 'a%'", nullptr},
    {"name LIKE '%a'", nullptr},
    {"name LIKE '_n%'", nullptr},
    {"name NOT LIKE '%e%'", nullptr},
    {"name LIKE '%!_%' ESCAPE '!'", nullptr},
    {"name HAS 'an'", "instr(name, 'an') > 0"},
    {"name = 'Anna'", nullptr},
    {"name > 'Dora'", nullptr},
    {"name <= 'Carl'", nullptr},
    {"city = 'Bonn'", nullptr},
    {"city < 'D'", nullptr},
    {"name >= 'D' AND name < 'H'", nullptr},
    {"id < 3 OR id > 10", nullptr},
    {"id > 2 AND id < 6 OR name = 'Ina'", nullptr},
    {"NOT (id = 3 OR name = 'Gina')", nullptr},
    {"born < 1.6.2009", "born < '2009-06-01'"},
    {"born = DATE '2009-06-01'", "born = '2009-06-01'"},
    {"born BETWEEN 1.1.2000 AND 31.12.2010", "born BETWEEN '2000-01-01' AND '2010-12-31'"},
    {"born >= '1.1.2000'", "born >= '2000-01-01'"},
    {"ok = TRUE", "ok = 1"},
    {"ok <> FALSE", "ok <> 0"},
    {"ok = 'ja'", "ok = 1"},
    {"qty > 3 AND id < 8", nullptr},
    {"id < 8 AND qty > 3", nullptr},
};

TEST_F(SqlOracleTest, ConditionsAgreeWithSqliteRowByRow)
{
    for (const auto& c : kConditions) {
        auto condition = BindCondition(c.Engine);
        EXPECT_EQ(Truths(*condition), Sqlite.Truths(c.Sqlite ? c.Sqlite : c.Engine)) << c.Engine;
    }
}

// The engine-language text a filter runs selects the rows the condition
// holds for.  The engine language makes comparisons with NULL false, so a
// row the SQL tree finds unknown is left out as well.
TEST_F(SqlOracleTest, RenderedFiltersSelectTheSameRows)
{
    for (const auto& c : kConditions) {
        const std::string text = c.Engine;
        const bool negated
            = text.find("NOT") != std::string::npos && text.find("IS NOT NULL") == std::string::npos;
        if (negated || text.find("= NULL") != std::string::npos || text.find("ESCAPE") != std::string::npos)
            continue; // the NULL differences and the refused patterns have their own tests
        auto condition = BindCondition(text);
        std::vector<uint8_t> selected;
        for (uint8_t truth : Truths(*condition))
            selected.push_back(truth == sqlTrue ? 1 : 0);
        EXPECT_EQ(FilterTruths(condition->GetLanguageText()), selected)
            << text << " -> " << U8(condition->GetLanguageText());
    }
}

TEST_F(SqlOracleTest, ValuesAgreeWithSqlite)
{
    const TOracleCase cases[] = {
        {"qty + 1", nullptr},
        {"qty * price", nullptr},
        {"qty - 2 * qty", nullptr},
        {"price * 2 + qty", nullptr},
        {"-price", nullptr},
        {"qty DIV 3", "qty / 3"},
        {"qty MOD 3", "qty % 3"},
        {"qty / 4", "CAST(qty AS REAL) / 4"},
        {"id / 4 * 2", "CAST(id AS REAL) / 4 * 2"},
        {"id - 10 + 3", nullptr},
        {"name || '!'", nullptr},
        {"name + city", "name || city"},
        {"(qty + 1) * (qty - 1)", nullptr},
    };
    for (const auto& c : cases) {
        auto expression = BindExpression(c.Engine);
        const std::vector<TSqlValue> engine = Values(*expression);
        const std::vector<TSqlValue> reference = Sqlite.Values(c.Sqlite ? c.Sqlite : c.Engine);
        ASSERT_EQ(engine.size(), reference.size()) << c.Engine;
        for (size_t i = 0; i < engine.size(); ++i)
            EXPECT_TRUE(SameValue(engine[i], reference[i]))
                << c.Engine << " row " << i + 1 << ": " << engine[i] << " vs " << reference[i];
    }
}

// The engine's own answers where they differ from standard SQL: AND and OR
// stop early and answer the last result evaluated, the last comparison of
// an IN list decides, NULL takes part in LIKE as an empty text.
TEST_F(SqlOracleTest, EngineAnswersWhereStandardSqlDiffers)
{
    struct TCase {
        const char* Condition;
        int32_t Row;
        uint8_t Engine;
        uint8_t Standard;
    };
    const TCase cases[] = {
        {"qty = NULL AND id = 0", 1, sqlUnknown, sqlFalse},
        {"qty = NULL OR id = 0", 1, sqlFalse, sqlUnknown},
        {"qty > 3 OR id = 6", 3, sqlFalse, sqlUnknown},
        {"id = 0 OR qty = NULL", 1, sqlUnknown, sqlUnknown},
        {"id IN (1, NULL)", 1, sqlTrue, sqlTrue},
        {"id IN (1, NULL)", 2, sqlUnknown, sqlUnknown},
        {"id IN (NULL, 1)", 2, sqlFalse, sqlUnknown},
        {"city LIKE '%'", 2, sqlTrue, sqlUnknown},
        {"city NOT LIKE 'B%'", 2, sqlTrue, sqlUnknown},
        {"remark HAS 'x'", 2, sqlFalse, sqlUnknown},
        {"'abc' HAS 'b'", 1, sqlTrue, sqlTrue},
        {"'abc' HAS 'B'", 1, sqlFalse, sqlFalse},
        {"'a_b' LIKE 'a\\_b' ESCAPE '\\'", 1, sqlTrue, sqlTrue},
        {"'axb' LIKE 'a\\_b' ESCAPE '\\'", 1, sqlFalse, sqlFalse},
    };
    for (const auto& c : cases) {
        auto condition = BindCondition(c.Condition);
        EXPECT_EQ(Truths(*condition)[static_cast<size_t>(c.Row - 1)], c.Engine) << c.Condition;
        std::string standard = c.Condition;
        for (auto at = standard.find(" HAS "); at != std::string::npos; at = standard.find(" HAS ")) {
            const size_t start = standard.rfind(' ', at - 1) + 1;
            standard
                = "instr(" + standard.substr(start, at - start) + ", " + standard.substr(at + 5) + ") > 0";
        }
        EXPECT_EQ(Sqlite.Truths(standard)[static_cast<size_t>(c.Row - 1)], c.Standard) << c.Condition;
    }
}

} // namespace
