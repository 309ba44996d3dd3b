// A cursor filter written in SQL: the engine-language text it becomes, the
// rows that text selects when compiled and run, the locale's decimal
// separator, the flags' bind options, and the refusals.
#include "SqlFixture.h"

#include "VlxCommon.h"
#include "VlxCoreSolver.h"
#include "VlxSqlFilter.h"
#include "VlxSqlParser.h"

namespace {

class SqlFilterTest : public ::testing::Test, public TSqlFixture {
protected:
    std::string Translate(const std::string& text, int32_t flags = 0)
    {
        return U8(VlxSqlFilter::TranslateFilter(Services, Context(), W(text), flags));
    }

    std::vector<int32_t> Selected(const std::string& text, int32_t flags = 0)
    {
        std::vector<int32_t> ids;
        const std::vector<uint8_t> truths
            = FilterTruths(VlxSqlFilter::TranslateFilter(Services, Context(), W(text), flags));
        for (size_t i = 0; i < truths.size(); ++i) {
            if (truths[i])
                ids.push_back(static_cast<int32_t>(i) + 1);
        }
        return ids;
    }
};

TEST_F(SqlFilterTest, EngineTextAndRows)
{
    EXPECT_EQ(Translate("(qty >= 5) AND (city = 'Bonn')"), "${qty} >= 5 AND ${city} = 'Bonn'");
    EXPECT_EQ(Selected("(qty >= 5) AND (city = 'Bonn')"), (std::vector<int32_t> {1, 7}));
    // The engine language makes a comparison with NULL false: NOT selects
    // the rows without a quantity too.
    EXPECT_EQ(Selected("NOT (qty < 100)"), (std::vector<int32_t> {3, 6, 8}));
    EXPECT_EQ(Translate("qty = id OR (qty IS NULL AND id IS NULL)"),
              "(${qty} = ${id} OR (IsUndef(${qty}) AND IsUndef(${id})))");
    EXPECT_EQ(Selected("qty BETWEEN 2 AND 5 AND UPPER(name) LIKE '%A'"), (std::vector<int32_t> {1, 9, 12}));
}

TEST_F(SqlFilterTest, LocaleSeparatorAndFlags)
{
    TSqlParser::SetLocaleDecimalSeparator(u',');
    EXPECT_EQ(Translate("price > 2,5"), "${price} > 2.5");
    EXPECT_EQ(Selected("price BETWEEN 2,5 AND 7,25"), (std::vector<int32_t> {1, 3, 7, 9, 12}));
    TSqlParser::SetLocaleDecimalSeparator(u'.');

    EXPECT_EQ(VlxSqlFilter::BindOptions(0), 1);
    EXPECT_EQ(VlxSqlFilter::BindOptions(0x10), 3);
    EXPECT_EQ(VlxSqlFilter::BindOptions(0x20), 5);
    EXPECT_EQ(VlxSqlFilter::BindOptions(0x30), 7);
}

TEST_F(SqlFilterTest, Refusals)
{
    const uint8_t strict = Solver().StrictTypes;
    // The whole text is the condition.
    EXPECT_EQ(CatchUnexpected([&] { Translate("qty = 1 abc"); }).Argument, "<end of statement>");
    EXPECT_EQ(Solver().StrictTypes, strict);
    auto engineError = [&](const std::string& text) {
        try {
            Translate(text);
        } catch (const EVlxEngine& e) {
            return e.ErrorCode();
        }
        return 0;
    };
    // What the engine language cannot run is refused by name.
    auto message = [&](const std::string& text) {
        try {
            Translate(text);
        } catch (const EVlxEngine& e) {
            return std::to_string(e.ErrorCode()) + " " + U8(e.Description());
        }
        return std::string();
    };
    EXPECT_EQ(message("qty > 1 AND EXISTS (SELECT qty FROM Items)"),
              "82 Exists(SELECT qty FROM Items) ");
    EXPECT_EQ(message("qty IN (SELECT qty FROM Items)"), "82 qty IN (SELECT qty FROM Items) ");
    EXPECT_EQ(message("CONTAINS('x' IN *)"), "82 CONTAINS('x' IN *)");
    // The first that a walk of the tree meets, outer before inner; refused
    // as soon as read, before the rest of the text.
    EXPECT_EQ(message("CASE WHEN qty IN (SELECT qty FROM Items) THEN 1 END IN (SELECT id FROM Items) AND ("),
              "82 CASE WHEN qty IN (SELECT qty FROM Items)  THEN 1 END IN (SELECT id FROM Items) ");
    EXPECT_EQ(message("(qty = 1 OR qty IN (SELECT qty FROM Items)) AND EXISTS (SELECT id FROM Items) AND ("),
              "82 qty IN (SELECT qty FROM Items) ");
    // The sub-query is kept as its text only: named as the tree names it.
    const std::string query = "qty IN (SELECT qty FROM Items UNION (SELECT id FROM Items WHERE id IN (SELECT "
                              "qty FROM Items ORDER BY qty)) INTERSECT TABLE Items EXCEPT SELECT DISTINCT qty, "
                              "i.id x FROM Items i JOIN Items j ON i.id = j.id GROUP BY qty HAVING qty > 1)";
    TSqlParser tree;
    tree.Text = W(query);
    EXPECT_EQ(message(query + " AND ("), "82 " + U8(tree.ParseCondition(&Services)->GetSqlText()));
    // A CASE that the engine language's compiler would not nest.
    auto whens = [](int count) {
        std::string text = "CASE";
        for (int i = 1; i <= count; ++i)
            text += " WHEN qty = " + std::to_string(i) + " THEN 1";
        return text + " ELSE 0 END = 1";
    };
    EXPECT_NO_THROW(Translate(whens(200)));
    EXPECT_EQ(engineError(whens(201) + " AND ("), 60);
    EXPECT_EQ(engineError("qty IN (SELECT id FROM Items WHERE " + whens(201) + ")"), 82);
    // IN lists (outside sub-queries) whose separators alone pass the length
    // of the text written, shown on a short limit.
    auto parse = [&](const std::string& text) {
        TSqlParser parser;
        parser.Text = W(text);
        parser.MaxLanguageText = 100;
        parser.ParseCondition(&Services);
        parser.ExpectEnd();
    };
    auto list = [](int count) {
        std::string values = "1";
        for (int i = 1; i < count; ++i)
            values += ",1";
        return "(" + values + ")";
    };
    EXPECT_NO_THROW(parse("qty IN " + list(31) + " OR qty IN " + list(21)));
    EXPECT_THROW(parse("qty IN " + list(31) + " OR qty IN " + list(22) + " AND ("), EVlxEngine);
    EXPECT_NO_THROW(parse("qty IN (SELECT id FROM Items WHERE id IN " + list(60) + ")"));
    // Patterns the engine language cannot express.
    EXPECT_EQ(engineError("name LIKE 'a!%' ESCAPE '!'"), 7);
    EXPECT_EQ(engineError("name LIKE 'a*'"), 7);
    EXPECT_EQ(engineError("nothing = 1"), 50);
    EXPECT_EQ(engineError("qty = 'x'"), 46);
    EXPECT_EQ(engineError("qty = name"), 44);
    EXPECT_EQ(Solver().StrictTypes, strict);
}

} // namespace
