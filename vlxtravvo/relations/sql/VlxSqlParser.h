// TSqlParser: the SQL front end.  The scanner half (VlxSqlScanner.cpp)
// splits a UTF-16 text into tokens of the vocabulary (VlxSqlVocabulary.h);
// the grammar half (VlxSqlParserRules.cpp) reads them by recursive descent
// into the trees of value expressions and search conditions.  Every syntax
// error is an exception at the current token's row and column (ESqlParser,
// EVlxSqlUnexpectedToken).
//
// Calling order: create, assign Text (and LocalNumberFormat and
// RefuseUnterminated where wanted), then ParseCondition, or Start followed
// by ParseExpression; then ExpectEnd where the whole text must be consumed.
// The trees outlive the parser; a parser that raised is only inspected
// (row, column), never reused.
//
// Chains (OR, AND, + and -, *, /, UNION, EXCEPT, INTERSECT) are read in
// loops; brackets, calls, CASE, sub-queries and joins nest at most
// VlxSqlLimits::kMaxNesting levels deep (ESqlParser 60 at the token that
// goes deeper).
//
// No statement is parsed: a query occurs only inside a condition, as a
// sub-query (VlxSqlParserQueries.cpp).
//
// A path that refuses some constructs sets the switches below, so that a
// long text is refused where the construct is read instead of after the
// whole text was parsed and bound: set operators in sub-queries,
// predicates checked as soon as they are read, long CASEs.
#pragma once

#include "VlxSqlCommand.h"
#include "VlxSqlConditionNodes.h"
#include "VlxSqlFunctions.h"
#include "VlxSqlValueNodes.h"
#include "VlxSqlVocabulary.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TVlxServices;

class TSqlParser {
public:
    TSqlParser() = default;

    // ---- the grammar

    // Stores the session, Position 1, reads the first token.
    void Start(TVlxServices* session);
    // Start, then a search condition; what follows is not examined.
    std::unique_ptr<TVlxSearchCondition> ParseCondition(TVlxServices* session);
    // An expression from the current token.
    std::unique_ptr<TVlxExpression> ParseExpression();
    // The current token must be the end of the statement.
    void ExpectEnd();
    // A query (a sub-query's text), for the session.
    std::unique_ptr<TVlxSqlQuery> ParseQuery(TVlxServices* session);
    // The current token must be of the kind (else Unexpected); reads on.
    void Expect(TSqlToken kind);
    // The same test without reading on.
    void Check(TSqlToken kind);
    // An identifier, a name or a string, else Unexpected(name).
    void CheckName();

    // ---- the scanner

    void NextToken();
    void SaveState();
    void RestoreState();
    // 1-based row and column of the current token; its line (8-bit).
    int32_t TokenRow() const;
    int32_t TokenColumn() const;
    std::string TokenLine() const;
    [[noreturn]] void RaiseSyntaxError(int16_t code, const std::string& argument) const;
    [[noreturn]] void Unexpected(TSqlToken expected) const;

    // ---- the vocabulary (VlxSqlVocabulary.h)
    static std::string TokenName(TSqlToken kind) { return VlxSqlVocabulary::TokenName(kind); }
    static uint8_t FindDataType(const std::string& name) { return VlxSqlVocabulary::FindDataType(name); }
    static std::string DataTypeName(uint8_t code) { return VlxSqlVocabulary::DataTypeName(code); }
    static uint8_t SqlTypeToColumnType(uint8_t code) { return VlxSqlVocabulary::SqlTypeToColumnType(code); }
    static uint8_t FindStdFunction(const std::string& name)
    {
        return VlxSqlVocabulary::FindStdFunction(name);
    }
    static uint8_t StdFunctionArgCount(uint8_t kind) { return VlxSqlVocabulary::StdFunctionArgCount(kind); }

    // The locale's decimal separator that numbers may hold while
    // LocalNumberFormat is on: an engine setting, "." unless set, never
    // read from the process locale.
    static char16_t LocaleDecimalSeparator();
    static void SetLocaleDecimalSeparator(char16_t separator);

    // ---- state

    TVlxServices* Session = nullptr; // not owned
    bool QuestionMarkParameters = false;
    bool LocalNumberFormat = false;
    // A string, a quoted or bracketed name or a block comment that the end
    // of the text cuts off is refused (ESqlParser 97 at its start) instead
    // of ending there: for texts being set now, while stored texts read as
    // they always did.
    bool RefuseUnterminated = false;
    // Set once a sub-query or CONTAINS was read.
    bool ReadQueryPredicate = false;
    // The sub-query runner runs one SELECT (or TABLE) each: a sub-query
    // whose binding would reach it with UNION, EXCEPT or INTERSECT is
    // refused with EVlxEngine 117 at the set operator (one that binding
    // refuses with 7 first, an IN or ANY/ALL over a query that does not
    // begin with a SELECT of an expression, or one inside such a query, is
    // left to binding).
    bool RefuseSetOperators = false;
    // Sub-queries are read to be named only (a path that refuses them by
    // their SQL text, never binds them): each table primitive is kept as its
    // text (TVlxSqlTextPrimitive) once read, a chain of UNION and EXCEPT as
    // one such primitive.
    bool QueriesAsText = false;
    // Called with each predicate of the outermost condition (a member of
    // its AND and OR chains) as soon as it has been read; may raise.
    std::function<void(TVlxBooleanFactor&)> CheckPredicate;
    // A CASE outside sub-queries with more WHENs than this is refused with
    // EVlxEngine 60 at the WHEN past the limit; 0: no limit.
    size_t MaxCaseBranches = 0;
    // The length past which the engine-language text written from the
    // condition is refused; 0: not written.  Outside sub-queries, the
    // values of IN lists are written separated by ", ", so a text of more
    // values than make that many characters of separators alone is refused
    // (EVlxEngine 60) at the value past the limit.
    size_t MaxLanguageText = 0;
    std::u16string Text;
    int32_t ParameterCount = 0;
    int32_t Position = 0; // next unread character, 1-based
    std::u16string TokenText;
    int32_t TokenStart = 0;
    TSqlToken Token = sqEndOfStatement;

private:
    // One level deeper in the grammar for as long as it lives; raises 60 at
    // the current token past the limit.
    class TLevel {
    public:
        explicit TLevel(TSqlParser& parser);
        ~TLevel();
        TLevel(const TLevel&) = delete;
        TLevel& operator=(const TLevel&) = delete;

    private:
        TSqlParser& parser_;
    };

    // The sub-query being read, for as long as it lives.
    class TQueryScope {
    public:
        TQueryScope(TSqlParser& parser, bool exists);
        ~TQueryScope();
        TQueryScope(const TQueryScope&) = delete;
        TQueryScope& operator=(const TQueryScope&) = delete;

        bool Exists;
        // Until its first SELECT's elements (or another first primitive)
        // have been read.
        bool AwaitingFirst = true;
        // Its set operators are refused where they are read.
        bool RefusesSetOperators = false;
        TQueryScope* Outer;

    private:
        TSqlParser& parser_;
    };

    struct TSavedState {
        int32_t Position = 0;
        TSqlToken Token = sqEndOfStatement;
        std::u16string TokenText;
        int32_t TokenStart = 0;
    };

    // Scanner helpers.
    char16_t CharAt(int32_t position) const { return Text[static_cast<size_t>(position - 1)]; }
    bool InText(int32_t position) const
    {
        return position >= 1 && position <= static_cast<int32_t>(Text.size());
    }
    void ScanNumber();
    void ScanQuoted(char16_t opening);
    void ScanIdentifier();
    void ScanParameter();
    void SkipLineComment();
    void SkipBlockComment();
    // Raises 97 for the unterminated block that starts at TokenStart.
    [[noreturn]] void RaiseUnterminated() const;

    // Grammar rules.
    std::unique_ptr<TVlxSearchCondition> SearchCondition();
    void BooleanTerm(TVlxBooleanTerm& term);
    // A predicate, handed to CheckPredicate when it is one of the
    // outermost condition's.
    std::unique_ptr<TVlxBooleanFactor> BooleanFactor();
    std::unique_ptr<TVlxBooleanFactor> Predicate();
    std::unique_ptr<TVlxSqlValueSet> ValueList();
    // One item of a value list: a literal that the item is made of alone is
    // added as such (as Factor reads it), anything else as an expression.
    void ListItem(TVlxSqlValueSet& set);
    std::unique_ptr<TVlxExpression> Expression();
    // Reads an expression into a node held in place.
    void Expression(TVlxExpression& expression);
    void Term(TVlxTerm& term);
    std::unique_ptr<TVlxFactor> Factor();
    // A column, a function, or a typed literal (DATE '...').
    std::unique_ptr<TVlxSimpleFactor> ColumnFactor();
    std::unique_ptr<TVlxSqlCaseOperation> CaseExpression();
    // Raises 60 before a WHEN past MaxCaseBranches.
    void CheckCaseBranches(const TVlxSqlCaseOperation& node) const;
    std::unique_ptr<TVlxFunction> StdFunction(uint8_t kind);
    std::unique_ptr<TVlxFunction> EngineFunction(int32_t resWord);
    std::unique_ptr<TVlxFunction> UserAggregate(int32_t classId);
    void ArgumentList(TVlxFunction& function, int32_t minimum, int32_t maximum);
    std::unique_ptr<TVlxSqlColumnDefinition> DataType();
    // An integer read from the current token's text; fallback when it does
    // not read.
    int32_t TokenInteger(int32_t fallback) const;
    uint8_t LiteralNumberType(std::u16string& text);
    // Queries.
    std::unique_ptr<TVlxBooleanFactor> FulltextPredicate(uint8_t negated);
    // A sub-query (of EXISTS when exists).
    std::unique_ptr<TVlxSqlQuery> Query(bool exists = false);
    std::unique_ptr<TVlxSqlTableExpression> TableExpression();
    std::unique_ptr<TVlxSqlTableExpression> TableExpressionText();
    std::unique_ptr<TVlxSqlTableTerm> TableTerm();
    // Decides, at the current sub-query's first primitive (first: a SELECT
    // whose elements have been read), whether its set operators are refused
    // where they are read; CheckSetOperator raises 117 where they are.
    void DecideSetOperators(const TVlxSqlSelectExpression* first);
    void CheckSetOperator() const;
    // A table primitive, as text when QueriesAsText is set.
    std::unique_ptr<TVlxSqlTablePrimitive> TablePrimitive();
    std::unique_ptr<TVlxSqlTablePrimitive> TablePrimitiveTree();
    std::unique_ptr<TVlxSqlSelectExpression> SelectExpression();
    std::unique_ptr<TVlxSqlSelectElement> SelectItem();
    std::string DottedName();
    std::unique_ptr<TVlxSqlTableReference> TableReference();
    std::string TableName();
    std::unique_ptr<TVlxSqlTableReference> JoinTail(std::unique_ptr<TVlxSqlTableReference> left);
    std::unique_ptr<TVlxSqlSortKey> SortKey();
    std::vector<std::string> ColumnList();
    // UNION, EXCEPT and INTERSECT: ALL and CORRESPONDING [BY (columns)].
    void SetOperatorOptions(bool& all, std::vector<std::string>& columns);
    // A list item: one "," in front of it is skipped.
    void SkipListComma();
    bool IsJoinWord() const;
    std::string TokenTextAnsi() const;

    TSavedState saved_;
    // The last identifier found to name no typed literal, function or
    // aggregate: long conditions name the same columns over and over.
    std::u16string lastColumnWord_;
    int32_t nesting_ = 0;
    // Predicates being read (CheckPredicate set only).
    int32_t openPredicates_ = 0;
    TQueryScope* query_ = nullptr;
    // The characters of IN list separators read outside sub-queries.
    size_t listSeparators_ = 0;
    size_t copiedNodes_ = 0;
    size_t predicates_ = 0;
};

namespace VlxSqlParse {

// The qualifier of a column written "qualifier.column": the part after the
// last "\", "/" or ":" (the file name of a path), without a ".dat" that ends
// it (compared without case).
std::u16string ReduceQualifier(const std::u16string& qualifier);

} // namespace VlxSqlParse
