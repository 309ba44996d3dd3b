// TVlxCoder: the base of the language's compiler.  What lives here is the
// compiler's view of the object model (class ids, members, global members,
// aggregate classes, built-in signatures), which the interpreter shares;
// the compiler itself derives from this class.
//
// Member codes: (class id - 1000) * 110 + (member number - 1); a class has
// at most 110 members.
#pragma once

#include <cstdint>
#include <string>

#include "SysObject.h"
#include "VlxMemberAttributes.h"

constexpr int32_t kMembersPerClass = 110;

class TVlxCoder : public TObject {
public:
    static int32_t MemberCode(int32_t classId, int32_t member)
    {
        return (classId - 1000) * kMembersPerClass + member - 1;
    }
    static int32_t MemberCodeClass(int32_t code) { return code / kMembersPerClass + 1000; }
    static int32_t MemberCodeNumber(int32_t code) { return code % kMembersPerClass + 1; }

    // Id of the class of that name, 0 when unknown.
    static int32_t GetClassId(const std::string& name);
    // Id of the class named as the class's parent, 0 when none.
    static int32_t GetParentClassId(int32_t classId);
    // Member number counted over the class and its ancestors (the class's
    // own members first), matching the name or the German name without
    // regard to case; 0 when not found.  A member of a class hides a member
    // of the same name of an ancestor.
    static int32_t FindMember(int32_t classId, const std::string& name);
    // Member code of the first member of a global class (names beginning
    // with ":", in id order) of that name; -1 when none.
    static int32_t FindGlobalMember(const std::string& name);
    // True when the ancestor is 32, or is the class's parent or a more
    // distant ancestor (a class is not its own descendant).
    static bool IsDescendant(int32_t classId, int32_t ancestorId);
    static bool HasMember(int32_t classId, int32_t member);
    // 32 and registered ids.
    static bool IsKnownClass(int32_t classId);
    // The code's class is a registered global class with such a member.
    static bool IsValidMemberCode(int32_t code);
    // A class with members "Reset" and "Calculate", "Calculate" a function
    // (kind flag clear) with a result type of 1 to 6; else 0.
    static int32_t FindAggregateClass(const std::string& name);
    static bool GetBuiltinAttributes(uint8_t group, uint8_t number, TMemberAttributes& attributes);
};
