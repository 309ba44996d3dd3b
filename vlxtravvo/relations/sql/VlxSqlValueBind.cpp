// Binding of value expressions: columns resolved in the evaluation context,
// literals converted, statement variables attached, result types inferred
// by folding the chains from left to right and checked against the
// operators.
#include "VlxSqlValueNodes.h"

#include "SysUnicode.h"
#include "VlxColumnDefs.h"
#include "VlxDbContext.h"
#include "VlxLanguageHost.h"
#include "VlxLanguageTypes.h"
#include "VlxRelation.h"
#include "VlxServices.h"
#include "VlxSolver.h"
#include "VlxSqlErrors.h"
#include "VlxSqlLimits.h"
#include "VlxSqlLiterals.h"
#include "VlxSqlVocabulary.h"

namespace {

constexpr int32_t kOperatorNotAllowed = 42;
constexpr int32_t kTypeMismatch = 44;
constexpr int32_t kUnknownIdentifier = 50;

using VlxSqlVocabulary::ColumnTypeName;

bool IsIntegerColumn(uint8_t type)
{
    return type == ctInt16 || type == ctByte || type == ctLongInt || type == ctInt64;
}

// Being noreturn matters to FoldAdditive: its switch cases end in this call without a break, and
// if it returned, control would run into the next case.
[[noreturn]] void Mismatch(const std::string& from, const std::string& to)
{
    SqlRaiseEngineError(kTypeMismatch, from + "->" + to);
}

// The type of L + R or L - R.
uint8_t FoldAdditive(uint8_t left, uint8_t right, bool minus)
{
    // The right side is mostly judged by its language type, which groups several column types,
    // while the left side is judged by its exact column type. Operand order therefore matters: a
    // date accepts an integer on its right, but an integer on the left accepts only an integer or
    // a real.
    const int32_t r = VlxSqlNodes::LanguageType(right);
    const bool rNumber = r == ltInteger || r == ltReal;
    // For strings + joins and - raises whatever the right side is. Two ctString operands stay
    // ctString; one wide operand on either side makes the result wide.
    if (left == ctString || left == ctWideString) {
        if (minus)
            SqlRaiseEngineError(kOperatorNotAllowed, "- & " + ColumnTypeName(left));
        if (left == ctString && right == ctString)
            return ctString;
        if (right == ctString || right == ctWideString)
            return ctWideString;
        Mismatch(ColumnTypeName(right), ColumnTypeName(left));
    }
    // Integer columns of any width add up to ctInt64, so ctInt16 + ctInt16 is already typed as the
    // widest integer.
    if (IsIntegerColumn(left)) {
        if (r == ltInteger)
            return ctInt64;
        if (r == ltReal)
            return ctFloat;
        Mismatch(ColumnTypeName(left), ColumnTypeName(right));
    }
    switch (left) {
    case ctFloat:
        if (rNumber)
            return ctFloat;
        Mismatch("Float", ColumnTypeName(right));
    // A whole number of days keeps a date a date, and a real number can carry a time of day and
    // gives ctDateTime. The difference of two dates is a whole number, ctLongInt.
    case ctDate:
        if (r == ltInteger)
            return ctDate;
        if (r == ltReal)
            return ctDateTime;
        if (minus && right == ctDate)
            return ctLongInt;
        if (minus && right == ctDateTime)
            return ctDateTime;
        Mismatch("Date", ColumnTypeName(right));
    // Adding or subtracting a number leaves a time a time, while one time minus another is a plain
    // ctFloat.
    case ctTime:
        if (rNumber)
            return ctTime;
        if (minus && right == ctTime)
            return ctFloat;
        Mismatch("Time", ColumnTypeName(right));
    case ctDateTime:
        if (rNumber)
            return ctDateTime;
        if (minus && (right == ctDate || right == ctDateTime))
            return ctFloat;
        Mismatch("TimeStamp", ColumnTypeName(right));
    default:
        Mismatch(ColumnTypeName(left), ColumnTypeName(right));
    }
}

// The type of L * R, L / R, L DIV R, L MOD R.
uint8_t FoldMultiplicative(uint8_t left, uint8_t right, uint8_t code)
{
    // Code 0 keeps integers as integers and turns any other pair into ctFloat. Code 1, the
    // division, gives ctFloat even for two integers; the remaining codes give ctInt64. The
    // operands are not checked here.
    if (code == 0)
        return VlxSqlNodes::LanguageType(left) == ltInteger && VlxSqlNodes::LanguageType(right) == ltInteger
            ? ctInt64
            : ctFloat;
    return code == 1 ? ctFloat : ctInt64;
}

} // namespace

namespace VlxSqlNodes {

// The two special types are caught before the conversion: a NULL literal is passed on as -1, and
// an unknown type becomes ltNone without a call.
int32_t LanguageType(uint8_t columnType)
{
    if (columnType == ctNullLiteral)
        return Vlx02::ColumnTypeToEasyType(-1);
    if (columnType == ctUnknown)
        return ltNone;
    return Vlx02::ColumnTypeToEasyType(columnType);
}

// NULL and types not yet known pass, since a parameter may still lack a type at this point. A
// known type must be an integer or a real, so a minus before a string raises.
void CheckNegatable(uint8_t columnType)
{
    if (columnType == ctNullLiteral || columnType == ctUnknown)
        return;
    const int32_t type = LanguageType(columnType);
    if (type != ltNone && type != ltNothing && type != ltInteger && type != ltReal)
        SqlRaiseEngineError(kOperatorNotAllowed, "- & " + ColumnTypeName(columnType));
}

} // namespace VlxSqlNodes

void TVlxExpression::Bind(const TSqlBinding& binding)
{
    const TSqlNesting nesting;
    Session = &binding.Session;
    // All terms are bound before the fold below, which needs their result types.
    for (TVlxExpression* node = this; node; node = node->Next.get()) {
        node->Session = Session;
        node->FirstTerm->Bind(binding);
    }
    // Folds left to right, with the operator between two terms stored on the left node. For d1 -
    // d2 + 1 with two dates, the first step gives ctLongInt and the second, with an integer,
    // ctInt64. Only the head of the chain receives the result.
    uint8_t type = FirstTerm->ResultType;
    for (const TVlxExpression* node = this; node->Next; node = node->Next.get())
        type = FoldAdditive(type, node->Next->FirstTerm->ResultType, node->Operator == 1);
    ResultType = type;
}

void TVlxTerm::Bind(const TSqlBinding& binding)
{
    for (TVlxTerm* node = this; node; node = node->Next.get()) {
        node->Solver = binding.Session.Solver();
        node->Factor->Bind(binding);
    }
    // The same left fold over factors: for integers a and b and a real c, a DIV b * c goes from
    // ctInt64 to ctFloat.
    uint8_t type = Factor->ResultType;
    for (const TVlxTerm* node = this; node->Next; node = node->Next.get())
        type = FoldMultiplicative(type, node->Next->Factor->ResultType, node->Operator);
    ResultType = type;
}

void TVlxSimpleFactor::Bind(const TSqlBinding& binding)
{
    switch (Kind) {
    case sfkFunction:
        Function->Bind(binding);
        ResultType = Function->ResultType;
        break;
    case sfkSubExpression:
        SubExpression->Bind(binding);
        ResultType = SubExpression->ResultType;
        break;
    case sfkLiteral:
        BindLiteral(binding);
        break;
    case sfkColumn:
        BindColumn(binding);
        break;
    case sfkParameter:
        BindParameter();
        break;
    case sfkVariable:
        BindVariable(binding);
        break;
    default:
        return;
    }
    // The sign is checked last, because the type is known only after the switch has bound the
    // factor.
    if (Sign == 1)
        VlxSqlNodes::CheckNegatable(ResultType);
}

// Column numbers start at 1, so anything lower means no column. For a literal or parameter this
// returns the column set by SetReferenceColumn.
TVlxColumnDef* TVlxSimpleFactor::GetColumnDefinition() const
{
    if (!Accessor || ColumnNo < 1)
        return nullptr;
    TVlxRelation* relation = Accessor->GetRelation();
    return relation ? relation->GetColumnDef(ColumnNo) : nullptr;
}

void TVlxSimpleFactor::BindLiteral(const TSqlBinding& binding)
{
    TVlxVariant& value = *ValueSlot();
    // A NULL literal has no text to convert, and it keeps its type even when a reference column is
    // set.
    if (ResultType == ctNullLiteral) {
        VlxVariant::SetNull(value);
        return;
    }
    const TVlxColumnDef* columnDef = nullptr;
    // The reference column's type replaces the literal's own before conversion, so a literal
    // compared with a ctDate column is converted as ctDate. Without a column definition the type
    // it already had is used.
    if (Accessor) {
        columnDef = GetColumnDefinition();
        if (columnDef)
            ResultType = static_cast<uint8_t>(columnDef->GetType());
    }
    VlxSqlLiterals::ConvertLiteral(Text, ResultType, columnDef, (binding.Options & sboLocaleFallback) != 0,
                                   value);
}

void TVlxSimpleFactor::BindColumn(const TSqlBinding& binding)
{
    const std::string name = WideToAnsi(Text);
    int32_t column = 0;
    int32_t relationNo = 0;
    IVlxAccessor* accessor = nullptr;
    if (binding.Context.ResolveColumn(name, false, column, relationNo))
        accessor = binding.Context.GetAccessor(relationNo);
    TVlxRelation* relation = accessor ? accessor->GetRelation() : nullptr;
    const TVlxColumnDef* columnDef = relation ? relation->GetColumnDef(column) : nullptr;
    // Columns come first and the callback second, so a column hides a variable of the same name.
    // When the callback succeeds, this factor is already a variable and the column fields below
    // are not filled.
    if (!columnDef) {
        if (!BindThroughCallback(binding, name))
            SqlRaiseEngineError(kUnknownIdentifier, name);
        return;
    }
    Accessor = accessor;
    RelationPosition = static_cast<int16_t>(binding.Context.IndexOfRelation(relationNo));
    ColumnNo = static_cast<int16_t>(column);
    ResultType = static_cast<uint8_t>(columnDef->GetType());
    HasNullFlag = columnDef->HasNullIndicator() ? 1 : 0;
    ColumnSize = columnDef->GetSize();
    // Read from the current index key when the accessor runs through an
    // index that has the column as a whole key field.
    int32_t keyOffset = 0;
    const int16_t slot = accessor->GetIndexSlot();
    ReadFromKey = slot >= 0 && relation->KeyFieldOffset(column, slot, keyOffset) >= 0 ? 1 : 0;
    // The offset belongs to whichever buffer ReadFromKey selects, the index key or the record, so
    // the two fields must change together.
    ValueOffset = static_cast<int16_t>(ReadFromKey ? keyOffset : columnDef->GetOffset());
}

// Succeeds only if the callback exists, returns true and supplies a variable. The factor then
// becomes sfkVariable for good: its Text is cleared, and a later Bind goes through BindVariable,
// which takes the name from Variable.
bool TVlxSimpleFactor::BindThroughCallback(const TSqlBinding& binding, const std::string& name)
{
    TVlxSqlVariable* variable = nullptr;
    if (!binding.NameCallback || !binding.NameCallback(*this, name, variable) || !variable)
        return false;
    Variable = variable;
    if (const TVlxColumnDef* def = variable->GetColumnDef())
        ResultType = static_cast<uint8_t>(def->GetType());
    Text.clear();
    Kind = sfkVariable;
    return true;
}

void TVlxSimpleFactor::BindParameter()
{
    const std::string name = ParameterName();
    if (!VariableList)
        SqlRaiseEngineError(kUnknownIdentifier, name);
    TVlxSqlVariable* variable = VlxSqlVariables::FindVariable(*VariableList, name);
    // Parameters are shared by name: the second :id in a statement finds the variable made for the
    // first.
    if (!variable) {
        auto created = std::make_unique<TVlxSqlVariable>(name);
        // The raw pointer is taken before the move, which leaves created empty. The list owns the
        // variable from then on.
        variable = created.get();
        VlxSqlVariables::AddVariable(*VariableList, std::move(created));
    }
    Variable = variable;
    // A compared column gives the variable its own clone of the definition. A parameter still of
    // unknown type then takes its type from the variable, which may have got it from an earlier
    // use; a type already set stays.
    if (const TVlxColumnDef* def = GetColumnDefinition())
        variable->SetColumnDef(def->Clone());
    if (ResultType == ctUnknown && variable->GetColumnDef())
        ResultType = static_cast<uint8_t>(variable->GetColumnDef()->GetType());
}

void TVlxSimpleFactor::BindVariable(const TSqlBinding& binding)
{
    const std::string name = Variable ? Variable->Name : WideToAnsi(Text);
    if (!BindThroughCallback(binding, name))
        SqlRaiseEngineError(kUnknownIdentifier, name);
}

// A literal or parameter compared with a single column reads its text in
// that column's type.
void TVlxSimpleFactor::SetReferenceColumn(const TVlxExpression& expression)
{
    // Call this after the column side is bound, since Accessor is set there, and before this
    // factor's own Bind, which reads Accessor and ColumnNo through GetColumnDefinition.
    if (Kind != sfkLiteral && Kind != sfkParameter)
        return;
    const TVlxSimpleFactor* column = expression.SingleFactor();
    if (!column || !column->IsColumn() || !column->Accessor)
        return;
    Accessor = column->Accessor;
    ColumnNo = column->ColumnNo;
}

// Binds the arguments but sets no ResultType here; TVlxSimpleFactor::Bind reads that field right
// after this call.
void TVlxFunction::Bind(const TSqlBinding& binding)
{
    Solver = binding.Session.Solver();
    SeparatorChar = binding.Session.SeparatorChar;
    for (const auto& argument : Arguments)
        argument->Bind(binding);
}

void TVlxSqlValueSet::Bind(const TSqlBinding& binding)
{
    // The slots, one for each entry of literals_, are made before any item is bound.
    if (lent_)
        values_.resize(literals_.size());
    ForEachItem([&binding](TVlxExpression& item) {
        item.Bind(binding);
        return true;
    });
}
