// The tables of the word-table full-text index (table levels 3 and below,
// and the engine language's "ScanRecs", "ScanRec" and "MarkTable"):
//
// - the word table: column 1 the word (String or WideString), optionally
//   column 2 an Int16 count of the records that hold the word, and a record-id
//   column whose value is the word's id. Its word index is an index that
//   begins with column 1; when that index is exactly (column 1 over its whole
//   size, record id) the table counts as indexed by word and id, and then
//   word and id are read from the index alone.
// - a relation table (".rel"): two record-id reference columns, one for the
//   scanned table's record and one for the word. Its word index is user
//   index 1 when column 1 refers to the word table, else user index 2; that
//   index's key is (word id, the scanned record's number as a linked-record
//   field (type 25) [, a 16-bit mask]).
//
// Uses the relation base (columns, index slots, key descriptions).
#pragma once

#include <cstdint>
#include <string>

class TVlxIndexFile;
class TVlxRelation;

namespace VlxWordTables {

constexpr uint8_t kLinkedRecordKeyType = 25;
constexpr uint16_t kMaskField = 0xFFFF;

// The word table's word index: the primary index, or else the "sys_Id"
// index, when it begins with column 1; otherwise the first index that
// begins with column 1 (ascending); -1 when none.
int32_t WordIndexSlot(TVlxRelation& wordTable);
// The index's fields are exactly column 1 over its whole size and the
// record-id column.
bool IsIndexedByWordAndId(TVlxRelation& wordTable, int32_t slot);
// At least three columns, column 2 of type Int16.
bool HasCountColumn(TVlxRelation& wordTable);

// Whether a Link column of a relation refers to a relation (by its relation
// number or by name).
bool ColumnRefersTo(TVlxRelation& relation, int32_t column, TVlxRelation& target);
// The relation table's column that holds the word id: 1 when column 1
// refers to the word table, else 2.
int32_t WordColumn(TVlxRelation& relationTable, TVlxRelation& wordTable);
// The slot of the relation table's word index (user index 1 or 2 as above);
// negative when there is none.
int32_t RelationWordIndexSlot(TVlxRelation& relationTable, TVlxRelation& wordTable);

// The word index's key layout: field 1 four bytes (the word id), field 2
// the linked record number (type 25, four bytes), an optional field 3 of two
// bytes (the mask), nothing more. False for any other layout.
struct TWordIndexLayout {
    int32_t KeySize = 0; // bytes after the record number
    bool HasMask = false;
};
bool GetWordIndexLayout(const TVlxIndexFile& index, TWordIndexLayout& layout);

// Field access of the scanner's tables (a column outside 1..count reads 0
// and is not written).
int32_t ReadInt32(TVlxRelation& relation, const uint8_t* record, int32_t column);
void WriteInt32(TVlxRelation& relation, uint8_t* record, int32_t column, int32_t value);
int16_t ReadInt16(TVlxRelation& relation, const uint8_t* record, int32_t column);
void WriteInt16(TVlxRelation& relation, uint8_t* record, int32_t column, int16_t value);
// Column 1, String or WideString, as 8-bit text.
std::string ReadWord(TVlxRelation& relation, const uint8_t* record);
void WriteWord(TVlxRelation& relation, uint8_t* record, const std::string& word);

} // namespace VlxWordTables
