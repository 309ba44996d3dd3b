// Language object classes, their process-wide registry and their objects.
// A class has named members (numbered from 1; a parent's members follow the
// class's own); an object is one instance that the interpreter calls
// through an argument stack.  A class whose name begins with ":" is global:
// each session's interpreter holds one instance of it, and its members are
// called by their bare names.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "SysObject.h"
#include "VlxMemberAttributes.h"

class TUserStackBuilder;
class TEasyObject;

class TEasyObjectClass : public TObject {
public:
    // Raises EVlxEngine 45 when a member's name is not a valid name.
    TEasyObjectClass(const std::string& name, const std::string& parentName,
                     std::vector<TMemberAttributes> members);

    const std::string& Name() const { return name_; }
    const std::string& ParentName() const { return parentName_; }
    bool IsGlobal() const { return !name_.empty() && name_[0] == ':'; }

    virtual int32_t GetMemberCount() const;
    // Member numbers count from 1; false for a number out of range.
    virtual bool GetMember(int32_t number, TMemberAttributes& attributes) const;
    virtual TEasyObject* CreateObject(int16_t sessionNumber, int32_t classId) = 0;

private:
    std::string name_;
    std::string parentName_;
    std::vector<TMemberAttributes> members_;
};

// The process-wide registry.  The id of slot i is 1000 + i; a freed slot
// stays empty until the next registration takes it.
class TEasyObjectClasses {
public:
    // Takes ownership; answers the new class's id.
    int32_t Register(std::unique_ptr<TEasyObjectClass> cls);
    // Names compared without regard to case; 0 when unknown.
    int32_t FindByName(const std::string& name) const;
    TEasyObjectClass* GetClass(int32_t id) const;
    int32_t Count() const { return static_cast<int32_t>(classes_.size()); }
    void Unregister(int32_t id);
    // The member of that number counted over the class and its ancestors.
    bool GetMemberAttributes(int32_t classId, int32_t member, TMemberAttributes& attributes) const;
    // The class of the parent's name; 0 when none (or when the chain of
    // parents runs in a circle).
    int32_t ParentId(int32_t classId) const;
    // The class and its ancestors, the class first; a circle ends the chain.
    std::vector<int32_t> Lineage(int32_t classId) const;

private:
    std::vector<std::unique_ptr<TEasyObjectClass>> classes_;
};

TEasyObjectClasses& EasyObjectClasses();

// An instance of a language class.
class TEasyObject : public TObject {
public:
    TEasyObject(int32_t classId, int16_t sessionNumber);

    // The call of a member (0 asks for the object's description): the result
    // goes into the stack's first entry; the object's handle is the second.
    // `executing` tells whether the interpreter runs for real; `method` is
    // set only when a member with the kind flag is called as a statement.
    // Answers 0 or an engine error code; the base does nothing.
    virtual int16_t Invoke(int32_t member, TUserStackBuilder& stack, bool executing, bool method);

    int16_t SessionNumber = 0;
    int16_t Handle = 0; // set when the interpreter registers the object
    int32_t ClassId = 0;
};

namespace Vlx02 {

// Registers a class unless one of that name exists: its id, else 0 (the
// class is freed).
int32_t RegisterClassIfNew(std::unique_ptr<TEasyObjectClass> cls);
void UnregisterClass(const std::string& name);

} // namespace Vlx02
