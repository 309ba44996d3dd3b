// Language classes, the class registry and the object base.
#include "EasyObjects.h"

#include <algorithm>

#include "EasyPars.h"
#include "SysText.h"
#include "SysUnicode.h"
#include "VlxCommon.h"
#include "VlxLanguageTypes.h"

// Holds the language's classes in numbered slots and resolves parents and inherited members by
// walking from a class to its ancestors. A class stores its parent only as a name, so Lineage
// looks each parent up afresh and a parent may be registered after its child. ParentId and
// GetMemberAttributes both build on that chain. All callers share the one registry that
// EasyObjectClasses returns, and the Vlx02 functions add and remove classes in it by name.
TEasyObjectClass::TEasyObjectClass(const std::string& name, const std::string& parentName,
                                   std::vector<TMemberAttributes> members)
    : name_(name.substr(0, 255)), parentName_(parentName.substr(0, 255)), members_(std::move(members))
{
    for (const TMemberAttributes& member : members_) {
        if (!EasyPars::IsValidName(member.Name))
            RaiseEngineMessage(45, {AnsiToWide(member.Name)});
    }
}

int32_t TEasyObjectClass::GetMemberCount() const
{
    return static_cast<int32_t>(members_.size());
}

bool TEasyObjectClass::GetMember(int32_t number, TMemberAttributes& attributes) const
{
    if (number < 1 || number > GetMemberCount())
        return false;
    attributes = members_[static_cast<size_t>(number - 1)];
    return true;
}

int32_t TEasyObjectClasses::Register(std::unique_ptr<TEasyObjectClass> cls)
{
    // The lowest freed slot is reused first: with 1000 to 1002 registered and 1001 freed, the next
    // class becomes 1001. An id kept past Unregister can therefore come to mean another class.
    for (size_t i = 0; i < classes_.size(); ++i) {
        if (!classes_[i]) {
            classes_[i] = std::move(cls);
            return ltFirstClass + static_cast<int32_t>(i);
        }
    }
    classes_.push_back(std::move(cls));
    return ltFirstClass + static_cast<int32_t>(classes_.size()) - 1;
}

int32_t TEasyObjectClasses::FindByName(const std::string& name) const
{
    for (size_t i = 0; i < classes_.size(); ++i) {
        if (classes_[i] && AnsiSameText(classes_[i]->Name(), name))
            return ltFirstClass + static_cast<int32_t>(i);
    }
    return 0;
}

TEasyObjectClass* TEasyObjectClasses::GetClass(int32_t id) const
{
    // Testing the lower bound first keeps the subtraction from going negative; a freed slot passes
    // both tests and still yields nullptr.
    if (id < ltFirstClass || id - ltFirstClass >= Count())
        return nullptr;
    return classes_[static_cast<size_t>(id - ltFirstClass)].get();
}

void TEasyObjectClasses::Unregister(int32_t id)
{
    // The slot is emptied, not erased, because erasing would shift the ids of all later classes.
    if (GetClass(id))
        classes_[static_cast<size_t>(id - ltFirstClass)].reset();
}

std::vector<int32_t> TEasyObjectClasses::Lineage(int32_t classId) const
{
    std::vector<int32_t> chain;
    for (int32_t id = classId; GetClass(id);) {
        if (std::find(chain.begin(), chain.end(), id) != chain.end())
            break;
        chain.push_back(id);
        const std::string& parent = GetClass(id)->ParentName();
        // An empty or unknown parent name gives 0, which GetClass rejects, and so ends the loop.
        id = parent.empty() ? 0 : FindByName(parent);
    }
    return chain;
}

int32_t TEasyObjectClasses::ParentId(int32_t classId) const
{
    const std::vector<int32_t> chain = Lineage(classId);
    return chain.size() > 1 ? chain[1] : 0;
}

bool TEasyObjectClasses::GetMemberAttributes(int32_t classId, int32_t member,
                                             TMemberAttributes& attributes) const
{
    for (int32_t id : Lineage(classId)) {
        const TEasyObjectClass* cls = GetClass(id);
        if (member >= 1 && member <= cls->GetMemberCount())
            return cls->GetMember(member, attributes);
        // With 3 own members and 2 in the parent, number 5 becomes 2 here and finds the parent's
        // second member.
        member -= cls->GetMemberCount();
    }
    return false;
}

TEasyObjectClasses& EasyObjectClasses()
{
    static TEasyObjectClasses registry;
    return registry;
}

TEasyObject::TEasyObject(int32_t classId, int16_t sessionNumber)
    : SessionNumber(sessionNumber), ClassId(classId)
{
}

int16_t TEasyObject::Invoke(int32_t, TUserStackBuilder&, bool, bool)
{
    return 0;
}

namespace Vlx02 {

int32_t RegisterClassIfNew(std::unique_ptr<TEasyObjectClass> cls)
{
    // The name has to be checked before the move below, which leaves cls empty.
    if (!cls || EasyObjectClasses().FindByName(cls->Name()) != 0)
        return 0;
    return EasyObjectClasses().Register(std::move(cls));
}

void UnregisterClass(const std::string& name)
{
    if (const int32_t id = EasyObjectClasses().FindByName(name))
        EasyObjectClasses().Unregister(id);
}

} // namespace Vlx02
