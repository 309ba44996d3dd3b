// TVlxSolver: the base of the language's interpreter.  What lives here is
// the interpreter's state that the rest of the engine sets (typing, range
// optimisation, error trap, run flag), its list of language objects
// (handles are list index + 1, and every session's interpreter holds one
// instance of each global class), and the value arithmetic: the operators
// "+", "-", "*", "/", "div" and "mod", conversion between language types
// and the convertibility rule.  The interpreter derives from this class.
//
// Arithmetic answers 0 or a negated engine message number and never
// raises: -44 type mismatch (ErrorText "<type>-><type>" where the
// operation names one), -43 overflow, range or an invalid floating-point
// result, -178 division by zero, -137/-140/-158 for a text that is no date,
// time or time stamp (ErrorText the text).  A null operand makes the result
// null.  Units: an integer or real combined with a time counts minutes,
// with a date or time stamp days.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "SysObject.h"

class TEasyObject;
class TUserStackBuilder;
struct TVlxVariant;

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

    // ---- arithmetic

    // The left value is replaced by the result.
    int16_t Add(TVlxVariant& left, const TVlxVariant& right);
    int16_t Subtract(TVlxVariant& left, const TVlxVariant& right);
    // Type errors of these four leave ErrorText to the caller.
    int16_t Multiply(const TVlxVariant& left, const TVlxVariant& right, TVlxVariant& result);
    int16_t Divide(const TVlxVariant& left, const TVlxVariant& right, TVlxVariant& result);
    int16_t IntDivide(const TVlxVariant& left, const TVlxVariant& right, TVlxVariant& result);
    int16_t Modulo(const TVlxVariant& left, const TVlxVariant& right, TVlxVariant& result);
    // Converts the source to a language type into the destination (which may
    // be the source).  A null source leaves the destination as it is with
    // keepNull, else gives the target's zero value; on a failure the
    // destination becomes null.
    int16_t Convert(TVlxVariant& destination, const TVlxVariant& source, bool keepNull, int32_t target);
    // Whether a value of the source type may be converted to the target
    // type; strict typing allows only the conversions that lose nothing.
    virtual bool CanConvert(int32_t target, int32_t source, bool strict);
    // CanConvert in either direction, strictly.
    virtual bool AreCompatible(int32_t a, int32_t b);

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
    int16_t IntegerDivision(const TVlxVariant& left, const TVlxVariant& right, TVlxVariant& result,
                            bool modulo);
    int16_t Invoke(int32_t handle, int32_t member, bool executing, bool method, TUserStackBuilder& stack);

    std::vector<std::unique_ptr<TEasyObject>> objects_;
    int16_t sessionNumber_;
};
