// Engine columns and dBase fields: which field a column becomes and how its
// text is written there (the whole-table export), and which column a field
// becomes and how its value goes into an engine record image (the
// whole-table import).  The engine side is described by plain values (type
// codes, sizes, offsets), so that the conversions of whole tables only walk
// a relation's columns and records and call these routines.
//
// Calls VlxDBase and the storage's record-field writers.
#pragma once

#include "VlxDBase.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A column of an engine table as a dBase field is made from it.
struct TVlxDBaseColumnSource {
    std::string Name; // 8-bit (ANSI) name
    int32_t Type = 0; // engine column type code
    // The characters of a Char, String or WideString column.
    int32_t MaxLength = 0;
    // Precision and decimals of a Float column.
    int32_t Precision = 0;
    int32_t Decimals = 0;
};

// The engine column made for a field: its name, type code and the size word
// of a new column (String: the length; Float: (length - 2) * 16 + decimals;
// 0 for the others).
struct TVlxDbfColumnSpec {
    std::string Name;
    int32_t Type = 0;
    int32_t SizeWord = 0;
};
// Where the value of an engine column lies in a record image.
struct TVlxDbfColumnLayout {
    int32_t Type = 0;
    int32_t Offset = 0;
    int32_t Size = 0;
    // The field ends with a value-present byte.
    bool FlagByte = false;
};
// Stores the memo text of a column (from 1) in the engine table: 0 with the
// reference, or a negative engine error.
using TVlxDbfMemoWriter = std::function<int32_t(int32_t column, const std::string& text, int32_t& reference)>;

namespace VlxDBase {

// The name of the field made for a column: umlauts and sharp s spelled
// out (AE, OE, UE, SS), hyphens dropped, cut to 10 characters, upper case.
std::string FieldNameForColumn(const std::string& columnName);
// The field names of a table's columns, in order, each unique: a column
// whose name is an earlier column's after the cut gets a short number in
// place of its tail (DESCRIPTIO, DESCRIPTI1), never another column's name.
std::vector<std::string> FieldNamesForColumns(const std::vector<std::string>& columnNames);
// The field made for an engine column: type letter, length and decimals.
// False for a type code that has no field.
bool FieldForColumnType(const TVlxDBaseColumnSource& column, char& type, int32_t& length, int32_t& decimals);

// Header and fields for the first n columns (all when n < 1 or beyond
// their number); version 0x83 when one of them is a memo, record count 0,
// the code page mark of Windows-1252.
// -144 for a column type without a field, -152 when the header or the
// record would outgrow the format's 16-bit sizes.
int32_t DefineDbfFromColumns(TVlxDBaseFile& file, const std::vector<TVlxDBaseColumnSource>& columns,
                             int32_t n);

// Writes the 8-bit text of an engine column into field i of the record
// buffer, by the column's type:
//   Float          the number right-aligned with the field's decimals
//   Memo, WideMemo a new memo, the field its first block
//   Int16, Byte, RecordId, Link, LongInt, Int64
//                  the text right-aligned
//   Boolean        F for an empty text, "Nein" and "False" (any case), else T
//   Date, DateTime yyyymmdd from "dd.mm.yyyy", blanks when empty
//   others         the text cut or padded with blanks
// With oem the text is converted to the OEM character set first (not for
// Float).  dfOk, dfTooLong (a number that does not fit: the field is filled
// with "*"), dfNotANumber, or -3 when a memo cannot be written.
int32_t FillField(TVlxDBaseFile& file, int32_t i, int32_t columnType, const std::string& text, bool oem);

// C1 Char; C String; D Date; L Boolean; M Memo; N or F with decimals or
// longer than 8 Float; N or F of length 1-2 Byte, 3-4 Int16, 5-8 LongInt.
// Any other letter raises ETable "Unknown field type in table: %s" (144).
TVlxDbfColumnSpec ColumnForField(const TVlxDBaseField& field);
std::vector<TVlxDbfColumnSpec> DefineColumnsFromDbf(const TVlxDBaseFile& file);

// Fills a record image from the current record: column i from field i, each
// in its stored form at the level.  Numbers outside their column's range
// (-81), a field that is not a number or not a date (-46) and a memo that
// cannot be stored (the writer's error) stop it; failedField then names the
// field (from 1).  A layout outside the record is -49.
int32_t DbfRecordToBuffer(TVlxDBaseFile& file, const std::vector<TVlxDbfColumnLayout>& columns,
                          uint8_t* record, size_t recordSize, int32_t level,
                          const TVlxDbfMemoWriter& writeMemo, int32_t& failedField);

} // namespace VlxDBase
