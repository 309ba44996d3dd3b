// The byte code of the engine language: the values of its operator bytes and
// tagged records, and the length of every item, so that the compiler, the
// interpreter and the routines that turn code back into text step over
// operands in one way.
//
// A code string is a linearised token string without header or terminator:
// punctuation is kept as the byte of its character, operators are one byte,
// literals and resolved names are a tag byte followed by binary operands
// (little-endian; texts UTF-16 with a 16-bit count).  Positions count from 1.
// README-code.md beside this file draws the records.
//
// Uses nothing but the standard library.
#pragma once

#include <cstdint>
#include <string>

namespace VlxCode {

// Operator bytes (the numbers of group 0 of the reserved words).
enum : uint8_t {
    opAnd = 44, // also the argument separator ","
    opOr = 92,  // also "\"
    opNot = 126,
    opRange = 127, // value from low upto high
    opLess = 128,
    opLessEqual = 129, // also the end of a range
    opEqual = 130,
    opNotEqual = 131,
    opGreaterEqual = 132,
    opGreater = 133,
    opHas = 134,
    opLike = 135,
    opSimilar = 136,
    opIn = 138,
    opMod = 153,
    opDiv = 154,
    opAssign = 253,
};

// Tags of records with operands, and single-byte items that are no operator.
enum : uint8_t {
    bcFormatWidth = 58, // ":" width: an integer literal follows
    bcNull = 63,
    bcReal = 64,       // 8-byte double
    bcString = 65,     // uint16 n, n UTF-16 units
    bcInt64 = 66,      // int64
    bcInt16 = 67,      // uint16: 256..65535
    bcInt8 = 68,       // uint8: 0..255
    bcTable = 69,      // uint8 table number
    bcFormatF = 70,    // "F" after an output format
    bcLoopSuffix = 71, // a lone "S" after a record loop's ")"
    bcHostName = 72,   // length-prefixed 8-bit name after "@"
    bcFormatLeft = 89,
    bcFormatRight = 90,
    bcTime = 94,      // int64: 100-ns units since midnight
    bcDate = 95,      // int32 packed date
    bcTimeStamp = 96, // int32 packed date, int32 milliseconds
    bcVariableAlt = 181,
    bcMember = 182,    // int16 member code: member with the kind flag
    bcProperty = 183,  // int16 member code: member without it
    bcOleMember = 184, // uint16 n, n UTF-16 units: a late-bound member
    bcColumn = 185,    // uint8 table, int16 column
    bcConvert = 186,   // int16 language type
    bcFirstBuiltin = 200,
    bcLastBuiltin = 209, // uint8 function number after the group byte
    bcPrint = 210,       // length-prefixed 8-bit text
    bcAlles = 211,
    bcChoice = 213,      // uint16 n, n uint16 entries, argument code [0]
    bcChoiceProbe = 214, // argument code (only inside the compiler)
    bcNLoop = 215,       // 250, uint8 n, n bytes of argument code, 0
    bcSel = 216,         // 32-byte table set (byte 31 the argument's length), argument code
    bcLoopRecs = 217,
    bcExists = 218,
    bcCountRecs = 219,
    bcExecMacro = 220,
    bcFields = 221, // length-prefixed 8-bit text
    bcSumRecs = 222,
    bcProcedure = 223,     // int16 procedure number
    bcList = 224,          // int32 n, n bytes of code
    bcIntegerSet = 225,    // int32 n, n int64 ascending: the right side of "=" or "<>"
    bcConstantSet = 226,   // uint8 origin, uint8 flags, int32 n, int32 length, length bytes: the same
    bcAggregate = 227,     // uint8 aggregate number (aggregate keys only)
    bcExternal = 231,      // int16 outside function number
    bcClassMember = 232,   // int16 member code of a global class
    bcUserAggregate = 236, // int16 class id (aggregate keys only)
    bcNLoopMark = 250,
    bcArrayElement = 251, // int16 variable, uint8 dimension count
    bcSkip = 252,         // int16 length of the operand that follows
    bcLinkPath = 254,     // uint8 h, (h + 1) x [uint8 table, int16 column]
    bcVariable = 255,     // int16 variable number
};

// Bytes of a table set: one bit per table number 0..255.
constexpr int32_t kTableSetSize = 32;
// Byte of a record loop's stored set that carries its argument's length.
constexpr int32_t kLoopLengthByte = 31;
// Steps of a link path: at most 15 link columns are followed.
constexpr int32_t kMaxLinkSteps = 15;
// Limits of the fixed-width length fields.
constexpr int32_t kMaxByteLength = 255;
constexpr int32_t kMaxWordLength = 65535;
// Tables from this number on share their set byte with a loop's length.
constexpr int32_t kFirstLoopUnsafeTable = 248;

inline bool IsBuiltinGroup(uint8_t byte)
{
    return byte >= bcFirstBuiltin && byte <= bcLastBuiltin;
}
inline bool IsRecordLoop(uint8_t byte)
{
    return (byte >= bcSel && byte <= bcCountRecs) || byte == bcSumRecs;
}
inline bool IsComparison(uint8_t byte)
{
    return byte >= opRange && byte <= opSimilar;
}

// Bytes that go on with an expression: after a bracket in a condition they
// make the bracket the first operand of a comparison, not a group of
// conditions.
inline bool ContinuesExpression(uint8_t byte)
{
    switch (byte) {
    case 42:
    case 43:
    case 45:
    case 46:
    case 47:
    case 59:
    case 91:
    case opMod:
    case opDiv:
    case bcConvert:
    case opIn:
        return true;
    default:
        return IsComparison(byte);
    }
}

// The bytes of the item at the position that come before any code nested in
// it: the tag and its operands, the whole record for literals and names, the
// tag and its table or offset part for the records that carry code ("Choice"
// its entry table, "NLoop" 250 and its length, record loops their table set,
// value lists their length).  0 when the code ends inside the item or the
// position lies outside the code.
int32_t HeadLength(const std::string& code, int32_t position);

// The whole item at the position, nested code included: HeadLength for
// plain items; for "NLoop" its argument code and the 0 byte after it, for
// record loops the argument whose length their set carries, for value lists
// their code.  "Choice" is not measured here (its entry table says where it
// ends): the answer is its head.  0 when the code ends inside the item.
int32_t ItemLength(const std::string& code, int32_t position);

// ItemLength with "Choice" measured too: its head and the argument up to its
// last entry (the 0 byte the transcoder writes included).
int32_t WholeItemLength(const std::string& code, int32_t position);

// The position after the bracket group that opens at the position (after
// the one item there when it is no "("), stepping over whole items; 0 when
// the code ends first.
int32_t GroupEnd(const std::string& code, int32_t position);

// Little-endian reads of operands; the caller has checked the bytes.
inline uint16_t Word(const std::string& code, int32_t position)
{
    return static_cast<uint16_t>(static_cast<uint8_t>(code[position - 1])
                                 | static_cast<uint8_t>(code[position]) << 8);
}
int32_t Int32(const std::string& code, int32_t position);
int64_t Int64(const std::string& code, int32_t position);
double Real(const std::string& code, int32_t position);
// n UTF-16 units from the position.
std::u16string Units(const std::string& code, int32_t position, int32_t n);

} // namespace VlxCode
