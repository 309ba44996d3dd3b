// The column description of the flat interface: the 568-byte record in
// which a column is described to callers of the interface and in which they
// describe the columns of a table to create. Its layout is fixed (a remote
// session sends it byte for byte); texts are zero-terminated 8-bit text.
#pragma once

#include <cstddef>
#include <cstdint>

struct TVlxFieldSpec {
    int16_t Number = 0;
    char Name[41] = {};
    // Bit 0: calculated internally; the low byte of the column's flags.
    uint8_t Flags = 0;
    char Calculation[256] = {};
    // Enum values joined by ",", the linked table of a Link or Relation
    // column, the indication of a RecordId column.
    char TypeDetails[256] = {};
    int16_t Type = 0;
    uint8_t Filler[2] = {};
    // Characters of a String or WideString column, decimals of a Float,
    // precision of a Time column; else the stored size.
    int32_t Size = 0;
    int16_t Offset = 0;
    int16_t ByteSize = 0;
};

static_assert(sizeof(TVlxFieldSpec) == 568);
static_assert(offsetof(TVlxFieldSpec, Name) == 2);
static_assert(offsetof(TVlxFieldSpec, Flags) == 43);
static_assert(offsetof(TVlxFieldSpec, Calculation) == 44);
static_assert(offsetof(TVlxFieldSpec, TypeDetails) == 300);
static_assert(offsetof(TVlxFieldSpec, Type) == 556);
static_assert(offsetof(TVlxFieldSpec, Size) == 560);
static_assert(offsetof(TVlxFieldSpec, Offset) == 564);
static_assert(offsetof(TVlxFieldSpec, ByteSize) == 566);
