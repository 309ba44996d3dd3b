// The language's type codes and their names, the mapping between language
// types and column types, and class ids.  Types 7 and from 1000 up are
// objects; a class id of 1000 + i is the class in slot i of the class
// registry, and class id 32 stands for the plain object type 7.
#pragma once

#include <cstdint>
#include <string>

enum : uint16_t {
    ltNone = 0,
    ltInteger = 1,
    ltReal = 2,
    ltString = 3,
    ltTime = 4,
    ltDate = 5,
    ltDateTime = 6,
    ltObject = 7,
    ltOleObject = 8,
    ltBits = 10,
    ltBlob = 11,
    ltLateBound = 254,
    ltNothing = 255,
    ltFirstClass = 1000,
};

constexpr int32_t kPlainObjectClassId = 32;

namespace Vlx02 {

// The name shown in messages; "<Unknown type>" for codes without one.
std::string EasyTypeToName(int32_t type);
// Column type codes (-1 for none) to language types and back.
int32_t ColumnTypeToEasyType(int32_t columnType);
int32_t EasyTypeToColumnType(int32_t type);
// 32 becomes 7, class ids from 1000 stay; any other id fails the
// precondition "Invalid class id in ClassIdToEasyType".
int32_t ClassIdToEasyType(int32_t classId);
// 7 becomes 32, class ids from 1000 stay, everything else 0.
int32_t EasyTypeToClassId(int32_t type);
// A declaration's type name (case-insensitive), a registered class's name,
// or 0.
int32_t TypeNameToType(const std::string& name);
// Type 7 and codes from 1000 up.
bool IsObjectType(int32_t type);

} // namespace Vlx02
