// The object-model lookups of the compiler.
#include "VlxCoder.h"

#include "EasyObjects.h"
#include "SysText.h"
#include "VlxLanguageTypes.h"

namespace {

// Answers the compiler's questions about classes and members from the shared class registry,
// keeping no state of its own. Two numberings are in use: member numbers that run on through a
// class and its ancestors, and member codes that pack a global class and one of its own members
// into one integer. FindMember yields the first kind, FindGlobalMember the second. Names match on
// either Name or AltName, ignoring case.
bool MemberNameMatches(const TMemberAttributes& member, const std::string& name)
{
    return AnsiSameText(member.Name, name) || AnsiSameText(member.AltName, name);
}

} // namespace

int32_t TVlxCoder::GetClassId(const std::string& name)
{
    return EasyObjectClasses().FindByName(name);
}

int32_t TVlxCoder::GetParentClassId(int32_t classId)
{
    return EasyObjectClasses().ParentId(classId);
}

int32_t TVlxCoder::FindMember(int32_t classId, const std::string& name)
{
    const TEasyObjectClasses& classes = EasyObjectClasses();
    int32_t offset = 0;
    for (int32_t id : classes.Lineage(classId)) {
        const TEasyObjectClass* cls = classes.GetClass(id);
        TMemberAttributes member;
        for (int32_t number = 1; number <= cls->GetMemberCount(); ++number) {
            if (cls->GetMember(number, member) && MemberNameMatches(member, name))
                return offset + number;
        }
        // Skips past this class's numbers: with 3 own members, the parent's second member is found
        // as 3 + 2 = 5, the number GetMemberAttributes resolves back.
        offset += cls->GetMemberCount();
    }
    return 0;
}

int32_t TVlxCoder::FindGlobalMember(const std::string& name)
{
    const TEasyObjectClasses& classes = EasyObjectClasses();
    for (int32_t id = ltFirstClass; id < ltFirstClass + classes.Count(); ++id) {
        const TEasyObjectClass* cls = classes.GetClass(id);
        if (!cls || !cls->IsGlobal())
            continue;
        TMemberAttributes member;
        // A member 111 would get the same code as member 1 of the next class, so the search stops
        // at 110.
        for (int32_t number = 1; number <= cls->GetMemberCount() && number <= kMembersPerClass; ++number) {
            if (cls->GetMember(number, member) && MemberNameMatches(member, name))
                return MemberCode(id, number);
        }
    }
    // 0 cannot mean "not found" here, as it is the code of member 1 of class 1000.
    return -1;
}

bool TVlxCoder::IsDescendant(int32_t classId, int32_t ancestorId)
{
    if (ancestorId == kPlainObjectClassId)
        return true;
    if (classId == kPlainObjectClassId)
        return false;
    const std::vector<int32_t> lineage = EasyObjectClasses().Lineage(classId);
    // Starts at 1 because the chain begins with the class itself.
    for (size_t i = 1; i < lineage.size(); ++i) {
        if (lineage[i] == ancestorId)
            return true;
    }
    return false;
}

bool TVlxCoder::HasMember(int32_t classId, int32_t member)
{
    TMemberAttributes attributes;
    return EasyObjectClasses().GetMemberAttributes(classId, member, attributes);
}

bool TVlxCoder::IsKnownClass(int32_t classId)
{
    return classId == kPlainObjectClassId || EasyObjectClasses().GetClass(classId) != nullptr;
}

bool TVlxCoder::IsValidMemberCode(int32_t code)
{
    // Division truncates toward zero, so -5 would otherwise pass as class 1000 with remainder -5.
    if (code < 0)
        return false;
    const TEasyObjectClass* cls = EasyObjectClasses().GetClass(MemberCodeClass(code));
    // Code 223 splits into class 1002 and remainder 3, its fourth member, so the class needs more
    // than 3 members.
    return cls && cls->IsGlobal() && code % kMembersPerClass < cls->GetMemberCount();
}

int32_t TVlxCoder::FindAggregateClass(const std::string& name)
{
    const int32_t classId = GetClassId(name);
    if (classId == 0)
        return 0;
    const int32_t reset = FindMember(classId, "Reset");
    const int32_t calculate = FindMember(classId, "Calculate");
    TMemberAttributes attributes;
    // Either member may be inherited, so the attributes are fetched with the lineage-wide number
    // and not from the class alone.
    if (reset == 0 || calculate == 0
        || !EasyObjectClasses().GetMemberAttributes(classId, calculate, attributes))
        return 0;
    const int32_t result = attributes.ResultType();
    if (attributes.KindFlag != 0 || result < ltInteger || result > ltDateTime)
        return 0;
    return classId;
}

bool TVlxCoder::GetBuiltinAttributes(uint8_t group, uint8_t number, TMemberAttributes& attributes)
{
    return VlxMembers::GetBuiltinAttributes(group, number, attributes);
}
