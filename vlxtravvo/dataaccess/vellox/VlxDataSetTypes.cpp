/*
 * Translates between data types, engine column types and field types through one constant table.
 * The lookups by data type normalize the value and use it as the index, while the lookup by column
 * type searches the same rows. Field types go back through a separate switch, because several data
 * types share one field type: strings, enums, links and relations all appear as ftString, which
 * returns as dtString.
 */
#include "VlxDataSetTypes.h"

#include <cstring>

namespace {

// A row must stand at the index equal to its dataType, since MappingOf does not compare the two.
struct TypeMapping {
    TVlxDataType dataType;
    uint16_t columnType;
    TFieldType fieldType;
};

// Indexed by the data type.
constexpr TypeMapping kMappings[] = {
    {dtUnknown, kNoColumnType, Db::ftUnknown},
    {dtString, 1, Db::ftString},
    {dtInteger, 16, Db::ftInteger},
    {dtSmallInt, 2, Db::ftSmallint},
    {dtFloat, 3, Db::ftFloat},
    {dtByte, 4, Db::ftSmallint},
    {dtBoolean, 5, Db::ftBoolean},
    {dtDate, 6, Db::ftDate},
    {dtMemo, 7, Db::ftMemo},
    {dtEnum, 8, Db::ftString},
    {dtAutoInc, 9, Db::ftAutoInc},
    {dtLink, 10, Db::ftString},
    {dtBlob, 11, Db::ftBlob},
    {dtTime, 13, Db::ftTime},
    {dtRelation, 12, Db::ftString},
    {dtDateTime, 17, Db::ftDateTime},
    {dtWideString, 18, Db::ftWideString},
    {dtWideMemo, 19, Db::ftBlob},
    {dtLargeInt, 20, Db::ftLargeint},
    {dtGuid, 21, Db::ftGuid},
};
constexpr int32_t kMappingCount = static_cast<int32_t>(sizeof kMappings / sizeof kMappings[0]);

const TypeMapping& MappingOf(int32_t dataType)
{
    return kMappings[NormalizeDataType(dataType)];
}

} // namespace

TVlxDataType NormalizeDataType(int32_t dataType)
{
    // 129 (0x81) becomes 1, dtString; 127 lies past the table and becomes dtUnknown, so the result
    // can index kMappings.
    const int32_t low = dataType & 0x7F;
    return low < kMappingCount ? static_cast<TVlxDataType>(low) : dtUnknown;
}

uint16_t EngineColumnType(int32_t dataType)
{
    return MappingOf(dataType).columnType;
}

TFieldType FieldTypeOfDataType(int32_t dataType)
{
    return MappingOf(dataType).fieldType;
}

TVlxDataType DataTypeOfFieldType(TFieldType fieldType)
{
    switch (fieldType) {
    case Db::ftString:
        return dtString;
    case Db::ftSmallint:
        return dtSmallInt;
    case Db::ftInteger:
    case Db::ftWord:
        return dtInteger;
    case Db::ftBoolean:
        return dtBoolean;
    case Db::ftFloat:
    case Db::ftCurrency:
    case Db::ftBCD:
        return dtFloat;
    case Db::ftDate:
        return dtDate;
    case Db::ftTime:
        return dtTime;
    case Db::ftDateTime:
        return dtDateTime;
    case Db::ftBytes:
    case Db::ftVarBytes:
    case Db::ftBlob:
    case Db::ftGraphic:
    case Db::ftTypedBinary:
        return dtBlob;
    case Db::ftAutoInc:
        return dtAutoInc;
    case Db::ftMemo:
    case Db::ftFmtMemo:
        return dtMemo;
    case Db::ftWideString:
        return dtWideString;
    case Db::ftLargeint:
        return dtLargeInt;
    case Db::ftGuid:
        return dtGuid;
    case Db::ftWideMemo:
        return dtWideMemo;
    default:
        return dtUnknown;
    }
}

TVlxDataType DataTypeOfColumnType(uint16_t columnType)
{
    // Column types are unique in the table, so the order of the rows does not affect the result.
    for (const TypeMapping& m : kMappings)
        if (m.columnType == columnType)
            return m.dataType;
    return dtDate;
}

void FillBuffer(void* buffer, int32_t count, uint8_t value)
{
    // A negative count would turn into a huge size_t, so zero and below leave the buffer alone.
    if (count > 0)
        std::memset(buffer, value, static_cast<size_t>(count));
}
