/*
 * Parses SQL conditions and expressions and checks the two texts a tree can give back: SQL from
 * GetSqlText and engine language from GetLanguageText. Most tests walk a table of rows, parse the
 * SQL of each row, render the tree and compare the result as UTF-8 through U8. Simplify and
 * RenameTable change the tree in place, so they run between parsing and rendering. The later tests
 * look at the tree itself: copies, equality, table names, the constant and single-column queries
 * and the order in which a visitor meets the nodes.
 */
#include "SqlTestSupport.h"

#include "VlxCommon.h"

namespace {

struct TRendering {
    const char* Sql;
    const char* SqlText;
    // May be nullptr where the SQL text alone is to be compared. Only the loop in ConditionTexts
    // tests for that; the other loops compare this field straight away, so their rows need a text.
    const char* LanguageText;
};

// Parsed, printed back, and rendered as engine-language text (before any
// binding: the filter path renders a parsed and simplified condition).
TEST(SqlRenderingTest, ConditionTexts)
{
    // Keyword case and spacing are normalised, and some spellings are too: != prints as <>, NOT IN
    // moves its NOT to the front, and -NULL loses its sign. In the engine text a LIKE pattern
    // trades % for * and _ for ?, while the underscore in first_name stays because only the
    // pattern is translated. A string holding an apostrophe switches to double quotes there, so
    // 'It''s' becomes "It's".
    const TRendering cases[] = {
        {"x BETWEEN 1 AND 5", "x BETWEEN 1 AND 5", "${x} VON 1 BIS 5"},
        {"x   between 1   and 5", "x BETWEEN 1 AND 5", "${x} VON 1 BIS 5"},
        {"x IN (1, 2)", "x IN (1, 2)", "${x} in [1, 2]"},
        {"x NOT IN (1,2)", "NOT x IN (1, 2)", "NOT ${x} in [1, 2]"},
        {"x IS NULL", "x IS NULL", "IsUndef(${x})"},
        {"x IS NOT NULL", "x IS NOT NULL", "NOT IsUndef (${x})"},
        {"x LIKE 'a%'", "x LIKE 'a%'", "${x} LIKE 'a*'"},
        {"first_name LIKE 'a_'", "first_name LIKE 'a_'", "${first_name} LIKE 'a?'"},
        {"x LIKE y", "x LIKE y", "${x} LIKE ${y}"},
        {"x HAS 'b'", "x HAS 'b'", "${x} HAS 'b'"},
        {"x <> 1", "x <> 1", "${x} <> 1"},
        {"x != 1 AND y >= 2 OR z < 3", "x <> 1 AND y >= 2 OR z < 3", "${x} <> 1 AND ${y} >= 2 OR ${z} < 3"},
        {"NOT (a = 1) AND b = 2", "NOT (a = 1) AND b = 2", "NOT (${a} = 1) AND ${b} = 2"},
        {"x = 'It''s'", "x = 'It''s'", "${x} = \"It's\""},
        {"x = ''", "x = ''", "${x} = ''"},
        {"x = NULL", "x = NULL", "${x} = null"},
        {"x = -NULL", "x = NULL", "${x} = null"},
        {"x = -y", "x = -y", "${x} = -${y}"},
        {"t.c = [My Table].[a b]", "t.c = My Table.a b", "${t.c} = ${My Table.a b}"},
        {"x = 1.5", "x = 1.5", "${x} = 1.5"},
        {"x = TRUE", "x = TRUE", "${x} = 1"},
        {"x = DATE '2009-06-12'", "x = '2009-06-12'", "${x} = 12.06.2009"},
        {"x LIKE 'a!%' ESCAPE '!'", "x LIKE 'a!%' ESCAPE '!'", nullptr},
    };
    for (const auto& c : cases) {
        auto condition = ParseSqlCondition(c.Sql);
        EXPECT_EQ(U8(condition->GetSqlText()), c.SqlText) << c.Sql;
        if (c.LanguageText) {
            EXPECT_EQ(U8(condition->GetLanguageText()), c.LanguageText) << c.Sql;
        }
    }
}

TEST(SqlRenderingTest, ExpressionTexts)
{
    // In SQL text * and / print without spaces, but DIV and MOD keep theirs, since the words would
    // otherwise run into the names beside them. Both || and + scan as sqPlus, so a || 'x' prints
    // back with +. The dollar sign only introduces a name, so $x prints as x.
    const TRendering cases[] = {
        {"a - b + c", "a - b + c", "${a} - ${b} + ${c}"},
        {"a / b * c", "a/b*c", "${a} / ${b} * ${c}"},
        {"a DIV b MOD c", "a DIV b MOD c", "${a} div ${b} mod ${c}"},
        {"a || 'x'", "a + 'x'", "${a} + 'x'"},
        {"-(a + 1) * +2", "-(a + 1)*+2", "-(${a} + 1) * +2"},
        {"$x", "x", "${x}"},
    };
    for (const auto& c : cases) {
        auto expression = ParseSqlExpression(c.Sql);
        EXPECT_EQ(U8(expression->GetSqlText()), c.SqlText) << c.Sql;
        EXPECT_EQ(U8(expression->GetLanguageText()), c.LanguageText) << c.Sql;
    }
}

// The engine text may only say what the SQL says: no pattern the engine
// language would read differently, no column name that would run on as
// engine code.
TEST(SqlRenderingTest, RefusedLanguageTexts)
{
    // Code 7 refuses a pattern, code 50 a column name. A star is an ordinary character in SQL but
    // the engine's wildcard, so 'a*' would match more than the SQL asks for. The name in [a} +
    // Halt + {b] would render as ${a} + Halt + {b}, where its own brace closes the reference early
    // and the rest reads as code.
    const std::pair<const char*, int32_t> cases[] = {
        {"x LIKE 'a!%' ESCAPE '!'", 7}, {"x LIKE 'a*'", 7},  {"x LIKE 'what?'", 7}, {"[a}b] = 1", 50},
        {"[a} + Halt + {b] = 1", 50},   {"\"x'y\" = 1", 50}, {"[f(x)] = 1", 50},
    };
    for (const auto& [text, code] : cases) {
        auto condition = ParseSqlCondition(text);
        try {
            condition->GetLanguageText();
            // Reached only when no exception came; without it a row that rendered normally would
            // pass.
            ADD_FAILURE() << text;
        } catch (const EVlxEngine& e) {
            EXPECT_EQ(e.ErrorCode(), code) << text;
        }
    }
    // The loop above already asserts that these texts throw, so the two blocks below look only at
    // the description. A refused pattern reports the whole predicate as SQL; a refused name
    // reports just the name, without its brackets.
    auto escaped = ParseSqlCondition("x LIKE 'a!%' ESCAPE '!'");
    try {
        escaped->GetLanguageText();
    } catch (const EVlxEngine& e) {
        EXPECT_EQ(U8(e.Description()), "x LIKE 'a!%' ESCAPE '!'");
    }
    auto brace = ParseSqlCondition("[a}b] = 1");
    try {
        brace->GetLanguageText();
    } catch (const EVlxEngine& e) {
        EXPECT_EQ(U8(e.Description()), "a}b");
    }
}

TEST(SqlRenderingTest, Simplify)
{
    // Parentheses go only where the meaning survives. In (a = 1 OR b = 2) AND c = 3 they stay,
    // because AND binds tighter and the bare text would mean a = 1 OR (b = 2 AND c = 3). An
    // equality joined by OR to null tests of the same two columns folds into one predicate that
    // prints its own outer parentheses. NOT a <> b counts as that equality and the null tests may
    // come in either order, but a third column, as in the row with c IS NULL, prevents the fold.
    const TRendering cases[] = {
        {"(a = 1) AND b = 2", "a = 1 AND b = 2", "${a} = 1 AND ${b} = 2"},
        {"NOT (a = 1) AND b = 2", "NOT (a = 1) AND b = 2", "NOT (${a} = 1) AND ${b} = 2"},
        {"((a = 1 OR b = 2))", "a = 1 OR b = 2", "${a} = 1 OR ${b} = 2"},
        {"(a = 1 OR b = 2) AND c = 3", "(a = 1 OR b = 2) AND c = 3", "(${a} = 1 OR ${b} = 2) AND ${c} = 3"},
        {"c = 3 OR ((a = 1))", "c = 3 OR a = 1", "${c} = 3 OR ${a} = 1"},
        {"a = b OR (a IS NULL AND b IS NULL)", "(a = b OR (a IS NULL AND b IS NULL))",
         "(${a} = ${b} OR (IsUndef(${a}) AND IsUndef(${b})))"},
        {"NOT a <> b OR (b IS NULL AND a IS NULL)", "(a = b OR (a IS NULL AND b IS NULL))",
         "(${a} = ${b} OR (IsUndef(${a}) AND IsUndef(${b})))"},
        {"a = b OR (a IS NULL AND c IS NULL)", "a = b OR a IS NULL AND c IS NULL",
         "${a} = ${b} OR IsUndef(${a}) AND IsUndef(${c})"},
        // Only a last branch is unwrapped, and the fold needs exactly two.
        {"a = b OR (a IS NULL AND b IS NULL) OR c = 1", "a = b OR (a IS NULL AND b IS NULL) OR c = 1",
         "${a} = ${b} OR (IsUndef(${a}) AND IsUndef(${b})) OR ${c} = 1"},
    };
    for (const auto& c : cases) {
        auto condition = ParseSqlCondition(c.Sql);
        condition->Simplify();
        EXPECT_EQ(U8(condition->GetSqlText()), c.SqlText) << c.Sql;
        EXPECT_EQ(U8(condition->GetLanguageText()), c.LanguageText) << c.Sql;
    }
    auto folded = ParseSqlCondition("a = b OR (a IS NULL AND b IS NULL)");
    folded->Simplify();
    // After the fold the whole test is one predicate: its operator sits on the first factor of the
    // first term, and no second OR branch remains.
    EXPECT_EQ(folded->FirstTerm->Factor->Operator, scoEqualOrBothNull);
    EXPECT_EQ(folded->Next, nullptr);
}

TEST(SqlRenderingTest, CopiesNamesAndEquality)
{
    auto condition = ParseSqlCondition("t.a + u.b > T.c AND x IN (t.d) OR NOT (t.e LIKE 'a%')");
    auto copy = condition->Clone();
    EXPECT_EQ(copy->GetSqlText(), condition->GetSqlText());
    // Table names match without regard to case, so "T" renames t.a, T.c and t.e alike. The t.d
    // inside the IN list keeps its table name.
    copy->RenameTable("T", "v");
    EXPECT_EQ(U8(copy->GetSqlText()), "v.a + u.b > v.c AND x IN (t.d) OR NOT (v.e LIKE 'a%')");
    EXPECT_EQ(U8(copy->GetLanguageText()),
              "${v.a} + ${u.b} > ${v.c} AND ${x} in [${t.d}] OR NOT (${v.e} LIKE 'a*')");
    // The clone shares no column nodes with its source, so renaming in the copy leaves this text
    // as it was parsed.
    EXPECT_EQ(U8(condition->GetSqlText()), "t.a + u.b > T.c AND x IN (t.d) OR NOT (t.e LIKE 'a%')");

    // T.c adds nothing because t is already listed, d has no table to report, and w is found
    // inside the parentheses.
    EXPECT_EQ(ParseSqlExpression("t.a + u.b * T.c + d + (w.x)")->GetTableNames(), "t,u,w");
    EXPECT_EQ(ParseSqlExpression("a + 1")->GetTableNames(), "");

    // A number and a string with the same text compare equal, and names ignore case. Operators,
    // signs and parentheses do count.
    EXPECT_TRUE(ParseSqlExpression("1")->IsEqual(*ParseSqlExpression("'1'")));
    EXPECT_TRUE(ParseSqlExpression("A + b")->IsEqual(*ParseSqlExpression("a + B")));
    EXPECT_FALSE(ParseSqlExpression("a + b")->IsEqual(*ParseSqlExpression("a - b")));
    EXPECT_FALSE(ParseSqlExpression("-a")->IsEqual(*ParseSqlExpression("a")));
    EXPECT_FALSE(ParseSqlExpression("(a)")->IsEqual(*ParseSqlExpression("a")));
    // A longer chain on the other side is not examined.
    EXPECT_TRUE(ParseSqlExpression("a")->IsEqual(*ParseSqlExpression("a + b")));

    auto e = ParseSqlExpression("a + 1");
    // A constant may mix numbers and strings through a whole chain of operators; a single column
    // anywhere, like the a in e, makes it false.
    EXPECT_TRUE(ParseSqlExpression("1 + 'x' * 2")->IsConstant());
    EXPECT_FALSE(e->IsConstant());
    EXPECT_TRUE(ParseSqlExpression("a")->IsSingleColumn());
    EXPECT_FALSE(ParseSqlExpression("-a * 2")->IsSingleColumn());
    EXPECT_TRUE(ParseSqlExpression("'a'")->IsSingleLiteral());
}

// Pre-order: an expression, its terms, each term's factor, the factor's
// sub-expression; predicates before their operands.
TEST(SqlRenderingTest, VisitingOrder)
{
    // Appends one letter for each node visited, so a whole traversal can be compared as one
    // string. A node of a kind not tested for adds nothing.
    struct TRecorder : TVlxSyntaxNodeVisitor {
        std::string Order;
        void Visit(TObject& node) override
        {
            if (dynamic_cast<TVlxSearchCondition*>(&node))
                Order += "C";
            else if (dynamic_cast<TVlxBooleanTerm*>(&node))
                Order += "A";
            else if (dynamic_cast<TVlxBooleanFactor*>(&node))
                Order += "P";
            else if (dynamic_cast<TVlxExpression*>(&node))
                Order += "E";
            else if (dynamic_cast<TVlxTerm*>(&node))
                Order += "T";
            else if (dynamic_cast<TVlxSimpleFactor*>(&node))
                Order += "F";
            else if (dynamic_cast<TVlxSqlValueSet*>(&node))
                Order += "S";
        }
    } recorder;
    ParseSqlCondition("a * (b) = 1 OR c IN (2)")->Accept(recorder);
    // The first branch gives CAP, then ETF for a, TF for the parenthesised factor, ETF for the b
    // inside it and ETF for 1. The OR branch starts again with CAP, then ETF for c, S for the
    // value list and ETF for 2.
    EXPECT_EQ(recorder.Order, "CAPETFTFETFETFCAPETFSETF");
}

} // namespace
