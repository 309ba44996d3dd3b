// TVlxCoder: the base of the language's compiler.  What lives here is the
// compiler's view of the object model (class ids, members, global members,
// aggregate classes, built-in signatures), which the interpreter shares;
// the token scanner of the recursive-descent front end with its state; and
// the writers that append the records of the byte code (VlxCodeFormat.h).
// The compiler itself (TVlxCoreCoder) derives from this class and fills its
// sixteen virtual operations, the slots through which the rest of the engine
// compiles text: relations build key descriptions and calculations through
// them without knowing the compiler.
//
// Member codes: (class id - 1000) * 110 + (member number - 1); a class has
// at most 110 members.
//
// Scanner results are 0 or a negated engine message number (-41, -45), with
// the offending text in ErrorText.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "SysObject.h"
#include "VlxIndexFile.h"
#include "VlxMemberAttributes.h"
#include "VlxVariant.h"

constexpr int32_t kMembersPerClass = 110;

// One bit per table number 0..255 (the runtime's relation set).
using TVlxTableSet = std::array<uint8_t, 32>;

// Token kinds of the scanner; a punctuation token's kind is its character,
// an operator's kind its operator byte.
enum : uint8_t {
    tkEnd = 0,
    tkWord = 2,   // identifier or keyword
    tkName = 3,   // "$" and an identifier, or any text in braces
    tkNumber = 4, // the number's text as written
    tkString = 65,
    tkAt = 72,
};

// A definition "name = expression" as ParseVariableDefinition reads it.
struct TSourceVarRec {
    std::string Name;
    std::string Code;     // the expression's code
    int32_t Position = 0; // where parsing stopped; on a compile error, inside the definition
    int16_t Type = 0;     // language type of the value
    int16_t ExistingVariable = 0;
    TVlxTableSet TableSet {};
    int16_t Error = 0;           // compile or parse error, 0 when none
    int16_t EvaluationError = 0; // error of the first evaluation
    TVlxVariant Value;           // the value of the first evaluation
};

// Key-part column flags.
enum : uint16_t {
    kpDescending = 0x8000,
    kpVariable = 0x4000, // the part holds a variable number
};

// One part of a parsed key description.
struct TVlxKeyPart {
    int16_t Table = 0;
    uint16_t Column = 0; // with kpDescending / kpVariable; 0xFFFF for an expression key
    int16_t Length = 0;  // bytes of the key part
    uint8_t ColumnType = 0;
};

// A parsed key description: up to 256 parts, or one expression part with the
// expression's text.
struct TVlxKeyParts {
    std::vector<TVlxKeyPart> Parts;
    std::string Expression; // expression keys only, at most 255 characters
    bool IsExpression() const { return !Parts.empty() && Parts[0].Column == 0xFFFF; }
};

class TVlxCoder : public TObject {
public:
    // Accepts a name written after "@" (the host's check), or not.
    using TNameCheck = std::function<bool(const std::string& name)>;

    // ---- the virtual operations, in slot order.  Results are 0 or a
    // negated engine message number unless said otherwise; every failure is
    // recorded in the session's error state.

    // Records a compile error with its text and its position in the source.
    /*  0 */ virtual void ReportCompileError(int32_t code, const std::u16string& text, int32_t position,
                                             const std::u16string& source)
        = 0;
    // The number of a declared outside function; -1 when none.
    /*  1 */ virtual int32_t FindExternalFunction(const std::string& name) = 0;
    // The recursive-descent front end, from the scanner's current token into Code.
    /*  2 */ virtual int16_t CompileCondition() = 0;
    /*  3 */ virtual int16_t CompileSimpleExpression() = 0;
    /*  4 */ virtual int16_t CompileVariable() = 0;
    // Both texts compile in the session with the same result and code.
    /*  5 */ virtual bool SameCode(int32_t resultClassId, const std::u16string& a, const std::u16string& b)
        = 0;
    // The transcoder: compiles the text from the position (1-based; where
    // compilation stopped comes back).  linkTableSet is in and out.
    /*  6 */ virtual int16_t Compile(int32_t resultClassId, int16_t currentTable, int32_t& position,
                                     const std::u16string& source, TVlxTableSet& tableSet, std::string& code,
                                     TVlxTableSet& linkTableSet)
        = 0;
    // Creates (or finds) the variable of a definition and assigns its value:
    // the variable's number; error gets the first failure.
    /*  7 */ virtual int32_t DefineVariable(int16_t currentTable, const std::u16string& definition,
                                            int16_t& error, TVlxTableSet& tableSet)
        = 0;
    /*  8 */ virtual void ParseVariableDefinition(int16_t currentTable, const std::u16string& definition,
                                                  TSourceVarRec& record)
        = 0;
    // Compile of the whole text, starting with the session's link table set.
    /*  9 */ virtual int16_t CompileInSession(int32_t resultClassId, int16_t currentTable,
                                              const std::u16string& source, TVlxTableSet& tableSet,
                                              std::string& code)
        = 0;
    /* 10 */ virtual int16_t ParseKeyDescription(const std::u16string& description, int16_t table,
                                                 TVlxKeyParts& parts, const TVlxTableSet& linkTableSet)
        = 0;
    // The key field list of a description in the key-description form of
    // the index files (256 entries; 10 for the short form).
    /* 11 */ virtual int16_t CompileKeyFields(const std::u16string& description, int16_t table,
                                              TVlxKeyDescription& fields)
        = 0;
    /* 12 */ virtual int16_t CompileKeyFields10(const std::u16string& description, int16_t table,
                                                TVlxKeyDescription& fields)
        = 0;
    // Readable text of code from the start position (at most 255
    // characters); textPosition gets the text's length at the moment the
    // walk reached codePosition.
    /* 13 */ virtual void CodeToText(int32_t resultClassId, const std::string& code, std::u16string& text,
                                     int32_t& textPosition, int32_t codePosition, int32_t startPosition)
        = 0;
    // Records a run-time error with the text made from the code and the
    // text position of the code position.
    /* 14 */ virtual void ReportRuntimeError(int32_t code, const std::u16string& text, bool force,
                                             int32_t codePosition, int32_t startPosition,
                                             const std::string& codeString, int32_t classId)
        = 0;
    // Class id of the current operand type.
    /* 15 */ virtual int32_t GetResultClassId() = 0;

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

    // ---- scanner

    // Sets the source and the position, clears the output code and the
    // table set, sets the current table and reads the first token.
    int32_t StartScan(const std::u16string& source, int32_t position, int16_t currentTable);
    // Reads the next token into TokenKind, TokenText and TokenStart.
    int32_t ScanToken();
    // The string literal whose opening quote stands at the position: the
    // same quote closes it, two of them stand for one.  The position ends
    // after the closing quote.  -41 without one (the rest of the source from
    // the opening quote becomes the error text).
    int32_t ScanQuoted(const std::u16string& source, int32_t& position, std::u16string& text);
    // Checks that the bracket group opening at the position ("(", "[" or
    // "{") is closed; quotes are skipped whole and "^" skips the character
    // after it.  0 with the position after the closing bracket, or 41 with
    // the expected closing character as error text.
    int32_t MatchBrackets(const std::u16string& text, int32_t& position);
    int32_t MatchBrackets(const std::string& text, int32_t& position);

    // ---- writers (each appends to a code string)

    static void EmitByte(std::string& code, uint8_t value);
    // A tag, then a 16-bit value.
    static void EmitWord(std::string& code, uint8_t tag, uint16_t value);
    static void EmitRawWord(std::string& code, uint16_t value);
    static void EmitRawInt32(std::string& code, int32_t value);
    static void EmitInt64(std::string& code, int64_t value); // tag 66
    static void EmitReal(std::string& code, double value);   // tag 64
    static void EmitTableSet(std::string& code, const TVlxTableSet& set);
    // The 16-bit count and the units, no tag; false (nothing written) for a
    // text longer than 65535 units.
    static bool EmitText(std::string& code, const std::u16string& text);
    // Up to 255 tag 68 and one byte, from 256 on tag 67 and the value taken
    // as an unsigned 16-bit number.
    static void EmitInteger(std::string& code, int64_t value);
    // A value as its literal (integers outside 0..65535 as tag 66); false
    // for a text too long for its count and for types without a literal.
    static bool EmitLiteral(std::string& code, const TVlxVariant& value);
    // A number token (a time stamp with "_", a date with two ".", a time
    // with ":", else an integer or a real) as its literal: 0, -41 for three
    // or more ".", -158 for a date or time that does not parse, -46 for a
    // text that is no number.
    static int32_t EmitNumber(std::string& code, const std::u16string& text);

    // ---- scanner state

    std::u16string Source;
    int32_t Position = 1; // 1-based
    uint8_t TokenKind = tkEnd;
    std::u16string TokenText;
    int32_t TokenStart = 1;
    std::u16string ErrorText; // the "%s" of the error being reported
    std::string Code;         // the output code
    TVlxTableSet TableSet {}; // the tables the code reads
    int16_t CurrentTable = 0; // whose columns are found without a table prefix
    TVlxTableSet LinkTableSet {};
    int16_t ProcedureScope = 0;          // 0 outside procedures
    uint8_t CollectDefinitionTables = 1; // definition variables add their tables
    TNameCheck NameCheck;                // names after "@"; none rejects them

private:
    int32_t ScanWord();
};
