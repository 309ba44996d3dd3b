// Sub-queries and the full-text predicate: statement trees parsed, printed,
// simplified, copied and parsed again; the rewrites of binding (ALL, ANY,
// IN into EXISTS, outer references as statement variables); the refusals
// (evaluation without a result relation, CONTAINS without a full-text
// index, a sub-query in a filter, sub-queries without a compared
// expression).
#include "SqlFixture.h"

#include "VlxColumnDefs.h"
#include "VlxCommon.h"
#include "VlxSqlCommand.h"

namespace {

// Start runs after the text is set and before ParseQuery, and ExpectEnd rejects whatever follows
// the query. Tests that only parse can leave the session null; the one that goes on to Prepare and
// Bind passes its services.
std::unique_ptr<TVlxSqlQuery> ParseSqlQuery(const std::string& text, TVlxServices* session = nullptr)
{
    TSqlParser parser;
    parser.Text = W(text);
    parser.Start(session);
    auto query = parser.ParseQuery(session);
    parser.ExpectEnd();
    return query;
}

std::string QueryText(const TVlxSqlQuery& query)
{
    return U8(query.GetSqlText());
}

// Looks at the first factor of the first term only. The cast is to a reference, so a factor of
// another class raises std::bad_cast and fails the test instead of returning null. It serves bound
// conditions too, since the rewritten comparison keeps its class.
TVlxSqlSubQueryComparison& SubQueryOf(TVlxSearchCondition& condition)
{
    return dynamic_cast<TVlxSqlSubQueryComparison&>(*condition.FirstTerm->Factor);
}

// Reaches only the first primitive of the first term, and raises std::bad_cast if that is not a
// select expression.
TVlxSqlSelectExpression& SelectOf(TVlxSqlQuery& query)
{
    return dynamic_cast<TVlxSqlSelectExpression&>(*query.TableExpression->FirstTerm->Primitive);
}

class SqlQueryTest : public ::testing::Test, public TSqlFixture {
protected:
    // Table t gets the rows (3, 1) and (7, 1), while cust stays empty. OuterReferences relies on
    // both: one stands in for a sub-query result with rows, the other for one without.
    SqlQueryTest()
    {
        std::vector<std::unique_ptr<TVlxColumnDef>> columns;
        columns.push_back(IntColumn("e"));
        columns.push_back(IntColumn("w"));
        T = AddTable("t", std::move(columns));
        for (const char* row : {"3", "7"}) {
            std::vector<uint8_t> record = Table(T).NewRecord();
            // Field numbers start at 1, so 1 is e and 2 is w.
            Table(T).SetFieldText(record.data(), 1, false, row);
            Table(T).SetFieldText(record.data(), 2, false, "1");
            Table(T).Append(std::move(record));
        }
        // The vector was moved from, which leaves its contents unspecified; clear makes it empty
        // before it is filled for the second table.
        columns.clear();
        columns.push_back(StringColumn("name", 20));
        Cust = AddTable("cust", std::move(columns));
    }

    // "code argument" of the error a bind raises.
    std::string BindError(const std::string& text)
    {
        try {
            BindCondition(text);
        } catch (const EVlxEngine& e) {
            // ESqlCommand is tested for inside the handler of its base class, so the prefix tells
            // SQL command errors from the engine's other errors. An empty description still leaves
            // the blank after the code, as in "engine 6 ".
            return std::string(dynamic_cast<const ESqlCommand*>(&e) ? "command " : "engine ")
                + std::to_string(e.ErrorCode()) + " " + U8(e.Description());
        }
        // A bind that succeeds gives this text, so a missing refusal shows up as a plain mismatch.
        return "no error";
    }

    // Relation numbers as AddTable returned them; Table() takes them to reach the table.
    int32_t T = 0;
    int32_t Cust = 0;
};

TEST(SqlQueryParseTest, PrintingAndSimplifying)
{
    struct TCase {
        const char* Text;
        const char* Printed;    // the query's SQL text as parsed
        const char* Simplified; // after Simplify
    };
    // TOP, ALL, CORRESPONDING BY and RASTER are parsed but not printed, so their checks follow
    // separately below. JOIN prints as INNER JOIN with its condition in brackets, and ASC is
    // dropped. Simplify shortens a plain SELECT * over one table to TABLE and removes needless
    // brackets; a DISTINCT, a WHERE or a join keeps the select as it is. The blank after a closing
    // bracket and the \n\r before ON are part of the expected text.
    const TCase cases[] = {
        {"SELECT a x, b FROM t c", "SELECT a x, b FROM t c", "SELECT a x, b FROM t c"},
        {"SELECT * FROM t1 INNER JOIN t2 ON (t1.a = t2.a)",
         "SELECT * FROM t1 INNER JOIN t2\n\rON (t1.a = t2.a)",
         "SELECT * FROM t1 INNER JOIN t2\n\rON (t1.a = t2.a)"},
        {"SELECT * FROM a LEFT JOIN b ON a.x = b.x RIGHT OUTER JOIN c ON b.y = c.y",
         "SELECT * FROM a LEFT OUTER JOIN b\n\rON (a.x = b.x) RIGHT OUTER JOIN c\n\rON (b.y = c.y)",
         "SELECT * FROM a LEFT OUTER JOIN b\n\rON (a.x = b.x) RIGHT OUTER JOIN c\n\rON (b.y = c.y)"},
        {"(SELECT * FROM t)", "(SELECT * FROM t) ", "TABLE t"},
        {"SELECT * FROM t WHERE (a = 1)", "SELECT * FROM t WHERE (a = 1)", "SELECT * FROM t WHERE a = 1"},
        {"SELECT DISTINCT * FROM t", "SELECT DISTINCT * FROM t", "SELECT DISTINCT * FROM t"},
        {"(SELECT * FROM a UNION SELECT * FROM b)", "(SELECT * FROM a UNION SELECT * FROM b) ",
         "(TABLE a UNION TABLE b) "},
        {"SELECT * FROM a JOIN b ON a.x = b.x UNION SELECT * FROM c",
         "SELECT * FROM a INNER JOIN b\n\rON (a.x = b.x) UNION SELECT * FROM c",
         "SELECT * FROM a INNER JOIN b\n\rON (a.x = b.x) UNION TABLE c"},
        {"SELECT TOP 5 DISTINCT a FROM t", "SELECT DISTINCT a FROM t", "SELECT DISTINCT a FROM t"},
        {"SELECT a FROM t ORDER BY , a DESC, t.b ASC", "SELECT a FROM t ORDER BY a DESC, t.b",
         "SELECT a FROM t ORDER BY a DESC, t.b"},
        {"SELECT t.*, u.c AS d FROM t, u WHERE t.a = u.b GROUP BY t.a, u.c HAVING COUNT(*) > 1",
         "SELECT t.*, u.c d FROM t, u WHERE t.a = u.b GROUP BY t.a, u.c HAVING COUNT(*) > 1",
         "SELECT t.*, u.c d FROM t, u WHERE t.a = u.b GROUP BY t.a, u.c HAVING COUNT(*) > 1"},
        {"TABLE t INTERSECT ALL CORRESPONDING BY (a, t.b) TABLE u EXCEPT TABLE v",
         "TABLE t INTERSECT TABLE u EXCEPT TABLE v", "TABLE t INTERSECT TABLE u EXCEPT TABLE v"},
        {"SELECT a FROM t GROUP BY a RASTER FROM 1 TO 10 STEP 2", "SELECT a FROM t GROUP BY a",
         "SELECT a FROM t GROUP BY a"},
    };
    for (const auto& c : cases) {
        auto query = ParseSqlQuery(c.Text);
        EXPECT_EQ(QueryText(*query), c.Printed) << c.Text;
        // A copy prints the same, and the printed text reads back.
        EXPECT_EQ(QueryText(*query->Clone()), c.Printed) << c.Text;
        EXPECT_EQ(QueryText(*ParseSqlQuery(c.Printed)), c.Printed) << c.Text;
        // Simplify changes the query in place, so the printed form and the copy are checked before
        // it.
        query->Simplify();
        EXPECT_EQ(QueryText(*query), c.Simplified) << c.Text;
    }

    // The parts that are not printed are parsed and copied.
    auto top = ParseSqlQuery("SELECT TOP 5 DISTINCT a FROM t");
    EXPECT_EQ(SelectOf(*top).Top, 5);
    // The temporary copy lives until the end of the full expression, so the reference SelectOf
    // returns into it is still good for this check.
    EXPECT_TRUE(SelectOf(*top->Clone()).Distinct);
    EXPECT_EQ(SelectOf(*top->Clone()).Top, 5);
    auto raster = ParseSqlQuery("SELECT a FROM t GROUP BY a RASTER FROM 1 TO 10 STEP 2");
    EXPECT_TRUE(SelectOf(*raster->Clone()).HasRaster());
    auto corresponding = ParseSqlQuery("TABLE t UNION ALL CORRESPONDING BY (a, t.b) TABLE u");
    EXPECT_TRUE(corresponding->TableExpression->All);
    // The names are kept without their table: t.b becomes b.
    EXPECT_EQ(corresponding->TableExpression->CorrespondingColumns, (std::vector<std::string> {"a", "b"}));
    // A FROM list names tables; a bracket holds a table reference only.
    EXPECT_EQ(CatchSyntax([] { ParseSqlQuery("SELECT * FROM (SELECT * FROM t)"); }).ErrorCode, 58);
    // SELECT * FROM t c becomes TABLE t under the alias c, which copies keep.
    auto aliased = ParseSqlQuery("(SELECT * FROM t c)");
    aliased->Simplify();
    EXPECT_EQ(QueryText(*aliased), "TABLE t");
    EXPECT_EQ(aliased->Clone()->GetAliasNames(), "\"c\"");
    EXPECT_EQ(aliased->Clone()->GetTableNames(), "\"t\"");
    auto nested = ParseSqlQuery("(TABLE a UNION TABLE b)");
    auto copy = nested->Clone();
    EXPECT_EQ(QueryText(*copy), "(TABLE a UNION TABLE b) ");

    // Joins and aliases in the name lists.
    auto lists = ParseSqlQuery("SELECT * FROM cust c INNER JOIN orders ON c.id = orders.cust, items");
    // Joined tables and those after a comma land in one list, in text order. The alias list falls
    // back to the table name where no alias is given, as for orders and items.
    EXPECT_EQ(lists->GetTableNames(), "\"cust\",\"orders\",\"items\"");
    EXPECT_EQ(lists->GetAliasNames(), "\"c\",\"orders\",\"items\"");
    // Names match without regard to case, and an alias counts as well as a table name. The match
    // is on the whole name: colors is not found although c is an alias.
    EXPECT_TRUE(lists->ReferencesTable("ORDERS"));
    EXPECT_TRUE(lists->ReferencesTable("c"));
    EXPECT_FALSE(lists->ReferencesTable("colors"));
}

TEST(SqlQueryParseTest, SyntaxErrors)
{
    // TOP is accepted before DISTINCT, as the printing test shows, but not after it.
    EXPECT_EQ(CatchUnexpected([] { ParseSqlQuery("SELECT DISTINCT TOP 5 a FROM t"); }).Argument,
              "<identifier>");
    EXPECT_EQ(CatchUnexpected([] { ParseSqlQuery("SELECT * FROM (a JOIN b ON a.x = b.x"); }).Argument, ")");
    EXPECT_EQ(CatchUnexpected([] { ParseSqlQuery("UPDATE t"); }).Argument, "SELECT");
    EXPECT_EQ(CatchUnexpected([] { ParseSqlQuery("SELECT a FROM t JOIN u"); }).Argument, "ON");
    EXPECT_EQ(CatchSyntax([] { ParseSqlQuery("SELECT a FROM 5"); }).ErrorCode, 58);
    // The count after TOP must be a whole number.
    EXPECT_EQ(CatchSyntax([] { ParseSqlQuery("SELECT TOP 1.5 a FROM t"); }).ErrorCode, 25);
    EXPECT_EQ(CatchSyntax([] { ParseSqlQuery("SELECT a AS b.5 FROM t"); }).ErrorCode, 50);
    // The search text must be a string or a parameter; a column name is refused.
    EXPECT_EQ(CatchUnexpected([] { ParseSqlCondition("CONTAINS(x IN *)"); }).Argument, "<string>");
    EXPECT_EQ(CatchUnexpected([] { ParseSqlCondition("CONTAINS('x' IN 5)"); }).Argument, "<identifier>");
    EXPECT_EQ(CatchUnexpected([] { ParseSqlCondition("EXISTS SELECT a FROM t"); }).Argument, "(");
}

TEST(SqlQueryParseTest, ConditionsWithSubQueries)
{
    struct TCase {
        const char* Text;
        uint8_t Operator;
        uint8_t Quantifier;
        uint8_t Negated;
        const char* Printed;
    };
    // Quantifier is 1 for ALL and 0 for ANY, for SOME and where none is written, so SOME prints as
    // ANY. NOT IN sets Negated and prints with NOT in front of the operand. The ORDER BY of a
    // sub-query is not printed. EXISTS and IN leave a blank after the closing bracket; the
    // quantified forms do not.
    const TCase cases[] = {
        {"EXISTS (SELECT * FROM t)", scoExists, 0, 0, "Exists(SELECT * FROM t) "},
        {"NOT EXISTS (SELECT a FROM t ORDER BY a)", scoExists, 0, 1, "NOT Exists(SELECT a FROM t) "},
        {"x IN (SELECT a FROM t)", scoIn, 0, 0, "x IN (SELECT a FROM t) "},
        {"x NOT IN (SELECT a FROM t)", scoIn, 0, 1, "NOT x IN (SELECT a FROM t) "},
        {"x > ALL (SELECT a FROM t)", scoGreater, 1, 0, "x > ALL (SELECT a FROM t)"},
        {"x = SOME (SELECT a FROM t)", scoEqual, 0, 0, "x = ANY (SELECT a FROM t)"},
        {"x <> any (SELECT a FROM t)", scoNotEqual, 0, 0, "x <> ANY (SELECT a FROM t)"},
    };
    for (const auto& c : cases) {
        auto condition = ParseSqlCondition(c.Text);
        auto& comparison = SubQueryOf(*condition);
        EXPECT_EQ(comparison.Operator, c.Operator) << c.Text;
        EXPECT_EQ(comparison.Quantifier, c.Quantifier) << c.Text;
        EXPECT_EQ(comparison.Negated, c.Negated) << c.Text;
        EXPECT_EQ(U8(condition->GetSqlText()), c.Printed) << c.Text;
        EXPECT_EQ(U8(condition->Clone()->GetSqlText()), c.Printed) << c.Text;
        EXPECT_EQ(U8(ParseSqlCondition(c.Printed)->GetSqlText()), c.Printed) << c.Text;
        EXPECT_EQ(U8(condition->GetLanguageText()), std::string("NOT YET IMPLEMENTED")) << c.Text;
    }
    auto contains = ParseSqlCondition("NOT CONTAINS('x' IN t.*) AND CONTAINS(:p IN *)");
    EXPECT_EQ(U8(contains->GetSqlText()), "NOT CONTAINS('x' IN t.*) AND CONTAINS(p IN *)");
    EXPECT_EQ(U8(contains->GetLanguageText()), "<Not yet implemented> AND <Not yet implemented>");
    // The table name matches without regard to case, and the bare * names no table, so it stays.
    contains->RenameTable("T", "u");
    EXPECT_EQ(U8(contains->GetSqlText()), "NOT CONTAINS('x' IN u.*) AND CONTAINS(p IN *)");
}

TEST_F(SqlQueryTest, BindingRewritesIntoExists)
{
    struct TCase {
        const char* Text;
        uint8_t Negated;
        const char* Where;
        const char* Having;
    };
    // The comparison is turned round so that the sub-query's column stands first: qty < ANY
    // becomes e > qty. ALL becomes NOT EXISTS over the opposite comparison: for qty > ALL with qty
    // 5 and e 3 and 7, the search for e >= 5 finds 7, so the answer is false. The new test goes in
    // front of an existing condition, which is put in brackets. It joins HAVING instead of WHERE
    // when the select has GROUP BY, DISTINCT or an aggregate such as MAX(e).
    const TCase cases[] = {
        {"qty > ALL (SELECT e FROM t)", 1, "e >= qty", ""},
        {"qty < ANY (SELECT e FROM t)", 0, "e > qty", ""},
        {"qty <= SOME (SELECT e FROM t)", 0, "e >= qty", ""},
        {"qty = ALL (SELECT e FROM t)", 1, "e <> qty", ""},
        {"qty IN (SELECT e FROM t WHERE w = 1)", 0, "e = qty AND (w = 1)", ""},
        {"qty NOT IN (SELECT e FROM t)", 1, "e = qty", ""},
        {"qty IN (SELECT e FROM t GROUP BY e HAVING COUNT(*) > 1)", 0, "", "e = qty AND (COUNT(*) > 1)"},
        {"qty IN (SELECT DISTINCT e FROM t WHERE w = 1)", 0, "w = 1", "e = qty"},
        {"qty IN (SELECT MAX(e) FROM t)", 0, "", "MAX(e) = qty"},
        {"EXISTS (SELECT e FROM t WHERE e = qty)", 0, "e = qty", ""},
    };
    for (const auto& c : cases) {
        auto condition = BindCondition(c.Text);
        auto& comparison = SubQueryOf(*condition);
        EXPECT_EQ(comparison.Operator, scoExists) << c.Text;
        EXPECT_EQ(comparison.Negated, c.Negated) << c.Text;
        // The compared expression now stands inside the sub-query's own condition, so nothing is
        // left on the outer side.
        EXPECT_EQ(comparison.Left, nullptr) << c.Text;
        auto& select = SelectOf(*comparison.SubQuery);
        EXPECT_EQ(select.Where ? U8(select.Where->GetSqlText()) : "", c.Where) << c.Text;
        EXPECT_EQ(select.Having ? U8(select.Having->GetSqlText()) : "", c.Having) << c.Text;
        // Evaluating needs the relation of the sub-query's result.
        try {
            // Reaching the next line means no error was raised. ADD_FAILURE records that without
            // leaving the loop, so the remaining cases still run.
            Truths(*condition);
            ADD_FAILURE() << c.Text << " evaluated";
        } catch (const EVlxEngine& e) {
            EXPECT_EQ(e.ErrorCode(), 117) << c.Text;
        }
    }
}

// The compared value of the outer record reaches the sub-query as a
// statement variable; a changed value marks the sub-query for a rerun.
TEST_F(SqlQueryTest, OuterReferences)
{
    auto condition = BindCondition("qty IN (SELECT e FROM t)");
    auto& comparison = SubQueryOf(*condition);
    TVlxSqlQuery& query = *comparison.SubQuery;
    // The size is asserted first because the lines below index the first entry.
    ASSERT_EQ(query.OuterReferences.size(), 1u);
    EXPECT_EQ(query.OuterReferences[0].RelationNo, Items);
    EXPECT_EQ(query.OuterReferences[0].Query, &query);

    // UpdateOuterReferences reads the current record of the outer table, so the record is set
    // first. Record 1 has qty 5, the value the variable holds afterwards.
    ASSERT_EQ(ItemAccessor().SetRecordNo(1), 0);
    query.UpdateOuterReferences();
    EXPECT_TRUE(query.NeedsRerun);
    EXPECT_EQ(query.OuterReferences[0].Variable->Value.Int, 5);
    // The flag is cleared by hand, so the next update shows that an unchanged value does not raise
    // it again.
    query.NeedsRerun = false;
    query.UpdateOuterReferences();
    EXPECT_FALSE(query.NeedsRerun);
    ASSERT_EQ(ItemAccessor().SetRecordNo(2), 0);
    query.UpdateOuterReferences();
    EXPECT_TRUE(query.NeedsRerun);

    // With a relation that holds the result, the comparison answers whether
    // it has rows, after rerunning the sub-query.
    int32_t reruns = 0;
    query.RerunCallback = [&] { ++reruns; };
    comparison.ResultRelation = &Table(T);
    TSqlRatings ratings {kNoRating, kNoRating, kNoRating};
    // Starting from unknown makes sure that the true below was written by Evaluate.
    uint8_t result = sqlUnknown;
    comparison.Evaluate(ratings, result);
    EXPECT_EQ(result, sqlTrue);
    // The move to record 2 left NeedsRerun set, so Evaluate calls the callback once and clears the
    // flag.
    EXPECT_EQ(reruns, 1);
    EXPECT_FALSE(query.NeedsRerun);
    // The empty cust now stands for the result, which gives false. The outer record has not moved,
    // so the rerun count stays at 1.
    comparison.ResultRelation = &Table(Cust);
    comparison.Evaluate(ratings, result);
    EXPECT_EQ(result, sqlFalse);
    EXPECT_EQ(reruns, 1);

    // Renaming the outer table renames inside the sub-query too.
    auto named = ParseSqlCondition("Items.qty IN (SELECT e FROM t WHERE t.w = Items.id)");
    // The condition is only parsed here, not bound. The outer qty and the Items.id inside the
    // sub-query are both renamed, while t.w keeps its table.
    named->RenameTable("Items", "i");
    EXPECT_EQ(U8(named->GetSqlText()), "i.qty IN (SELECT e FROM t WHERE t.w = i.id) ");
}

TEST_F(SqlQueryTest, PrepareResolvesAliases)
{
    auto query
        = ParseSqlQuery("SELECT c.name FROM cust c WHERE c.name = 'x' ORDER BY c.name DESC", &Services);
    // Prepare replaces the alias by the table name in the column list, in WHERE and in ORDER BY,
    // but FROM keeps "cust c".
    query->Prepare(Context(), 0);
    EXPECT_EQ(QueryText(*query),
              "SELECT cust.name FROM cust c WHERE cust.name = 'x' ORDER BY cust.name DESC");
    uint8_t type = 0;
    query->Bind(Context(), 0);
    query->GetColumnType("cust.name", type);
    EXPECT_EQ(type, ctString);
    // The variable still holds ctString from the call before, so this checks that an unknown
    // column name does not change it.
    query->GetColumnType("nothing", type);
    EXPECT_EQ(type, ctString);
}

TEST_F(SqlQueryTest, Refusals)
{
    EXPECT_EQ(BindError("CONTAINS('x' IN nowhere.*)"), "command 50 nowhere");
    // CONTAINS searches when bound: t has no full-text index, and "*" needs
    // a current relation.
    EXPECT_EQ(BindError("CONTAINS('x' IN t.*)"), "engine 6 ");
    EXPECT_EQ(BindError("NOT CONTAINS('x' IN *)"), "command 50 *");
    // The comparison needs one named column from the sub-query. A star, TABLE and a select in a
    // second pair of brackets are each refused with code 7, even where the inner select names a
    // single column. The argument is the printed predicate, so the blank after an IN sub-query's
    // bracket appears in the message too.
    EXPECT_EQ(BindError("qty IN (SELECT * FROM t)"), "command 7 qty IN (SELECT * FROM t) ");
    EXPECT_EQ(BindError("qty = ANY (SELECT t.* FROM t)"), "command 7 qty = ANY (SELECT t.* FROM t)");
    EXPECT_EQ(BindError("qty = ANY (TABLE t)"), "command 7 qty = ANY (TABLE t)");
    EXPECT_EQ(BindError("qty = ANY ((SELECT e FROM t))"), "command 7 qty = ANY ((SELECT e FROM t) )");
    // An unknown column inside the sub-query comes back as an engine error, not as a command error
    // like the others around it.
    EXPECT_EQ(BindError("qty IN (SELECT e FROM t WHERE nothing = 1)"), "engine 50 nothing");

    // A filter with a sub-query does not compile in the engine language.
    auto condition = BindCondition("EXISTS (SELECT e FROM t)");
    std::string code;
    // Binding has succeeded by this point; the refusal is the nonzero result of Compile on the
    // condition's engine text.
    EXPECT_NE(Compile(condition->GetLanguageText(), code, static_cast<int16_t>(Items)), 0);
}

} // namespace
