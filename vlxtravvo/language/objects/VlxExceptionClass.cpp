// The "Exception" class and its objects.
#include "VlxExceptionClass.h"

#include "SysExceptions.h"
#include "UserStackBuilder.h"
#include "VlxMessages.h"

namespace {

// The leading numbers must agree with the exm constants, because Invoke selects the member by
// them.
const TMemberDeclaration kExceptionMembers[] = {
    {1, "Number", "Nummer", "", 0, 0, "Integer", "The engine error number"},
    {2, "Description", "Beschreibung", "", 0, 0, "String", "The argument of the error's message"},
    {3, "Message", "Meldung", "", 0, 0, "String", "The error's message"},
};

std::vector<TMemberAttributes> ExceptionMembers()
{
    std::vector<TMemberAttributes> members;
    // The 3 is the row count of the table and must change with it.
    VlxMembers::ReadMemberDeclarations(kExceptionMembers, 3, members);
    return members;
}

} // namespace

TExceptionObjectClass::TExceptionObjectClass() : TEasyObjectClass(kExceptionClassName, "", ExceptionMembers())
{
}

TEasyObject* TExceptionObjectClass::CreateObject(int16_t sessionNumber, int32_t classId)
{
    // The constructor takes the class id first and the session second, the reverse of this
    // method's parameters.
    return new TErrorEasyObject(classId, sessionNumber);
}

TErrorEasyObject::TErrorEasyObject(int32_t classId, int16_t sessionNumber)
    : TEasyObject(classId, sessionNumber)
{
}

// The result replaces the entry at index 0, so an empty stack is left alone. An unknown member
// number leaves that entry unchanged, and the return value is 0 in each case.
int16_t TErrorEasyObject::Invoke(int32_t member, TUserStackBuilder& stack, bool, bool)
{
    if (stack.Count() < 1)
        return 0;
    switch (member) {
    case exmNumber:
        stack.PutInteger(0, ErrorNumber);
        break;
    case exmDescription:
        stack.PutString(0, Description);
        break;
    case exmMessage:
        stack.PutString(0, MessageText());
        break;
    default:
        break;
    }
    return 0;
}

void TErrorEasyObject::Clear()
{
    ErrorNumber = 0;
    Description.clear();
}

// Stores only the number and its argument; the message is built afresh by MessageText at each
// request.
void TErrorEasyObject::SetError(int32_t number, const std::u16string& description)
{
    ErrorNumber = static_cast<int16_t>(number);
    Description = description;
}

std::u16string TErrorEasyObject::MessageText() const
{
    // Number 0, as Clear leaves it, and numbers without an engine message give an empty text
    // instead of reaching the formatter.
    if (ErrorNumber < 1 || ErrorNumber > kEngineMessageCount || !HasEngineMessage(ErrorNumber))
        return {};
    try {
        return FormatEngineMessageW(ErrorNumber, {Description});
    } catch (const EConvertError&) {
        // If the description cannot be formatted into the message, the message is given without an
        // argument, so that reading the member does not raise this error.
        return FormatEngineMessageW(ErrorNumber);
    }
}

namespace VlxExceptionClass {

int32_t Register()
{
    // A class already registered under this name is kept and its id returned, which makes repeated
    // calls harmless.
    if (const int32_t id = ClassId())
        return id;
    return Vlx02::RegisterClassIfNew(std::make_unique<TExceptionObjectClass>());
}

void Unregister()
{
    Vlx02::UnregisterClass(kExceptionClassName);
}

int32_t ClassId()
{
    return EasyObjectClasses().FindByName(kExceptionClassName);
}

} // namespace VlxExceptionClass
