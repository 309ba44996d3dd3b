// Binding and three-valued evaluation of search conditions.
#include "VlxSqlConstantRun.h"

#include "SysUnicode.h"
#include "VlxLanguageTypes.h"
#include "VlxPattern.h"
#include "VlxServices.h"
#include "VlxSolver.h"
#include "VlxSqlErrors.h"
#include "VlxSqlLimits.h"
#include "VlxSqlVocabulary.h"

#include <algorithm>

namespace {

constexpr int32_t kTypeMismatch = 44;

// One term of one factor that is a literal or a parameter.
bool IsSimpleOperand(const TVlxExpression* expression)
{
    // A null expression counts as not simple, so callers still test the pointer before they bind
    // an operand that this calls not simple.
    const TVlxSimpleFactor* factor = expression ? expression->SingleFactor() : nullptr;
    return factor && (factor->IsLiteral() || factor->IsParameter());
}

// Only for operands that IsSimpleOperand accepted, because the first term and its factor are
// followed without a test. It must run before the operand's own Bind, which then finds the column
// to take its type from.
void ReferTo(TVlxExpression* simple, const TVlxExpression& column)
{
    if (simple)
        simple->FirstTerm->Factor->SetReferenceColumn(column);
}

// Reads ResultType of both sides, so both must be bound by now. The error text names the right
// type first: right "->" left.
void CheckCompatible(TVlxSolver& solver, const TVlxExpression& left, const TVlxExpression& right)
{
    if (!solver.AreCompatible(VlxSqlNodes::LanguageType(left.ResultType),
                              VlxSqlNodes::LanguageType(right.ResultType)))
        SqlRaiseEngineError(kTypeMismatch,
                            VlxSqlVocabulary::ColumnTypeName(right.ResultType) + "->"
                                + VlxSqlVocabulary::ColumnTypeName(left.ResultType));
}

// An operand's value evaluated into its slot.
const TVlxVariant& Evaluated(TVlxExpression& operand, TVlxVariant& slot, int16_t& rating)
{
    // The returned reference is the slot itself, so a later evaluation into the same slot replaces
    // the value behind it.
    operand.Evaluate(slot, rating);
    return slot;
}

// An operand's value: a literal's own, else evaluated into the slot.
const TVlxVariant& OperandValue(TVlxExpression& operand, TVlxVariant& slot, int16_t& rating)
{
    // A literal leaves rating as it was, so constants add nothing to a predicate's rating.
    const TVlxVariant* literal = operand.LiteralValue();
    return literal ? *literal : Evaluated(operand, slot, rating);
}

// The text a value takes part in LIKE and HAS with; NULL as an empty text.
std::u16string ValueText(const TVlxVariant& value)
{
    // NULL and empty values become text here, so LIKE and HAS come out true or false but not
    // unknown. With NULL on the right, HAS searches for an empty text, which find reports at
    // position 0, and the result is true.
    if (VlxVariant::IsNull(value) || VlxVariant::IsEmpty(value))
        return std::u16string();
    if (value.Tag == vtString || value.Tag == vtWideText)
        return value.Text;
    return AnsiToWide(VlxVariant::ToStr(value));
}

} // namespace

void TVlxBooleanFactor::Bind(const TSqlBinding& binding)
{
    Solver = binding.Session.Solver();
    // The kept values hold pointers to literals fetched before this binding, so they are dropped
    // and the next evaluation makes them again.
    operandValues_.reset();
    // A bracketed condition passes the binding on, and its own predicates take the options from
    // it. Options of this outer predicate stays as it was.
    if (Nested) {
        Nested->Bind(binding);
        return;
    }
    Options = binding.Options;
    const bool leftSimple = IsSimpleOperand(Left.get());
    const bool rightSimple = IsSimpleOperand(Right.get());
    const bool lowerSimple = IsSimpleOperand(Lower.get());
    // Operands that are neither a literal nor a parameter are bound first, since a simple operand
    // can only refer to an expression that already has its type. For "5 < Qty", Right is bound
    // here, Left is then referred to it, and Left itself is bound last.
    if (Left && !leftSimple)
        Left->Bind(binding);
    if (Right && !rightSimple)
        Right->Bind(binding);
    if (Lower && !lowerSimple)
        Lower->Bind(binding);
    if (Left && !leftSimple) {
        if (rightSimple)
            ReferTo(Right.get(), *Left);
        if (lowerSimple)
            ReferTo(Lower.get(), *Left);
        if (ValueSet)
            ValueSet->ReferTo(*Left);
    }
    // The same with the sides exchanged: in "5 BETWEEN 1 AND Qty" both 5 and 1 are referred to
    // Qty.
    if (Right && !rightSimple) {
        if (leftSimple)
            ReferTo(Left.get(), *Right);
        if (lowerSimple)
            ReferTo(Lower.get(), *Right);
    }
    // When every operand is simple, nothing was referred to anything, and each is bound as it
    // stands.
    if (Left && leftSimple)
        Left->Bind(binding);
    if (Right && rightSimple)
        Right->Bind(binding);
    if (Lower && lowerSimple)
        Lower->Bind(binding);
    if (ValueSet)
        ValueSet->Bind(binding);
    // Checked last, when all result types are known. The items of a value set are not checked
    // here.
    if (Left && Right)
        CheckCompatible(*Solver, *Left, *Right);
    if (Left && Lower)
        CheckCompatible(*Solver, *Left, *Lower);
}

// The bound expression must already be bound, because its type is read here. The solver comes from
// the binding and not from the Solver field, so the order relative to Bind of this predicate does
// not matter.
void TVlxBooleanFactor::BindComparedOperand(TVlxExpression& operand, const TVlxExpression& bound,
                                            const TSqlBinding& binding)
{
    if (IsSimpleOperand(&operand))
        ReferTo(&operand, bound);
    operand.Bind(binding);
    CheckCompatible(*binding.Session.Solver(), bound, operand);
}

uint8_t TVlxBooleanFactor::CompareFlags() const
{
    // Maps bits 1 and 2 of Options, read as a number from 0 to 3, to solver flags: 0 gives 1, 1
    // gives 0, 2 gives 3 (-1 masked to two bits) and 3 gives 2. Bit 1 is also the one EvaluateLike
    // tests for case sensitivity.
    return static_cast<uint8_t>((1 - ((Options >> 1) & 3)) & 3);
}

// 1 less, 2 equal, 3 greater from the solver; 0 when a value is null.
uint8_t TVlxBooleanFactor::Compare(uint8_t code, const TVlxVariant& left, const TVlxVariant& right)
{
    const int16_t c = Solver->CompareVariants(left, right, CompareFlags());
    // A negative answer is an error number with its sign turned, so it is raised as a positive one
    // together with the solver's text.
    if (c < 0)
        SqlRaiseEngineError(-c, WideToAnsi(Solver->ErrorText));
    if (c == 0) {
        // Null-safe equality has no unknown result: two nulls are equal, and one null against a
        // value is false.
        if (code == scoEqualOrBothNull)
            return VlxVariant::IsNull(left) && VlxVariant::IsNull(right) ? sqlTrue : sqlFalse;
        return sqlUnknown;
    }
    // From here on c is at least 1. For 3 against 7 it is 1, so less, less-or-equal and not-equal
    // hold. A code without a case below comes out false.
    bool truth = false;
    switch (code) {
    case scoEqual:
    case scoEqualOrBothNull:
        truth = c == 2;
        break;
    case scoNotEqual:
        truth = c != 2;
        break;
    case scoLess:
        truth = c < 2;
        break;
    case scoLessEqual:
    case scoBetween:
        truth = c < 3;
        break;
    case scoGreater:
        truth = c > 2;
        break;
    case scoGreaterEqual:
        truth = c > 1;
        break;
    default:
        break;
    }
    return truth ? sqlTrue : sqlFalse;
}

// With the alternative wildcards the pattern runs with "*" and takes the
// escape character's place for a single character, without an escape.
uint8_t TVlxBooleanFactor::EvaluateLike(const TVlxVariant& left, const TVlxVariant& right)
{
    const bool caseSensitive = (Options & 2) != 0;
    const std::u16string text = ValueText(left);
    const std::u16string pattern = ValueText(right);
    const bool match = (Options & sboAltWildcards) != 0
        ? MatchPattern(text, pattern, caseSensitive, 0, u'*', EscapeChar)
        : MatchPattern(text, pattern, caseSensitive, EscapeChar, u'%', u'_');
    return match ? sqlTrue : sqlFalse;
}

void TVlxBooleanFactor::Evaluate(TSqlRatings& ratings, uint8_t& result)
{
    if (Nested) {
        Nested->Evaluate(ratings, result);
    } else {
        TOperandValues& values = OperandValues();
        // Shared by all operands of this predicate and filled by their evaluation. It stays
        // kNoRating when only literals are compared.
        int16_t rating = kNoRating;
        const TVlxVariant& left = values.LeftLiteral ? *values.LeftLiteral : Evaluated(*Left, values.Left, rating);
        if (Right) {
            const TVlxVariant& right
                = values.RightLiteral ? *values.RightLiteral : Evaluated(*Right, values.Right, rating);
            switch (Operator) {
            case scoLike:
                result = EvaluateLike(left, right);
                break;
            case scoHas:
                result = ValueText(left).find(ValueText(right)) != std::u16string::npos ? sqlTrue : sqlFalse;
                break;
            case scoBetween:
                // Right is the upper bound and is tested first; Lower is evaluated only if that
                // came out true. For 5 BETWEEN 1 AND 10, 5 <= 10 holds and then 5 >= 1 decides.
                // The lower bound may reuse the slot of Right because the upper value is no longer
                // needed by then.
                result = Compare(scoLessEqual, left, right);
                if (result == sqlTrue)
                    result = Compare(scoGreaterEqual, left, OperandValue(*Lower, values.Right, rating));
                break;
            default:
                result = Compare(Operator, left, right);
                break;
            }
        } else if (ValueSet) {
            // The last comparison made decides.
            if (!AnswerFromSet(left, result)) {
                // An empty list leaves this false. Since each item overwrites the result, 3 IN
                // (NULL, 4) is false while 3 IN (4, NULL) is unknown; a match ends the walk.
                result = sqlFalse;
                ValueSet->ForEachItem([&](TVlxExpression& item) {
                    result = Compare(scoEqual, left, OperandValue(item, values.Right, rating));
                    return result != sqlTrue;
                });
            }
        } else {
            // The null tests are never unknown. Any other operator that has neither a right
            // operand nor a value set is false.
            const bool isNull = VlxVariant::IsNull(left);
            result = (Operator == scoIsNull && isNull) || (Operator == scoIsNotNull && !isNull) ? sqlTrue
                                                                                                : sqlFalse;
        }
        // The result doubles as the index into the ratings, so it has to be 0, 1 or 2 on every
        // path above.
        ratings[result] = std::min(ratings[result], rating);
    }
    if (Negated) {
        // NOT leaves unknown as it is; only true and false change places.
        if (result != sqlUnknown)
            result = result == sqlTrue ? sqlFalse : sqlTrue;
        std::swap(ratings[sqlFalse], ratings[sqlTrue]);
    }
}

void TVlxBooleanTerm::Bind(const TSqlBinding& binding)
{
    for (TVlxBooleanTerm* node = this; node; node = node->Next.get())
        node->Factor->Bind(binding);
}

// Goes on only while the result is true.
void TVlxBooleanTerm::Evaluate(TSqlRatings& ratings, uint8_t& result)
{
    for (TVlxBooleanTerm* node = this; node; node = node->Next.get()) {
        // A run that can answer stands for all its predicates up to LastTerm, so the walk moves
        // there and the loop steps past it. If it declines, this predicate is evaluated alone and
        // the walk goes on one node at a time.
        if (node->run_ && node->run_->AnswerAnd(ratings, result))
            node = node->run_->LastTerm;
        else
            node->Factor->Evaluate(ratings, result);
        if (result != sqlTrue)
            return;
    }
}

void TVlxSearchCondition::Bind(const TSqlBinding& binding)
{
    const TSqlNesting nesting;
    // Runs depend on the bound operands, so the next evaluation has to look for them again. The
    // flag counts on the head of the chain, where Evaluate starts.
    runsFound_ = false;
    for (TVlxSearchCondition* node = this; node; node = node->Next.get())
        node->FirstTerm->Bind(binding);
}

// Goes on only while the result is not true.
void TVlxSearchCondition::Evaluate(TSqlRatings& ratings, uint8_t& result)
{
    const TSqlNesting nesting;
    if (!runsFound_)
        FindRuns();
    for (TVlxSearchCondition* node = this; node; node = node->Next.get()) {
        // The result left at the end is that of the last branch evaluated: "false OR unknown" is
        // unknown, but "unknown OR false" is false. A run replaces the branches up to LastBranch
        // in the same way as in an AND chain.
        if (node->run_ && node->run_->AnswerOr(ratings, result))
            node = node->run_->LastBranch;
        else
            node->FirstTerm->Evaluate(ratings, result);
        if (result == sqlTrue)
            return;
    }
}

int16_t TVlxSearchCondition::Rate()
{
    // The ratings start fresh for each call. A condition made false by a column of relation 1
    // returns 1, one made false by literals alone returns kNoRating, and a true one returns -1,
    // which is what IsTrue looks for.
    TSqlRatings ratings {kNoRating, kNoRating, kNoRating};
    uint8_t result = sqlUnknown;
    Evaluate(ratings, result);
    return result == sqlTrue ? -1 : ratings[result];
}
