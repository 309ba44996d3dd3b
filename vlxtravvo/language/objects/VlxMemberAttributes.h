// Member attribute records: the signature of a built-in function or of a
// member of a language class (name, German name, result and parameter
// types).  Classes build them from a static declaration table; the built-in
// list is built once from the reserved-word table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TEasyMemberSignature {
    std::string Name;
    uint16_t Type = 0;
    uint16_t Flags = 0;         // 2: passed by reference
    int16_t DimensionCount = 0; // as the declaration parser read it
};

enum : uint16_t { msfByReference = 2 };

struct TMemberAttributes {
    int32_t Code = 0; // built-in code (group * 256 + number) or member number
    std::string Name;
    std::string AltName;  // the German spelling; equal to Name for built-ins
    uint8_t KindFlag = 0; // members with it are called as methods
    uint8_t Reserved = 0;
    uint8_t SecondFlag = 0;
    std::vector<TEasyMemberSignature> Signature; // [0] the result, then the parameters
    int32_t ParamCountOverride = 0;              // 0: count the parameters
    std::string Description;

    int32_t ResultType() const { return Signature.empty() ? 0 : Signature[0].Type; }
    int32_t ParamCount() const { return Signature.empty() ? 0 : static_cast<int32_t>(Signature.size()) - 1; }
};

// One row of a class's member declaration table.
struct TMemberDeclaration {
    int16_t Number;
    const char* Name;
    const char* AltName;
    const char* Params; // a parameter list for the declaration parser
    int16_t ParamCountOverride;
    uint8_t Flags; // bit 0 kind flag, bit 1 second flag
    const char* ResultType;
    const char* Description;
};

namespace VlxMembers {

// Fills the parameters of a signature from a parameter text; 0, or minus the
// declaration parser's error code.
int32_t ParseParameters(const std::string& text, std::vector<TEasyMemberSignature>& signature);
// The records of a declaration table: 0, -50 for an unknown result type
// name, or minus the declaration parser's code.  A member name that is not a
// valid name raises EVlxEngine 45 with the name.
int32_t ReadMemberDeclarations(const TMemberDeclaration* table, int32_t count,
                               std::vector<TMemberAttributes>& members);

// The built-in attribute list: one record per function of the reserved
// words whose result type and parameters are understood.
const std::vector<TMemberAttributes>& BuiltinAttributes();
// The record of a built-in code; false (and an empty record) when absent.
bool GetBuiltinAttributes(uint8_t group, uint8_t number, TMemberAttributes& attributes);

} // namespace VlxMembers
