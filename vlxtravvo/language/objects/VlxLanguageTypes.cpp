// Type names and type mappings of the language.
#include "VlxLanguageTypes.h"

#include "EasyObjects.h"
#include "SysText.h"
#include "kxUtils.h"

namespace Vlx02 {

// Codes such as ltNone, ltBits and ltBlob have no case here and end as "<Unknown type>", as does a
// class code for which the registry returns no class.
std::string EasyTypeToName(int32_t type)
{
    switch (type) {
    case ltInteger:
        return "Integer";
    case ltReal:
        return "Real";
    case ltString:
        return "String";
    case ltTime:
        return "Time";
    case ltDate:
        return "Date";
    case ltDateTime:
        return "DateTime";
    case ltObject:
        return "Object";
    case ltOleObject:
        return "OleObject";
    case ltNothing:
        return "Nothing";
    default:
        break;
    }
    // Types are stored as uint16_t in member signatures, hence the upper limit of 0xFFFF.
    if (type >= ltFirstClass && type <= 0xFFFF) {
        if (TEasyObjectClass* cls = EasyObjectClasses().GetClass(type))
            return cls->Name();
    }
    return "<Unknown type>";
}

// Several column types share one language type, so the way back through EasyTypeToColumnType does
// not restore the code: SmallInt (2) becomes ltInteger, which maps to 20, and Char (0) becomes
// ltString, which maps to 18.
int32_t ColumnTypeToEasyType(int32_t columnType)
{
    switch (columnType) {
    case 0:  // Char
    case 1:  // String
    case 7:  // Memo
    case 18: // WideString
    case 19: // WideMemo
    case 21: // Guid
        return ltString;
    case 2:  // Int16
    case 4:  // Byte
    case 5:  // Boolean
    case 8:  // Enum
    case 9:  // RecordId
    case 10: // Link
    case 16: // LongInt
    case 20: // Int64
    case 14:
    case 25:
        return ltInteger;
    case 3:
        return ltReal;
    case 6:
        return ltDate;
    case 13:
        return ltTime;
    case 17:
        return ltDateTime;
    case 11:
        return ltBlob;
    case -1:
        return ltNothing;
    default: // Relation (12), 15, 22..24
        return ltNone;
    }
}

int32_t EasyTypeToColumnType(int32_t type)
{
    switch (type) {
    case ltInteger:
        return 20;
    case ltReal:
        return 3;
    case ltString:
        return 18;
    case ltTime:
        return 13;
    case ltDate:
        return 6;
    case ltDateTime:
        return 17;
    default:
        // Objects, blobs and the other types without a column form give -1, the code
        // ColumnTypeToEasyType turns into ltNothing.
        return -1;
    }
}

int32_t ClassIdToEasyType(int32_t classId)
{
    // Only the plain object has different numbers as class and as type (32 and 7). For registered
    // classes the two are equal, so 1003 passes through unchanged.
    if (classId == kPlainObjectClassId)
        return ltObject;
    kxUtils::Precondition(classId >= ltFirstClass && classId <= 0xFFFF,
                          "Invalid class id in ClassIdToEasyType");
    return classId;
}

int32_t EasyTypeToClassId(int32_t type)
{
    if (type == ltObject)
        return kPlainObjectClassId;
    if (type >= ltFirstClass && type <= 0xFFFF)
        return type;
    // 0 means that the type has no class, as for ltInteger or ltOleObject.
    return 0;
}

// The fixed names are compared first, so a registered class called "Date" would not be found
// through this function. "Number" is a second name for ltReal.
int32_t TypeNameToType(const std::string& name)
{
    static const struct {
        const char* Name;
        int32_t Type;
    } kNames[] = {
        {"Integer", ltInteger},     {"Real", ltReal},         {"Number", ltReal},   {"Time", ltTime},
        {"Date", ltDate},           {"DateTime", ltDateTime}, {"String", ltString}, {"Object", ltObject},
        {"OleObject", ltOleObject}, {"Bit", ltBits},
    };
    for (const auto& entry : kNames) {
        if (SameText(name, entry.Name))
            return entry.Type;
    }
    // A class id from 1000 up is also its type code, so it can be returned as it is; 0 for an
    // unknown name equals ltNone.
    return EasyObjectClasses().FindByName(name);
}

bool IsObjectType(int32_t type)
{
    // ltOleObject is not counted as an object type here.
    return type == ltObject || (type >= ltFirstClass && type <= 0xFFFF);
}

} // namespace Vlx02
