// The fixed records that cross the flat interface: table descriptor, key
// description, check record, foreign key record, full-text index and
// search records, connection record and database information (the column
// description TVlxFieldSpec lives with the relations, which fill it).
//
// Each layout is a fixed byte layout: little-endian integers, 8-bit texts
// as zero-terminated character arrays, wide texts as zero-terminated UTF-16
// arrays. A remote session sends them unchanged as blocks, so every field
// sits at the offset the static_asserts below pin; the structs use natural
// alignment only (no packing), which on this little-endian platform gives
// exactly those offsets. Texts are copied in and out with the helpers at the
// end, which always leave a terminating zero.
//
// Uses nothing but the standard library and the relations' column record.
#pragma once

#include "VlxFieldSpec.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

static_assert(std::endian::native == std::endian::little, "the records are little-endian");

// CreateTable, GetTableInfo.
struct TVlxTableDescriptor {
    char Name[256] = {};
    int16_t Level = 0;
    char LanguageDriver[4] = {};
    // The encryption mode of the table's data file (0: the session's).
    uint8_t TableType = 0;
    uint8_t Filler = 0;
    int32_t Capacity = 0;
};

// CreateTable: a candidate key.
struct TVlxKeySpec {
    // 1 = primary.
    uint8_t Kind = 0;
    char Name[41] = {};
    char Definition[256] = {};
};

// CreateTable, GetCheck.
struct TVlxCheckRecord {
    // Not written by GetCheck.
    int16_t Reserved = 0;
    char Name[41] = {};
    uint8_t Filler = 0;
    char16_t Condition[256] = {};
};

// CreateTable, GetForeignKey.
struct TVlxForeignKeyRecord {
    char Name[41] = {};
    char ParentTable[45] = {};
    char ParentColumns[256] = {};
    char ChildColumns[256] = {};
    // GetForeignKey writes the update action here as well.
    int16_t Reserved = 0;
    int16_t UpdateAction = 0;
    int16_t DeleteAction = 0;
};

// GetFulltextIndex.
struct TVlxFulltextIndexRecord {
    char Name[41] = {};
    char FieldList[1024] = {};
    char Dictionary[41] = {};
};

// FulltextSearch: wide characters throughout.
struct TVlxFulltextSearchRecord {
    char16_t IndexTable[45] = {};
    // The names of the relation tables searched, each zero-terminated, the
    // list ended by an empty name.
    char16_t RelationTables[256] = {};
    char16_t SearchText[256] = {};
    char16_t Filler[261] = {};
};

// SetConnectionInfo, GetDefaultConnectionInfo.
struct TVlxConnectionRecord {
    char FirstName[257] = {};
    char PrivateDirectory[128] = {};
    uint8_t Filler1[3] = {};
    int32_t ConnectionId = 0;
    char UserName[41] = {};
    char FurtherText[257] = {};
    uint8_t Filler2[2] = {};
};

// GetDatabaseInfo.
struct TVlxDatabaseInfo {
    int16_t Catalogue = 0;
    int16_t DefaultEncryption = 0;
};

static_assert(sizeof(TVlxTableDescriptor) == 268);
static_assert(offsetof(TVlxTableDescriptor, Level) == 256);
static_assert(offsetof(TVlxTableDescriptor, LanguageDriver) == 258);
static_assert(offsetof(TVlxTableDescriptor, TableType) == 262);
static_assert(offsetof(TVlxTableDescriptor, Filler) == 263);
static_assert(offsetof(TVlxTableDescriptor, Capacity) == 264);

static_assert(sizeof(TVlxKeySpec) == 298);
static_assert(offsetof(TVlxKeySpec, Name) == 1);
static_assert(offsetof(TVlxKeySpec, Definition) == 42);

static_assert(sizeof(TVlxCheckRecord) == 556);
static_assert(offsetof(TVlxCheckRecord, Name) == 2);
static_assert(offsetof(TVlxCheckRecord, Filler) == 43);
static_assert(offsetof(TVlxCheckRecord, Condition) == 44);

static_assert(sizeof(TVlxForeignKeyRecord) == 604);
static_assert(offsetof(TVlxForeignKeyRecord, ParentTable) == 41);
static_assert(offsetof(TVlxForeignKeyRecord, ParentColumns) == 86);
static_assert(offsetof(TVlxForeignKeyRecord, ChildColumns) == 342);
static_assert(offsetof(TVlxForeignKeyRecord, Reserved) == 598);
static_assert(offsetof(TVlxForeignKeyRecord, UpdateAction) == 600);
static_assert(offsetof(TVlxForeignKeyRecord, DeleteAction) == 602);

static_assert(sizeof(TVlxFulltextIndexRecord) == 1106);
static_assert(offsetof(TVlxFulltextIndexRecord, FieldList) == 41);
static_assert(offsetof(TVlxFulltextIndexRecord, Dictionary) == 1065);

static_assert(sizeof(TVlxFulltextSearchRecord) == 1636);
static_assert(offsetof(TVlxFulltextSearchRecord, RelationTables) == 45 * 2);
static_assert(offsetof(TVlxFulltextSearchRecord, SearchText) == 301 * 2);

static_assert(sizeof(TVlxConnectionRecord) == 692);
static_assert(offsetof(TVlxConnectionRecord, PrivateDirectory) == 257);
static_assert(offsetof(TVlxConnectionRecord, Filler1) == 385);
static_assert(offsetof(TVlxConnectionRecord, ConnectionId) == 388);
static_assert(offsetof(TVlxConnectionRecord, UserName) == 392);
static_assert(offsetof(TVlxConnectionRecord, FurtherText) == 433);
static_assert(offsetof(TVlxConnectionRecord, Filler2) == 690);

static_assert(sizeof(TVlxDatabaseInfo) == 4);
static_assert(offsetof(TVlxDatabaseInfo, DefaultEncryption) == 2);

namespace VlxEngRecords {

// The text of a zero-terminated array (up to its first zero or its end).
template <size_t N> std::string Text(const char (&field)[N])
{
    size_t n = 0;
    while (n < N && field[n] != 0)
        ++n;
    return std::string(field, n);
}

template <size_t N> std::u16string Text(const char16_t (&field)[N])
{
    size_t n = 0;
    while (n < N && field[n] != 0)
        ++n;
    return std::u16string(field, n);
}

// Copies at most N - 1 characters and a terminating zero; the rest of the
// array is cleared.
template <size_t N> void SetText(char (&field)[N], const std::string& text)
{
    const size_t n = text.size() < N - 1 ? text.size() : N - 1;
    for (size_t i = 0; i < N; ++i)
        field[i] = i < n ? text[i] : 0;
}

template <size_t N> void SetText(char16_t (&field)[N], const std::u16string& text)
{
    const size_t n = text.size() < N - 1 ? text.size() : N - 1;
    for (size_t i = 0; i < N; ++i)
        field[i] = i < n ? text[i] : 0;
}

} // namespace VlxEngRecords
