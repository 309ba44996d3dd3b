// Evaluation of value expressions against the current records of the
// context they were bound to.  Chains run from left to right; arithmetic is
// the solver's; the rating falls to the position of each relation read.
#include "VlxSqlValueNodes.h"

#include "SysUnicode.h"
#include "VlxColumnDefs.h"
#include "VlxLanguageHost.h"
#include "VlxLanguageTypes.h"
#include "VlxServices.h"
#include "VlxSolver.h"
#include "VlxSqlErrors.h"
#include "VlxSqlLimits.h"

#include <limits>

namespace {

// Numbers of the engine errors raised directly here. The solver answers a failure with the negated
// number, so its -43 is raised again as 43.
constexpr int32_t kOperatorNotAllowed = 42;
constexpr int32_t kOutOfRange = 43;
constexpr int32_t kNoValue = 161;

// An overflow has no argument: the solver's error text is another error's.
[[noreturn]] void RaiseSolverError(TVlxSolver& solver, int16_t answer, bool withText)
{
    SqlRaiseEngineError(-answer, withText && answer != -kOutOfRange ? WideToAnsi(solver.ErrorText) : std::string());
}

} // namespace

namespace VlxSqlNodes {

void NegateValue(TVlxVariant& value)
{
    // An empty value passes without an error; where it ends up as the result of an expression,
    // TVlxExpression::Evaluate refuses it with 161.
    if (VlxVariant::IsEmpty(value))
        return;
    // Tested before Negate because the result would not fit: -9223372036854775808 has no positive
    // counterpart in 64 bits, where the largest value is 9223372036854775807.
    if (value.Tag == vtInteger && value.Int == std::numeric_limits<int64_t>::min())
        SqlRaiseEngineError(kOutOfRange, std::string());
    if (!VlxVariant::Negate(value))
        SqlRaiseEngineError(kOperatorNotAllowed, "- & " + Vlx02::EasyTypeToName(value.Tag));
}

} // namespace VlxSqlNodes

void TVlxExpression::EvaluateValue(TVlxVariant& result)
{
    int16_t rating = kNoRating;
    Evaluate(result, rating);
}

void TVlxExpression::Evaluate(TVlxVariant& result, int16_t& rating)
{
    const TSqlNesting nesting;
    FirstTerm->Evaluate(result, rating);
    TVlxSolver* solver = Session ? Session->Solver() : nullptr;
    if (Next) {
        TVlxVariant right;
        // The operator stands on the left node of each pair and result collects the running value:
        // for 10 - 3 + 2 the first pass gives 10 - 3 = 7, the second 7 + 2 = 9. The solver is used
        // unchecked here, so a chain needs Session set.
        for (const TVlxExpression* node = this; node->Next; node = node->Next.get()) {
            node->Next->FirstTerm->Evaluate(right, rating);
            const int16_t answer
                = node->Operator == 0 ? solver->Add(result, right) : solver->Subtract(result, right);
            if (answer < 0)
                RaiseSolverError(*solver, answer, true);
        }
    }
    // Comes before the test for a solver, so an expression without a session is refused as well
    // when it yields no value.
    if (VlxVariant::IsEmpty(result))
        SqlRaiseEngineError(kNoValue, WideToAnsi(GetSqlText()));
    if (!solver || VlxVariant::IsNull(result))
        return;
    const int32_t type = VlxSqlNodes::LanguageType(ResultType);
    if (type <= ltNone || type >= ltObject || result.Tag == type)
        return;
    // Strict typing holds for this one conversion. The previous setting is put back before the
    // answer is examined, so that raising the error does not leave the solver strict.
    const uint8_t strict = solver->SetStrictTypes(1);
    const int16_t answer = solver->Convert(result, result, true, type);
    solver->SetStrictTypes(strict);
    if (answer < 0)
        RaiseSolverError(*solver, answer, true);
}

const TVlxVariant* TVlxExpression::LiteralValue() const
{
    const TVlxLiteralFactor* factor = SingleLiteral();
    // An empty value needs the error Evaluate raises and a minus needs NegateValue, so neither can
    // be read in place; a unary plus (2) changes nothing and passes.
    if (!factor || VlxVariant::IsEmpty(factor->Value) || factor->Sign == 1)
        return nullptr;
    const TVlxVariant& value = factor->Value;
    // The conversion Evaluate makes, as it decides it.
    const TVlxSolver* solver = Session ? Session->Solver() : nullptr;
    if (!solver || VlxVariant::IsNull(value))
        return &value;
    const int32_t type = VlxSqlNodes::LanguageType(ResultType);
    // Must stay in step with the test in Evaluate, or a caller would read a value of another type
    // than evaluation gives.
    return type <= ltNone || type >= ltObject || value.Tag == type ? &value : nullptr;
}

void TVlxTerm::Evaluate(TVlxVariant& result, int16_t& rating)
{
    Factor->Evaluate(result, rating);
    if (!Next)
        return;
    TVlxVariant left;
    TVlxVariant right;
    for (TVlxTerm* node = this; node->Next; node = node->Next.get()) {
        node->Next->Factor->Evaluate(right, rating);
        // These solver calls take both operands apart from the result, so the running value is
        // copied to left first. For 7 DIV 2 * 3 the passes give 3, then 3 * 3 = 9.
        left = result;
        int16_t answer = 0;
        switch (node->Operator) {
        case 0:
            answer = Solver->Multiply(left, right, result);
            break;
        case 1:
            answer = Solver->Divide(left, right, result);
            break;
        case 2:
            answer = Solver->IntDivide(left, right, result);
            break;
        default:
            answer = Solver->Modulo(left, right, result);
            break;
        }
        if (answer < 0)
            RaiseSolverError(*Solver, answer, false);
    }
}

void TVlxSimpleFactor::Evaluate(TVlxVariant& result, int16_t& rating)
{
    switch (Kind) {
    case sfkFunction:
        Function->Evaluate(result, rating);
        break;
    case sfkSubExpression:
        SubExpression->Evaluate(result, rating);
        break;
    case sfkLiteral:
        // The slot exists because only a TVlxLiteralFactor gets the literal kind through
        // SetLiteral.
        result = *ValueSlot();
        break;
    case sfkColumn: {
        // The accessor offers no current key, so the value comes from the
        // current record also where the index key holds it (ReadFromKey):
        // the same value either way.
        const int32_t answer = Accessor->GetFieldValue(emRun, ColumnNo, result);
        if (answer < 0)
            SqlRaiseEngineError(-answer, WideToAnsi(Text));
        // Keeps the minimum: reading relations at positions 3, 1 and 2 takes a fresh rating from
        // 32767 to 3, then 1, where it stays.
        if (RelationPosition < rating)
            rating = RelationPosition;
        break;
    }
    case sfkParameter:
    case sfkVariable:
        result = Variable->Value;
        // Empty means that no value was supplied, which is an error; NULL is a value and passes.
        if (VlxVariant::IsEmpty(result)) {
            const TVlxColumnDef* def = Variable->GetColumnDef();
            SqlRaiseEngineError(kNoValue, ":" + (def ? def->GetName() : Variable->Name));
        }
        break;
    default:
        VlxVariant::Clear(result);
        break;
    }
    // Applied after the switch, so one place negates operands of whatever kind.
    if (Sign == 1)
        VlxSqlNodes::NegateValue(result);
}

bool TVlxFunction::EvaluateArguments(TVlxVariant& result, int16_t& rating)
{
    // The slots are kept between calls. After a null argument the later slots still hold values of
    // an earlier call, so ArgumentValue is meaningful only when this method answered true.
    ArgumentValues.resize(Arguments.size());
    for (size_t i = 0; i < Arguments.size(); ++i) {
        Arguments[i]->Evaluate(ArgumentValues[i], rating);
        if (VlxVariant::IsNull(ArgumentValues[i])) {
            VlxVariant::SetNull(result);
            return false;
        }
    }
    return true;
}
