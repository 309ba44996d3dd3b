/*
 * Gives the name of a column type code from a fixed table shifted by one, so code -1 reads entry 0
 * and code 21 entry 22; the range check must follow the table's size.
 */
#include "VlxColumnTypeNames.h"

namespace Vlx02 {
namespace {

// Type names of codes -1 (the NULL literal) to 21.
const char* const kColumnTypeNames[23] = {
    "NULL",    "Char",    "string",    "SmallInt",   "Float",    "Byte",     "Boolean", "Date",
    "Memo",    "Enum",    "RecordId",  "Link",       "Blob",     "Relation", "Time",    "<Direct>",
    "<HLine>", "LongInt", "TimeStamp", "WideString", "WideMemo", "HugeInt",  "Guid",
};

} // namespace

std::string ColumnTypeName(int32_t columnType)
{
    if (columnType >= -1 && columnType <= 21)
        return kColumnTypeNames[columnType + 1];
    return std::string();
}

} // namespace Vlx02
