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
#include "VlxCoder.h"

class TEasyObject;
class TUserStackBuilder;
struct TVlxVariant;

// Evaluation modes: 0 trial (the compiler's, and conditions in range mode),
// 1 and 2 trial, 3 run.  Code runs for real only in mode 3 with the run flag.
enum : uint8_t {
    emTrial = 0,
    emCheck = 1,
    emPass = 2,
    emRun = 3,
};

// A link path: (relation, column) per step; the first names the starting
// relation and its link column.
struct TVlxPathStep {
    uint8_t Relation = 0;
    int16_t Column = 0;
};
using TVlxLinkPath = std::vector<TVlxPathStep>;

class TVlxSolver : public TObject {
public:
    // Handles above this many objects reuse the first empty entry.
    static constexpr int32_t kMaxObjectsBeforeReuse = 32765;
    // No text that an expression builds (a concatenation, a built-in that
    // repeats or pads) grows beyond this many characters (16 MB): longer
    // ones are refused with 99.
    static constexpr size_t kMaxTextValue = 16 * 1024 * 1024 / sizeof(char16_t);
    static constexpr int16_t kTextTooLong = 99;

    explicit TVlxSolver(int16_t sessionNumber);
    ~TVlxSolver() override;
    TVlxSolver(const TVlxSolver&) = delete;
    TVlxSolver& operator=(const TVlxSolver&) = delete;

    // ---- the virtual operations, in slot order (CanConvert and
    // AreCompatible are answered here; the interpreter fills the others)

    // The kind of key range that range narrowing last set.
    /*  0 */ virtual uint8_t GetRangeRating() = 0;
    // Position of the relation in the current context's order plus 1.
    /*  1 */ virtual uint16_t GetRelationLevel(int32_t relationNo) = 0;
    // The language's error variables ("Fehler" and the object of "Error"):
    // code 0 resets them, 9999 takes the session's last error; otherwise the
    // code goes in with the message formatted with the text (SetErrorVariable)
    // or with the text as it is (SetErrorVariableText).
    /*  2 */ virtual void SetErrorVariable(int32_t code, const std::string& text) = 0;
    /*  3 */ virtual void SetErrorVariableText(int32_t code, const std::string& text) = 0;
    // 1 less, 2 equal, 3 greater, 0 when a value is null, -44 when the
    // values cannot be compared.
    /*  4 */ virtual int16_t CompareVariants(const TVlxVariant& a, const TVlxVariant& b, uint8_t flags) = 0;
    // Whether a value of the source type may be converted to the target
    // type; strict typing allows only the conversions that lose nothing.
    /*  5 */ virtual bool CanConvert(int32_t target, int32_t source, bool strict);
    // CanConvert in either direction, strictly.
    /*  6 */ virtual bool AreCompatible(int32_t a, int32_t b);
    /*  7 */ virtual int16_t UpdateAggregates(const TVlxTableSet& changed) = 0;
    /*  8 */ virtual void ResetAggregates(int16_t level, const TVlxTableSet& tables, bool subtotalsOnly) = 0;
    // Code from position 1 in mode 3: the error state.
    /*  9 */ virtual int16_t EvaluateExpression(int32_t relationNo, const std::string& code,
                                                TVlxVariant& result)
        = 0;
    // Slot 9 with the relation's current record replaced by the buffer.
    /* 10 */ virtual int16_t EvaluateOnRecord(int32_t relationNo, const uint8_t* record, TVlxVariant& result,
                                              const std::string& code, int32_t evaluationRelationNo)
        = 0;
    // One expression from the position: the error state (a positive code
    // is an error); position, level and result come back.
    /* 11 */ virtual uint16_t Evaluate(int16_t currentObject, const std::string& code, uint16_t& level,
                                       TVlxVariant& result, uint8_t mode, int32_t& position)
        = 0;
    // Mode 0, value discarded: 0, or the negated error.
    /* 12 */ virtual int16_t ExecuteCode(int32_t relationNo, const std::string& code) = 0;
    // From position 1 with the condition flag clear and no current object:
    // 0, or the negated error.
    /* 13 */ virtual int16_t EvaluateNested(const std::string& code, uint8_t mode, uint16_t& level,
                                            TVlxVariant& result)
        = 0;
    /* 14 */ virtual void AssignVariable(int32_t variable, const TVlxVariant& value, int16_t& error) = 0;
    /* 15 */ virtual int16_t AssignVariableFromVariable(int32_t target, int32_t source) = 0;
    /* 16 */ virtual int32_t ReadIntegerOperand(const std::string& code, int32_t& position, int16_t& error)
        = 0;
    /* 17 */ virtual void ResetRangeRating() = 0;
    // Whether the condition passes in the mode; the code may come back with
    // short-circuit markers inserted.
    /* 18 */ virtual bool EvaluateCondition(int32_t relationNo, std::string& code, uint16_t& level,
                                            int16_t& error, uint8_t mode)
        = 0;
    /* 19 */ virtual int16_t TestCondition(int32_t relationNo, std::string& code, uint8_t mode) = 0;
    /* 20 */ virtual int16_t TestConditionOnRecord(int32_t relationNo, const uint8_t* record, uint8_t mode,
                                                   std::string& code, int32_t testRelationNo)
        = 0;
    /* 21 */ virtual int32_t ReadColonOperand(int32_t& position, const std::string& code) = 0;
    /* 22 */ virtual int32_t FollowLinkPath(const TVlxLinkPath& path, int32_t steps, uint8_t* key,
                                            int16_t& column, int16_t& relation)
        = 0;
    /* 23 */ virtual void AssignColumns(std::string& code, bool keyChanges, int16_t& error, bool checkOnly)
        = 0;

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

    uint8_t SetStrictTypes(uint8_t strict);
    void SetRangeOptimization(uint8_t on) { RangeOptimization = on; }

    int16_t SessionNumber() const { return sessionNumber_; }

    std::u16string ErrorText; // the "%s" of the current error
    uint8_t StrictTypes = 0;
    // Not 0: a date or time stamp compared with a number is a type mismatch
    // (44) instead of a comparison of days; the filters of the export and
    // import loops set it, where a date written as 10/2/1999 would
    // otherwise select by a quotient.
    uint8_t DatesApartFromNumbers = 0;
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
