// Variables in the interpreter: reading them (definition variables are
// evaluated on every read), assigning them with the conversions of loose
// and strict typing, array elements, and the error trap that sends
// assignment errors to the language's error variable.
#include "VlxCoreSolver.h"

#include <algorithm>
#include <vector>

#include "SysUnicode.h"
#include "VlxCodeFormat.h"
#include "VlxLanguageHost.h"
#include "VlxLanguageTypes.h"
#include "VlxServices.h"
#include "VlxVariables.h"

using namespace VlxCode;

namespace {

// A system variable that is no definition, and a statistic, cannot be
// assigned by the language.
bool IsConstant(TVlxVariables& variables, int32_t index)
{
    // Answers for the variable as it is now: a statistic is constant whatever its flags, while a
    // definition is assignable here even with vfSystem set.
    const TVlxVariable* variable = variables.GetVariable(index);
    // An unknown index counts as not constant. Variable reports it as error 89 before it asks.
    if (variable == nullptr)
        return false;
    if (dynamic_cast<const TVlxStatisticFunction*>(variable) != nullptr)
        return true;
    return (variable->Flags & vfSystem) != 0 && dynamic_cast<const TVlxDefVariable*>(variable) == nullptr;
}

} // namespace

// Reads the variable unless opAssign follows its index. For an assignment the target is checked
// before the expression is evaluated; errors 89 and 125 are therefore set before the trap is
// consulted and do not go to the error variable.
void TVlxCoreSolver::Variable(TVlxVariant& value)
{
    const int32_t index = ReadWord();
    if (!Ok())
        return;
    TVlxVariables& variables = services_.Variables();
    if (!Accept(opAssign)) {
        ReadVariable(index, value);
        return;
    }
    if (variables.GetVariable(index) == nullptr) {
        SetError(89);
        return;
    }
    if (IsConstant(variables, index)) {
        SetError(125);
        return;
    }
    EvaluateExpressionOnly(value);
    if (Ok() && value.Tag == vtEmpty)
        SetError(161);
    IVlxSessionHost* host = Host();
    // Without a host the trap alone decides. A host that keeps assignment errors overrides the
    // trap, and the error then stays in error_.
    const bool trapAllowed = ErrorTrap != 0 && (host == nullptr || !host->KeepsAssignmentErrors());
    if (error_ > 0) {
        // Clearing error_ lets the evaluation go on after the failed expression. The target keeps
        // its value, as AssignVariable is not reached.
        if (trapAllowed) {
            SetErrorVariable(error_, WideToAnsi(ErrorText));
            error_ = 0;
            ErrorText.clear();
        }
        return;
    }
    // The expression has been evaluated by now, so its errors show in a mode that does not execute
    // too; only the store is left out.
    if (!IsExecuting()) {
        SetNotNow();
        return;
    }
    // Positive codes have returned above, so this starts at 0 or below. AssignVariable turns -1
    // into 0, which means a positive code afterwards comes from the assignment itself.
    int16_t assigned = error_;
    AssignVariable(index, value, assigned);
    if (assigned > 0) {
        if (trapAllowed) {
            SetErrorVariable(assigned, WideToAnsi(ErrorText));
            ErrorText.clear();
        } else {
            SetError(assigned, ErrorText);
        }
    }
}

void TVlxCoreSolver::ReadVariable(int32_t index, TVlxVariant& value)
{
    TVlxVariables& variables = services_.Variables();
    TVlxVariable* variable = variables.GetVariable(index);
    if (variable == nullptr) {
        SetError(25, u"<unknown Variable>");
        return;
    }
    if (auto* definition = dynamic_cast<TVlxDefVariable*>(variable)) {
        // Evaluated on every read, in the mode of the reading evaluation.
        uint16_t level = 0;
        // The definition is walked with its own position, starting at 1, so the reader's place in
        // its code is not passed on.
        int32_t position = 1;
        const uint8_t saved = ConditionFlag;
        // The definition is evaluated with the flag cleared, and the reader's flag is put back
        // whatever the result.
        ConditionFlag = 0;
        const int16_t state
            = static_cast<int16_t>(Evaluate(0, definition->Definition, level, value, mode_, position));
        ConditionFlag = saved;
        // The level only rises: a reader at level 1 that uses a definition of level 3 goes to 3,
        // while one at level 4 stays there.
        level_ = std::max(level_, level);
        if (state > 0)
            SetError(state, ErrorText);
        else if (state == -1)
            SetNotNow();
        return;
    }
    const int32_t result = variables.GetValue(index, value);
    if (result != 0) {
        SetError(result > 0 ? result : -result);
        return;
    }
    // A statistic depends on each table in its relation set, so the level is raised for all of
    // them. The value read above stays in place although the state becomes "not now".
    if (dynamic_cast<TVlxStatisticFunction*>(variable) != nullptr) {
        const TVlxRelationSet tables = variables.GetRelationSet(index);
        for (int32_t table = 1; table <= 254; ++table)
            if (VlxServices::RelSetContains(tables, table))
                RaiseLevel(table);
        SetNotNow();
    }
}

void TVlxCoreSolver::AssignVariable(int32_t index, const TVlxVariant& value, int16_t& error)
{
    if (error == -1)
        error = 0;
    // With the trap on, the error variable is written on each call, before anything is stored. A
    // call that arrives with code 0 thus records 0, and a failure further down is left in error
    // for the caller to report.
    if (ErrorTrap) {
        SetErrorVariable(error, WideToAnsi(ErrorText));
        error = 0;
    }
    if (AssignmentGuard)
        return;
    TVlxVariables& variables = services_.Variables();
    auto* target = dynamic_cast<TVlxSingleVariable*>(variables.GetVariable(index));
    if (target == nullptr || dynamic_cast<TVlxDefVariable*>(target) != nullptr)
        return;
    const uint16_t type = target->Type;
    // A value without content stores the default of the variable's own type, and that type is
    // kept.
    if (value.Tag == vtEmpty || value.Tag == vtNoPayload) {
        TVlxVariant zero;
        VlxVariant::SetDefault(zero, type);
        target->SetValue(zero);
        return;
    }
    // These values are stored without conversion: the same type, a target that has no type yet,
    // null, or an object the target's object type accepts.
    if (value.Tag == type || type == vtNoPayload || value.Tag == vtNull
        || (Vlx02::IsObjectType(value.Tag) && Vlx02::IsObjectType(type)
            && CanConvert(type, value.Tag, true))) {
        TVlxVariant stored = value;
        // The stored object carries the variable's type, not that of the value it came from; a
        // null keeps its tag.
        if (Vlx02::IsObjectType(type) && stored.Tag != vtNull)
            stored.Tag = type;
        // An untyped variable takes the tag of the value, so later assignments are matched against
        // that type.
        if (type == vtNoPayload)
            target->Type = value.Tag;
        target->SetValue(stored);
        return;
    }
    if (CanConvert(type, value.Tag, true)) {
        TVlxVariant converted;
        const int16_t code = Convert(converted, value, false, type);
        if (code < 0) {
            error = static_cast<int16_t>(-code);
            return;
        }
        target->SetValue(converted);
        return;
    }
    if (StrictTypes) {
        error = 44;
        ErrorText = AnsiToWide(Vlx02::EasyTypeToName(value.Tag) + "->" + Vlx02::EasyTypeToName(type));
        return;
    }
    // Loose typing: the variable becomes a text or a real variable.
    const uint16_t newType = value.Tag == vtString ? uint16_t(ltString) : uint16_t(ltReal);
    // Reached only when CanConvert refuses the pair. A text turns the variable into ltString, any
    // other value into ltReal.
    target->Type = newType;
    target->Clear();
    TVlxVariant converted;
    const int16_t code = Convert(converted, value, false, newType);
    if (code < 0) {
        error = static_cast<int16_t>(-code);
        return;
    }
    target->SetValue(converted);
}

int16_t TVlxCoreSolver::AssignVariableFromVariable(int32_t target, int32_t source)
{
    TVlxVariables& variables = services_.Variables();
    TVlxVariable* to = variables.GetVariable(target);
    TVlxVariable* from = variables.GetVariable(source);
    if (to == nullptr || from == nullptr)
        return -44;
    // The comparisons and the mismatch text are taken before Assign, so they describe the target
    // as it was.
    const bool sameType = to->Type == from->Type;
    // The lowest flag bit is ignored: flags 4 and 5 count as the same kind.
    const bool sameKind = (to->Flags & ~1) == (from->Flags & ~1);
    const std::string mismatch = Vlx02::EasyTypeToName(from->Type) + "->" + Vlx02::EasyTypeToName(to->Type);
    to->Assign(*from);
    if (StrictTypes && (!sameType || !sameKind)) {
        ErrorText = AnsiToWide(mismatch);
        return -44;
    }
    return 0;
}

bool TVlxCoreSolver::ReadArrayIndexes(int32_t dimensions, int32_t* indexes)
{
    Expect(91);
    for (int32_t d = 0; d < dimensions && Ok(); ++d) {
        if (d > 0)
            ExpectArgument(44);
        if (!Ok())
            return false;
        TVlxVariant index;
        EvaluateTyped(ltInteger, index);
        if (!Ok())
            return false;
        // Clamping keeps a large index from wrapping into a valid one: 5000000000 becomes
        // 2147483647, where a plain narrowing would give 705032704. A result that is no integer
        // counts as index 0.
        indexes[d] = index.Tag == vtInteger
            ? static_cast<int32_t>(std::clamp<int64_t>(index.Int, INT32_MIN, INT32_MAX))
            : 0;
    }
    if (Ok())
        Expect(93);
    return Ok();
}

void TVlxCoreSolver::ArrayElement(TVlxVariant& value)
{
    const int32_t index = ReadWord();
    const int32_t dimensions = ReadByte();
    if (!Ok())
        return;
    auto* array = dynamic_cast<TVlxArrayVariable*>(services_.Variables().GetVariable(index));
    if (array == nullptr) {
        SetError(51);
        return;
    }
    int32_t indexes[kMaxArrayDimensions] = {};
    // The count comes from the code and is limited to the size of the indexes buffer, which
    // ReadArrayIndexes fills without a check of its own.
    const int32_t count = std::clamp(dimensions, 0, kMaxArrayDimensions);
    if (!ReadArrayIndexes(count, indexes))
        return;
    const uint16_t type = array->Type;
    IVlxSessionHost* host = Host();
    const bool trapAllowed = ErrorTrap != 0 && (host == nullptr || !host->KeepsAssignmentErrors());
    auto fail = [&](int32_t code, const std::u16string& text) {
        if (trapAllowed) {
            SetErrorVariable(code, WideToAnsi(text));
            return;
        }
        SetError(code, text);
    };
    if (Accept(opAssign)) {
        EvaluateExpressionOnly(value);
        if (error_ > 0) {
            if (trapAllowed) {
                SetErrorVariable(error_, WideToAnsi(ErrorText));
                error_ = 0;
            }
            return;
        }
        if (!IsExecuting()) {
            SetNotNow();
            return;
        }
        if (AssignmentGuard)
            return;
        // Unlike a single variable, an array never changes its type under loose typing; a pair
        // that CanConvert refuses ends in error 44.
        if (!CanConvert(type, value.Tag, StrictTypes != 0)) {
            fail(44, AnsiToWide(Vlx02::EasyTypeToName(value.Tag) + " -> " + Vlx02::EasyTypeToName(type)));
            return;
        }
        TVlxVariant converted;
        // Elements of an ltBits array are exchanged as integers, here and for the default value
        // below.
        const int16_t code
            = Convert(converted, value, false, type == ltBits ? int32_t(ltInteger) : int32_t(type));
        if (code < 0) {
            fail(-code, ErrorText);
            return;
        }
        const int32_t stored = array->SetElement(indexes, count, converted);
        if (stored < 0)
            fail(-stored, u"");
        return;
    }
    // Outside emRun no element is read. The default gives the surrounding expression a value of
    // the right type, and the indexes have already been evaluated.
    if (mode_ != emRun) {
        DefaultValue(type == ltBits ? int32_t(ltInteger) : int32_t(type), value);
        SetNotNow();
        return;
    }
    const int32_t read = array->GetElement(indexes, count, value);
    if (read < 0)
        fail(-read, u"");
}
