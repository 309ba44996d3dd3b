// Calls through the argument stack: members of language objects (functions,
// property reads and writes), members of the global classes, and declared
// outside functions; and late-bound members of automation objects, which
// cannot exist on this platform.
#include "VlxCoreSolver.h"

#include <algorithm>
#include <vector>

#include "EasyObjects.h"
#include "SysUnicode.h"
#include "UserStackBuilder.h"
#include "VlxCodeFormat.h"
#include "VlxExternalCalls.h"
#include "VlxLanguageTypes.h"
#include "VlxServices.h"
#include "VlxVariables.h"

using namespace VlxCode;

namespace {

// The order carries meaning: kinds from ckMethod upward act on an object, and CallThroughStack
// compares kind >= ckMethod to decide whether the object's handle goes on the stack. A new kind
// has to be placed on the right side of that boundary.
enum : uint8_t {
    ckExternal = 231,
    ckClassMember = 232,
    ckMethod = 233,
    ckPropertySet = 234,
    ckPropertyGet = 235,
};

// What was pushed for a parameter, to be written back after the call.
struct TPushed {
    // Zero means nothing is written back, which covers by-value arguments as well as omitted ones.
    int32_t Variable = 0; // by-reference and array parameters
    bool Array = false;
    uint16_t Type = 0;
};

// Result types that travel as a 64-bit integer; for an object type that integer is the object's
// handle.
bool IsIntegerSlot(int32_t type)
{
    return type == ltInteger || type == ltDate || type == ltTime || Vlx02::IsObjectType(type);
}

} // namespace

// The signature fixes the stack layout: slot 0 holds the result, slot 1 the object's handle, and
// the arguments start at slot 2. For methods and properties, value comes in holding the object and
// goes out holding the result. Arguments are read and checked even when the solver is not
// executing. Any error returns before the by-reference values are written back.
void TVlxCoreSolver::CallThroughStack(uint8_t kind, uint16_t code, TVlxVariant& value)
{
    // 1. The signature.
    TMemberAttributes attributes;
    bool found = false;
    int32_t handle = 0;
    if (kind == ckExternal) {
        found = services_.Calls().GetAttributes(code, attributes);
    } else if (kind == ckClassMember) {
        found = EasyObjectClasses().GetMemberAttributes(TVlxCoder::MemberCodeClass(code),
                                                        TVlxCoder::MemberCodeNumber(code), attributes);
    } else {
        // The handle is taken from value now because value is overwritten with the result at the
        // end. The class of the object itself decides which signature applies; the class in the
        // member code is used only when ObjectClassId yields 0.
        handle = static_cast<int32_t>(value.Ref);
        int32_t classId = ObjectClassId(handle);
        if (classId == 0)
            classId = TVlxCoder::MemberCodeClass(code);
        found
            = EasyObjectClasses().GetMemberAttributes(classId, TVlxCoder::MemberCodeNumber(code), attributes);
    }
    // An empty signature counts as not found, since element 0, the result, is read unconditionally
    // below.
    if (!found || attributes.Signature.empty()) {
        SetError(136, attributes.Name);
        return;
    }
    std::vector<TEasyMemberSignature> signature = attributes.Signature;
    // A property's own type sits in element 0. Assigning turns it into the last parameter and
    // leaves a blank result, so a signature of one element becomes a blank result and one
    // parameter. The copy has to come before element 0 is cleared, or the type would be lost.
    if (kind == ckPropertySet) {
        signature.push_back(signature[0]);
        signature[0] = TEasyMemberSignature();
    }
    const int32_t resultType = signature[0].Type;

    // 2. The result slot and the object's handle.
    TUserStackBuilder stack;
    stack.Begin();
    // The slot starts as a zero value of the right kind. That value is what the caller receives
    // when an external function is not run because the solver is not executing.
    if (IsIntegerSlot(resultType))
        stack.PushInt64(0, static_cast<uint16_t>(resultType));
    else if (resultType == ltReal || resultType == ltDateTime)
        stack.PushReal(0, static_cast<uint16_t>(resultType));
    else if (resultType == ltString)
        stack.PushString(u"");
    else
        stack.PushEmpty();
    // This slot is pushed for kinds without an object too, as zero, so that argument positions are
    // the same for every kind.
    stack.PushInt64(kind >= ckMethod ? handle : 0);

    // 3. The arguments.
    std::vector<TPushed> pushed;
    const int32_t parameters = static_cast<int32_t>(signature.size()) - 1;
    // With three parameters, an override of 2 makes only the third optional, an override of 5 is
    // cut to 3, and an override of 0 makes all three required.
    const int32_t required = attributes.ParamCountOverride > 0
        ? std::min(attributes.ParamCountOverride, parameters)
        : parameters;
    const bool executing = IsExecuting();
    bool open = false;
    for (int32_t p = 1; p <= parameters && Ok(); ++p) {
        const TEasyMemberSignature& parameter = signature[static_cast<size_t>(p)];
        if (kind == ckPropertySet) {
            Expect(opAssign);
        } else {
            // The first argument follows an opening parenthesis, later ones a comma. If the
            // separator is missing, the argument is omitted, which is an error only for a required
            // parameter.
            const uint8_t separator = p == 1 ? 40 : 44;
            if (!Accept(separator)) {
                if (p > required) {
                    // An omitted optional argument: its zero value.
                    if (parameter.Type == ltReal || parameter.Type == ltDateTime)
                        stack.PushReal(0, parameter.Type);
                    else if (parameter.Type == ltString)
                        stack.PushString(u"");
                    else
                        stack.PushInt64(0, parameter.Type);
                    // The blank entry keeps pushed in step with the stack, because step 6 derives
                    // the slot number from the position in this list.
                    pushed.push_back({});
                    continue;
                }
                SetError(177);
                break;
            }
            open = true;
        }
        if (!Ok())
            break;
        TPushed entry;
        entry.Type = parameter.Type;
        if (parameter.DimensionCount != 0) {
            // Arrays go by reference.
            if (!Accept(bcArrayElement)) {
                SetError(51);
                break;
            }
            entry.Variable = ReadWord();
            // The value is not used, but the byte must be consumed for the next read to start at
            // the right place.
            ReadByte();
            entry.Array = true;
            TVlxVariables& variables = services_.Variables();
            TVlxArrayVariable* array = variables.GetArray(entry.Variable);
            // The element type must match exactly, because the elements are copied raw as 8-byte
            // values and no conversion takes place.
            if (array == nullptr || array->Type != parameter.Type) {
                SetError(51);
                break;
            }
            const int64_t count = array->ElementCount();
            if (parameter.Type == ltReal) {
                std::vector<double> values(static_cast<size_t>(count));
                variables.CopyArrayOut(entry.Variable, values.data(),
                                       static_cast<int32_t>(count * sizeof(double)));
                stack.PushRealArray(values.data(), static_cast<int32_t>(count), parameter.Type);
            } else {
                std::vector<int64_t> values(static_cast<size_t>(count));
                variables.CopyArrayOut(entry.Variable, values.data(),
                                       static_cast<int32_t>(count * sizeof(int64_t)));
                stack.PushInt64Array(values.data(), static_cast<int32_t>(count), parameter.Type);
            }
            pushed.push_back(entry);
            continue;
        }
        if (parameter.Type < ltInteger
            || (parameter.Type > ltObject && !Vlx02::IsObjectType(parameter.Type))) {
            SetError(44, Vlx02::EasyTypeToName(parameter.Type));
            break;
        }
        TVlxVariant argument;
        // A by-reference argument must be a plain variable, as the returned value needs a place to
        // go; an expression gives error 89.
        if (parameter.Flags & msfByReference) {
            if (!Accept(bcVariable)) {
                SetError(89);
                break;
            }
            entry.Variable = ReadWord();
            ReadVariable(entry.Variable, argument);
        } else {
            // Object arguments are evaluated as ltLateBound rather than as their specific class;
            // the handle is then pushed under the parameter's own type.
            EvaluateTyped(Vlx02::IsObjectType(parameter.Type) ? int32_t(ltLateBound)
                                                              : int32_t(parameter.Type),
                          argument);
        }
        if (!Ok())
            break;
        // The lower limits apply only while executing, since otherwise an argument may be no more
        // than a zero value standing in for data that was not read.
        if (executing
            && ((argument.Tag == vtDate && argument.Int < 367)
                || (argument.Tag == vtTimeStamp && argument.Date < 545))) {
            SetError(49, parameter.Name);
            break;
        }
        int32_t pushedResult = 0;
        if (Vlx02::IsObjectType(parameter.Type))
            pushedResult = stack.PushInt64(static_cast<int64_t>(argument.Ref), parameter.Type);
        else if (argument.Tag == vtTimeStamp)
            pushedResult = stack.PushReal(VlxDate::TimeStampToFloat(VlxVariant::AsTimeStamp(argument)),
                                          parameter.Type);
        else if (argument.Tag == vtFloat)
            pushedResult = stack.PushReal(argument.Float, parameter.Type);
        else if (argument.Tag == vtString)
            pushedResult = entry.Variable != 0 ? stack.PushStringByReference(argument.Text, parameter.Type)
                                               : stack.PushString(argument.Text);
        else
            pushedResult = stack.PushInt64(argument.Tag == vtNull ? 0 : argument.Int, parameter.Type,
                                           entry.Variable != 0 ? usfByReference : usfByValue);
        // The push functions report failure as a negated error number, so -44 would become error
        // 44.
        if (pushedResult < 0) {
            SetError(-pushedResult);
            break;
        }
        pushed.push_back(entry);
    }
    // 4. The closing parenthesis.
    if (Ok() && kind != ckPropertySet && (open || Peek(40))) {
        if (!open)
            Expect(40);
        ExpectCloseParen();
    }
    if (!Ok())
        return;

    // 5. The call.
    int16_t result = 0;
    if (kind == ckExternal) {
        if (!executing) {
            SetNotNow();
        } else {
            const int32_t called = services_.Calls().Call(code, stack);
            if (called == -2)
                result = 119;
            else if (called == -1)
                result = 118;
            if (result != 0) {
                SetError(result, attributes.Name);
                return;
            }
        }
    } else if (kind == ckClassMember) {
        result = InvokeMember(code, stack, executing);
    } else {
        // This test comes after the arguments have been evaluated, so their side effects have
        // already happened when error 133 is raised.
        if (handle <= 0) {
            SetError(133);
            return;
        }
        const int32_t member = TVlxCoder::MemberCodeNumber(code);
        result = kind == ckMethod ? InvokeMethod(handle, member, executing, stack)
                                  : InvokeObject(handle, member, executing, stack);
    }
    if (result != 0) {
        SetError(result, ErrorText);
        return;
    }

    // 6. By-reference values back into their variables, then the result.
    TVlxVariables& variables = services_.Variables();
    for (size_t i = 0; i < pushed.size(); ++i) {
        const TPushed& entry = pushed[i];
        if (entry.Variable == 0)
            continue;
        // Slots 0 and 1 are the result and the handle, so the second argument, i = 1, is in slot
        // 3.
        const int32_t index = static_cast<int32_t>(i) + 2;
        if (entry.Array) {
            const int32_t count = stack.ArrayCount(index);
            const TUserStackEntry& slot = stack.Entry(index);
            // The elements start 4 bytes into the block. Both element types take 8 bytes, so a
            // count of 3 copies 24 bytes.
            if (slot.Value.Pointer != nullptr && count > 0)
                variables.CopyArrayIn(entry.Variable, static_cast<const uint8_t*>(slot.Value.Pointer) + 4,
                                      count * 8);
            continue;
        }
        TVlxVariant back;
        const TUserStackEntry& slot = stack.Entry(index);
        // The kind of the slot decides here, not the parameter's type: a date-time was pushed as a
        // real and comes back as a float.
        if (slot.Kind == uskString)
            VlxVariant::SetString(back, stack.EntryText(index), false);
        else if (slot.Kind == uskReal)
            VlxVariant::SetFloat(back, false, vtFloat, slot.Value.Real);
        else
            VlxVariant::SetInteger(back, false, slot.Value.Integer);
        int16_t assigned = 0;
        AssignVariable(entry.Variable, back, assigned);
    }
    const TUserStackEntry& answer = stack.Entry(0);
    // From here the declared result type decides how the raw slot is read: a date-time arrives as
    // a real and is converted, while dates, times and object handles arrive as integers.
    if (resultType == ltNone || resultType == ltNothing) {
        value = TVlxVariant();
    } else if (resultType == ltString) {
        VlxVariant::SetString(value, stack.EntryText(0), false);
    } else if (resultType == ltReal) {
        VlxVariant::SetFloat(value, false, vtFloat, answer.Value.Real);
    } else if (resultType == ltDateTime) {
        VlxVariant::SetTimeStamp(value, VlxDate::FloatToTimeStamp(answer.Value.Real));
    } else if (resultType == ltDate) {
        VlxVariant::SetDate(value, static_cast<int32_t>(answer.Value.Integer));
    } else if (resultType == ltTime) {
        VlxVariant::SetTime(value, answer.Value.Integer);
    } else if (Vlx02::IsObjectType(resultType)) {
        VlxVariant::SetObject(value, static_cast<uint16_t>(resultType),
                              static_cast<uintptr_t>(answer.Value.Integer), false);
    } else {
        VlxVariant::SetInteger(value, false, answer.Value.Integer);
    }
    if (!executing && kind != ckClassMember && kind < ckMethod)
        SetNotNow();
}

// Consumes the whole member access, with its arguments and any assigned value, so that the code
// position ends up behind it and errors in those expressions are found first. Only then does it
// raise error 133 when executing, or return an object without payload when not.
void TVlxCoreSolver::OleMember(TVlxVariant& value)
{
    // The name is read to move past it in the code; nothing is looked up by it.
    const std::u16string name = ReadText();
    if (!Ok())
        return;
    // vtNoPayload is accepted because this method itself returns it, which lets a chain of members
    // be walked when not executing.
    if (value.Tag != vtOleObject && value.Tag != vtNoPayload) {
        SetError(126);
        return;
    }
    // Arguments or an assigned value are evaluated, then the call: no
    // automation object can exist here, so a call while executing has no
    // object.
    if (Accept(40)) {
        if (!Accept(41)) {
            do {
                TVlxVariant argument;
                EvaluateExpressionOnly(argument);
            } while (Ok() && Accept(44));
            ExpectCloseParen();
        }
    }
    if (Ok() && Accept(opAssign)) {
        TVlxVariant assigned;
        EvaluateExpressionOnly(assigned);
    }
    if (!Ok())
        return;
    if (IsExecuting()) {
        SetError(133);
        return;
    }
    VlxVariant::SetOleObject(value, nullptr, false);
    // The tag is replaced after SetOleObject has set up the value, so the order of these two lines
    // matters.
    value.Tag = vtNoPayload;
    SetNotNow();
    (void)name;
}
