// TVlxSolver: the base of the language's interpreter.  What lives here is
// the interpreter's state that the rest of the engine sets (typing, range
// optimisation, error trap, run flag) and its list of language objects:
// handles are list index + 1, and every session's interpreter holds one
// instance of each global class.  The interpreter derives from this class.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "SysObject.h"

class TEasyObject;
class TUserStackBuilder;

class TVlxSolver : public TObject {
public:
    // Handles above this many objects reuse the first empty entry.
    static constexpr int32_t kMaxObjectsBeforeReuse = 32765;

    explicit TVlxSolver(int16_t sessionNumber);
    ~TVlxSolver() override;
    TVlxSolver(const TVlxSolver&) = delete;
    TVlxSolver& operator=(const TVlxSolver&) = delete;

    // The language's error variables ("Fehler" and the object of "Error"):
    // code 0 resets them, 9999 takes the session's last error; otherwise the
    // code goes in with the message formatted with the text (SetErrorVariable)
    // or with the text as it is (SetErrorVariableText).
    virtual void SetErrorVariable(int32_t code, const std::string& text) = 0;
    virtual void SetErrorVariableText(int32_t code, const std::string& text) = 0;

    // Objects.  A class id without a class, or a full list, gives handle 0.
    int32_t CreateObject(int32_t classId);
    void FreeObject(int32_t handle);
    TEasyObject* GetObject(int32_t handle) const;
    bool ObjectExists(int32_t handle) const;
    int32_t ObjectClassId(int32_t handle) const;
    int32_t ObjectCount() const { return static_cast<int32_t>(objects_.size()); }
    TEasyObject* FindClassObject(int32_t classId) const;
    // The handle of the object of the member code's class; 0 when none.
    int32_t ClassObjectHandle(int32_t memberCode) const;
    // Creates one object of every registered global class that has none.
    void CreateGlobalObjects();

    // Calls of members; the stack's second entry is set to the object's
    // handle.  133 when there is no such object.
    int16_t InvokeMember(int32_t memberCode, TUserStackBuilder& stack, bool executing);
    int16_t InvokeObject(int32_t handle, int32_t member, bool executing, TUserStackBuilder& stack);
    int16_t InvokeMethod(int32_t handle, int32_t member, bool executing, TUserStackBuilder& stack);
    // Member 0 of the object, executed: its description.
    std::string ObjectDescription(int32_t handle);

    uint8_t SetStrictTypes(uint8_t strict);
    void SetRangeOptimization(uint8_t on) { RangeOptimization = on; }

    int16_t SessionNumber() const { return sessionNumber_; }

    std::u16string ErrorText; // the "%s" of the current error
    uint8_t StrictTypes = 0;
    uint8_t RangeOptimization = 0;
    uint8_t ErrorTrap = 0;
    uint8_t AssignmentGuard = 0;
    uint8_t RunFlag = 0;
    uint8_t ConditionFlag = 0;

private:
    int16_t Invoke(int32_t handle, int32_t member, bool executing, bool method, TUserStackBuilder& stack);

    std::vector<std::unique_ptr<TEasyObject>> objects_;
    int16_t sessionNumber_;
};
