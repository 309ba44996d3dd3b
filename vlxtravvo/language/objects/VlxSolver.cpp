// The interpreter's object list and member calls.
#include "VlxSolver.h"

#include "EasyObjects.h"
#include "SysUnicode.h"
#include "UserStackBuilder.h"
#include "VlxCoder.h"
#include "VlxLanguageTypes.h"

namespace {

constexpr int16_t kInvalidObjectReference = 133;

} // namespace

TVlxSolver::TVlxSolver(int16_t sessionNumber) : sessionNumber_(sessionNumber) {}

TVlxSolver::~TVlxSolver() = default;

int32_t TVlxSolver::CreateObject(int32_t classId)
{
    TEasyObjectClass* cls = EasyObjectClasses().GetClass(classId);
    if (!cls)
        return 0;
    // Freed entries stay empty while the list holds 32765 entries or fewer, so until then a new
    // object gets a handle not used before. The last push happens at size 32765 and gives handle
    // 32766, which still fits the 16-bit Handle; from then on the first empty entry is taken.
    size_t slot = objects_.size();
    if (objects_.size() > static_cast<size_t>(kMaxObjectsBeforeReuse)) {
        slot = 0;
        while (slot < objects_.size() && objects_[slot])
            ++slot;
        if (slot == objects_.size())
            return 0;
    }
    std::unique_ptr<TEasyObject> object(cls->CreateObject(sessionNumber_, classId));
    if (!object)
        return 0;
    object->Handle = static_cast<int16_t>(slot + 1);
    object->ClassId = classId;
    if (slot == objects_.size())
        objects_.push_back(std::move(object));
    else
        objects_[slot] = std::move(object);
    return static_cast<int32_t>(slot + 1);
}

// Empties the entry without erasing it, because handles are list positions and erasing would shift
// those behind it. A handle that is out of range or already freed is ignored.
void TVlxSolver::FreeObject(int32_t handle)
{
    if (ObjectExists(handle))
        objects_[static_cast<size_t>(handle - 1)].reset();
}

// Subtracts 1 to get from the handle to the list index. A freed entry gives null just as a handle
// out of range does, and the list keeps ownership of the object.
TEasyObject* TVlxSolver::GetObject(int32_t handle) const
{
    if (handle < 1 || handle > ObjectCount())
        return nullptr;
    return objects_[static_cast<size_t>(handle - 1)].get();
}

bool TVlxSolver::ObjectExists(int32_t handle) const
{
    return GetObject(handle) != nullptr;
}

int32_t TVlxSolver::ObjectClassId(int32_t handle) const
{
    const TEasyObject* object = GetObject(handle);
    return object ? object->ClassId : 0;
}

TEasyObject* TVlxSolver::FindClassObject(int32_t classId) const
{
    for (const auto& object : objects_) {
        if (object && object->ClassId == classId)
            return object.get();
    }
    return nullptr;
}

int32_t TVlxSolver::ClassObjectHandle(int32_t memberCode) const
{
    const TEasyObject* object = FindClassObject(TVlxCoder::MemberCodeClass(memberCode));
    return object ? object->Handle : 0;
}

void TVlxSolver::CreateGlobalObjects()
{
    const TEasyObjectClasses& classes = EasyObjectClasses();
    for (int32_t id = ltFirstClass; id < ltFirstClass + classes.Count(); ++id) {
        const TEasyObjectClass* cls = classes.GetClass(id);
        if (cls && cls->IsGlobal() && !FindClassObject(id))
            CreateObject(id);
    }
}

int16_t TVlxSolver::Invoke(int32_t handle, int32_t member, bool executing, bool method,
                           TUserStackBuilder& stack)
{
    TEasyObject* object = GetObject(handle);
    if (!object)
        return kInvalidObjectReference;
    return object->Invoke(member, stack, executing, method);
}

int16_t TVlxSolver::InvokeMember(int32_t memberCode, TUserStackBuilder& stack, bool executing)
{
    const int32_t handle = ClassObjectHandle(memberCode);
    // The handle is written over entry 1 below, so the stack needs at least two entries.
    if (handle == 0 || stack.Count() < 2)
        return kInvalidObjectReference;
    stack.PutInteger(1, handle);
    // Codes count from 0 within a class and member numbers from 1: index 0 calls member 1, and the
    // last index of the class wraps to member 0, which ObjectDescription calls too.
    const int32_t index = memberCode % kMembersPerClass;
    const int32_t member = index == kMembersPerClass - 1 ? 0 : index + 1;
    return Invoke(handle, member, executing, false, stack);
}

int16_t TVlxSolver::InvokeObject(int32_t handle, int32_t member, bool executing, TUserStackBuilder& stack)
{
    return Invoke(handle, member, executing, false, stack);
}

int16_t TVlxSolver::InvokeMethod(int32_t handle, int32_t member, bool executing, TUserStackBuilder& stack)
{
    return Invoke(handle, member, executing, true, stack);
}

std::string TVlxSolver::ObjectDescription(int32_t handle)
{
    TUserStackBuilder stack;
    stack.PushString(u"");
    stack.PushInt64(handle);
    // The string pushed first takes the result and the handle follows it, so the handle is popped
    // first. The error code is dropped: for a missing object the call returns before it touches
    // the stack, and the pushed string comes back unchanged.
    Invoke(handle, 0, true, false, stack);
    stack.PopInt64();
    return WideToAnsi(stack.PopString());
}

uint8_t TVlxSolver::SetStrictTypes(uint8_t strict)
{
    const uint8_t previous = StrictTypes;
    StrictTypes = strict;
    return previous;
}
