// Runs of predicates that compare one column with constants: at least
// TVlxSqlConstantSet::kMinConstants branches "column = constant" one after
// the other in an OR chain, or predicates "column <> constant" in an AND
// chain, as generated conditions write them.  The head of an OR chain marks
// its runs before it first evaluates after binding; a run then answers
// with one read of the column and one search of the set of its constants,
// instead of a comparison per member for every record.
//
// A run answers exactly what its members would, evaluated in turn, with
// the chains' rules (VlxSqlConditionNodes.h): an OR chain stops at the
// first true member and otherwise answers its last member's result, an AND
// chain stops at the first member that is not true; a null constant or a
// null column value makes a member unknown.  The ratings are lowered as
// the members evaluated would lower them: every member reads the same
// column, so by that column's relation, once for each truth value some
// member evaluated came out with.  When the set cannot search the value
// (another kind, a language driver comparing texts) the members run in
// turn, with their errors.
//
// A CASE marks runs of WHENs alike: consecutive WHENs each of one such
// "column = constant" predicate.  A run then tells which of its WHENs is
// the first true one with one read of the column and one search, lowering
// the CASE's rating as rating those WHENs in turn would.
//
// Members are plain predicates (no subclass, no NOT, no brackets) whose
// left operand is one bound column, the same accessor, column, sign and
// type for all, whose right operand is one literal, and whose comparison
// flags agree.  The constants are the literals' values as evaluated once;
// a literal whose evaluation fails keeps its run from being made.
#pragma once

#include "VlxSqlConditionNodes.h"
#include "VlxSqlConstantSet.h"

#include <memory>
#include <vector>

struct TSqlConstantRun {
    TSqlConstantRun(TVlxBooleanFactor& first, TVlxSqlConstantSet constants)
        : First(first), Constants(std::move(constants))
    {
    }

    // The run's answer as an OR chain of "=" / an AND chain of "<>"
    // members; false when the members are to run in turn.
    bool AnswerOr(TSqlRatings& ratings, uint8_t& result);
    bool AnswerAnd(TSqlRatings& ratings, uint8_t& result);
    // The position in the run of the first true WHEN (Count() for none),
    // the rating lowered by the WHENs before it; -1 when the WHENs are to
    // be rated in turn.
    int32_t FirstTrueWhen(int16_t& rating);

    TVlxBooleanFactor& First; // its left operand is the column read
    TVlxSqlConstantSet Constants;
    TVlxSearchCondition* LastBranch = nullptr; // of an OR run
    TVlxBooleanTerm* LastTerm = nullptr;       // of an AND run
    size_t LastWhen = 0;                       // of a CASE run
    TVlxVariant Column;                        // the column's value

private:
    static constexpr int32_t kAnswered = -2;
    // Reads the column: the position of the first constant equal to its
    // value (FirstEqual), or kAnswered with the result of a null value.
    int32_t ReadColumn(TSqlRatings& ratings, uint8_t& result, int16_t& rating);
};

// The runs of a CASE's WHENs: for each WHEN, the run that starts there, or
// nullptr.
std::vector<std::unique_ptr<TSqlConstantRun>>
FindCaseRuns(const std::vector<std::unique_ptr<TVlxSearchCondition>>& whens);
