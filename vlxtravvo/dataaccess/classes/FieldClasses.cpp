// The field class of each field type, and the types' names.
#include "Field.h"
#include "FieldsBlob.h"
#include "FieldsDateTime.h"
#include "FieldsNumeric.h"
#include "FieldsText.h"

// Returns a function that creates the field, not an object: the caller passes the owner to it and
// gets a new field. Fixed and variable text share a class, as do the three binary blob types, so
// the class alone does not tell the exact type.
TFieldClass DefaultFieldClass(TFieldType type)
{
    switch (type) {
    case Db::ftString:
    case Db::ftFixedChar:
        return &CreateFieldOf<TStringField>;
    case Db::ftWideString:
    case Db::ftFixedWideChar:
        return &CreateFieldOf<TWideStringField>;
    case Db::ftSmallint:
        return &CreateFieldOf<TSmallintField>;
    case Db::ftInteger:
        return &CreateFieldOf<TIntegerField>;
    case Db::ftWord:
        return &CreateFieldOf<TWordField>;
    case Db::ftAutoInc:
        return &CreateFieldOf<TAutoIncField>;
    case Db::ftLargeint:
        return &CreateFieldOf<TLargeintField>;
    case Db::ftFloat:
        return &CreateFieldOf<TFloatField>;
    case Db::ftCurrency:
        return &CreateFieldOf<TCurrencyField>;
    case Db::ftBoolean:
        return &CreateFieldOf<TBooleanField>;
    case Db::ftDate:
        return &CreateFieldOf<TDateField>;
    case Db::ftTime:
        return &CreateFieldOf<TTimeField>;
    case Db::ftDateTime:
        return &CreateFieldOf<TDateTimeField>;
    case Db::ftBlob:
    case Db::ftGraphic:
    case Db::ftTypedBinary:
        return &CreateFieldOf<TBlobField>;
    case Db::ftMemo:
    case Db::ftFmtMemo:
        return &CreateFieldOf<TMemoField>;
    case Db::ftWideMemo:
        return &CreateFieldOf<TWideMemoField>;
    case Db::ftGuid:
        return &CreateFieldOf<TGuidField>;
    default:
        // Types not listed above have no class, so the result must be tested before it is called.
        return nullptr;
    }
}

const char* FieldTypeName(TFieldType type)
{
    // The position in the table is the numeric value of the type, so the order has to follow the
    // enumeration: value 4 gives "Word". A new type needs its name at the same place; with fewer
    // names than kFieldTypeCount the last entries would be null pointers.
    static const char* const kNames[kFieldTypeCount] = {
        "Unknown",     "String",    "SmallInt",  "Integer",       "Word",     "Boolean",      "Float",
        "Currency",    "BCD",       "Date",      "Time",          "DateTime", "Bytes",        "VarBytes",
        "AutoInc",     "Blob",      "Memo",      "Graphic",       "FmtMemo",  "ParadoxOle",   "dBaseOle",
        "TypedBinary", "Cursor",    "FixedChar", "WideString",    "Largeint", "ADT",          "Array",
        "Reference",   "DataSet",   "OraBlob",   "OraClob",       "Variant",  "Interface",    "IDispatch",
        "Guid",        "TimeStamp", "FMTBcd",    "FixedWideChar", "WideMemo", "OraTimeStamp", "OraInterval",
    };
    const int32_t i = static_cast<int32_t>(type);
    // The test covers both ends, so a number cast from outside the enumeration, such as -1 or
    // kFieldTypeCount itself, gives "Unknown" and does not read past the table.
    return i >= 0 && i < kFieldTypeCount ? kNames[i] : "Unknown";
}
