/*
 * Divides column types into two groups: those whose text the relation can form itself, and Memo,
 * Blob and WideMemo, whose value has to be read whole. The two text functions give an empty string
 * for the second group, so a caller turns to ReadLargeValue for these columns.
 */
#include "VlxFulltextFieldText.h"

#include "SysUnicode.h"
#include "VlxRelation.h"

namespace VlxFulltextFieldText {

bool IsLargeValueType(int32_t type)
{
    return type == ftMemo || type == ftBlob || type == ftWideMemo;
}

std::string GetText(TVlxRelation& relation, const uint8_t* record, int32_t column)
{
    std::string text;
    if (!IsLargeValueType(relation.GetColumnType(column)))
        relation.GetFieldAsText(record, column, text);
    return text;
}

std::u16string GetWideText(TVlxRelation& relation, const uint8_t* record, int32_t column)
{
    std::u16string text;
    if (!IsLargeValueType(relation.GetColumnType(column)))
        relation.GetFieldAsWideText(record, column, text);
    return text;
}

int32_t ReadLargeValue(TVlxRelation& relation, const uint8_t* record, int32_t column, std::string& bytes,
                       std::u16string& wide)
{
    bytes.clear();
    wide.clear();
    switch (relation.GetColumnType(column)) {
    case ftMemo: {
        const int32_t length = relation.GetMemoFieldLength(record, column);
        // A length of 0 ends here as an empty memo, and a negative one is passed on as the
        // failure; bytes is already empty in both cases.
        if (length <= 0)
            return length;
        return relation.ReadMemoField(record, column, 1, length, bytes);
    }
    case ftBlob:
        return relation.ReadBlobField(record, column, bytes);
    case ftWideMemo:
        return relation.ReadWideMemoField(record, column, wide);
    default:
        return 0;
    }
}

} // namespace VlxFulltextFieldText
