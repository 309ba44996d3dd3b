// The engine built-ins called from SQL by their reserved words: missing
// trailing arguments become zero-valued literals, arguments are converted
// to the parameter types of the built-in's signature, and the value comes
// from the interpreter's value routine of the same built-in.
#include "VlxSqlFunctions.h"

#include <cmath>

#include "SysUnicode.h"
#include "VlxCoder.h"
#include "VlxCoreSolver.h"
#include "VlxDbContext.h"
#include "VlxLanguageHost.h"
#include "VlxLanguageTypes.h"
#include "VlxMemberAttributes.h"
#include "VlxRelation.h"
#include "VlxResWords.h"
#include "VlxServices.h"
#include "VlxSqlErrors.h"
#include "VlxSqlVocabulary.h"

namespace {

// Engine message codes raised in this code: 44 goes with a pair of type names or a table-name
// hint, 50 with the name that was not found, and 117 with an empty text, which SqlRaiseEngineError
// may replace by the message itself.
constexpr int32_t kTypeMismatch = 44;
constexpr int32_t kUnknownIdentifier = 50;
constexpr int32_t kNotSupported = 117;

// Packs a section and a number into one 16-bit value, section in the high byte, so that a built-in
// can be compared at once and used as a switch label. Code(203, 72) is 203 * 256 + 72 = 52040.
constexpr uint16_t Code(uint8_t section, uint8_t number)
{
    return static_cast<uint16_t>(section << 8 | number);
}

// These three have names because they are handled specially outside the switch in Evaluate too:
// Text treats the first and the last apart, CheckArgument the first two.
constexpr uint16_t kCurrentRecordId = Code(203, 72);
constexpr uint16_t kStr = Code(207, 30);
constexpr uint16_t kAsc = Code(201, 9);

// True only when the whole expression is one column of an enum type; a null argument or a compound
// expression answers false. CheckArgument and Evaluate both ask this, and they must agree: the
// argument that binding leaves unconverted is the one Evaluate hands to FnEnumStr.
bool IsEnumColumn(const TVlxExpression* argument)
{
    const TVlxSimpleFactor* factor = argument ? argument->SingleFactor() : nullptr;
    return factor && factor->IsColumn() && factor->ResultType == ctEnum;
}

} // namespace

TVlxCoreFunction::TVlxCoreFunction(uint8_t section, uint8_t number) : Section(section), Number(number) {}

bool TVlxCoreFunction::IsConstant() const
{
    for (const auto& argument : Arguments) {
        if (!argument->IsConstant())
            return false;
    }
    return true;
}

// The base class copies its own part first; the fields here follow only if the source is a core
// function too. TableName has to travel along, because a bound call holds the relation's number in
// its literal and the name survives nowhere else in this class.
void TVlxCoreFunction::CreateCopy(const TVlxFunction& source)
{
    TVlxFunction::CreateCopy(source);
    if (const auto* other = dynamic_cast<const TVlxCoreFunction*>(&source)) {
        Section = other->Section;
        Number = other->Number;
        TableName = other->TableName;
    }
}

std::unique_ptr<TVlxFunction> TVlxCoreFunction::Clone() const
{
    auto copy = std::make_unique<TVlxCoreFunction>(Section, Number);
    copy->CreateCopy(*this);
    return copy;
}

// The primary spelling of the code; a code without one (the upper-case
// function, reached only through an alias) is written with its first
// spelling, so that the text reads back.
std::u16string TVlxCoreFunction::Name() const
{
    std::string name = VlxParse::ResWordNameByCode(Section, Number);
    if (name.empty()) {
        // An index counts as found only above 0; otherwise the name stays empty.
        const int32_t index = VlxParse::FindResWordByCode(Section, Number);
        if (index > 0)
            name = VlxParse::ResWord(index).Name;
    }
    return AnsiToWide(name);
}

// Writes the call for both languages; the flag selects the argument texts and the special SQL
// forms. A call without arguments gets no parentheses. Zero literals that Bind has appended are
// arguments like the others and are written as well.
std::u16string TVlxCoreFunction::Text(bool sql) const
{
    std::u16string text = sql && Code(Section, Number) == kAsc ? u"ASCII" : Name();
    if (Arguments.empty())
        return text;
    text += u"(";
    // After binding, the first argument is a relation number, so SQL text puts the table's name
    // back. Engine-language text skips this branch and writes the number through the loop below.
    if (sql && Code(Section, Number) == kCurrentRecordId && !TableName.empty())
        return text + AnsiToWide(TableName) + u")";
    for (size_t i = 0; i < Arguments.size(); ++i) {
        if (i != 0)
            text += u", ";
        text += sql ? Arguments[i]->GetSqlText() : Arguments[i]->GetLanguageText();
    }
    return text + u")";
}

std::u16string TVlxCoreFunction::GetSqlText() const
{
    return Text(true);
}

// The built-ins that make NULL of a NULL argument themselves: the date
// parts and the numbers.
bool TVlxCoreFunction::KeepsNull() const
{
    // GetLanguageText writes the bare call for the codes listed here and wraps the others in
    // KeepNull. A code belongs in this list only if its built-in really answers NULL for NULL.
    switch (Code(Section, Number)) {
    case Code(200, 1):
    case Code(200, 2):
    case Code(200, 3):
    case Code(200, 5):
    case Code(200, 6):
    case Code(200, 7):
    case Code(200, 10):
    case Code(200, 11):
    case Code(200, 12):
    case Code(200, 13):
    case Code(200, 15):
    case Code(200, 16):
    case Code(202, 1):
    case Code(202, 4):
    case Code(207, 22):
        return true;
    default:
        // Aggregates are left bare too.
        return IsAggregate();
    }
}

std::u16string TVlxCoreFunction::GetLanguageText() const
{
    const std::u16string call = Text(false);
    return KeepsNull() ? call : VlxSqlNulls::KeepNull(call, Arguments);
}

// The order matters: the argument list is completed first, so that the base class binds a full
// list; then the signature's result type is set; and the arguments are checked last, when their
// own result types can be read.
void TVlxCoreFunction::Bind(const TSqlBinding& binding)
{
    TMemberAttributes attributes;
    if (!TVlxCoder::GetBuiltinAttributes(Section, Number, attributes))
        SqlRaiseEngineError(kUnknownIdentifier, WideToAnsi(Name()));
    const int32_t index = VlxParse::FindResWordByCode(Section, Number);
    // The count comes from the reserved word if there is one, else from the signature. The loop
    // also stops at the signature's count, which keeps the index below inside it.
    const int32_t parameterCount = index > 0 ? VlxParse::ResWordParamCount(index) : attributes.ParamCount();
    // Missing trailing arguments: zero values of the parameters' types.
    for (int32_t i = GetArgumentCount(); i < parameterCount && i < attributes.ParamCount(); ++i) {
        // Parameter i is described at Signature[i + 1]. With one argument given and three
        // parameters, the loop runs for i = 1 and 2 and reads entries 2 and 3.
        const int32_t type = attributes.Signature[static_cast<size_t>(i + 1)].Type;
        TVlxVariant zero;
        VlxVariant::SetDefault(zero, static_cast<uint16_t>(type));
        const uint8_t columnType = static_cast<uint8_t>(Vlx02::EasyTypeToColumnType(type));
        // A string parameter gets an empty text directly; other types get the printed form of
        // their zero value, to be read again as a literal of the column type.
        const std::u16string text = type == ltString ? std::u16string() : AnsiToWide(VlxVariant::ToStr(zero));
        auto factor = std::make_unique<TVlxLiteralFactor>(text, columnType);
        AddArgument(std::make_unique<TVlxExpression>(std::move(factor)));
    }
    TVlxFunction::Bind(binding);
    ResultType = static_cast<uint8_t>(Vlx02::EasyTypeToColumnType(attributes.ResultType()));
    for (int32_t i = 0; i < GetArgumentCount() && i < attributes.ParamCount(); ++i)
        CheckArgument(binding, i, attributes.Signature[static_cast<size_t>(i + 1)].Type);
}

// Makes one bound argument fit its parameter. The cases are tried in order: the table name of the
// record id function, an enum column given to kStr, a type that needs no change, a conversion the
// solver allows, a lone literal that can take the new type, and finally the type mismatch error.
void TVlxCoreFunction::CheckArgument(const TSqlBinding& binding, int32_t index, int32_t parameterType)
{
    TVlxExpression& argument = *Arguments[static_cast<size_t>(index)];
    const int32_t argumentType = VlxSqlNodes::LanguageType(argument.ResultType);
    TVlxLiteralFactor* literal = argument.SingleLiteral();
    if (Code(Section, Number) == kCurrentRecordId && index == 0) {
        // Bound before (a copy bound again): the table's name once more.
        if (literal && !TableName.empty())
            literal->SetLiteral(AnsiToWide(TableName), ctWideString);
        // The table must be a plain string literal, since its name is resolved now and not when
        // the call is evaluated. A column or a compound expression is refused with its type name
        // followed by "-> Table Name".
        if (!literal || literal->ResultType != ctWideString)
            SqlRaiseEngineError(kTypeMismatch, Vlx02::EasyTypeToName(argumentType) + "-> Table Name");
        const std::string name = WideToAnsi(literal->Text);
        IVlxSessionHost* host = binding.Context.GetHost();
        // Without a host the number is 0, which ends in the same unknown identifier error as a
        // name that is not found.
        const int32_t relationNo = host ? host->FindRelation(name) : 0;
        if (relationNo <= 0)
            SqlRaiseEngineError(kUnknownIdentifier, name);
        // The name is saved before the literal is overwritten with the relation number. The
        // expression is bound again because its literal has changed from a string to a ctInt64,
        // and Evaluate reads it as an integer.
        TableName = name;
        literal->SetLiteral(AnsiToWide(std::to_string(relationNo)), ctInt64);
        argument.Bind(binding);
        return;
    }
    // The enum column keeps its type, because Evaluate needs the column itself to find the text of
    // the value.
    if (Code(Section, Number) == kStr && index == 0 && IsEnumColumn(&argument))
        return;
    // NULL goes to any parameter: the call's value is then NULL.
    if (argument.ResultType == ctNullLiteral || argumentType == parameterType || parameterType < ltInteger
        || parameterType > ltDateTime)
        return;
    // From here on the parameter type lies between ltInteger and ltDateTime and differs from the
    // argument's type.
    const uint8_t columnType = static_cast<uint8_t>(Vlx02::EasyTypeToColumnType(parameterType));
    // An allowed conversion only relabels the expression's result type; no conversion node is put
    // into the tree. The solver's StrictTypes setting takes part in the decision, so the same call
    // can bind differently under another setting.
    if (Solver->CanConvert(parameterType, argumentType, Solver->StrictTypes != 0)) {
        argument.ResultType = columnType;
        return;
    }
    // A lone literal that the solver would not convert takes the parameter's type and is bound
    // again as a literal of that type. A column or a compound expression has no such way out and
    // raises the error below.
    if (literal) {
        literal->ResultType = columnType;
        argument.Bind(binding);
        return;
    }
    SqlRaiseEngineError(kTypeMismatch,
                        Vlx02::EasyTypeToName(argumentType) + "->" + Vlx02::EasyTypeToName(parameterType));
}

// Evaluates the arguments, runs the solver routine that belongs to the code, and turns an error
// the routine leaves in the solver into an exception. If EvaluateArguments answers false, no
// routine runs, and result and rating stay as it left them.
void TVlxCoreFunction::Evaluate(TVlxVariant& result, int16_t& rating)
{
    if (!EvaluateArguments(result, rating))
        return;
    // The routines belong to TVlxCoreSolver, so a null solver or one of another class cannot run
    // the call and raises 117.
    auto* solver = dynamic_cast<TVlxCoreSolver*>(Solver);
    if (!solver)
        SqlRaiseEngineError(kNotSupported, std::string());
    // Short readers of the arguments by position. text and integer take the variant's field as it
    // is and so rely on the types settled by CheckArgument, while stamp and real convert the
    // value.
    auto value = [&](int32_t i) -> const TVlxVariant& { return ArgumentValue(i); };
    auto stamp = [&](int32_t i) { return VlxVariant::AsTimeStamp(value(i)); };
    auto text = [&](int32_t i) { return value(i).Text; };
    auto integer = [&](int32_t i) { return value(i).Int; };
    auto real = [&](int32_t i) { return VlxVariant::AsFloat(value(i)); };
    auto setText = [&](const std::u16string& t) { VlxVariant::SetString(result, t, false); };
    auto setInt = [&](int64_t v) { VlxVariant::SetInteger(result, false, v); };
    // Reads a parameter of one character: the first character of the text, or the fallback when
    // the text is empty.
    auto firstChar = [&](int32_t i, char16_t fallback) {
        const std::u16string t = text(i);
        return t.empty() ? fallback : t[0];
    };
    // An error of the routine is ours only when none was set before.
    const int16_t before = solver->ErrorState();
    // Routines with a plain return value go through setText or setInt; those that receive result
    // as a parameter fill it themselves. A new built-in needs a case here besides its signature,
    // or it binds and then raises 50 when evaluated.
    switch (Code(Section, Number)) {
    case Code(200, 1):
        setInt(solver->FnDay(stamp(0)));
        break;
    case Code(200, 2):
        setInt(solver->FnMonth(stamp(0)));
        break;
    case Code(200, 3):
        setInt(solver->FnYear(stamp(0)));
        break;
    case Code(200, 4):
        setText(solver->FnTimeStr(stamp(0), integer(1), true));
        break;
    case Code(200, 5):
        setText(solver->FnDateStr(stamp(0)));
        break;
    case Code(200, 6):
        setText(solver->FnDayOfWeek(stamp(0)));
        break;
    case Code(200, 7):
        setInt(solver->FnWeek(stamp(0)));
        break;
    case Code(200, 8):
        setText(solver->FnDateTimeStr(stamp(0), integer(1), true));
        break;
    case Code(200, 9):
        solver->FnDateTimeVal(text(0), true, result);
        break;
    case Code(200, 10):
        setInt(solver->FnHour(stamp(0)));
        break;
    case Code(200, 11):
        setInt(solver->FnMinute(stamp(0)));
        break;
    case Code(200, 12):
        setInt(solver->FnSecond(stamp(0)));
        break;
    case Code(200, 13):
        setInt(solver->FnMillisecond(stamp(0)));
        break;
    case Code(200, 15):
        VlxVariant::SetTimeStamp(result, TVlxCoreSolver::FnCombineDateTime(integer(0), integer(1)));
        break;
    case Code(200, 16):
        setInt(TVlxCoreSolver::FnWeekDayNo(stamp(0)));
        break;
    case Code(200, 17):
        solver->FnMakeDate(integer(0), integer(1), integer(2), true, result);
        break;
    case Code(200, 18):
        solver->FnMakeTime(integer(0), integer(1), integer(2), integer(3), true, result);
        break;
    case Code(200, 19):
        solver->FnMakeDateTime(integer(0), integer(1), integer(2), integer(3), integer(4), integer(5),
                               integer(6), true, result);
        break;
    case Code(201, 3):
        setText(TVlxCoreSolver::FnUpper(text(0)));
        break;
    case Code(201, 5):
        setInt(TVlxCoreSolver::FnLength(text(0)));
        break;
    case kAsc:
        setInt(TVlxCoreSolver::FnAsc(text(0)));
        break;
    case Code(201, 46):
        setText(TVlxCoreSolver::FnLower(text(0)));
        break;
    case Code(201, 47):
        solver->FnRealVal(text(0), true, result);
        break;
    case Code(202, 1):
        VlxVariant::SetFloat(result, false, vtFloat, std::fabs(real(0)));
        break;
    case Code(202, 4):
        setInt(TVlxCoreSolver::FnRandom(integer(0)));
        break;
    case Code(202, 10):
        setText(TVlxCoreSolver::FnChr(integer(0)));
        break;
    case Code(202, 11):
        setText(TVlxCoreSolver::FnDigitStr(real(0)));
        break;
    case kCurrentRecordId: {
        // The last record id used for the table.
        TVlxRelation* relation = solver->GetRelation(static_cast<int32_t>(integer(0) & 0xFFFF));
        const int32_t next = relation ? relation->GetNextAutoInc() : 0;
        // The counter holds the next id, so the last one is one less: 8 gives 7. A counter of 1 or
        // less, or a relation that is not found, gives 0.
        setInt(next > 1 ? next - 1 : 0);
        break;
    }
    case Code(206, 1):
        setInt(TVlxCoreSolver::FnPos(text(0), text(1)));
        break;
    case Code(206, 2):
        setInt(TVlxCoreSolver::FnScan(text(0), text(1)));
        break;
    case Code(206, 15):
        setText(TVlxCoreSolver::FnLTrim(text(0), u" "));
        break;
    case Code(206, 16):
        setText(TVlxCoreSolver::FnRTrim(text(0), u" "));
        break;
    case Code(207, 22):
        solver->FnRound(real(0), integer(1), result);
        break;
    case Code(207, 27):
        setText(solver->FnNTimes(text(0), integer(1)));
        break;
    case Code(207, 28):
        setText(solver->FnExchange(text(0), text(1), text(2)));
        break;
    case kStr:
        if (IsEnumColumn(Arguments[0].get())) {
            const TVlxSimpleFactor* column = Arguments[0]->SingleFactor();
            // Without an accessor the relation number is 0. If FnEnumStr finds no text, the value
            // is the empty string.
            const int32_t relationNo = column->Accessor ? column->Accessor->GetRelationNo() : 0;
            if (!solver->FnEnumStr(value(0), relationNo, column->ColumnNo, result))
                setText(std::u16string());
        } else {
            // Reads six arguments; those left out of the call are the zero literals appended by
            // Bind. An empty fourth or fifth text becomes character 0, an empty sixth
            // SeparatorChar. The cast through uint8_t prevents sign extension: where char is
            // signed, byte 0xA0 would otherwise become 0xFFA0.
            solver->FnStr(value(0), integer(1), integer(2), firstChar(3, 0), firstChar(4, 0),
                          firstChar(5, static_cast<char16_t>(static_cast<uint8_t>(SeparatorChar))), result);
        }
        break;
    case Code(207, 33):
        VlxVariant::SetDate(result, VlxDate::DateToDayNumber(VlxDate::Today()));
        break;
    case Code(207, 34):
        VlxVariant::SetTime(result, VlxDate::CurrentTime());
        break;
    case Code(207, 35):
        setText(TVlxCoreSolver::FnLeftStr(text(0), integer(1)));
        break;
    case Code(207, 36):
        setText(TVlxCoreSolver::FnRightStr(text(0), integer(1)));
        break;
    case Code(207, 73):
        setText(solver->FnFillStr(text(0), text(1), integer(2)));
        break;
    case Code(207, 88):
        setText(solver->FnHexStr(integer(0), integer(1)));
        break;
    case Code(207, 90):
        setText(TVlxCoreSolver::FnNewGuid(true));
        break;
    default:
        SqlRaiseEngineError(kUnknownIdentifier, WideToAnsi(Name()));
    }
    // With a state of 0 before and 44 after, 44 is cleared and raised, so the exception alone
    // carries it. An error already there before the call is left untouched, and nothing is raised
    // here.
    if (before <= 0 && solver->ErrorState() > 0) {
        const int16_t code = solver->ErrorState();
        solver->ResetErrorState();
        SqlRaiseEngineError(code, std::string());
    }
}
