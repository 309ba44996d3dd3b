// Binding, evaluation and running state of the standard SQL functions, CAST,
// PICK and the user aggregates.  Scalar functions compute through the value
// routines of the interpreter's built-ins, so that SQL and the engine
// language give the same values; CEILING, FLOOR, LOG and EXP give NULL where
// the arithmetic fails (CEILING and FLOOR answer 43, as the engine language
// does, for a whole number beyond 32 bits).
#include "VlxSqlFunctions.h"

#include <cmath>

#include "SysUnicode.h"
#include "VlxCoreSolver.h"
#include "VlxDate.h"
#include "VlxLanguageTypes.h"
#include "VlxServices.h"
#include "VlxSqlErrors.h"
#include "VlxSqlVocabulary.h"

namespace {

// Engine calls answer errors as negative codes, so a type mismatch comes back as -44. The raising
// code negates the answer, and SUM compares against -kTypeMismatch to decide whether the solver's
// error text goes along.
constexpr int32_t kTypeMismatch = 44;
constexpr int32_t kNotSupported = 117;

bool IsNarrowText(uint8_t type)
{
    return type == ctString || type == ctMemo;
}

// A missing argument gives ctUnknown rather than an error, so callers need no test of their own.
// MAX without an argument is then typed ctUnknown, and UPPER without one becomes ctWideString,
// because unknown is not narrow text.
uint8_t ArgumentType(const TVlxFunction& function, int32_t index)
{
    const TVlxExpression* argument = function.GetArgument(index);
    return argument ? argument->ResultType : static_cast<uint8_t>(ctUnknown);
}

// Overwrites the result type held by the argument node itself, not a copy, so whoever reads that
// node afterwards sees the imposed type.
void SetArgumentType(TVlxFunction& function, int32_t index, uint8_t type)
{
    if (TVlxExpression* argument = function.GetArgument(index))
        argument->ResultType = type;
}

// A real result, NULL where the arithmetic failed.
void SetReal(TVlxVariant& result, double value)
{
    // Infinity and NaN both become NULL here, which lets callers pass a failed result straight in:
    // EXP of 1000 overflows a double to infinity and ends as NULL.
    if (std::isfinite(value))
        VlxVariant::SetFloat(result, false, vtFloat, value);
    else
        VlxVariant::SetNull(result);
}

} // namespace

// ---- column definitions

TVlxSqlColumnDefinition::TVlxSqlColumnDefinition(std::string columnName, uint8_t sqlType)
    : ColumnName(std::move(columnName)), SqlType(sqlType)
{
}

TVlxSqlColumnDefinition::~TVlxSqlColumnDefinition() = default;

// Name and type go through the constructor and the rest is assigned field by field, so a field
// added to the class must be added here too or copies lose it. The default expression is cloned,
// which gives each definition its own tree; without a default the copy's stays null.
std::unique_ptr<TVlxSqlColumnDefinition> TVlxSqlColumnDefinition::Clone() const
{
    auto copy = std::make_unique<TVlxSqlColumnDefinition>(ColumnName, SqlType);
    copy->Size = Size;
    copy->Precision = Precision;
    copy->Extra = Extra;
    copy->Nullable = Nullable;
    if (DefaultExpression)
        copy->DefaultExpression = DefaultExpression->Clone();
    return copy;
}

// ---- standard functions

TSqlStdFunction::TSqlStdFunction(uint8_t kind) : Kind(kind) {}

bool TSqlStdFunction::IsAggregate() const
{
    // The range test depends on the order of the sfn constants: whatever is numbered from sfnMax
    // to sfnSum counts as an aggregate. A scalar kind inserted between them would be taken for
    // one.
    return (Kind >= sfnMax && Kind <= sfnSum) || Kind == sfnCount || Kind == sfnPick;
}

// Adds the kind to what the base class copies, and only when the source is itself a standard
// function. The running values Accumulator and Counter are not assigned here, so call
// ResetAggregate before a copy starts to accumulate.
void TSqlStdFunction::CreateCopy(const TVlxFunction& source)
{
    TVlxFunction::CreateCopy(source);
    if (const auto* other = dynamic_cast<const TSqlStdFunction*>(&source))
        Kind = other->Kind;
}

std::unique_ptr<TVlxFunction> TSqlStdFunction::Clone() const
{
    auto copy = std::make_unique<TSqlStdFunction>(Kind);
    copy->CreateCopy(*this);
    return copy;
}

bool TSqlStdFunction::IsEqual(const TVlxFunction& other) const
{
    const auto* std = dynamic_cast<const TSqlStdFunction*>(&other);
    return std && std->Kind == Kind && TVlxFunction::IsEqual(other);
}

// Settles the result type from the kind and, for some kinds, from the argument types. Date parts
// and real functions also impose a type on their argument. A kind not listed keeps the ResultType
// it had.
void TSqlStdFunction::Bind(const TSqlBinding& binding)
{
    // The base binding must come first, because the argument types are read from the nodes right
    // after it.
    TVlxFunction::Bind(binding);
    const uint8_t first = ArgumentType(*this, 0);
    switch (Kind) {
    case sfnMax:
    case sfnMin:
    case sfnMaxN:
    case sfnMinN:
    case sfnFirst:
    case sfnLast:
    case sfnCeiling:
    case sfnPick:
    case sfnFloor:
        ResultType = first;
        break;
    case sfnSum:
        // The argument's type is mapped to a language type and back, so a sum may have another
        // column type than its argument, unlike MAX or MIN, which take the argument's type
        // unchanged.
        ResultType = static_cast<uint8_t>(Vlx02::EasyTypeToColumnType(VlxSqlNodes::LanguageType(first)));
        break;
    case sfnUpper:
    case sfnLower:
    case sfnSubstring:
        ResultType = IsNarrowText(first) ? ctString : ctWideString;
        break;
    case sfnYear:
    case sfnMonth:
    case sfnDay:
    case sfnWeekday:
    case sfnHour:
    case sfnMillisecond:
    case sfnMinute:
    case sfnSecond:
    case sfnWeek:
        SetArgumentType(*this, 0, ctDateTime);
        ResultType = ctLongInt;
        break;
    case sfnWeekdayName:
        SetArgumentType(*this, 0, ctDateTime);
        ResultType = ctString;
        break;
    case sfnCount:
    case sfnLen:
    case sfnCharLength:
        ResultType = ctLongInt;
        break;
    case sfnFulltextRank:
        ResultType = ctByte;
        break;
    case sfnLog:
    case sfnSin:
    case sfnCos:
    case sfnArcTan:
    case sfnExp:
    case sfnFrac:
    case sfnSqrt:
        SetArgumentType(*this, 0, ctFloat);
        ResultType = ctFloat;
        break;
    case sfnAvg:
        ResultType = ctFloat;
        break;
    case sfnInt:
        SetArgumentType(*this, 0, ctFloat);
        ResultType = ctInt64;
        break;
    case sfnMakeDate:
    case sfnCurrentDate:
        ResultType = ctDate;
        break;
    case sfnMakeDateTime:
    case sfnCurrentTimeStamp:
        ResultType = ctDateTime;
        break;
    case sfnMakeTime:
    case sfnCurrentTime:
        ResultType = ctTime;
        break;
    case sfnTrimBoth:
    case sfnTrimLeading:
    case sfnTrimTrailing:
        // The text to trim is argument 1; argument 0 holds the characters to remove. The result is
        // therefore typed after the second argument.
        ResultType = IsNarrowText(ArgumentType(*this, 1)) ? ctString : ctWideString;
        break;
    default:
        break;
    }
}

// Gives the solver as the class that carries the built-in routines and raises error 117 when it is
// of another class. Routines called through the class name, such as FnUpper, do not pass through
// this check.
TVlxCoreSolver& TSqlStdFunction::CoreSolver() const
{
    auto* solver = dynamic_cast<TVlxCoreSolver*>(Solver);
    if (!solver)
        SqlRaiseEngineError(kNotSupported, std::string());
    return *solver;
}

// Reads a value that EvaluateArguments has already stored, so it must be called after it. A
// missing argument gives a default-constructed variant and raises nothing.
TVlxVariant TSqlStdFunction::ArgumentAs(int32_t index, int32_t languageType) const
{
    const TVlxExpression* argument = GetArgument(index);
    TVlxVariant value;
    if (!argument)
        return value;
    value = ArgumentValue(index);
    // Values already in the wanted form skip the conversion. Wide text also passes as a string,
    // since callers read both through Text. The test sets a variant tag against a language type,
    // so it relies on the two numberings agreeing.
    if (value.Tag == languageType || (languageType == ltString && value.Tag == vtWideText))
        return value;
    const uint8_t strict = Solver->SetStrictTypes(1);
    const int16_t answer = Solver->Convert(value, ArgumentValue(index), true, languageType);
    // The earlier strictness is put back before the answer is tested, because raising the error
    // leaves the method and the shared solver would otherwise stay strict.
    Solver->SetStrictTypes(strict);
    if (answer < 0)
        SqlRaiseEngineError(-answer, WideToAnsi(Solver->ErrorText));
    return value;
}

std::u16string TSqlStdFunction::ArgumentText(int32_t index) const
{
    return ArgumentAs(index, ltString).Text;
}

// The built-in routines report failure through the solver's error state, not their return value.
// This turns a positive state into a raised error. The code is read before the reset, and the
// reset keeps an old failure from being charged to the next function.
void TSqlStdFunction::CheckRoutine() const
{
    auto* solver = dynamic_cast<TVlxCoreSolver*>(Solver);
    if (solver && solver->ErrorState() > 0) {
        const int16_t code = solver->ErrorState();
        solver->ResetErrorState();
        SqlRaiseEngineError(code, std::string());
    }
}

// Aggregates answer from the running values and do not evaluate their arguments here;
// UpdateAggregate has done that row by row. Scalar kinds evaluate the arguments first and then
// compute. MAXN, MINN, FIRST, LAST and PICK leave the result as the caller passed it.
void TSqlStdFunction::Evaluate(TVlxVariant& result, int16_t& rating)
{
    switch (Kind) {
    case sfnMax:
    case sfnMin:
    case sfnSum:
    case sfnCount:
        result = Accumulator;
        return;
    case sfnAvg:
        // With no value accumulated the counter is still 0, so this test gives NULL and also keeps
        // the division from running with a zero divisor.
        if (VlxVariant::IsEmpty(Accumulator) || VlxVariant::IsNull(Accumulator)) {
            VlxVariant::SetNull(result);
            return;
        }
        if (Solver->Divide(Accumulator, Counter, result) < 0)
            SqlRaiseEngineError(kTypeMismatch, WideToAnsi(Solver->ErrorText));
        return;
    case sfnMaxN:
    case sfnMinN:
    case sfnFirst:
    case sfnLast:
    case sfnPick:
        return;
    default:
        break;
    }
    // When the arguments cannot be used, EvaluateArguments answers false and whatever it left in
    // result and rating stands.
    if (!EvaluateArguments(result, rating))
        return;
    EvaluateScalar(result);
}

// Computes one scalar kind from the stored arguments. The small lambdas convert an argument to the
// form a routine needs, and conversion errors are raised from there. Cases that break reach
// CheckRoutine at the end; an unlisted kind returns with the result untouched.
void TSqlStdFunction::EvaluateScalar(TVlxVariant& result)
{
    auto real = [&](int32_t index) { return VlxVariant::AsFloat(ArgumentAs(index, ltReal)); };
    auto integer = [&](int32_t index) { return ArgumentAs(index, ltInteger).Int; };
    auto stamp = [&]() { return VlxVariant::AsTimeStamp(ArgumentAs(0, ltDateTime)); };
    auto text = [&](const std::u16string& value) { VlxVariant::SetString(result, value, false); };
    auto whole = [&](int64_t value) { VlxVariant::SetInteger(result, false, value); };
    switch (Kind) {
    case sfnCeiling:
    case sfnFloor: {
        // The engine language's Ceil and Floor: a whole number of 32 bits,
        // else 43, so that a filter and the tree agree; a floating-point
        // fault (an infinite or undefined argument) is null.
        const double x = real(0);
        if (!std::isfinite(x)) {
            VlxVariant::SetNull(result);
            break;
        }
        const double rounded = Kind == sfnCeiling ? CoreSolver().FnCeil(x) : CoreSolver().FnFloor(x);
        // The error state is checked before the result is written, so an out-of-range value raises
        // its error instead of leaving a number behind.
        CheckRoutine();
        SetReal(result, rounded);
        break;
    }
    case sfnLog: {
        const double x = real(0);
        // Zero and negative arguments are turned into NAN, which SetReal makes NULL; log(0) and
        // log(-1) therefore end the same way.
        SetReal(result, x > 0 ? std::log(x) : NAN);
        break;
    }
    case sfnExp:
        SetReal(result, std::exp(real(0)));
        break;
    case sfnSin:
        VlxVariant::SetFloat(result, false, vtFloat, std::sin(real(0)));
        break;
    case sfnCos:
        VlxVariant::SetFloat(result, false, vtFloat, std::cos(real(0)));
        break;
    case sfnArcTan:
        VlxVariant::SetFloat(result, false, vtFloat, std::atan(real(0)));
        break;
    case sfnFrac: {
        const double x = real(0);
        // The fraction keeps the sign of the argument, since trunc cuts toward zero: -2.25 gives
        // -2.25 - (-2) = -0.25.
        VlxVariant::SetFloat(result, false, vtFloat, x - std::trunc(x));
        break;
    }
    case sfnSqrt:
        VlxVariant::SetFloat(result, false, vtFloat, CoreSolver().FnSqrt(real(0), true));
        break;
    case sfnInt:
        whole(CoreSolver().FnInt(real(0)));
        break;
    case sfnUpper:
        text(TVlxCoreSolver::FnUpper(ArgumentText(0)));
        break;
    case sfnLower:
        text(TVlxCoreSolver::FnLower(ArgumentText(0)));
        break;
    case sfnYear:
        whole(CoreSolver().FnYear(stamp()));
        break;
    case sfnMonth:
        whole(CoreSolver().FnMonth(stamp()));
        break;
    case sfnDay:
        whole(CoreSolver().FnDay(stamp()));
        break;
    case sfnWeekday:
        whole(TVlxCoreSolver::FnWeekDayNo(stamp()));
        break;
    case sfnWeekdayName:
        text(CoreSolver().FnDayOfWeek(stamp()));
        break;
    case sfnHour:
        whole(CoreSolver().FnHour(stamp()));
        break;
    case sfnMillisecond:
        whole(CoreSolver().FnMillisecond(stamp()));
        break;
    case sfnMinute:
        whole(CoreSolver().FnMinute(stamp()));
        break;
    case sfnSecond:
        whole(CoreSolver().FnSecond(stamp()));
        break;
    case sfnWeek:
        whole(CoreSolver().FnWeek(stamp()));
        break;
    case sfnMakeDate:
        CoreSolver().FnMakeDate(integer(0), integer(1), integer(2), true, result);
        break;
    case sfnMakeDateTime:
        CoreSolver().FnMakeDateTime(integer(0), integer(1), integer(2), integer(3), integer(4), integer(5),
                                    integer(6), true, result);
        break;
    case sfnMakeTime:
        CoreSolver().FnMakeTime(integer(0), integer(1), integer(2), integer(3), true, result);
        break;
    case sfnSubstring: {
        const std::u16string whole_ = ArgumentText(0);
        const int64_t start = integer(1);
        // The start position counts from 1. For "abcdef" with start 3 and length 2, the right 6 -
        // 3 + 1 = 4 characters are "cdef", and the left 2 of those are "cd". Without a third
        // argument the part runs to the end of the text.
        std::u16string part
            = TVlxCoreSolver::FnRightStr(whole_, static_cast<int64_t>(whole_.size()) - start + 1);
        if (GetArgumentCount() > 2)
            part = TVlxCoreSolver::FnLeftStr(part, integer(2));
        text(part);
        break;
    }
    case sfnTrimBoth:
        text(TVlxCoreSolver::FnLTrim(TVlxCoreSolver::FnRTrim(ArgumentText(1), ArgumentText(0)),
                                     ArgumentText(0)));
        break;
    case sfnTrimLeading:
        text(TVlxCoreSolver::FnLTrim(ArgumentText(1), ArgumentText(0)));
        break;
    case sfnTrimTrailing:
        text(TVlxCoreSolver::FnRTrim(ArgumentText(1), ArgumentText(0)));
        break;
    case sfnLen:
    case sfnCharLength:
        whole(TVlxCoreSolver::FnLength(ArgumentText(0)));
        break;
    case sfnCurrentDate:
        VlxVariant::SetDate(result, VlxDate::DateToDayNumber(VlxDate::Today()));
        break;
    case sfnCurrentTime:
        VlxVariant::SetTime(result, VlxDate::CurrentTime());
        break;
    case sfnCurrentTimeStamp:
        VlxVariant::SetTimeStamp(result, TVlxCoreSolver::FnCurrentTimeStamp());
        break;
    default:
        return;
    }
    CheckRoutine();
}

// Prepares for a new group and must run before its first UpdateAggregate. COUNT starts at 0, so a
// group without counted rows gives 0, while MAX, MIN, SUM and AVG start at NULL and give NULL.
void TSqlStdFunction::ResetAggregate()
{
    // Arguments are reset too, so aggregates nested inside an argument expression start afresh
    // with this one.
    for (const auto& argument : Arguments)
        argument->ResetAggregates();
    switch (Kind) {
    case sfnMax:
    case sfnMin:
    case sfnSum:
        VlxVariant::SetNull(Accumulator);
        break;
    case sfnAvg:
        VlxVariant::SetNull(Accumulator);
        VlxVariant::SetInteger(Counter, false, 0);
        break;
    case sfnCount:
        VlxVariant::SetInteger(Accumulator, false, 0);
        break;
    default:
        break;
    }
}

void TSqlStdFunction::UpdateAggregate()
{
    if (!IsAggregate())
        return;
    TVlxVariant scratch;
    int16_t rating = kNoRating;
    // A row whose arguments are refused is left out entirely: neither the accumulator nor the AVG
    // counter moves.
    if (!EvaluateArguments(scratch, rating))
        return;
    const TVlxVariant& x = ArgumentValue(0);
    // Taken before the switch, this marks the first value of a group, which is stored as it is
    // instead of being compared with or added to NULL.
    const bool empty = VlxVariant::IsEmpty(Accumulator) || VlxVariant::IsNull(Accumulator);
    switch (Kind) {
    case sfnMax:
        // An answer of 3 replaces the maximum and 1 the minimum, so a value equal to the one held
        // changes nothing.
        if (empty || Solver->CompareVariants(x, Accumulator, 1) == 3)
            Accumulator = x;
        break;
    case sfnMin:
        if (empty || Solver->CompareVariants(x, Accumulator, 1) == 1)
            Accumulator = x;
        break;
    case sfnAvg:
        // AVG counts the row and then shares the summing of SUM. The values 4 and 6 leave Counter
        // at 2 and Accumulator at 10, and Evaluate divides them to 5.
        VlxVariant::SetInteger(Counter, false, Counter.Int + 1);
        [[fallthrough]];
    case sfnSum:
        if (empty)
            Accumulator = x;
        else if (const int16_t answer = Solver->Add(Accumulator, x); answer < 0)
            SqlRaiseEngineError(-answer, answer == -kTypeMismatch ? WideToAnsi(Solver->ErrorText) : std::string());
        break;
    case sfnCount:
        VlxVariant::SetInteger(Accumulator, false, Accumulator.Int + 1);
        break;
    default:
        break;
    }
}

// ---- CAST

TSqlCastFunction::TSqlCastFunction() : TSqlStdFunction(sfnCast) {}

void TSqlCastFunction::CreateCopy(const TVlxFunction& source)
{
    TSqlStdFunction::CreateCopy(source);
    const auto* other = dynamic_cast<const TSqlCastFunction*>(&source);
    // The target definition is cloned, so the copy can outlive its source. A source that is not a
    // CAST, or has no target, clears whatever target was here.
    Target = other && other->Target ? other->Target->Clone() : nullptr;
}

std::unique_ptr<TVlxFunction> TSqlCastFunction::Clone() const
{
    auto copy = std::make_unique<TSqlCastFunction>();
    copy->CreateCopy(*this);
    return copy;
}

// Refuses impossible casts while the statement is bound, as command errors, instead of at the
// first row. Without a target the type is sdtNone, which goes through the same vocabulary lookup
// and checks.
void TSqlCastFunction::Bind(const TSqlBinding& binding)
{
    TVlxFunction::Bind(binding);
    const uint8_t argumentType = ArgumentType(*this, 0);
    const uint8_t sqlType = Target ? Target->SqlType : static_cast<uint8_t>(sdtNone);
    const uint8_t target = VlxSqlVocabulary::SqlTypeToColumnType(sqlType);
    if (sqlType == sdtAutoInc || sqlType == sdtLongVarChar || sqlType == sdtLongVarBinary
        || sqlType == sdtLongVarWChar || target == ctNullLiteral)
        SqlRaiseCommandError(kTypeMismatch,
                             VlxSqlVocabulary::ColumnTypeName(argumentType) + "->"
                                 + VlxSqlVocabulary::ColumnTypeName(target));
    ResultType = target;
    // A trial conversion of an empty value of the argument's type.
    const int32_t from = VlxSqlNodes::LanguageType(argumentType);
    // Argument types outside the plain language types have no default value to try, so the trial
    // is skipped and any failure shows up in Evaluate.
    if (from <= ltNone || from >= ltObject)
        return;
    TVlxVariant trial;
    VlxVariant::SetDefault(trial, static_cast<uint16_t>(from));
    const uint8_t strict = Solver->SetStrictTypes(1);
    const int16_t answer = Solver->Convert(trial, trial, true, VlxSqlNodes::LanguageType(target));
    Solver->SetStrictTypes(strict);
    if (answer < 0)
        SqlRaiseCommandError(-answer, WideToAnsi(Solver->ErrorText));
}

// Converts under strict typing and then fits the value to the target: text is cut to the declared
// size, so "abcd" cast to size 3 gives "abc", and a size of 0 leaves the length alone.
void TSqlCastFunction::Evaluate(TVlxVariant& result, int16_t& rating)
{
    if (!EvaluateArguments(result, rating))
        return;
    const uint8_t strict = Solver->SetStrictTypes(1);
    const int16_t answer
        = Solver->Convert(result, ArgumentValue(0), true, VlxSqlNodes::LanguageType(ResultType));
    Solver->SetStrictTypes(strict);
    if (answer < 0)
        SqlRaiseEngineError(-answer, WideToAnsi(Solver->ErrorText));
    if ((ResultType == ctString || ResultType == ctWideString) && Target && Target->Size > 0
        && result.Text.size() > static_cast<size_t>(Target->Size))
        result.Text.resize(static_cast<size_t>(Target->Size));
    // Any nonzero number becomes 1, so 5 cast to boolean equals true. NULL is kept out, because
    // SetInteger would turn it into a value.
    if (ResultType == ctBoolean && !VlxVariant::IsNull(result))
        VlxVariant::SetInteger(result, false, result.Int != 0 ? 1 : 0);
}

// ---- PICK

TSqlPickFunction::TSqlPickFunction() : TSqlStdFunction(sfnPick) {}

void TSqlPickFunction::CreateCopy(const TVlxFunction& source)
{
    TSqlStdFunction::CreateCopy(source);
    const auto* other = dynamic_cast<const TSqlPickFunction*>(&source);
    // The condition is owned by each function and cloned with it, so binding or renaming in a copy
    // does not touch the source.
    Condition = other && other->Condition ? other->Condition->Clone() : nullptr;
}

std::unique_ptr<TVlxFunction> TSqlPickFunction::Clone() const
{
    auto copy = std::make_unique<TSqlPickFunction>();
    copy->CreateCopy(*this);
    return copy;
}

// The result has the type of the first argument. The condition is kept outside the argument list,
// so it has to be bound here, with the same binding.
void TSqlPickFunction::Bind(const TSqlBinding& binding)
{
    TVlxFunction::Bind(binding);
    ResultType = ArgumentType(*this, 0);
    if (Condition)
        Condition->Bind(binding);
}

// Deliberately does nothing: the caller's result and rating stay as passed.
void TSqlPickFunction::Evaluate(TVlxVariant&, int16_t&) {}

void TSqlPickFunction::Accept(TVlxSyntaxNodeVisitor& visitor)
{
    TVlxFunction::Accept(visitor);
    // Visitors would miss the condition without this step, since the base class does not know of
    // it; RenameTable extends the base in the same way.
    if (Condition)
        Condition->Accept(visitor);
}

void TSqlPickFunction::RenameTable(const std::string& oldName, const std::string& newName)
{
    TVlxFunction::RenameTable(oldName, newName);
    if (Condition)
        Condition->RenameTable(oldName, newName);
}

// ---- user aggregates

TSqlUserAggregate::TSqlUserAggregate(uint8_t resultType, int32_t classId)
    : ClassId(classId), DeclaredType(resultType)
{
    ResultType = resultType;
}

// Copies the class id and declared type beside the base data. A source of another class leaves
// both as the constructor set them.
void TSqlUserAggregate::CreateCopy(const TVlxFunction& source)
{
    TVlxFunction::CreateCopy(source);
    if (const auto* other = dynamic_cast<const TSqlUserAggregate*>(&source)) {
        ClassId = other->ClassId;
        DeclaredType = other->DeclaredType;
    }
}

std::unique_ptr<TVlxFunction> TSqlUserAggregate::Clone() const
{
    auto copy = std::make_unique<TSqlUserAggregate>(DeclaredType, ClassId);
    copy->CreateCopy(*this);
    return copy;
}

void TSqlUserAggregate::Bind(const TSqlBinding& binding)
{
    TVlxFunction::Bind(binding);
    // DeclaredType keeps the type given at construction, and it is put back after the base binding
    // so that binding again always ends with the same result type.
    ResultType = DeclaredType;
}
