// The parsed form of an SQL search condition: an OR chain
// (TVlxSearchCondition) of AND chains (TVlxBooleanTerm) of predicates
// (TVlxBooleanFactor), each comparing value expressions.
//
// Conditions evaluate in three-valued logic (0 false, 1 true, 2 unknown)
// and report, per truth value, the earliest relation whose columns decided
// it (the ratings).  AND chains stop at the first result that is not true,
// OR chains at the first true one, and the last result evaluated is the
// chain's: so "unknown AND false" is unknown.  They render as SQL text and
// as engine-language text; a cursor filter written in SQL runs as that
// engine-language text, which therefore names only columns and literals
// the engine language reads back as written.
//
// Children are owned; one thread evaluates a tree at a time.  Uses the value
// expressions of VlxSqlValueNodes.h and the session's solver.
#pragma once

#include "VlxSqlValueNodes.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

// Comparison operator codes (a predicate's Operator).
enum : uint8_t {
    scoNone = 0,
    scoIsNull = 1,
    scoIsNotNull = 2,
    scoEqual = 3,
    scoEqualOrBothNull = 4,
    scoNotEqual = 5,
    scoLess = 6,
    scoLessEqual = 7,
    scoGreater = 8,
    scoGreaterEqual = 9,
    scoIn = 10,
    scoBetween = 11,
    scoLike = 12,
    scoHas = 13,
    scoContains = 14,
    scoFulltextRank = 15,
    scoExists = 16,
};

// Three-valued results.
enum : uint8_t {
    sqlFalse = 0,
    sqlTrue = 1,
    sqlUnknown = 2,
};

// Per truth value, the smallest relation position seen while predicates
// came out with it; kNoRating for none.
using TSqlRatings = std::array<int16_t, 3>;

namespace VlxSqlOperators {
std::u16string OperatorSqlName(uint8_t code);
std::u16string OperatorLanguageName(uint8_t code);
uint8_t NegateOperator(uint8_t code);
uint8_t MirrorOperator(uint8_t code);
} // namespace VlxSqlOperators

class TVlxSearchCondition;
class TVlxSqlConstantSet;
// A run of predicates comparing one column with constants, answered with a
// set of the constants (VlxSqlConstantRun.h).
struct TSqlConstantRun;

// One predicate.
class TVlxBooleanFactor : public TObject {
public:
    TVlxBooleanFactor();
    ~TVlxBooleanFactor() override;
    TVlxBooleanFactor(const TVlxBooleanFactor&) = delete;
    TVlxBooleanFactor& operator=(const TVlxBooleanFactor&) = delete;

    /* 0 */ virtual std::u16string GetLanguageText() const;
    /* 1 */ virtual std::u16string GetSqlText() const;
    /* 2 */ virtual void Evaluate(TSqlRatings& ratings, uint8_t& result);
    /* 3 */ virtual std::unique_ptr<TVlxBooleanFactor> Clone() const;
    /* 4 */ virtual void RenameTable(const std::string& oldName, const std::string& newName);
    /* 5 */ virtual void Bind(const TSqlBinding& binding);
    /* 6 */ virtual void Simplify();
    virtual void Accept(TVlxSyntaxNodeVisitor& visitor);
    // The flags this predicate's comparisons compare texts with.
    uint8_t CompareFlags() const;

    TVlxSolver* Solver = nullptr;
    TVlxHeldNode<TVlxExpression> Right; // the upper bound of BETWEEN
    std::unique_ptr<TVlxExpression> Lower;
    std::unique_ptr<TVlxSqlValueSet> ValueSet;
    std::unique_ptr<TVlxSearchCondition> Nested;
    uint8_t Options = 0;
    uint8_t Negated = 0;
    uint8_t Operator = scoEqual;
    char16_t EscapeChar = 0;
    TVlxHeldNode<TVlxExpression> Left;

protected:
    // Copies the fields into a new predicate of the caller's class.
    void CopyTo(TVlxBooleanFactor& copy) const;
    // Binds an operand compared with an expression bound elsewhere, as
    // binding "bound op operand" would: a literal or parameter takes the
    // bound expression's column type; two types that cannot be compared are
    // refused (44).
    void BindComparedOperand(TVlxExpression& operand, const TVlxExpression& bound,
                             const TSqlBinding& binding);
    // The truth of "left code right" (1 less, 2 equal, 3 greater from the
    // solver); unknown when a value is null.
    uint8_t Compare(uint8_t code, const TVlxVariant& left, const TVlxVariant& right);

private:
    // The operands' values while the predicate is evaluated.  They are made
    // at its first evaluation and kept for the next ones (binding drops
    // them): a tree that is only written as text never needs them.
    struct TOperandValues {
        TVlxVariant Left;
        TVlxVariant Right;
        // The operands that are literals compared as they stand
        // (TVlxExpression::LiteralValue), else nullptr.
        const TVlxVariant* LeftLiteral = nullptr;
        const TVlxVariant* RightLiteral = nullptr;
        // The items of a long IN list of constants as a set, else nullptr.
        std::unique_ptr<TVlxSqlConstantSet> Constants;
    };

    TOperandValues& OperandValues();
    uint8_t EvaluateLike(const TVlxVariant& left, const TVlxVariant& right);
    // The IN list's answer from its set: false when the caller compares in
    // turn.
    bool AnswerFromSet(const TVlxVariant& left, uint8_t& result);
    std::u16string LikeLanguageText() const;

    std::unique_ptr<TOperandValues> operandValues_;
};

// An AND chain.
class TVlxBooleanTerm : public TObject {
public:
    TVlxBooleanTerm();
    explicit TVlxBooleanTerm(std::unique_ptr<TVlxBooleanFactor> factor);
    ~TVlxBooleanTerm() override;
    TVlxBooleanTerm(const TVlxBooleanTerm&) = delete;
    TVlxBooleanTerm& operator=(const TVlxBooleanTerm&) = delete;

    std::unique_ptr<TVlxBooleanTerm> Clone() const;
    void Evaluate(TSqlRatings& ratings, uint8_t& result);
    void Bind(const TSqlBinding& binding);
    std::u16string GetSqlText() const;
    std::u16string GetLanguageText() const;
    void RenameTable(const std::string& oldName, const std::string& newName);
    void Accept(TVlxSyntaxNodeVisitor& visitor);
    bool Present() const { return Factor != nullptr; }
    // This node's predicate and chain become those of another node, which
    // is left without them.
    void TakeOver(TVlxBooleanTerm& other);
    // This node's predicate and chain become copies of another node's.
    void CopyFrom(const TVlxBooleanTerm& other);

    std::unique_ptr<TVlxBooleanFactor> Factor;
    std::unique_ptr<TVlxBooleanTerm> Next;

private:
    friend class TVlxSearchCondition;
    // Set on the first node of a run of "column <> constant" predicates
    // when the head of the OR chain holding this chain first evaluates.
    std::unique_ptr<TSqlConstantRun> run_;
};

// A yes-or-no test of the current records, for code that needs no more.
class IVlxSqlTruth {
public:
    virtual ~IVlxSqlTruth() = default;
    virtual bool IsTrue() = 0;
};

// An OR chain.
class TVlxSearchCondition : public TObject, public IVlxSqlTruth {
public:
    TVlxSearchCondition();
    explicit TVlxSearchCondition(std::unique_ptr<TVlxBooleanTerm> firstTerm);
    ~TVlxSearchCondition() override;
    TVlxSearchCondition(const TVlxSearchCondition&) = delete;
    TVlxSearchCondition& operator=(const TVlxSearchCondition&) = delete;

    std::unique_ptr<TVlxSearchCondition> Clone() const;
    void Evaluate(TSqlRatings& ratings, uint8_t& result);
    // -1 when true, else the rating of the result's truth value.
    int16_t Rate();
    bool IsTrue() override { return Rate() < 0; }
    void Bind(const TSqlBinding& binding);
    std::u16string GetSqlText() const;
    std::u16string GetLanguageText() const;
    void RenameTable(const std::string& oldName, const std::string& newName);
    void Accept(TVlxSyntaxNodeVisitor& visitor);
    // Drops needless brackets and folds "x = y OR (x IS NULL AND y IS NULL)"
    // into one null-safe equality.
    void Simplify();

    TVlxHeldNode<TVlxBooleanTerm> FirstTerm;
    std::unique_ptr<TVlxSearchCondition> Next;

private:
    void SimplifyTerms();
    // Marks the runs of this chain and of its AND chains (the head's job,
    // before its first evaluation after binding).
    void FindRuns();

    // Set on the first branch of a run of "column = constant" predicates.
    std::unique_ptr<TSqlConstantRun> run_;
    bool runsFound_ = false;
    void UnwrapSingleNested();
    void FoldNullSafeEquality();
};
