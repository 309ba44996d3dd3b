// The texts of a record's columns as full-text indexes read them: the text
// of String, Char and WideString columns, the whole value of Memo, Blob and
// WideMemo columns, and a plain text form of every other column (numbers in
// decimal, dates as the engine writes them, Boolean as True or False).
//
// Uses the relation base (columns, memo and blob reads) and the storage's
// field layout and text forms.
#pragma once

#include <cstdint>
#include <string>

class TVlxRelation;

namespace VlxFulltextFieldText {

// Whether the column's type keeps its value in the memo or blob file.
bool IsLargeValueType(int32_t type);

// The 8-bit text of a column other than Memo, Blob and WideMemo (empty for
// those, for NULL and outside 1..count); WideString columns converted.
std::string GetText(TVlxRelation& relation, const uint8_t* record, int32_t column);
// The wide text of a WideString column; other columns converted.
std::u16string GetWideText(TVlxRelation& relation, const uint8_t* record, int32_t column);

// The whole value of a Memo or Blob column (bytes) or of a WideMemo column;
// 0, or the relation's failure (negative).
int32_t ReadLargeValue(TVlxRelation& relation, const uint8_t* record, int32_t column, std::string& bytes,
                       std::u16string& wide);

} // namespace VlxFulltextFieldText
