// Sub-queries run inside SQL conditions over engine tables: IN, NOT IN,
// EXISTS, NOT EXISTS and comparisons with ANY and ALL, correlated or not,
// with joins, groups, HAVING, DISTINCT, TOP and nested sub-queries; the
// customers a condition selects equal those sqlite3 selects on the same
// rows.  Then a check constraint with a sub-query on a real table, the
// result relation's rows, and the refusals.
#include "QueryFixture.h"

#include "SysUnicode.h"
#include "VlxAccessor.h"
#include "VlxCommon.h"
#include "VlxDbContext.h"
#include "VlxKeyDefs.h"
#include "VlxRelation.h"
#include "VlxResultSet.h"
#include "VlxSqlCalculation.h"
#include "VlxSqlCommand.h"
#include "VlxSqlErrors.h"
#include "VlxSqlParser.h"
#include "VlxSubQueryRunner.h"
#include "VlxTable.h"
#include "VlxTableColumns.h"

#include <cstring>
#include <functional>
#include <sqlite3.h>

namespace {

// The runner of the library, counting the runs of every runner made.
class TCountingRunner : public TVlxSqlSubQueryRunner {
public:
    TCountingRunner(TVlxSqlQuery& query, const TSqlBinding& outer, int& runs)
        : runner_(query, outer), runs_(runs)
    {
    }
    TVlxRelation* GetResultRelation() override { return runner_.GetResultRelation(); }
    void Rerun() override
    {
        ++runs_;
        runner_.Rerun();
    }
    void CollectFirstValues() override { runner_.CollectFirstValues(); }
    const std::vector<TVlxVariant>& FirstValues() const override { return runner_.FirstValues(); }

private:
    TVlxSubQueryRunner runner_;
    int& runs_;
};

class SubQueryTest : public QueryFixture {
protected:
    SubQueryTest() { TVlxSubQueryRunner::Register(); }
    ~SubQueryTest() override { TVlxSqlSubQueryRunner::RegisterFactory(nullptr); }

    std::unique_ptr<TVlxSearchCondition> Bound(const std::string& text) { return BoundOn(Customer, text); }

    // The condition bound over the relation, the current one.
    std::unique_ptr<TVlxSearchCondition> BoundOn(int32_t relation, const std::string& text)
    {
        Bind({relation});
        Context().SetCurrentRelation(static_cast<int16_t>(relation));
        TSqlParser parser;
        parser.Text = Utf8ToWide(text);
        auto condition = parser.ParseCondition(session->GetServices());
        parser.ExpectEnd();
        condition->Bind({*session->GetServices(), Context(), 0, nullptr});
        return condition;
    }

    // The ids of the customers the condition holds for.
    std::vector<TQueryRow> Selected(TVlxSearchCondition& condition)
    {
        IVlxAccessor* accessor = Context().GetAccessor(Customer);
        std::vector<TQueryRow> rows;
        for (int32_t n = 1; n <= session->GetRelation(Customer)->GetRecordCount(); ++n) {
            EXPECT_EQ(accessor->SetRecordNo(n), 0);
            if (!condition.IsTrue())
                continue;
            std::string id;
            accessor->GetRelation()->GetFieldAsText(accessor->GetRecordBuffer(), 1, id);
            rows.push_back({id});
        }
        return rows;
    }

    // A table of nullable integer columns holding the rows ("" for NULL),
    // made both here and in sqlite3: its number.
    int32_t MakeNullableTable(sqlite3* db, const std::u16string& name, const std::vector<std::string>& columns,
                              const std::vector<std::vector<std::string>>& rows)
    {
        std::vector<TVlxFieldSpec> specs(columns.size());
        std::string script = "CREATE TABLE " + WideToUtf8(name) + " (";
        for (size_t i = 0; i < columns.size(); ++i) {
            std::strcpy(specs[i].Name, columns[i].c_str());
            specs[i].Type = ftLongInt;
            specs[i].Flags = cdfNullIndicator;
            script += (i == 0 ? "" : ", ") + columns[i] + " INTEGER";
        }
        script += ");";
        EXPECT_EQ(session->CreateTable(name, u"", true, nullptr, nullptr, nullptr, specs, 100, 5, u"", 0), 0)
            << Message();
        const int32_t n = session->OpenTable(name, u"", false, false, true, 15);
        EXPECT_GT(n, 0) << Message();
        for (const auto& row : rows) {
            EXPECT_GT(Insert(n, row), 0) << Message();
            script += "INSERT INTO " + WideToUtf8(name) + " VALUES (";
            for (size_t i = 0; i < row.size(); ++i)
                script += (i == 0 ? "" : ", ") + (row[i].empty() ? std::string("NULL") : row[i]);
            script += ");";
        }
        EXPECT_EQ(sqlite3_exec(db, script.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        return n;
    }

    // sqlite3 has no ANY and ALL: their three-valued meaning spelt out over
    // the sub-query's values v, for the rows of P.
    static std::string Quantified(const std::string& op, bool all, const std::string& values)
    {
        const std::string rows = "SELECT 1 FROM (" + values + ") s WHERE ";
        const std::string unknown = "WHEN EXISTS (" + rows + "(Qty " + op + " s.v) IS NULL) THEN NULL ";
        if (all)
            return "CASE WHEN EXISTS (" + rows + "NOT (Qty " + op + " s.v)) THEN 0 " + unknown + "ELSE 1 END";
        return "CASE WHEN EXISTS (" + rows + "Qty " + op + " s.v) THEN 1 " + unknown + "ELSE 0 END";
    }

    // The condition's truth on each record of table p equals the value of
    // the sqlite3 expression on P's rows in Id order (NULL for unknown).
    void ExpectTruthsOfSqlite(sqlite3* db, int32_t p, const std::string& text, const std::string& reference)
    {
        SCOPED_TRACE(text);
        auto condition = BoundOn(p, text);
        sqlite3_stmt* statement = nullptr;
        const std::string query = "SELECT " + reference + " FROM P ORDER BY Id";
        ASSERT_EQ(sqlite3_prepare_v2(db, query.c_str(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        for (int32_t n = 1; n <= session->GetRelation(p)->GetRecordCount(); ++n) {
            ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
            const uint8_t expected = sqlite3_column_type(statement, 0) == SQLITE_NULL ? sqlUnknown
                : sqlite3_column_int(statement, 0) != 0                                 ? sqlTrue
                                                                                        : sqlFalse;
            ASSERT_EQ(Context().GetAccessor(p)->SetRecordNo(n), 0);
            TSqlRatings ratings {kNoRating, kNoRating, kNoRating};
            uint8_t result = sqlUnknown;
            condition->Evaluate(ratings, result);
            EXPECT_EQ(result, expected) << "row " << n;
        }
        sqlite3_finalize(statement);
        condition.reset();
        Context().Clear();
    }

    // From now on the runs of sub-queries are counted in runs.
    void CountRuns()
    {
        TVlxSqlSubQueryRunner::RegisterFactory([this](TVlxSqlQuery& query, const TSqlBinding& outer) {
            return std::unique_ptr<TVlxSqlSubQueryRunner>(
                std::make_unique<TCountingRunner>(query, outer, runs));
        });
    }

    int runs = 0;

    int32_t ErrorOf(const std::string& text)
    {
        try {
            Bound(text);
        } catch (const EVlxEngine& e) {
            return e.ErrorCode();
        }
        return 0;
    }
};

TEST_F(SubQueryTest, ConditionsSelectAsSqlite)
{
    struct TCase {
        const char* Engine;
        const char* Sqlite;
    };
    const TCase cases[] = {
        {"Id IN (SELECT Cust FROM Orders)", "Id IN (SELECT Cust FROM Orders)"},
        {"Id NOT IN (SELECT Cust FROM Orders)", "Id NOT IN (SELECT Cust FROM Orders)"},
        {"Id IN (SELECT o.Cust FROM Orders o WHERE o.Name > 'b')",
         "Id IN (SELECT o.Cust FROM Orders o WHERE o.Name > 'b')"},
        {"EXISTS (SELECT * FROM Orders WHERE Orders.Cust = Customer.Id)",
         "EXISTS (SELECT * FROM Orders o WHERE o.Cust = c.Id)"},
        {"NOT EXISTS (SELECT * FROM Orders WHERE Cust = Customer.Id)",
         "NOT EXISTS (SELECT * FROM Orders o WHERE o.Cust = c.Id)"},
        // An unqualified name is the sub-query's own column first.
        {"NOT EXISTS (SELECT * FROM Orders WHERE Cust = Id)",
         "NOT EXISTS (SELECT * FROM Orders o WHERE o.Cust = o.Id)"},
        {"Id = ANY (SELECT Cust FROM Orders WHERE Name >= 'c')",
         "Id IN (SELECT Cust FROM Orders WHERE Name >= 'c')"},
        {"Id < ANY (SELECT Cust FROM Orders)", "EXISTS (SELECT 1 FROM Orders WHERE Cust > c.Id)"},
        {"Id > ALL (SELECT Cust FROM Orders WHERE Cust < 3)",
         "NOT EXISTS (SELECT 1 FROM Orders WHERE Cust < 3 AND Cust >= c.Id)"},
        {"Id <> ALL (SELECT Cust FROM Orders)", "Id NOT IN (SELECT Cust FROM Orders)"},
        {"Id IN (SELECT Cust FROM Orders GROUP BY Cust HAVING COUNT(*) > 1)",
         "Id IN (SELECT Cust FROM Orders GROUP BY Cust HAVING COUNT(*) > 1)"},
        {"Id IN (SELECT MIN(Cust) FROM Orders)", "Id IN (SELECT MIN(Cust) FROM Orders)"},
        {"Id IN (SELECT MAX(Cust) FROM Orders WHERE Cust < 0)",
         "Id IN (SELECT MAX(Cust) FROM Orders WHERE Cust < 0)"},
        {"EXISTS (SELECT COUNT(*) FROM Orders WHERE Cust < 0)",
         "EXISTS (SELECT COUNT(*) FROM Orders WHERE Cust < 0)"},
        {"Id IN (SELECT DISTINCT Cust FROM Orders WHERE Name <> 'a')",
         "Id IN (SELECT DISTINCT Cust FROM Orders WHERE Name <> 'a')"},
        {"Id IN (SELECT o.Cust FROM Orders o INNER JOIN Items i ON i.OrderNo = o.Id WHERE i.Qty > 3)",
         "Id IN (SELECT o.Cust FROM Orders o JOIN Items i ON i.OrderNo = o.Id WHERE i.Qty > 3)"},
        // Columns of a missing right record read as zero (they have no null
        // indicator).
        {"EXISTS (SELECT * FROM Orders o LEFT OUTER JOIN Items i ON i.OrderNo = o.Id"
         " WHERE o.Cust = Customer.Id AND i.Qty = 0)",
         "EXISTS (SELECT * FROM Orders o LEFT JOIN Items i ON i.OrderNo = o.Id"
         " WHERE o.Cust = c.Id AND i.Id IS NULL)"},
        {"Id IN (SELECT o.Cust FROM Items i RIGHT OUTER JOIN Orders o ON i.OrderNo = o.Id WHERE i.Qty = 0)",
         "Id IN (SELECT o.Cust FROM Items i RIGHT JOIN Orders o ON i.OrderNo = o.Id WHERE i.Qty IS NULL)"},
        {"Id IN (SELECT Orders.Cust FROM Orders, Colors WHERE Colors.Id = 'red')",
         "Id IN (SELECT Orders.Cust FROM Orders, Colors WHERE Colors.Id = 'red')"},
        {"Id IN (SELECT Cust FROM Orders WHERE Orders.Id IN (SELECT OrderNo FROM Items WHERE Qty > 4))",
         "Id IN (SELECT Cust FROM Orders WHERE Orders.Id IN (SELECT OrderNo FROM Items WHERE Qty > 4))"},
        {"EXISTS (SELECT * FROM Orders WHERE Orders.Cust = Customer.Id"
         " AND NOT EXISTS (SELECT * FROM Items WHERE Items.OrderNo = Orders.Id))",
         "EXISTS (SELECT * FROM Orders o WHERE o.Cust = c.Id"
         " AND NOT EXISTS (SELECT * FROM Items i WHERE i.OrderNo = o.Id))"},
        {"EXISTS (SELECT TOP 1 Id FROM Orders WHERE Cust = Customer.Id)",
         "EXISTS (SELECT Id FROM Orders WHERE Cust = c.Id LIMIT 1)"},
        {"EXISTS (TABLE Colors) AND Id < 3", "EXISTS (SELECT * FROM Colors) AND Id < 3"},
        // TOP keeps its rows, in the order of the sub-query's ORDER BY,
        // before the comparison looks at them.
        {"Id IN (SELECT TOP 2 Cust FROM Orders)", "Id IN (SELECT Cust FROM Orders LIMIT 2)"},
        {"Id IN (SELECT TOP 3 Cust FROM Orders ORDER BY Name DESC)",
         "Id IN (SELECT Cust FROM Orders ORDER BY Name DESC LIMIT 3)"},
        {"Id IN (SELECT TOP 2 Cust FROM Orders WHERE Name > 'a' ORDER BY Name)",
         "Id IN (SELECT Cust FROM Orders WHERE Name > 'a' ORDER BY Name LIMIT 2)"},
        {"Id NOT IN (SELECT TOP 3 Cust FROM Orders ORDER BY Id DESC)",
         "Id NOT IN (SELECT Cust FROM Orders ORDER BY Id DESC LIMIT 3)"},
        {"Id > ALL (SELECT TOP 2 Cust FROM Orders ORDER BY Cust DESC)",
         "NOT EXISTS (SELECT 1 FROM (SELECT Cust FROM Orders ORDER BY Cust DESC LIMIT 2) t"
         " WHERE t.Cust >= c.Id)"},
        {"Id = ANY (SELECT TOP 1 o.Cust FROM Orders o ORDER BY o.Name DESC)",
         "Id IN (SELECT o.Cust FROM Orders o ORDER BY o.Name DESC LIMIT 1)"},
        {"Id < ANY (SELECT TOP 2 Cust FROM Orders ORDER BY Cust)",
         "EXISTS (SELECT 1 FROM (SELECT Cust FROM Orders ORDER BY Cust LIMIT 2) t WHERE t.Cust > c.Id)"},
        {"Id IN (SELECT TOP 2 Cust FROM Orders GROUP BY Cust ORDER BY Cust DESC)",
         "Id IN (SELECT Cust FROM Orders GROUP BY Cust ORDER BY Cust DESC LIMIT 2)"},
        {"Id IN (SELECT TOP 1 Cust FROM Orders GROUP BY Cust HAVING COUNT(*) > 1 ORDER BY Cust DESC)",
         "Id IN (SELECT Cust FROM Orders GROUP BY Cust HAVING COUNT(*) > 1 ORDER BY Cust DESC LIMIT 1)"},
        {"Id IN (SELECT TOP 2 DISTINCT Cust FROM Orders ORDER BY Cust DESC)",
         "Id IN (SELECT DISTINCT Cust FROM Orders ORDER BY Cust DESC LIMIT 2)"},
        {"EXISTS (SELECT TOP 1 Id FROM Orders WHERE Cust = Customer.Id ORDER BY Id DESC)",
         "EXISTS (SELECT Id FROM Orders WHERE Cust = c.Id ORDER BY Id DESC LIMIT 1)"},
        {"Name = 'Bob' OR Id IN (SELECT Cust FROM Orders WHERE Name = 'd')",
         "Name = 'Bob' OR Id IN (SELECT Cust FROM Orders WHERE Name = 'd')"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Engine);
        auto condition = Bound(c.Engine);
        EXPECT_EQ(Sorted(Selected(*condition)),
                  Sorted(Sqlite(std::string("SELECT c.Id FROM Customer c WHERE ") + c.Sqlite)));
        Context().Clear();
    }
}

// The result relation holds the sub-query's rows, rerun only when an outer
// value changes.
TEST_F(SubQueryTest, ResultRelationHoldsTheRows)
{
    auto condition = Bound("EXISTS (SELECT o.Name, Customer.Name, i.* FROM Orders o INNER JOIN Items i"
                           " ON i.OrderNo = o.Id WHERE o.Cust = Customer.Id)");
    auto& comparison = dynamic_cast<TVlxSqlSubQueryComparison&>(*condition->FirstTerm->Factor);
    TVlxRelation* result = comparison.ResultRelation;
    ASSERT_NE(result, nullptr);
    // o.Name and the three columns of Items; the outer column is no column
    // of the sub-query's tables.
    ASSERT_EQ(result->GetColumnCount(), 4);
    IVlxAccessor* accessor = Context().GetAccessor(Customer);
    ASSERT_EQ(accessor->SetRecordNo(1), 0);
    EXPECT_TRUE(condition->IsTrue());
    std::vector<TQueryRow> rows;
    std::vector<uint8_t> record(static_cast<size_t>(result->GetRecordSize()));
    for (int32_t n = 1; n <= result->GetRecordCount(); ++n) {
        ASSERT_EQ(result->ReadRecord(n, record.data()), 0);
        TQueryRow row;
        for (int32_t column = 1; column <= 4; ++column) {
            std::string text;
            result->GetFieldAsText(record.data(), column, text);
            row.push_back(text);
        }
        rows.push_back(row);
    }
    EXPECT_EQ(Sorted(rows),
              Sorted(Sqlite("SELECT o.Name, i.Id, i.OrderNo, i.Qty FROM Orders o JOIN Items i"
                            " ON i.OrderNo = o.Id WHERE o.Cust = 1")));
    ASSERT_EQ(accessor->SetRecordNo(4), 0);
    EXPECT_FALSE(condition->IsTrue());
    EXPECT_EQ(result->GetRecordCount(), 0);
}

// With an index on the compared column, a sub-query run for each outer
// value (one that reads an outer value) reads only the range of that value;
// the answers stay those of sqlite3.
TEST_F(SubQueryTest, AnIndexNarrowsTheReads)
{
    ASSERT_GE(session->GetRelation(Orders)->FindIndexForKey(KeyOf(Orders, 2), false, true), 0) << Message();
    ASSERT_GE(session->GetRelation(Items)->FindIndexForKey(KeyOf(Items, 2), false, true), 0) << Message();
    auto condition = Bound("Id IN (SELECT Cust FROM Orders WHERE Customer.Id = Customer.Id)");
    auto& comparison = dynamic_cast<TVlxSqlSubQueryComparison&>(*condition->FirstTerm->Factor);
    auto* result = dynamic_cast<TVlxResultSet*>(comparison.ResultRelation);
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(Context().GetAccessor(Customer)->SetRecordNo(1), 0);
    EXPECT_TRUE(condition->IsTrue());
    // Customer 1's two orders, not all six.
    EXPECT_EQ(result->GetPlan().RowCount, 2) << result->GetPlan().Describe();
    EXPECT_EQ(result->GetRecordCount(), 2);
    Context().Clear();

    const std::pair<const char*, const char*> cases[] = {
        {"Id IN (SELECT Cust FROM Orders WHERE Name > 'b')",
         "Id IN (SELECT Cust FROM Orders WHERE Name > 'b')"},
        {"Id IN (SELECT Cust FROM Orders WHERE Name > 'b' AND Customer.Id = Customer.Id)",
         "Id IN (SELECT Cust FROM Orders WHERE Name > 'b')"},
        {"Id NOT IN (SELECT Cust FROM Orders)", "Id NOT IN (SELECT Cust FROM Orders)"},
        {"Id NOT IN (SELECT Cust FROM Orders WHERE Customer.Id = Customer.Id)",
         "Id NOT IN (SELECT Cust FROM Orders)"},
        {"EXISTS (SELECT * FROM Orders, Items WHERE Orders.Cust = Customer.Id AND Items.OrderNo = Orders.Id"
         " AND Items.Qty > 3)",
         "EXISTS (SELECT * FROM Orders o, Items i WHERE o.Cust = c.Id AND i.OrderNo = o.Id AND i.Qty > 3)"},
        {"Id > ALL (SELECT Cust FROM Orders WHERE Cust < 3)",
         "NOT EXISTS (SELECT 1 FROM Orders WHERE Cust < 3 AND Cust >= c.Id)"},
        {"Id IN (SELECT Cust FROM Orders WHERE Cust = 2)", "Id IN (SELECT Cust FROM Orders WHERE Cust = 2)"},
    };
    for (const auto& [engine, reference] : cases) {
        SCOPED_TRACE(engine);
        auto each = Bound(engine);
        EXPECT_EQ(Sorted(Selected(*each)),
                  Sorted(Sqlite(std::string("SELECT c.Id FROM Customer c WHERE ") + reference)));
        Context().Clear();
    }
}

// A check constraint with a sub-query keeps Orders' customers real.
TEST_F(SubQueryTest, CheckConstraintWithASubQuery)
{
    TVlxServices* services = session->GetServices();
    TVlxNamedDefs checks;
    checks.Add(new TVlxCheckDef(
        "Known", TVlxCondition::CreateCondition(services, u"Cust IN (SELECT Id FROM Customer)", 5)));
    std::vector<TVlxFieldSpec> specs(2);
    std::strcpy(specs[0].Name, "Id");
    specs[0].Type = ftLongInt;
    std::strcpy(specs[1].Name, "Cust");
    specs[1].Type = ftLongInt;
    ASSERT_EQ(session->CreateTable(u"Bills", u"", true, nullptr, &checks, nullptr, specs, 100, 5, u"", 0), 0)
        << Message();
    const int32_t bills = session->OpenTable(u"Bills", u"", false, false, true, 15);
    ASSERT_GT(bills, 0) << Message();
    EXPECT_GT(Insert(bills, {"1", "2"}), 0) << Message();
    EXPECT_GT(Insert(bills, {"2", "70000"}), 0) << Message();
    EXPECT_EQ(Insert(bills, {"3", "5"}), -167);
    EXPECT_EQ(Message(), "The record violates a constraint: \"Cust IN (SELECT Id FROM Customer)\"");
    EXPECT_GT(Insert(Customer, {"5", "Eve"}), 0) << Message();
    EXPECT_GT(Insert(bills, {"3", "5"}), 0) << Message();
    EXPECT_EQ(session->GetRelation(bills)->GetRecordCount(), 3);
}

// Comparisons with ANY, ALL and IN over rows with NULLs, on both sides:
// true, false and unknown per row as sqlite3 has them (NOT keeps unknown).
TEST_F(SubQueryTest, NullsMakeQuantifiedComparisonsUnknown)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    const int32_t p = MakeNullableTable(db, u"P", {"Id", "Qty"}, {{"1", "5"}, {"2", ""}, {"3", "20"}, {"4", "1"}});
    MakeNullableTable(db, u"O", {"Pid", "Amount"}, {{"1", "3"}, {"1", "10"}, {"2", ""}, {"2", "4"}});
    const std::string pid1 = "SELECT Amount AS v FROM O WHERE Pid = 1";
    const std::pair<std::string, std::string> cases[] = {
        {"Qty > ALL (SELECT Amount FROM O WHERE Pid = 1)", Quantified(">", true, pid1)},
        {"Qty < ALL (SELECT Amount FROM O WHERE Pid = 1)", Quantified("<", true, pid1)},
        {"NOT (Qty > ALL (SELECT Amount FROM O WHERE Pid = 1))", "NOT " + Quantified(">", true, pid1)},
        {"Qty > ALL (SELECT Amount FROM O WHERE Pid = 9)",
         Quantified(">", true, "SELECT Amount AS v FROM O WHERE Pid = 9")},
        {"Qty > ALL (SELECT Amount FROM O)", Quantified(">", true, "SELECT Amount AS v FROM O")},
        {"Qty < ANY (SELECT Amount FROM O WHERE Pid = 2)",
         Quantified("<", false, "SELECT Amount AS v FROM O WHERE Pid = 2")},
        {"Qty IN (SELECT Amount FROM O WHERE Pid = 1)", "Qty IN (SELECT Amount FROM O WHERE Pid = 1)"},
        {"Qty NOT IN (SELECT Amount FROM O WHERE Pid = 1)", "Qty NOT IN (SELECT Amount FROM O WHERE Pid = 1)"},
        {"Qty NOT IN (SELECT Amount FROM O)", "Qty NOT IN (SELECT Amount FROM O)"},
        {"Qty IN (SELECT Amount FROM O WHERE Pid = 2)", "Qty IN (SELECT Amount FROM O WHERE Pid = 2)"},
        {"Qty = ANY (SELECT MAX(Amount) FROM O GROUP BY Pid)",
         Quantified("=", false, "SELECT MAX(Amount) AS v FROM O GROUP BY Pid")},
        {"Qty <> ALL (SELECT MAX(Amount) FROM O GROUP BY Pid HAVING COUNT(*) > 1)",
         Quantified("<>", true, "SELECT MAX(Amount) AS v FROM O GROUP BY Pid HAVING COUNT(*) > 1")},
    };
    for (const auto& [text, reference] : cases)
        ExpectTruthsOfSqlite(db, p, text, reference);
    Context().Clear();
    sqlite3_close(db);
}

// With an index on the sub-query's column, an IN, "= ANY" or "<> ALL" run
// for each outer value reads the range of the compared value, and where it
// finds no row, the rows that make the comparison unknown (a NULL in the
// column, or any row for a NULL value): the same truths as without the
// index, as run once (no outer value read) and as sqlite3.
TEST_F(SubQueryTest, AnIndexKeepsNullsUnknown)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    const int32_t p
        = MakeNullableTable(db, u"P", {"Id", "Qty"}, {{"1", "3"}, {"2", ""}, {"3", "20"}, {"4", "4"}, {"5", "10"}});
    const int32_t o = MakeNullableTable(db, u"O", {"Pid", "Amount"},
                                        {{"1", "3"}, {"1", "10"}, {"2", ""}, {"2", "4"}, {"3", "7"}});
    ASSERT_GE(session->GetRelation(o)->FindIndexForKey(KeyOf(o, 2), false, true), 0) << Message();
    // Each sub-query as written and reading an outer value ("P.Id = P.Id").
    const std::pair<std::string, std::string> cases[] = {
        {"Qty IN (SELECT Amount FROM O WHERE 1 = 1)", "Qty IN (SELECT Amount FROM O)"},
        {"Qty NOT IN (SELECT Amount FROM O WHERE 1 = 1)", "Qty NOT IN (SELECT Amount FROM O)"},
        {"Qty IN (SELECT Amount FROM O WHERE Pid = 1)", "Qty IN (SELECT Amount FROM O WHERE Pid = 1)"},
        {"Qty NOT IN (SELECT Amount FROM O WHERE Pid = 1)", "Qty NOT IN (SELECT Amount FROM O WHERE Pid = 1)"},
        {"Qty IN (SELECT Amount FROM O WHERE Pid = 9)", "Qty IN (SELECT Amount FROM O WHERE Pid = 9)"},
        {"NOT (Qty = ANY (SELECT Amount FROM O WHERE 1 = 1))",
         "NOT " + Quantified("=", false, "SELECT Amount AS v FROM O")},
        {"Qty = ANY (SELECT Amount FROM O WHERE Pid = 2)",
         Quantified("=", false, "SELECT Amount AS v FROM O WHERE Pid = 2")},
        {"Qty <> ALL (SELECT Amount FROM O WHERE Pid = 2)",
         Quantified("<>", true, "SELECT Amount AS v FROM O WHERE Pid = 2")},
    };
    for (const auto& [text, reference] : cases) {
        ExpectTruthsOfSqlite(db, p, text, reference);
        std::string correlated = text;
        correlated.insert(correlated.find(" WHERE ") + 7, "P.Id = P.Id AND ");
        ExpectTruthsOfSqlite(db, p, correlated, reference);
    }

    // A match is still read through the index alone: one row for Qty 3.
    auto condition = BoundOn(p, "Qty IN (SELECT Amount FROM O WHERE P.Id = P.Id)");
    auto& comparison = dynamic_cast<TVlxSqlSubQueryComparison&>(*condition->FirstTerm->Factor);
    auto* result = dynamic_cast<TVlxResultSet*>(comparison.ResultRelation);
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(Context().GetAccessor(p)->SetRecordNo(1), 0);
    EXPECT_TRUE(condition->IsTrue());
    EXPECT_EQ(result->GetPlan().RowCount, 1) << result->GetPlan().Describe();
    condition.reset();
    Context().Clear();
    sqlite3_close(db);
}

// IN, NOT IN, "= ANY" and "<> ALL" over a sub-query that reads no outer
// value run it once for all records (again after its table changed), with
// NULLs on both sides, groups, HAVING, DISTINCT and TOP: the truths of
// sqlite3.  The same sub-queries reading an outer value run for each
// record, with the same truths.  Eleven values make a set; the sub-queries
// with fewer are compared in turn.
TEST_F(SubQueryTest, UncorrelatedInRunsOnce)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    const int32_t p = MakeNullableTable(
        db, u"P", {"Id", "Qty"},
        {{"1", "3"}, {"2", ""}, {"3", "20"}, {"4", "4"}, {"5", "10"}, {"6", "21"}, {"7", "22"}, {"8", "-4"}});
    const std::vector<std::vector<std::string>> amounts
        = {{"1", "3"},  {"1", "10"}, {"2", ""},   {"2", "4"},  {"3", "7"},  {"3", "12"},
           {"4", "15"}, {"4", "16"}, {"5", "17"}, {"5", "18"}, {"6", "19"}, {"6", "21"}};
    const int32_t o = MakeNullableTable(db, u"O", {"Pid", "Amount"}, amounts);
    // "@" stands where the outer value is read: "WHERE @" or "AND @".
    const std::pair<std::string, std::string> cases[] = {
        {"Qty IN (SELECT Amount FROM O @)", "Qty IN (SELECT Amount FROM O)"},
        {"Qty NOT IN (SELECT Amount FROM O @)", "Qty NOT IN (SELECT Amount FROM O)"},
        {"NOT (Qty IN (SELECT Amount FROM O @))", "NOT (Qty IN (SELECT Amount FROM O))"},
        {"Qty IN (SELECT Amount FROM O WHERE Amount IS NOT NULL @)",
         "Qty IN (SELECT Amount FROM O WHERE Amount IS NOT NULL)"},
        {"Qty NOT IN (SELECT Amount FROM O WHERE Amount IS NOT NULL @)",
         "Qty NOT IN (SELECT Amount FROM O WHERE Amount IS NOT NULL)"},
        {"Qty IN (SELECT Amount FROM O WHERE Pid < 3 @)", "Qty IN (SELECT Amount FROM O WHERE Pid < 3)"},
        {"Qty NOT IN (SELECT Amount FROM O WHERE Pid < 3 @)",
         "Qty NOT IN (SELECT Amount FROM O WHERE Pid < 3)"},
        {"Qty NOT IN (SELECT Amount FROM O WHERE Pid > 2 @)",
         "Qty NOT IN (SELECT Amount FROM O WHERE Pid > 2)"},
        {"Qty IN (SELECT Amount FROM O WHERE Pid = 9 @)", "Qty IN (SELECT Amount FROM O WHERE Pid = 9)"},
        {"Qty NOT IN (SELECT Amount FROM O WHERE Pid = 9 @)",
         "Qty NOT IN (SELECT Amount FROM O WHERE Pid = 9)"},
        {"Qty = ANY (SELECT Amount FROM O @)", "Qty IN (SELECT Amount FROM O)"},
        {"Qty <> ALL (SELECT Amount FROM O WHERE Pid > 2 @)",
         "Qty NOT IN (SELECT Amount FROM O WHERE Pid > 2)"},
        {"Qty + 1 IN (SELECT Amount FROM O @)", "Qty + 1 IN (SELECT Amount FROM O)"},
        {"Qty IN (SELECT Amount - 1 FROM O @)", "Qty IN (SELECT Amount - 1 FROM O)"},
        {"Qty IN (SELECT MAX(Amount) FROM O @ GROUP BY Pid)",
         "Qty IN (SELECT MAX(Amount) FROM O GROUP BY Pid)"},
        {"Qty NOT IN (SELECT MIN(Amount) FROM O @ GROUP BY Pid HAVING COUNT(*) > 1)",
         "Qty NOT IN (SELECT MIN(Amount) FROM O GROUP BY Pid HAVING COUNT(*) > 1)"},
        {"Qty IN (SELECT COUNT(*) FROM O @ GROUP BY Pid)", "Qty IN (SELECT COUNT(*) FROM O GROUP BY Pid)"},
        {"Qty IN (SELECT DISTINCT Amount FROM O WHERE Pid > 1 @)",
         "Qty IN (SELECT DISTINCT Amount FROM O WHERE Pid > 1)"},
        {"Qty IN (SELECT TOP 3 Amount FROM O @ ORDER BY Amount DESC)",
         "Qty IN (SELECT Amount FROM O ORDER BY Amount DESC LIMIT 3)"},
        {"Qty NOT IN (SELECT TOP 2 Amount FROM O @ ORDER BY Amount)",
         "Qty NOT IN (SELECT Amount FROM O ORDER BY Amount LIMIT 2)"},
        {"Qty NOT IN (SELECT TOP 9 Amount FROM O WHERE Pid > 1 @ ORDER BY Amount DESC)",
         "Qty NOT IN (SELECT Amount FROM O WHERE Pid > 1 ORDER BY Amount DESC LIMIT 9)"},
        {"Qty IN (SELECT TOP 2 MAX(Amount) FROM O @ GROUP BY Pid ORDER BY Pid DESC)",
         "Qty IN (SELECT MAX(Amount) FROM O GROUP BY Pid ORDER BY Pid DESC LIMIT 2)"},
    };
    CountRuns();
    for (const auto& [text, reference] : cases) {
        for (const bool correlated : {false, true}) {
            std::string engine = text;
            const size_t at = engine.find('@');
            const bool and_ = engine.rfind(" WHERE ", at) != std::string::npos;
            engine.replace(at, 1,
                           std::string(and_ ? "AND " : "WHERE ") + (correlated ? "P.Id = P.Id" : "1 = 1"));
            runs = 0;
            ExpectTruthsOfSqlite(db, p, engine, reference);
            if (correlated)
                EXPECT_GT(runs, 1) << engine;
            else
                EXPECT_EQ(runs, 1) << engine;
        }
    }

    // A change of the sub-query's table runs it again.
    auto condition = BoundOn(p, "Qty IN (SELECT Amount FROM O)");
    runs = 0;
    ASSERT_EQ(Context().GetAccessor(p)->SetRecordNo(3), 0);
    EXPECT_FALSE(condition->IsTrue());
    EXPECT_GT(Insert(o, {"7", "20"}), 0) << Message();
    EXPECT_TRUE(condition->IsTrue());
    ASSERT_EQ(Context().GetAccessor(p)->SetRecordNo(1), 0);
    EXPECT_TRUE(condition->IsTrue());
    EXPECT_EQ(runs, 2);
    condition.reset();
    Context().Clear();
    sqlite3_close(db);
}

// A check's condition refuses a set operator in a sub-query where the
// parser reads it, with the error that binding the whole text gives: 117
// where binding reaches the runner, else binding's own error (7 for an IN
// or ANY over a query that does not begin with a SELECT of an expression).
TEST_F(SubQueryTest, SetOperatorsAreRefusedWhereRead)
{
    auto codeOf = [](const std::function<void()>& step) -> int32_t {
        try {
            step();
        } catch (const ESqlParser& e) {
            return e.ErrorCode;
        } catch (const EVlxEngine& e) {
            return e.ErrorCode();
        }
        return 0;
    };
    const char* texts[] = {
        "Id IN (SELECT Cust FROM Orders UNION SELECT Id FROM Items)",
        "Id = ANY (SELECT Cust FROM Orders INTERSECT SELECT Id FROM Items)",
        "EXISTS (TABLE Orders EXCEPT TABLE Orders)",
        "EXISTS ((SELECT * FROM Orders) UNION SELECT * FROM Orders)",
        "Id IN (SELECT * FROM Orders UNION SELECT * FROM Items)",
        "Id IN (TABLE Orders UNION TABLE Items)",
        "Id > ALL ((SELECT Cust FROM Orders) UNION SELECT Id FROM Items)",
        "Id IN (SELECT Cust FROM Orders WHERE Cust IN (SELECT Id FROM Items EXCEPT SELECT Id FROM Items))",
        "Id IN (SELECT * FROM Orders WHERE Cust IN (SELECT Id FROM Items UNION SELECT Id FROM Items))",
        "Name > 'a' AND EXISTS (SELECT Cust FROM Orders UNION ALL SELECT Id FROM Items)",
    };
    for (const char* text : texts) {
        const int32_t bound = codeOf([&] { Bound(text); });
        Context().SetCurrentRelation(static_cast<int16_t>(Customer));
        TVlxSqlCondition check(session->GetServices(), Utf8ToWide(text));
        EXPECT_EQ(codeOf([&] { check.Prepare(Context()); }), bound) << text;
        EXPECT_NE(bound, 0) << text;
    }
    // The rest of the text, which ends too early, is not read.
    const char* unfinished = "EXISTS (TABLE Orders UNION TABLE Items) AND (";
    EXPECT_NE(codeOf([&] { Bound(unfinished); }), 117);
    TVlxSqlCondition check(session->GetServices(), Utf8ToWide(unfinished));
    EXPECT_EQ(codeOf([&] { check.Prepare(Context()); }), 117);
}

TEST_F(SubQueryTest, Refusals)
{
    EXPECT_EQ(ErrorOf("Id IN (SELECT Cust FROM Orders UNION SELECT Id FROM Items)"), 117);
    EXPECT_EQ(ErrorOf("EXISTS (SELECT * FROM Orders a, Orders b)"), 117);
    EXPECT_EQ(ErrorOf("Id IN (SELECT Cust FROM Nowhere)"), 50);
    EXPECT_EQ(ErrorOf("Id IN (SELECT Cust FROM Orders WHERE Nothing = 1)"), 50);
    // A table a bound sub-query reads stays open while the sub-query lives.
    {
        auto bound = Bound("Id IN (SELECT Cust FROM Colors, Orders)");
        EXPECT_EQ(session->CloseRelation(Colors, true, true), -175);
        Context().Clear();
    }
    EXPECT_EQ(session->CloseRelation(Colors, true, true), 0) << Message();
    // Without a runner the sub-query binds but cannot be evaluated.
    TVlxSqlSubQueryRunner::RegisterFactory(nullptr);
    Bind({Orders});
    auto condition = Bound("Id IN (SELECT Cust FROM Orders)");
    try {
        condition->IsTrue();
        ADD_FAILURE() << "evaluated";
    } catch (const EVlxEngine& e) {
        EXPECT_EQ(e.ErrorCode(), 117);
    }
}

} // namespace
