// The texts of a record's columns as full-text indexes read them: the
// relation's text of every column (numbers, dates and the like in their
// text forms), and the whole value of Memo, Blob and WideMemo columns, which
// have no text of their own.
//
// Uses the relation base's field texts and memo and blob reads.
#pragma once

#include <cstdint>
#include <string>

class TVlxRelation;

namespace VlxFulltextFieldText {

// Whether the column's type keeps its value in the memo or blob file.
bool IsLargeValueType(int32_t type);

// The 8-bit text of a column other than Memo, Blob and WideMemo (empty for
// those, for NULL and outside 1..count).
std::string GetText(TVlxRelation& relation, const uint8_t* record, int32_t column);
// The wide text of a column other than Memo, Blob and WideMemo.
std::u16string GetWideText(TVlxRelation& relation, const uint8_t* record, int32_t column);

// The whole value of a Memo or Blob column (bytes) or of a WideMemo column;
// 0, or the relation's failure (negative).
int32_t ReadLargeValue(TVlxRelation& relation, const uint8_t* record, int32_t column, std::string& bytes,
                       std::u16string& wide);

} // namespace VlxFulltextFieldText
