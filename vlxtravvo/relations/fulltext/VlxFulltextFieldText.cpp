#include "VlxFulltextFieldText.h"

#include "SysUnicode.h"
#include "VlxDate.h"
#include "VlxFields.h"
#include "VlxNumText.h"
#include "VlxRelation.h"
#include "kxByteOrder.h"

namespace VlxFulltextFieldText {

bool IsLargeValueType(int32_t type)
{
    return type == ftMemo || type == ftBlob || type == ftWideMemo;
}

std::string GetText(TVlxRelation& relation, const uint8_t* record, int32_t column)
{
    const TVlxColumnDef* definition = relation.GetColumnDef(column);
    if (definition == nullptr || IsLargeValueType(definition->GetType()))
        return std::string();
    const int32_t offset = definition->GetOffset();
    const int32_t size = definition->GetSize();
    const int level = relation.GetLevel();
    const bool option = definition->HasNullIndicator();
    switch (definition->GetType()) {
    case ftChar:
    case ftString: {
        std::string text;
        GetFieldString(record, offset, size, text, level, option);
        return text;
    }
    case ftWideString:
        return WideToAnsi(GetWideText(relation, record, column));
    case ftInt16: {
        int16_t value = 0;
        return GetFieldSmallInt(record, offset, size, value, level, option) ? std::to_string(value)
                                                                            : std::string();
    }
    case ftByte: {
        uint8_t value = 0;
        return GetFieldByte(record, offset, size, value, level, option) ? std::to_string(value)
                                                                        : std::string();
    }
    case ftBoolean: {
        uint8_t value = 0;
        if (!GetFieldByte(record, offset, size, value, level, option))
            return std::string();
        return value != 0 ? "True" : "False";
    }
    case ftLongInt:
    case ftRecordId:
    case ftLink: {
        int32_t value = 0;
        return GetFieldInteger(record, offset, size, value, level, option) ? std::to_string(value)
                                                                           : std::string();
    }
    case ftDate: {
        int32_t value = 0;
        return GetFieldInteger(record, offset, size, value, level, option) ? VlxDate::DateToStr(value)
                                                                           : std::string();
    }
    case ftInt64: {
        int64_t value = 0;
        return GetFieldInt64(record, offset, size, value, level, option) ? std::to_string(value)
                                                                         : std::string();
    }
    case ftFloat: {
        double value = 0;
        return GetFieldFloat(record, offset, size, value, level, option) ? FloatToShortStr(value)
                                                                         : std::string();
    }
    default:
        return std::string();
    }
}

std::u16string GetWideText(TVlxRelation& relation, const uint8_t* record, int32_t column)
{
    const TVlxColumnDef* definition = relation.GetColumnDef(column);
    if (definition == nullptr)
        return std::u16string();
    if (definition->GetType() != ftWideString)
        return AnsiToWide(GetText(relation, record, column));
    std::u16string text;
    GetFieldWideString(record, definition->GetOffset(), definition->GetSize(), text, relation.GetLevel(),
                       definition->HasNullIndicator());
    return text;
}

int32_t ReadLargeValue(TVlxRelation& relation, const uint8_t* record, int32_t column, std::string& bytes,
                       std::u16string& wide)
{
    bytes.clear();
    wide.clear();
    const TVlxColumnDef* definition = relation.GetColumnDef(column);
    if (definition == nullptr || !IsLargeValueType(definition->GetType()))
        return 0;
    const int32_t ref = kxLE::GetI32(record + definition->GetOffset());
    if (ref == 0)
        return 0;
    switch (definition->GetType()) {
    case ftMemo: {
        const int32_t length = relation.GetMemoLength(column, ref);
        if (length < 0)
            return length;
        return relation.ReadMemo(column, ref, bytes, 1, length);
    }
    case ftBlob:
        return relation.ReadBlob(column, ref, bytes);
    default:
        return relation.ReadWideMemo(column, ref, wide);
    }
}

} // namespace VlxFulltextFieldText
