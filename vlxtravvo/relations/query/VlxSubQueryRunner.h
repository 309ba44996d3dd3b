// The runner of a sub-query inside an SQL condition (IN, EXISTS, and
// comparisons with ANY, SOME or ALL, which binding has rewritten into
// EXISTS).  It gives the sub-query an evaluation context of its own, with an
// accessor of its own on every table of the FROM list, joins them in a
// query execution plan (a comma as a cross product, JOIN ... ON as a join
// whose ON condition tests each right row), binds the sub-query there (a
// name that none of its tables has is the outer context's, an outer
// reference) and, on each rerun, takes the plan's rows that pass WHERE into
// a result set: grouped by GROUP BY (one group without it when the select
// list has an aggregate) or by the select list under DISTINCT, each group
// tested by HAVING, at most TOP rows: under TOP the rows in the order of
// the query's ORDER BY, and the test of a rewritten comparison applied to
// the rows TOP keeps.  Asked to, a run also keeps the value of the select
// list's first element on each row it gives.  The sub-query runs again when an
// outer value or the records of one of its tables changed.  Without joins,
// a table that WHERE compares with an outer value or a literal (col = x
// among its ANDed terms) is read through an index on that column, when one
// exists, in the range of the value.  When the test of an IN or "= ANY"
// narrowed the read that way and found no row, the rows outside the range
// that make the test unknown are read as well (those whose column is NULL,
// or, for a NULL compared value, all of them), so that the comparison is
// unknown where SQL has it unknown; a match needs no second read.
//
// A sub-query of one SELECT (or TABLE t) is run; UNION, EXCEPT and
// INTERSECT, a table named twice and more than 16 tables are refused with
// 117.  The rows are what the comparison needs: the result relation's record
// count.  Its columns are the select list's columns (plain columns, t.* and
// *); a computed element has no column there.
//
// Uses the plan and the result set of this library, the local session (its
// tables and accessors) and the SQL statement tree.
#pragma once

#include "VlxSqlCommand.h"

#include <memory>
#include <string>
#include <vector>

class TVlxAccessor;
class TVlxDbContext;
class TVlxLocalSession;
class TVlxQueryExecutionPlan;
class TVlxResultSet;
class TVlxSqlSelectExpression;
class TVlxSqlTableReference;
struct TVlxVariant;

class TVlxSubQueryRunner : public TVlxSqlSubQueryRunner {
public:
    // Builds the context and the plan and binds the query in it.
    TVlxSubQueryRunner(TVlxSqlQuery& query, const TSqlBinding& outer);
    ~TVlxSubQueryRunner() override;

    TVlxRelation* GetResultRelation() override;
    void Rerun() override;
    void CollectFirstValues() override { collecting_ = true; }
    const std::vector<TVlxVariant>& FirstValues() const override { return firstValues_; }

    // Installs TVlxSubQueryRunner as the maker of sub-query runners.
    static void Register();

private:
    struct TTable {
        int32_t RelationNo;
        TVlxRelation* Relation;
        std::unique_ptr<TVlxAccessor> Accessor;
    };

    void AddTable(const std::string& name);
    void AddReference(TVlxSqlTableReference& reference);
    void BuildReference(TVlxQueryExecutionPlan& plan, TVlxSqlTableReference& reference);
    void NarrowByIndexes(TVlxQueryExecutionPlan& plan);
    void ReadRowsOfUnknownTests(TVlxQueryExecutionPlan& plan);
    void AddColumns();
    void AddRelationColumns(const TTable& table);
    bool TablesAreOpen() const;
    std::vector<int32_t> CurrentRow() const;
    void PlaceOn(const std::vector<int32_t>& row);
    std::string GroupKey(bool grouped) const;
    void PlaceOnGroup(const std::vector<std::vector<int32_t>>& rows);
    void ResolveSortKeys();
    std::vector<TVlxVariant> SortValues() const;
    void RunWithTop();
    // Takes the row into the result (and its first value, when collecting).
    void Take(const std::vector<int32_t>& row);

    TVlxSqlQuery& query_;
    TVlxLocalSession* session_ = nullptr;
    TVlxSqlSelectExpression* select_ = nullptr; // nullptr for TABLE t
    std::unique_ptr<TVlxDbContext> context_;
    std::vector<TTable> tables_;
    std::unique_ptr<TVlxResultSet> result_;
    // The columns of ORDER BY, read when TOP picks the rows.
    struct TSortColumn {
        int32_t RelationNo = 0;
        int32_t ColumnNo = 0;
        bool Ascending = true;
    };
    std::vector<TSortColumn> sortColumns_;

    // The test of a rewritten comparison that narrowed the read of its
    // column's table to the range of the compared value.
    struct TNarrowingTest {
        TVlxSqlQuantifiedTest* Test = nullptr;
        TVlxExpression* Compared = nullptr;
        int32_t RelationNo = 0;
        bool ColumnHoldsNull = false;
    };
    TNarrowingTest narrowingTest_;

    bool collecting_ = false;
    std::vector<TVlxVariant> firstValues_;
};
