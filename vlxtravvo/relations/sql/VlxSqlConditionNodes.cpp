// Structure of the search-condition nodes: the operator tables, copies,
// renaming, visits and Simplify.  Rendering is VlxSqlConditionText.cpp,
// binding and evaluation VlxSqlConditionEval.cpp.  Chains are walked in
// loops, also when copied and freed; every walk of a condition takes one
// level of TSqlNesting.
#include "VlxSqlConstantRun.h"

#include "VlxSqlLimits.h"

#include <vector>

namespace {

// The table below is indexed by the operator code, so its rows must keep the order of the sco
// codes: row 3 is scoEqual. An empty name means that the operator has no direct spelling in that
// language, as IS NULL has none in the engine language.
struct TOperatorNames {
    const char16_t* Sql;
    const char16_t* Language;
};

// Codes without a name here are rendered by the text rules.
const TOperatorNames kOperatorNames[17] = {
    {u"", u""},
    {u"IS NULL", u""},
    {u"IS NOT NULL", u""},
    {u"=", u"="},
    {u"", u""},
    {u"<>", u"<>"},
    {u"<", u"<"},
    {u"<=", u"<="},
    {u">", u">"},
    {u">=", u">="},
    {u"", u""},
    {u"BETWEEN", u""},
    {u"LIKE", u"LIKE"},
    {u"HAS", u"HAS"},
    {u"CONTAINS", u"CONTAINS"},
    {u"FULLTEXTRANK", u"FULLTEXTRANK"},
    {u"", u""},
};

// A single predicate in a single AND chain of a single OR branch.
TVlxBooleanFactor* SinglePredicate(const TVlxSearchCondition& condition)
{
    // The predicate returned may itself be negated or hold a bracketed condition; callers test for
    // that.
    if (condition.Next || !condition.FirstTerm || condition.FirstTerm->Next)
        return nullptr;
    return condition.FirstTerm->Factor.get();
}

bool IsIsNullOf(const TVlxBooleanFactor& predicate, const TVlxExpression& operand)
{
    // A negated IS NULL is the opposite test and must not match, or the fold below would change
    // the meaning of the condition.
    return predicate.Operator == scoIsNull && !predicate.Negated && !predicate.Nested && predicate.Left
        && predicate.Left->IsEqual(operand);
}

} // namespace

namespace VlxSqlOperators {

std::u16string OperatorSqlName(uint8_t code)
{
    // Codes of 17 and above lie outside the table and get an empty name, as codes without a name
    // do.
    return code < 17 ? kOperatorNames[code].Sql : u"";
}

std::u16string OperatorLanguageName(uint8_t code)
{
    return code < 17 ? kOperatorNames[code].Language : u"";
}

uint8_t NegateOperator(uint8_t code)
{
    // The operator that is true where the given one is false, for two values that are not null:
    // NOT a < b is a >= b. scoNone tells the caller that no single operator says the opposite,
    // which includes null-safe equality.
    switch (code) {
    case scoIsNull:
        return scoIsNotNull;
    case scoIsNotNull:
        return scoIsNull;
    case scoEqual:
        return scoNotEqual;
    case scoNotEqual:
        return scoEqual;
    case scoLess:
        return scoGreaterEqual;
    case scoLessEqual:
        return scoGreater;
    case scoGreater:
        return scoLessEqual;
    case scoGreaterEqual:
        return scoLess;
    default:
        return scoNone;
    }
}

uint8_t MirrorOperator(uint8_t code)
{
    // The operator to use once the operands have changed sides: 5 < x becomes x > 5. Equality and
    // inequality read the same both ways; scoNone marks operators whose sides cannot be exchanged.
    switch (code) {
    case scoEqual:
    case scoEqualOrBothNull:
    case scoNotEqual:
        return code;
    case scoLess:
        return scoGreater;
    case scoLessEqual:
        return scoGreaterEqual;
    case scoGreater:
        return scoLess;
    case scoGreaterEqual:
        return scoLessEqual;
    default:
        return scoNone;
    }
}

} // namespace VlxSqlOperators

// ---- predicates

TVlxBooleanFactor::TVlxBooleanFactor() = default;

TVlxBooleanFactor::~TVlxBooleanFactor() = default;

void TVlxBooleanFactor::CopyTo(TVlxBooleanFactor& copy) const
{
    // Options and the kept operand values are not copied. A copy gets its options from its own
    // Bind and makes its values at its first evaluation.
    copy.Solver = Solver;
    copy.Negated = Negated;
    copy.Operator = Operator;
    copy.EscapeChar = EscapeChar;
    copy.Left.CopyFrom(Left);
    copy.Right.CopyFrom(Right);
    copy.Lower = Lower ? Lower->Clone() : nullptr;
    copy.ValueSet = ValueSet ? ValueSet->Clone() : nullptr;
    copy.Nested = Nested ? Nested->Clone() : nullptr;
}

std::unique_ptr<TVlxBooleanFactor> TVlxBooleanFactor::Clone() const
{
    // Creates the base class, so a derived predicate must override this to keep its type and can
    // fill the new object through CopyTo.
    auto copy = std::make_unique<TVlxBooleanFactor>();
    CopyTo(*copy);
    return copy;
}

// The items of an IN list keep their qualifiers.
void TVlxBooleanFactor::RenameTable(const std::string& oldName, const std::string& newName)
{
    if (Left)
        Left->RenameTable(oldName, newName);
    if (Right)
        Right->RenameTable(oldName, newName);
    if (Lower)
        Lower->RenameTable(oldName, newName);
    if (Nested)
        Nested->RenameTable(oldName, newName);
}

// The predicate is visited before its parts, and Lower before Right, so the bounds of BETWEEN come
// in the order in which SQL writes them.
void TVlxBooleanFactor::Accept(TVlxSyntaxNodeVisitor& visitor)
{
    visitor.Visit(*this);
    if (Nested)
        Nested->Accept(visitor);
    if (Left)
        Left->Accept(visitor);
    if (Lower)
        Lower->Accept(visitor);
    if (Right)
        Right->Accept(visitor);
    if (ValueSet)
        ValueSet->Accept(visitor);
}

// Only simplifies inside the brackets. Removing the brackets replaces this very object, so that is
// left to the condition that owns it.
void TVlxBooleanFactor::Simplify()
{
    if (Nested)
        Nested->Simplify();
}

// ---- AND chains

TVlxBooleanTerm::TVlxBooleanTerm() = default;

TVlxBooleanTerm::TVlxBooleanTerm(std::unique_ptr<TVlxBooleanFactor> factor) : Factor(std::move(factor)) {}

TVlxBooleanTerm::~TVlxBooleanTerm()
{
    // Left to the smart pointers, each node would destroy the next from within its own destructor,
    // and a long chain would nest that many calls.
    VlxSqlChains::FreeChain(*this);
}

void TVlxBooleanTerm::TakeOver(TVlxBooleanTerm& other)
{
    Factor = std::move(other.Factor);
    Next = std::move(other.Next);
    // A run points at nodes of its chain, such as LastTerm, so neither node may keep one once the
    // predicates have changed hands.
    run_.reset();
    other.run_.reset();
}

void TVlxBooleanTerm::CopyFrom(const TVlxBooleanTerm& other)
{
    // A node without a predicate gives one without a predicate, for which Present is false.
    Factor = other.Factor ? other.Factor->Clone() : nullptr;
    Next = other.Next ? other.Next->Clone() : nullptr;
}

std::unique_ptr<TVlxBooleanTerm> TVlxBooleanTerm::Clone() const
{
    // Every node of the chain needs a predicate here, as it is cloned without a test. Runs are not
    // copied.
    return VlxSqlChains::CopyChain(
        *this, [](const TVlxBooleanTerm& node) { return std::make_unique<TVlxBooleanTerm>(node.Factor->Clone()); });
}

void TVlxBooleanTerm::RenameTable(const std::string& oldName, const std::string& newName)
{
    for (TVlxBooleanTerm* node = this; node; node = node->Next.get())
        node->Factor->RenameTable(oldName, newName);
}

void TVlxBooleanTerm::Accept(TVlxSyntaxNodeVisitor& visitor)
{
    for (TVlxBooleanTerm* node = this; node; node = node->Next.get()) {
        visitor.Visit(*node);
        node->Factor->Accept(visitor);
    }
}

// ---- OR chains

TVlxSearchCondition::TVlxSearchCondition() = default;

TVlxSearchCondition::TVlxSearchCondition(std::unique_ptr<TVlxBooleanTerm> firstTerm)
{
    FirstTerm = std::move(firstTerm);
}

TVlxSearchCondition::~TVlxSearchCondition()
{
    VlxSqlChains::FreeChain(*this);
}

std::unique_ptr<TVlxSearchCondition> TVlxSearchCondition::Clone() const
{
    const TSqlNesting nesting;
    // Each call copies one branch with its AND chain, and CopyChain joins the branches. The new
    // nodes start with runsFound_ false, so the copy looks for runs of its own.
    return VlxSqlChains::CopyChain(*this, [](const TVlxSearchCondition& node) {
        auto copy = std::make_unique<TVlxSearchCondition>();
        copy->FirstTerm.CopyFrom(node.FirstTerm);
        return copy;
    });
}

void TVlxSearchCondition::RenameTable(const std::string& oldName, const std::string& newName)
{
    const TSqlNesting nesting;
    for (TVlxSearchCondition* node = this; node; node = node->Next.get())
        node->FirstTerm->RenameTable(oldName, newName);
}

void TVlxSearchCondition::Accept(TVlxSyntaxNodeVisitor& visitor)
{
    const TSqlNesting nesting;
    for (TVlxSearchCondition* node = this; node; node = node->Next.get()) {
        visitor.Visit(*node);
        node->FirstTerm->Accept(visitor);
    }
}

// The rest of the chain first, from its last branch back to this one.
void TVlxSearchCondition::Simplify()
{
    const TSqlNesting nesting;
    // The steps below may free or move nodes that an earlier search for runs had marked, so the
    // next evaluation must search again.
    runsFound_ = false;
    std::vector<TVlxSearchCondition*> branches;
    // The chain links forward only, so the branches are collected to be walked backwards. Folding
    // or unwrapping at a branch changes only what follows it, and those entries have already been
    // handled when they are freed.
    for (TVlxSearchCondition* node = this; node; node = node->Next.get())
        branches.push_back(node);
    for (auto branch = branches.rbegin(); branch != branches.rend(); ++branch) {
        TVlxSearchCondition& node = **branch;
        // Brackets are simplified from the inside out, so a condition taken out of its brackets
        // below needs no second pass.
        for (TVlxBooleanTerm* term = node.FirstTerm.get(); term; term = term->Next.get())
            term->Factor->Simplify();
        node.SimplifyTerms();
        node.UnwrapSingleNested();
        // Relies on the next branch being unwrapped already. In x = y OR (x IS NULL AND y IS NULL)
        // the last branch first loses its brackets and becomes a chain of two predicates, which
        // the first branch can then recognise.
        node.FoldNullSafeEquality();
    }
}

// A bracketed single predicate that is not negated stands for itself.
void TVlxSearchCondition::SimplifyTerms()
{
    for (TVlxBooleanTerm* term = FirstTerm.get(); term; term = term->Next.get()) {
        TVlxBooleanFactor& factor = *term->Factor;
        // NOT before the bracket belongs to the bracket, so such a predicate keeps it. A NOT
        // inside moves along with the inner predicate.
        if (factor.Negated || !factor.Nested)
            continue;
        TVlxSearchCondition& nested = *factor.Nested;
        if (!SinglePredicate(nested))
            continue;
        // The old predicate owns the nested condition and so the inner predicate, which is
        // therefore taken out before the old one is replaced. The references factor and nested are
        // no longer valid after the assignment.
        std::unique_ptr<TVlxBooleanFactor> inner = std::move(nested.FirstTerm->Factor);
        term->Factor = std::move(inner);
    }
}

// A condition that is nothing but a bracketed condition takes over its
// chains.
void TVlxSearchCondition::UnwrapSingleNested()
{
    TVlxBooleanFactor* factor = SinglePredicate(*this);
    // SinglePredicate also demands that no branch follows, so a OR (b OR c) becomes three branches
    // at its last one, while (a OR b) OR c keeps its brackets.
    if (!factor || factor->Negated || !factor->Nested || factor->Left || factor->Right)
        return;
    // Held here because TakeOver destroys the predicate that owned it.
    std::unique_ptr<TVlxSearchCondition> nested = std::move(factor->Nested);
    FirstTerm.TakeOver(nested->FirstTerm);
    // Nothing is lost, as this condition had no next branch.
    Next = std::move(nested->Next);
}

// x = y OR (x IS NULL AND y IS NULL), also with NOT x <> y and the two
// tests in either order, becomes x (code 4) y.
void TVlxSearchCondition::FoldNullSafeEquality()
{
    // Exactly two branches are accepted, the first with a single predicate; a third branch
    // prevents the fold.
    if (!FirstTerm || FirstTerm->Next || !Next || Next->Next)
        return;
    TVlxBooleanFactor& first = *FirstTerm->Factor;
    const bool equal
        = (first.Operator == scoEqual && !first.Negated) || (first.Operator == scoNotEqual && first.Negated);
    if (!equal || first.Nested || !first.Left || !first.Right)
        return;
    const TVlxBooleanTerm* branch = Next->FirstTerm.get();
    if (!branch || !branch->Next || branch->Next->Next)
        return;
    const TVlxBooleanFactor& a = *branch->Factor;
    const TVlxBooleanFactor& b = *branch->Next->Factor;
    // The two tests must cover both operands, one each. For x = y OR (y IS NULL AND x IS NULL) the
    // swapped form matches.
    const bool inOrder = IsIsNullOf(a, *first.Left) && IsIsNullOf(b, *first.Right);
    const bool swapped = IsIsNullOf(a, *first.Right) && IsIsNullOf(b, *first.Left);
    if (!inOrder && !swapped)
        return;
    // The first predicate keeps its operands and takes on the meaning of both branches. The truth
    // stays the same: two nulls gave unknown and then true, now true; NULL against 5 gave unknown
    // and then false, now false.
    first.Operator = scoEqualOrBothNull;
    // In the NOT x <> y form the negation has gone into the new operator.
    first.Negated = 0;
    // Frees the second branch, so a and b must not be used after this.
    Next.reset();
}
