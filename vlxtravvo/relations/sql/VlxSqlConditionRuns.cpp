// Finding and answering the runs of VlxSqlConstantRun.h, and the sets of
// long IN lists of constants.
#include "VlxSqlConstantRun.h"

#include "VlxSolver.h"
#include "VlxSqlErrors.h"

#include <algorithm>
#include <typeinfo>
#include <vector>

namespace {

void Lower(TSqlRatings& ratings, uint8_t truth, int16_t rating)
{
    ratings[truth] = std::min(ratings[truth], rating);
}

// The constants' values as evaluating the operands gives them; false when
// an operand is no literal or its evaluation fails.
bool ConstantValues(const std::vector<TVlxExpression*>& operands, std::vector<TVlxVariant>& values)
{
    values.resize(operands.size());
    try {
        for (size_t i = 0; i < operands.size(); ++i) {
            if (!operands[i]->IsSingleLiteral())
                return false;
            int16_t rating = kNoRating;
            operands[i]->Evaluate(values[i], rating);
        }
    } catch (const EVlxEngine&) {
        return false;
    }
    return true;
}

// Enough constants for a set, and a predicate that compares through a
// solver.
bool CanMakeSet(const TVlxBooleanFactor& predicate, size_t count)
{
    return count >= TVlxSqlConstantSet::kMinConstants && predicate.Solver && predicate.Left
        && predicate.Left->Session;
}

// The set of the constants' values; nullptr when they make none.
std::unique_ptr<TVlxSqlConstantSet> SetOfValues(const TVlxBooleanFactor& predicate,
                                                const std::vector<TVlxVariant>& values)
{
    auto set = std::make_unique<TVlxSqlConstantSet>(values, *predicate.Solver, *predicate.Left->Session,
                                                    predicate.CompareFlags());
    return set->Usable() ? std::move(set) : nullptr;
}

// A set of the operands' constants for the comparisons of the predicate;
// nullptr when they make none.
std::unique_ptr<TVlxSqlConstantSet> MakeSet(const TVlxBooleanFactor& predicate,
                                            const std::vector<TVlxExpression*>& operands)
{
    std::vector<TVlxVariant> values;
    if (!CanMakeSet(predicate, operands.size()) || !ConstantValues(operands, values))
        return nullptr;
    return SetOfValues(predicate, values);
}

// The set of an IN list's items, as MakeSet makes it of operands: each item
// is evaluated into one value in turn, which the set keys and lets go.
std::unique_ptr<TVlxSqlConstantSet> MakeListSet(const TVlxBooleanFactor& predicate, TVlxSqlValueSet& list)
{
    const size_t count = static_cast<size_t>(list.Count());
    if (!CanMakeSet(predicate, count))
        return nullptr;
    auto set = std::make_unique<TVlxSqlConstantSet>(*predicate.Solver, *predicate.Left->Session,
                                                    predicate.CompareFlags());
    bool keyed = true;
    try {
        TVlxVariant value;
        list.ForEachItem([&](TVlxExpression& item) {
            keyed = item.IsSingleLiteral();
            if (keyed) {
                int16_t rating = kNoRating;
                item.Evaluate(value, rating);
                keyed = set->Add(std::move(value), count);
            }
            return keyed;
        });
    } catch (const EVlxEngine&) {
        return nullptr;
    }
    if (!keyed)
        return nullptr;
    set->Finish();
    return set->Usable() ? std::move(set) : nullptr;
}

// A predicate that can be a member of a run of the operator.
bool IsMember(const TVlxBooleanFactor& predicate, uint8_t code)
{
    return typeid(predicate) == typeid(TVlxBooleanFactor) && predicate.Operator == code && !predicate.Negated
        && !predicate.Nested && !predicate.Lower && !predicate.ValueSet && predicate.Left && predicate.Right
        && predicate.Left->IsSingleColumn() && predicate.Right->IsSingleLiteral();
}

// Two members read the same column alike and compare alike.
bool SameColumn(const TVlxBooleanFactor& a, const TVlxBooleanFactor& b)
{
    const TVlxSimpleFactor* x = a.Left->SingleFactor();
    const TVlxSimpleFactor* y = b.Left->SingleFactor();
    return x && y && x->Accessor && x->Accessor == y->Accessor && x->ColumnNo == y->ColumnNo
        && x->Sign == y->Sign && x->RelationPosition == y->RelationPosition
        && a.Left->ResultType == b.Left->ResultType && a.Left->Session == b.Left->Session
        && a.Options == b.Options && a.Solver == b.Solver;
}

// The node after a node of a chain.
template <typename TNode> TNode* NextInChain(TNode& node)
{
    return node.Next.get();
}

// The right operands of the members from the start node on, the last
// member's node in last; member answers a node's predicate when it is a
// member, else nullptr; next gives the node after a node.
template <typename TNode, typename TMember, typename TNext>
std::vector<TVlxExpression*> RunFrom(TNode* start, TMember member, TNext next, TNode*& last)
{
    std::vector<TVlxExpression*> operands;
    TVlxBooleanFactor* first = member(*start);
    for (TNode* node = start; node; node = next(*node)) {
        TVlxBooleanFactor* predicate = member(*node);
        if (!predicate || !SameColumn(*first, *predicate))
            break;
        operands.push_back(predicate->Right.get());
        last = node;
    }
    return operands;
}

// A run found in a chain: its first and last nodes and its set.
template <typename TNode> struct TFoundRun {
    TNode* Start;
    TNode* Last;
    TVlxBooleanFactor* First;
    std::unique_ptr<TVlxSqlConstantSet> Constants;
};

// The runs that start in the chain from the node on.
template <typename TNode, typename TMember, typename TNext = TNode* (*)(TNode&)>
std::vector<TFoundRun<TNode>> Runs(TNode* chain, TMember member, TNext next = NextInChain<TNode>)
{
    std::vector<TFoundRun<TNode>> runs;
    for (TNode* node = chain; node; node = next(*node)) {
        TVlxBooleanFactor* first = member(*node);
        if (!first)
            continue;
        TNode* last = node;
        const std::vector<TVlxExpression*> operands = RunFrom(node, member, next, last);
        if (std::unique_ptr<TVlxSqlConstantSet> set = MakeSet(*first, operands))
            runs.push_back({node, last, first, std::move(set)});
        node = last;
    }
    return runs;
}

} // namespace

// ---- runs

// A null column value makes the first member unknown, and every member.
int32_t TSqlConstantRun::ReadColumn(TSqlRatings& ratings, uint8_t& result, int16_t& rating)
{
    First.Left->Evaluate(Column, rating);
    if (!VlxVariant::IsNull(Column))
        return Constants.FirstEqual(Column);
    result = sqlUnknown;
    Lower(ratings, result, rating);
    return kAnswered;
}

bool TSqlConstantRun::AnswerOr(TSqlRatings& ratings, uint8_t& result)
{
    int16_t rating = kNoRating;
    const int32_t match = ReadColumn(ratings, result, rating);
    if (match < 0)
        return match == kAnswered;
    if (Constants.FirstNotNull() < match)
        Lower(ratings, sqlFalse, rating);
    if (Constants.FirstNull() < match)
        Lower(ratings, sqlUnknown, rating);
    if (match < Constants.Count()) {
        result = sqlTrue;
        Lower(ratings, result, rating);
    } else {
        result = Constants.LastIsNull() ? sqlUnknown : sqlFalse;
    }
    return true;
}

bool TSqlConstantRun::AnswerAnd(TSqlRatings& ratings, uint8_t& result)
{
    int16_t rating = kNoRating;
    const int32_t match = ReadColumn(ratings, result, rating);
    if (match < 0)
        return match == kAnswered;
    const int32_t stop = std::min(match, Constants.FirstNull());
    if (stop > 0)
        Lower(ratings, sqlTrue, rating);
    result = stop == Constants.Count() ? sqlTrue : stop == match ? sqlFalse : sqlUnknown;
    Lower(ratings, result, rating);
    return true;
}

int32_t TSqlConstantRun::FirstTrueWhen(int16_t& rating)
{
    TSqlRatings ratings {kNoRating, kNoRating, kNoRating};
    uint8_t result = sqlUnknown;
    int16_t columnRating = kNoRating;
    const int32_t match = ReadColumn(ratings, result, columnRating);
    if (match == kAnswered) {
        rating = std::min(rating, columnRating);
        return Constants.Count();
    }
    if (match > 0)
        rating = std::min(rating, columnRating);
    return match;
}

// ---- marking

void TVlxSearchCondition::FindRuns()
{
    runsFound_ = true;
    for (TVlxSearchCondition* branch = this; branch; branch = branch->Next.get()) {
        branch->run_.reset();
        for (TVlxBooleanTerm* term = branch->FirstTerm.get(); term; term = term->Next.get())
            term->run_.reset();
        auto notEqual = [](TVlxBooleanTerm& term) {
            return IsMember(*term.Factor, scoNotEqual) ? term.Factor.get() : nullptr;
        };
        for (auto& found : Runs(branch->FirstTerm.get(), notEqual)) {
            found.Start->run_ = std::make_unique<TSqlConstantRun>(*found.First, std::move(*found.Constants));
            found.Start->run_->LastTerm = found.Last;
        }
    }
    auto equal = [](TVlxSearchCondition& branch) {
        TVlxBooleanTerm* term = branch.FirstTerm.get();
        return term && !term->Next && IsMember(*term->Factor, scoEqual) ? term->Factor.get() : nullptr;
    };
    for (auto& found : Runs(this, equal)) {
        found.Start->run_ = std::make_unique<TSqlConstantRun>(*found.First, std::move(*found.Constants));
        found.Start->run_->LastBranch = found.Last;
    }
}

std::vector<std::unique_ptr<TSqlConstantRun>>
FindCaseRuns(const std::vector<std::unique_ptr<TVlxSearchCondition>>& whens)
{
    std::vector<std::unique_ptr<TSqlConstantRun>> runs(whens.size());
    if (whens.empty())
        return runs;
    using TWhen = const std::unique_ptr<TVlxSearchCondition>;
    TWhen* end = whens.data() + whens.size();
    auto next = [end](TWhen& when) { return &when + 1 < end ? &when + 1 : nullptr; };
    auto equal = [](TWhen& when) {
        TVlxBooleanTerm* term = when->FirstTerm.get();
        return !when->Next && term && !term->Next && IsMember(*term->Factor, scoEqual) ? term->Factor.get()
                                                                                       : nullptr;
    };
    for (auto& found : Runs(whens.data(), equal, next)) {
        const size_t start = static_cast<size_t>(found.Start - whens.data());
        runs[start] = std::make_unique<TSqlConstantRun>(*found.First, std::move(*found.Constants));
        runs[start]->LastWhen = static_cast<size_t>(found.Last - whens.data());
    }
    return runs;
}

// ---- IN lists

bool TVlxBooleanFactor::AnswerFromSet(const TVlxVariant& left, uint8_t& result)
{
    TOperandValues& values = OperandValues();
    if (!values.Constants)
        return false;
    const TVlxSqlConstantSet& set = *values.Constants;
    if (VlxVariant::IsNull(left)) {
        result = sqlUnknown;
        return true;
    }
    const int32_t match = set.FirstEqual(left);
    if (match < 0)
        return false;
    result = match < set.Count() ? sqlTrue : set.LastIsNull() ? sqlUnknown : sqlFalse;
    return true;
}

TVlxBooleanFactor::TOperandValues& TVlxBooleanFactor::OperandValues()
{
    if (!operandValues_) {
        operandValues_ = std::make_unique<TOperandValues>();
        operandValues_->LeftLiteral = Left ? Left->LiteralValue() : nullptr;
        operandValues_->RightLiteral = Right ? Right->LiteralValue() : nullptr;
        if (ValueSet && !Right)
            operandValues_->Constants = MakeListSet(*this, *ValueSet);
    }
    return *operandValues_;
}
