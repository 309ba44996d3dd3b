// The parsed form of a query, which occurs only as a sub-query inside a
// search condition: the command base and the query (TVlxSqlQuery) with its
// table expression (UNION, EXCEPT; TVlxSqlTableExpression), table terms
// (INTERSECT; TVlxSqlTableTerm), table primitives (a SELECT, a named table,
// a parenthesised table expression), select lists, FROM lists with joins,
// sort keys, and the two predicates that need more than a value
// expression: the comparison with a sub-query (EXISTS, IN, ANY, SOME, ALL)
// and the full-text predicate CONTAINS.
//
// The nodes parse, copy, rename, visit, bind and print themselves; binding
// rewrites a sub-query comparison into EXISTS.  A sub-query comparison has
// a value through the relation that holds its result (ResultRelation),
// which a sub-query runner produces (see TVlxSqlSubQueryRunner); without a
// runner its evaluation is refused.  CONTAINS searches the relation's
// full-text index when bound.
//
// Children are owned (a comparison owns its sub-query).  Uses the value
// expressions and conditions, the evaluation context and the relation base.
#pragma once

#include "VlxSqlConditionNodes.h"
#include "VlxSqlValueNodes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "VlxRelationSets.h"

class IVlxAccessor;
class TVlxFulltextResult;
class TVlxRelation;
class TVlxSqlQuery;

namespace VlxSqlCommands {
// Two names of one relation: the table names of their file names, compared
// without case.
bool SameTableName(const std::string& a, const std::string& b);
// Items of a comma text (quotes removed).
std::vector<std::string> CommaItems(const std::string& text);
} // namespace VlxSqlCommands

// A column of an ORDER BY.
class TVlxSqlSortKey : public TObject {
public:
    TVlxSqlSortKey(bool ascending, std::string column);
    std::unique_ptr<TVlxSqlSortKey> Clone() const;
    std::u16string GetSqlText() const;
    // A column qualified by oldName is qualified by newName.
    void ReplaceQualifier(const std::string& oldName, const std::string& newName);

    std::string Column;
    bool Ascending = true;
};

// One entry of a FROM list: a table or a join.
class TVlxSqlTableReference : public TObject {
public:
    explicit TVlxSqlTableReference(std::string tableName);
    ~TVlxSqlTableReference() override;
    std::unique_ptr<TVlxSqlTableReference> Clone() const;

    std::string GetName() const;
    bool ReferencesTable(const std::string& name) const;
    // Comma texts of names in double quotes.
    std::string GetSourceNames() const;
    std::string GetAliasNames() const;
    std::string GetTableNames() const;
    std::u16string GetSqlText() const;
    void Bind(const TSqlBinding& binding);
    void RenameTable(const std::string& oldName, const std::string& newName);
    void Accept(TVlxSyntaxNodeVisitor& visitor);
    // The (alias, table name) pairs of the tables it names.
    void CollectAliases(std::vector<std::pair<std::string, std::string>>& pairs) const;

    std::string Alias;
    std::string SourceName;
    bool IsJoin = false;
    std::string TableName;
    uint8_t JoinKind = 0; // 1 inner, 2 left outer, 3 right outer, 4 full outer
    std::unique_ptr<TVlxSqlTableReference> Left;
    std::unique_ptr<TVlxSqlTableReference> Right;
    std::unique_ptr<TVlxSearchCondition> JoinCondition;
};

class TVlxSqlTableReferenceList {
public:
    void Add(std::unique_ptr<TVlxSqlTableReference> reference);
    int32_t Count() const { return static_cast<int32_t>(Items.size()); }
    TVlxSqlTableReference& Item(int32_t index) const { return *Items[static_cast<size_t>(index)]; }
    std::string GetAliasNames() const;
    std::string GetSourceNames() const;
    std::string GetTableNames() const;

    std::vector<std::unique_ptr<TVlxSqlTableReference>> Items;
};

// An element of a select list: an expression, all columns of a table
// (TableName), or all columns (neither).
class TVlxSqlSelectElement : public TObject {
public:
    TVlxSqlSelectElement(std::string tableName, std::unique_ptr<TVlxExpression> expression);
    ~TVlxSqlSelectElement() override;
    std::unique_ptr<TVlxSqlSelectElement> Clone() const;
    std::u16string GetSqlText() const;
    void RenameTable(const std::string& oldName, const std::string& newName);

    std::string TableName;
    std::unique_ptr<TVlxExpression> Expression;
};

class TVlxSqlTablePrimitive : public TObject {
public:
    ~TVlxSqlTablePrimitive() override;

    /*  0 */ virtual std::string GetTableNames() const = 0;
    /*  1 */ virtual std::string GetAliasNames() const = 0;
    /*  2 */ virtual std::string GetSourceNames() const = 0;
    /*  3 */ virtual std::string GetName() const { return Name; }
    /*  4 */ virtual std::u16string GetSqlText() const = 0;
    /*  5 */ virtual bool IsNamedTable() const = 0;
    /*  7 */ virtual std::unique_ptr<TVlxSqlTablePrimitive> Clone() const = 0;
    /*  8 */ virtual void Simplify() = 0;
    /*  9 */ virtual void Accept(TVlxSyntaxNodeVisitor& visitor) = 0;
    /* 10 */ virtual void Prepare(const TSqlBinding&) {}
    /* 11 */ virtual void Bind(const TSqlBinding&) {}
    /* 12 */ virtual void ResolveAliases() {}

    std::string Name;
};

class TVlxSqlTableExpression;

// TABLE name, or a parenthesised table expression.
class TVlxSqlTableSimplePrimitive : public TVlxSqlTablePrimitive {
public:
    explicit TVlxSqlTableSimplePrimitive(std::string tableName);
    ~TVlxSqlTableSimplePrimitive() override;

    std::string GetTableNames() const override;
    std::string GetAliasNames() const override;
    std::string GetSourceNames() const override;
    std::string GetName() const override;
    std::u16string GetSqlText() const override;
    bool IsNamedTable() const override { return !TableName.empty(); }
    // A copy carries the alias and the nested expression too.
    std::unique_ptr<TVlxSqlTablePrimitive> Clone() const override;
    void Simplify() override;
    void Accept(TVlxSyntaxNodeVisitor& visitor) override;

    std::string TableName;
    std::string Alias;
    std::unique_ptr<TVlxSqlTableExpression> Expression;
};

// A primitive kept only as its SQL text, for a query that is read to be
// named by that text and never bound or run: a long chain of SELECTs then
// never stands as a tree.  It names no tables.
class TVlxSqlTextPrimitive : public TVlxSqlTablePrimitive {
public:
    explicit TVlxSqlTextPrimitive(std::u16string text);
    std::string GetTableNames() const override { return std::string(); }
    std::string GetAliasNames() const override { return std::string(); }
    std::string GetSourceNames() const override { return std::string(); }
    std::u16string GetSqlText() const override { return text_; }
    bool IsNamedTable() const override { return false; }
    std::unique_ptr<TVlxSqlTablePrimitive> Clone() const override;
    void Simplify() override {}
    void Accept(TVlxSyntaxNodeVisitor& visitor) override { visitor.Visit(*this); }

private:
    std::u16string text_;
};

class TVlxSqlSelectExpression : public TVlxSqlTablePrimitive {
public:
    explicit TVlxSqlSelectExpression(TVlxServices* session);
    ~TVlxSqlSelectExpression() override;

    std::string GetTableNames() const override { return FromList.GetTableNames(); }
    std::string GetAliasNames() const override { return FromList.GetAliasNames(); }
    std::string GetSourceNames() const override { return FromList.GetTableNames(); }
    std::u16string GetSqlText() const override;
    bool IsNamedTable() const override { return false; }
    std::unique_ptr<TVlxSqlTablePrimitive> Clone() const override;
    void Simplify() override;
    void Accept(TVlxSyntaxNodeVisitor& visitor) override;
    // Binds the elements' expressions (no name callback).
    void Prepare(const TSqlBinding& binding) override;
    // Binds the join conditions, Where and Having (with the callback).
    void Bind(const TSqlBinding& binding) override;
    // Aliases of the FROM list become their table names as qualifiers.
    void ResolveAliases() override;

    void AddElement(std::unique_ptr<TVlxSqlSelectElement> element);
    void SetAlias(const std::string& alias, int32_t element);
    void AddGroupExpression(std::unique_ptr<TVlxExpression> expression);
    std::unique_ptr<TVlxSearchCondition> TakeWhere() { return std::move(Where); }
    std::unique_ptr<TVlxSearchCondition> TakeHaving() { return std::move(Having); }
    bool ReferencesTable(const std::string& name) const;
    // GROUP BY, or an aggregate in the select list.
    bool HasGrouping() const;
    bool HasRaster() const { return RasterFrom != nullptr; }

    TVlxServices* Session;
    std::vector<std::unique_ptr<TVlxSqlSelectElement>> Elements;
    std::vector<std::string> Aliases; // one per element, empty when none
    TVlxSqlTableReferenceList FromList;
    std::unique_ptr<TVlxSearchCondition> Where;
    std::vector<std::unique_ptr<TVlxExpression>> GroupBy;
    std::unique_ptr<TVlxExpression> RasterFrom;
    std::unique_ptr<TVlxExpression> RasterTo;
    std::unique_ptr<TVlxExpression> RasterStep;
    std::unique_ptr<TVlxSearchCondition> Having;
    bool Distinct = false;
    TVlxRelationSet RelationSet {};
    int32_t Top = 0;
    // The comparison of a rewritten IN, ANY or ALL whose select has TOP: it
    // tests the rows TOP keeps (in the query's order), not every row, so it
    // stays out of Where and Having.  Not part of the SQL text.
    std::unique_ptr<TVlxSearchCondition> TopTest;
};

// Primitives joined by INTERSECT.
class TVlxSqlTableTerm : public TObject {
public:
    explicit TVlxSqlTableTerm(std::unique_ptr<TVlxSqlTablePrimitive> primitive);
    ~TVlxSqlTableTerm() override;
    std::unique_ptr<TVlxSqlTableTerm> Clone() const;
    std::u16string GetSqlText() const;
    // Every term of the chain.
    void Simplify();

    std::unique_ptr<TVlxSqlTablePrimitive> Primitive;
    std::unique_ptr<TVlxSqlTableTerm> Next;
    bool All = false;
    std::vector<std::string> CorrespondingColumns;

private:
    void SimplifyPrimitive();
};

// Terms joined by UNION (IsUnion) or EXCEPT.
class TVlxSqlTableExpression : public TObject {
public:
    explicit TVlxSqlTableExpression(std::unique_ptr<TVlxSqlTableTerm> firstTerm);
    ~TVlxSqlTableExpression() override;
    std::unique_ptr<TVlxSqlTableExpression> Clone() const;
    std::u16string GetSqlText() const;
    void Simplify();
    void Accept(TVlxSyntaxNodeVisitor& visitor);
    // Every primitive of the chains, in order.
    std::vector<TVlxSqlTablePrimitive*> Primitives() const;
    std::string GetTableNames() const;
    std::string GetAliasNames() const;

    std::unique_ptr<TVlxSqlTableTerm> FirstTerm;
    std::unique_ptr<TVlxSqlTableExpression> Next;
    bool IsUnion = false;
    bool All = false;
    std::vector<std::string> CorrespondingColumns;

private:
    void SimplifyTerms();
};

// One value of an outer query that an inner query reads.
struct TSqlOuterReference {
    TVlxSqlQuery* Query = nullptr; // the inner query
    int16_t RelationNo = 0;
    int16_t ColumnNo = 0;
    TVlxSqlVariable* Variable = nullptr; // lives in the variable list
    // The context the relation number belongs to (the outer one); the
    // query's own context when nullptr.
    TVlxDbContext* Context = nullptr;
};

class TVlxSqlCommand : public TObject {
public:
    explicit TVlxSqlCommand(TVlxServices* session);
    ~TVlxSqlCommand() override;

    /* 0 */ virtual std::string GetTableNames() const;
    /* 1 */ virtual std::string GetAliasNames() const { return "\"\""; }
    /* 2 */ virtual std::u16string GetSqlText() const = 0;
    /* 3 */ virtual bool ReferencesTable(const std::string& name) const;
    /* 4 */ virtual void Accept(TVlxSyntaxNodeVisitor& visitor) { visitor.Visit(*this); }
    /* 5 */ virtual bool ResolveName(TObject*, const std::string&, TVlxSqlVariable*&) { return false; }
    /* 6 */ virtual void Prepare(TVlxDbContext&, uint8_t) {}
    /* 7 */ virtual void Bind(TVlxDbContext& context, uint8_t options);
    // The column type of a (qualified) column of the command's tables; type
    // is left alone when the name does not resolve.
    /* 8 */ virtual void GetColumnType(const std::string& name, uint8_t& type) const;
    /* 9 */ virtual void Simplify() {}

    TVlxServices* Session;
    TVlxDbContext* Context = nullptr;
    std::string TableName;
    std::vector<TSqlOuterReference> OuterReferences;
    bool Bound = false;
};

class TVlxSqlQuery : public TVlxSqlCommand {
public:
    // Asked for the names this query cannot resolve itself: the inner query
    // and the name; true with the variable set when resolved.
    using TOuterResolver
        = std::function<bool(TVlxSqlQuery& inner, const std::string& name, TVlxSqlVariable*&)>;

    TVlxSqlQuery(TVlxServices* session, std::unique_ptr<TVlxSqlTableExpression> tableExpression);
    ~TVlxSqlQuery() override;
    std::unique_ptr<TVlxSqlQuery> Clone() const;

    std::string GetTableNames() const override;
    std::string GetAliasNames() const override;
    std::u16string GetSqlText() const override;
    bool ReferencesTable(const std::string& name) const override;
    void Accept(TVlxSyntaxNodeVisitor& visitor) override;
    bool ResolveName(TObject* requester, const std::string& name, TVlxSqlVariable*& variable) override;
    void Prepare(TVlxDbContext& context, uint8_t options) override;
    void Bind(TVlxDbContext& context, uint8_t options) override;
    void Simplify() override;
    // Reads the outer references' current values; a changed value marks
    // its inner query for a rerun.
    void UpdateOuterReferences();
    // The name resolved among the context's relations as an outer reference
    // of the inner query, its variable added to the list.
    static bool ResolveOuterReference(TVlxDbContext& context, TVlxSqlQuery& inner, const std::string& name,
                                      TVlxSqlVariableList& variables, TVlxSqlVariable*& variable);

    TOuterResolver OuterResolver;
    TVlxSqlVariableList* Variables = nullptr; // the statement's; own list when nil
    std::unique_ptr<TVlxSqlTableExpression> TableExpression;
    std::vector<std::unique_ptr<TVlxSqlSortKey>> SortKeys;
    std::function<void()> RerunCallback;
    bool NeedsRerun = false;

private:
    TVlxSqlVariableList ownVariables_;
};

// Renames a qualifier in every search condition it visits.
class TVlxReplaceOuterAliasVisitor : public TVlxSyntaxNodeVisitor {
public:
    TVlxReplaceOuterAliasVisitor(std::string oldName, std::string newName);
    void Visit(TObject& node) override;

    std::string OldName;
    std::string NewName;
};

// Runs the sub-query of a comparison.  Made when the comparison is bound, it
// binds the sub-query in an evaluation context of its own (over accessors of
// its own on the sub-query's tables; a name none of them has is resolved in
// the outer context as an outer reference), and refills the relation holding
// the sub-query's rows whenever the comparison asks for a rerun.  The query
// library registers the maker; without one a sub-query is bound in the outer
// context and cannot be evaluated.
class TVlxSqlSubQueryRunner {
public:
    // Binds the query: the runner, or an exception (the bind's errors, 117
    // for a sub-query the runner cannot run).
    using TFactory = std::function<std::unique_ptr<TVlxSqlSubQueryRunner>(TVlxSqlQuery& query,
                                                                          const TSqlBinding& outer)>;

    virtual ~TVlxSqlSubQueryRunner() = default;
    // The relation holding the rows of the last run (owned by the runner).
    virtual TVlxRelation* GetResultRelation() = 0;
    // Runs the sub-query again with the current values of its outer
    // references.
    virtual void Rerun() = 0;
    // From the next run on, each run also keeps the value of the select
    // list's first element on every row it gives, in the rows' order.
    virtual void CollectFirstValues() = 0;
    // Those values of the last run.
    virtual const std::vector<TVlxVariant>& FirstValues() const = 0;

    // nullptr removes the maker.
    static void RegisterFactory(TFactory factory);
    static const TFactory& GetFactory();
};

// EXISTS, IN, and comparisons with ANY, SOME or ALL over a sub-query.
//
// IN, "= ANY" and "<> ALL" over a sub-query that reads no outer value run it
// once (again only when one of its tables changes) and search its values for
// each compared value: true when one equals it, else unknown when a NULL
// made a comparison unknown, else false (NOT and "<> ALL" turn true and
// false).  The values are searched as a constant set (VlxSqlConstantSet.h)
// where they make one, else compared in turn.  Every other comparison, and
// one whose sub-query reads an outer value, is rewritten into EXISTS.
class TVlxSqlSubQueryComparison : public TVlxBooleanFactor {
public:
    TVlxSqlSubQueryComparison();
    ~TVlxSqlSubQueryComparison() override;

    // "NOT YET IMPLEMENTED": the engine language has no sub-queries.
    std::u16string GetLanguageText() const override;
    std::u16string GetSqlText() const override;
    // Refreshes the outer references (a changed value reruns the
    // sub-query), then true when the result relation has a record.  A
    // rewritten comparison without such a record is unknown when the last
    // run met a row whose test came out unknown (a NULL compared), else
    // false; NOT keeps unknown.  Refused (117) without a relation holding
    // the sub-query's result.
    void Evaluate(TSqlRatings& ratings, uint8_t& result) override;
    std::unique_ptr<TVlxBooleanFactor> Clone() const override;
    void RenameTable(const std::string& oldName, const std::string& newName) override;
    // Rewrites the comparison into EXISTS and binds the sub-query: through
    // the registered runner when there is one, which then supplies
    // ResultRelation and the rerun.
    void Bind(const TSqlBinding& binding) override;

    void SetQuantifier(uint8_t quantifier) { Quantifier = quantifier; }
    void SetSubQuery(std::unique_ptr<TVlxSqlQuery> query) { SubQuery = std::move(query); }

    uint8_t Quantifier = 0; // 1 ALL, 0 ANY and SOME
    std::unique_ptr<TVlxSqlQuery> SubQuery;
    TVlxRelation* ResultRelation = nullptr; // not owned

private:
    // Binds an uncorrelated IN, "= ANY" or "<> ALL" to run once: false, with
    // nothing changed, for any other comparison or sub-query.
    bool BindToRunOnce(const TSqlBinding& binding);
    // The answer of a comparison bound to run once, before NOT.
    uint8_t Membership();
    void RewriteToExists();
    // Points the rewritten test of the sub-query at this comparison.
    void LinkTest();
    // The runner of the bound sub-query (its context, accessors and rows).
    std::unique_ptr<TVlxSqlSubQueryRunner> runner_;
    // A row of the last run whose test came out unknown.
    bool unknownSeen_ = false;
    // Bound to run once: the sub-query's values of the last run as a set
    // (nullptr before the run), and whether the answer turns ("<> ALL").
    bool runsOnce_ = false;
    bool turned_ = false;
    const TVlxServices* services_ = nullptr;
    std::unique_ptr<TVlxSqlConstantSet> values_;
    // Outer references of a sub-query of a condition outside any query.
    TVlxSqlVariableList outerVariables_;
};

// The test a comparison with ANY, SOME, ALL or IN puts in front of its
// sub-query's WHERE (HAVING): "e op x" with e the selected value and x the
// compared one.  It evaluates as any predicate; when it comes out unknown
// (a NULL compared) on a row that the rest of the sub-query's condition
// (Rest) takes, it tells the comparison (UnknownSeen), whose answer is then
// unknown where no row matches, as SQL has it.
class TVlxSqlQuantifiedTest : public TVlxBooleanFactor {
public:
    void Evaluate(TSqlRatings& ratings, uint8_t& result) override;
    // A copy without the links (the comparison that owns the copy links it).
    std::unique_ptr<TVlxBooleanFactor> Clone() const override;

    TVlxBooleanFactor* Rest = nullptr; // not owned: the next predicate of the chain
    bool* UnknownSeen = nullptr;       // not owned
};

// CONTAINS(text IN t.*) or CONTAINS(text IN *): the records that a search
// of the relation's full-text index finds for the search text.  Binding
// resolves the relation and runs the search (through the relation's first
// full-text index); the hit set is kept with the predicate, and a record is
// true when its bit is set.  A record beyond the hit set (added since the
// search) searches again; Search does so on demand.
class TVlxSqlFulltextPredicate : public TVlxBooleanFactor {
public:
    TVlxSqlFulltextPredicate();
    ~TVlxSqlFulltextPredicate() override;

    // "<Not yet implemented>": the engine language has no such test.
    std::u16string GetLanguageText() const override;
    std::u16string GetSqlText() const override;
    void Evaluate(TSqlRatings& ratings, uint8_t& result) override;
    std::unique_ptr<TVlxBooleanFactor> Clone() const override;
    void RenameTable(const std::string& oldName, const std::string& newName) override;
    // Resolves the relation (50 when it is not open in the context) and
    // searches; the search's failure (6 without a full-text index) raises.
    void Bind(const TSqlBinding& binding) override;

    // Runs the search again over the relation's current records.
    void Search();
    // nullptr before Bind.
    const TVlxFulltextResult* GetHits() const { return Hits.get(); }
    // The relation searched, nullptr before Bind.
    int32_t GetRelationNo() const { return RelationNo; }

    std::string TableName; // empty for "*"
    IVlxAccessor* Accessor = nullptr;
    int16_t Rating = kNoRating;
    int32_t RelationNo = 0;
    std::unique_ptr<TVlxFulltextResult> Hits;

private:
    TVlxServices* services_ = nullptr;
};
