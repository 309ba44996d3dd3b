// The dataset components' data type (TVlxDataType) and its mappings: to the
// engine's column type codes (the codes of a table's column descriptions),
// to the field types of the data-access classes, and back. Owns nothing;
// calls nothing but the class layer's types.
#pragma once

#include "DBTypes.h"

#include <cstdint>

enum TVlxDataType : uint8_t {
    dtUnknown = 0,
    dtString = 1,
    dtInteger = 2,
    dtSmallInt = 3,
    dtFloat = 4,
    dtByte = 5,
    dtBoolean = 6,
    dtDate = 7,
    dtMemo = 8,
    dtEnum = 9,
    dtAutoInc = 10,
    dtLink = 11,
    dtBlob = 12,
    dtTime = 13,
    dtRelation = 14,
    dtDateTime = 15,
    dtWideString = 16,
    dtWideMemo = 17,
    dtLargeInt = 18,
    dtGuid = 19,
};

// The engine's code for "no column type".
constexpr uint16_t kNoColumnType = 65535;

// A data type counts with its low seven bits only (the eighth is a flag of
// the stored byte); a value outside the list above is dtUnknown.
TVlxDataType NormalizeDataType(int32_t dataType);

// The engine column type of a data type (kNoColumnType for dtUnknown).
uint16_t EngineColumnType(int32_t dataType);
TFieldType FieldTypeOfDataType(int32_t dataType);
// The 42 field types: the string, integer, float, date and time, blob, memo,
// wide and GUID families map to their data type; everything else is
// dtUnknown.
TVlxDataType DataTypeOfFieldType(TFieldType fieldType);
// The reverse of EngineColumnType for the codes it gives (kNoColumnType
// gives dtUnknown); every other code (0 Char, 14, 15, anything unknown)
// gives dtDate.
TVlxDataType DataTypeOfColumnType(uint16_t columnType);

// Fills count bytes of the buffer with the byte.
void FillBuffer(void* buffer, int32_t count, uint8_t value);
