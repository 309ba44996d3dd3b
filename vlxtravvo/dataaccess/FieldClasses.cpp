// The field class of each field type, and the types' names.
#include "Field.h"
#include "FieldsBlob.h"
#include "FieldsDateTime.h"
#include "FieldsNumeric.h"
#include "FieldsText.h"

// Returns the address of the function that creates the field, so nothing is created here. Related
// types share a class: a fixed-length string uses the same one as a plain string.
TFieldClass DefaultFieldClass(TFieldType type)
{
    switch (type) {
    case ftString:
    case ftFixedChar:
        return &CreateFieldOf<TStringField>;
    case ftWideString:
    case ftFixedWideChar:
        return &CreateFieldOf<TWideStringField>;
    case ftSmallint:
        return &CreateFieldOf<TSmallintField>;
    case ftInteger:
        return &CreateFieldOf<TIntegerField>;
    case ftWord:
        return &CreateFieldOf<TWordField>;
    case ftAutoInc:
        return &CreateFieldOf<TAutoIncField>;
    case ftLargeint:
        return &CreateFieldOf<TLargeintField>;
    case ftFloat:
        return &CreateFieldOf<TFloatField>;
    case ftCurrency:
        return &CreateFieldOf<TCurrencyField>;
    case ftBoolean:
        return &CreateFieldOf<TBooleanField>;
    case ftDate:
        return &CreateFieldOf<TDateField>;
    case ftTime:
        return &CreateFieldOf<TTimeField>;
    case ftDateTime:
        return &CreateFieldOf<TDateTimeField>;
    case ftBlob:
    case ftGraphic:
    case ftTypedBinary:
        return &CreateFieldOf<TBlobField>;
    case ftMemo:
    case ftFmtMemo:
        return &CreateFieldOf<TMemoField>;
    case ftWideMemo:
        return &CreateFieldOf<TWideMemoField>;
    case ftGuid:
        return &CreateFieldOf<TGuidField>;
    // Types without a field class end here, among them some that FieldTypeName can name, such as
    // BCD and Cursor. The caller has to expect null.
    default:
        return nullptr;
    }
}

const char* FieldTypeName(TFieldType type)
{
    // Indexed by the numeric value of TFieldType, so the order must match the enum exactly. A
    // surplus name does not compile, but a missing one would leave a null pointer at the end.
    static const char* const kNames[kFieldTypeCount] = {
        "Unknown",     "String",    "SmallInt",  "Integer",       "Word",     "Boolean",      "Float",
        "Currency",    "BCD",       "Date",      "Time",          "DateTime", "Bytes",        "VarBytes",
        "AutoInc",     "Blob",      "Memo",      "Graphic",       "FmtMemo",  "ParadoxOle",   "dBaseOle",
        "TypedBinary", "Cursor",    "FixedChar", "WideString",    "Largeint", "ADT",          "Array",
        "Reference",   "DataSet",   "OraBlob",   "OraClob",       "Variant",  "Interface",    "IDispatch",
        "Guid",        "TimeStamp", "FMTBcd",    "FixedWideChar", "WideMemo", "OraTimeStamp", "OraInterval",
    };
    const int32_t i = static_cast<int32_t>(type);
    // Values outside the table, such as -1, give the same text as entry 0. The returned text is
    // static and must not be freed.
    return i >= 0 && i < kFieldTypeCount ? kNames[i] : "Unknown";
}
