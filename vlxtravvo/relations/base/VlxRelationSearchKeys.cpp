// The relation base's search keys: keys made from a user's text or from
// values for the fields of an index, range bounds whose missing fields take
// the extremes of their types, and keys copied back into record buffers.
//
// The values are stored into the relation's own record buffer, from which
// MakeKey builds the key, so that every conversion and key format is the one
// of the index itself.
#include "VlxRelation.h"

#include "SysUnicode.h"
#include "VlxFields.h"
#include "VlxKeyOrder.h"
#include "VlxLanguageTypes.h"
#include "VlxNumText.h"
#include "VlxRelationList.h"
#include "VlxRelationServices.h"
#include "VlxServices.h"
#include "VlxStrRoutines.h"
#include "VlxTableColumns.h"
#include "kxByteOrder.h"
#include "kxUtils.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using namespace VlxIndexFile;

constexpr uint16_t kDescendingBit = 0x8000;
constexpr uint16_t kVariableBit = 0x4000;
using VlxKeyFields::kLinkKeyType;
// Besides being the highest record number a key can hold, this value tells KeyFromText that an
// upper bound is wanted.
constexpr int32_t kUpperRecordNo = std::numeric_limits<int32_t>::max();
// Limits both the values split from a text and the key fields KeyFromText fills.
constexpr int32_t kMaxTextValues = 10;
// 31.12.9999 as a packed date, and the last 100-ns tick of a day.
constexpr int32_t kLastDate = 9999 * 512 + 12 * 32 + 31;
constexpr int64_t kLastTime = 863999999999LL;
const char* const kHighGuid = "{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}";
const char* const kLowGuid = "{00000000-0000-0000-0000-000000000000}";

// An entry with 0x4000 set and 0x8000 clear names no column. The methods below skip such entries
// before they mask the column number with 0x7FFF.
bool IsColumnEntry(uint16_t entry)
{
    return entry != ExpressionColumn && !((entry & kDescendingBit) == 0 && (entry & kVariableBit) != 0);
}

// Splits a search text into its values: blanks before a value are skipped,
// a value in parentheses runs to the closing one (and may hold the
// separator), every value loses its trailing blanks.
std::vector<std::u16string> SplitValues(const std::u16string& text, char16_t separator)
{
    // With a comma as separator, "a, (b,c) ,d" gives "a", "b,c" and "d". An empty text gives no
    // values, and anything behind the tenth value is ignored.
    std::vector<std::u16string> values;
    size_t i = 0;
    while (i < text.size() && static_cast<int32_t>(values.size()) < kMaxTextValues) {
        while (i < text.size() && text[i] == u' ')
            ++i;
        std::u16string value;
        if (i < text.size() && text[i] == u'(') {
            const size_t close = text.find(u')', i + 1);
            // Without a closing parenthesis the value runs to the end of the text.
            const size_t end = close == std::u16string::npos ? text.size() : close;
            value = text.substr(i + 1, end - i - 1);
            i = end == text.size() ? end : end + 1;
            // Text between the closing parenthesis and the next separator belongs to no value and
            // is dropped.
            while (i < text.size() && text[i] != separator)
                ++i;
        } else {
            const size_t end = std::min(text.find(separator, i), text.size());
            value = text.substr(i, end - i);
            i = end;
        }
        while (!value.empty() && value.back() == u' ')
            value.pop_back();
        values.push_back(value);
        if (i < text.size() && text[i] == separator) {
            ++i;
            if (i == text.size() && static_cast<int32_t>(values.size()) < kMaxTextValues)
                values.emplace_back(); // a trailing separator leaves an empty value
        }
    }
    return values;
}

// True only when the whole text converts to a 64-bit integer. KeyFromText uses it to tell a link
// given as an id from one given by an indication.
bool IsNumberText(const std::u16string& text)
{
    int64_t n = 0;
    return !text.empty() && ValInt64Wide(text, n) == 0;
}

} // namespace

// ---------------------------------------------------------------- extremes

void TVlxRelation::GetMaxValue(int32_t type, int32_t length, TVlxVariant& value, bool)
{
    // Gives the highest value a range bound uses for a column type. For strings, length is the
    // number of high characters to fill in; the other types ignore it. An unknown type gives null.
    switch (type) {
    case ftChar:
    case ftString:
        VlxVariant::SetString(value, AnsiToWide(TVlxServices::HighString(std::max(length, 0))), false);
        break;
    case ftWideString:
        VlxVariant::SetString(value, TVlxServices::HighWideString(std::max(length, 0)), false);
        break;
    case ftInt16:
        VlxVariant::SetInteger(value, false, 32767);
        break;
    case ftFloat:
        // Float bounds are 1e16 here and -1e16 in GetMinValue, so a bound filled in this way
        // doesn't reach numbers beyond them.
        VlxVariant::SetFloat(value, false, vtFloat, 1e16);
        break;
    case ftByte:
        VlxVariant::SetInteger(value, false, 255);
        break;
    case ftBoolean:
        VlxVariant::SetInteger(value, false, 1);
        break;
    case ftDate:
        VlxVariant::SetInteger(value, false, kLastDate);
        break;
    case ftEnum:
        VlxVariant::SetInteger(value, false, 15);
        break;
    case ftRecordId:
    case ftLink:
    case ftLongInt:
    case kLinkKeyType:
        VlxVariant::SetInteger(value, false, std::numeric_limits<int32_t>::max());
        break;
    case ftTime:
        VlxVariant::SetTime(value, kLastTime);
        break;
    case ftDateTime:
        // The last millisecond of the last date, so that all times of that day lie within the
        // bound.
        VlxVariant::SetTimeStamp(value, VlxDate::MakeTimeStamp(kLastDate, VlxDate::MSecsPerDay - 1));
        break;
    case ftInt64:
        VlxVariant::SetInteger(value, false, std::numeric_limits<int64_t>::max());
        break;
    case ftGuid:
        VlxVariant::SetString(value, AnsiToWide(kHighGuid), false);
        break;
    default:
        VlxVariant::SetNull(value);
        break;
    }
}

void TVlxRelation::GetMinValue(int32_t type, int32_t length, TVlxVariant& value, bool nullIndicator)
{
    (void)length;
    // Only columns with a null indicator can hold an absent value, and only from level 4 on. For
    // the others the lowest real value of the type is the bound.
    if (GetLevel() >= 4 && nullIndicator) {
        VlxVariant::SetNull(value); // absent sorts before every value
        return;
    }
    switch (type) {
    case ftChar:
    case ftString:
    case ftWideString:
        VlxVariant::SetString(value, std::u16string(), false);
        break;
    case ftInt16:
        VlxVariant::SetInteger(value, false, -32768);
        break;
    case ftFloat:
        VlxVariant::SetFloat(value, false, vtFloat, -1e16);
        break;
    case ftByte:
    case ftBoolean:
    case ftDate:
    case ftEnum:
        VlxVariant::SetInteger(value, false, 0);
        break;
    case ftRecordId:
    case ftLink:
    case ftLongInt:
    case kLinkKeyType:
        VlxVariant::SetInteger(value, false, std::numeric_limits<int32_t>::min());
        break;
    case ftTime:
        VlxVariant::SetTime(value, 0);
        break;
    case ftDateTime:
        VlxVariant::SetTimeStamp(value, TVlxTimeStamp());
        break;
    case ftInt64:
        VlxVariant::SetInteger(value, false, std::numeric_limits<int64_t>::min());
        break;
    case ftGuid:
        VlxVariant::SetString(value, AnsiToWide(kLowGuid), false);
        break;
    default:
        VlxVariant::SetNull(value);
        break;
    }
}

// ---------------------------------------------------------------- keys from texts and values

int32_t TVlxRelation::MakeSearchKey(int32_t kind, int32_t slot, bool upper, char16_t separator, uint8_t* key,
                                    const std::u16string& text)
{
    // Makes a search key from a user's text. Kind 2 is a key of the index in slot, made by
    // KeyFromText. For other kinds the text is a record number, which goes into the first four
    // bytes of key; slot, upper and separator then play no part.
    std::u16string value = text;
    if (VlxRelationServices::CaretSwap(GetServices()))
        SwapCaretPartsWide(value);
    // The record number makes the key a bound: the highest possible number for an upper one, 1 for
    // a lower one. KeyFromText also reads from it which extremes the missing fields get.
    if (kind == 2)
        return KeyFromText(slot, value, key, separator, upper ? kUpperRecordNo : 1);
    int64_t recordNo = 0;
    // The range is tested before the cast below, which would otherwise turn a number such as
    // 4294967297 into 1.
    if (ValInt64Wide(value, recordNo) != 0 || recordNo < std::numeric_limits<int32_t>::min()
        || recordNo > std::numeric_limits<int32_t>::max()) {
        ReportError(46, WideToAnsi(text));
        return -46;
    }
    kxLE::PutI32(key, static_cast<int32_t>(recordNo));
    return 0;
}

// Makes an index key from a text with one value per key field. For column keys it stores the
// values into the relation's record buffer and lets MakeKey build the key; the buffer's former
// contents are lost. Missing or empty values behind the first field take the extremes of their
// type, chosen by recordNo. Negative results are errors.
int32_t TVlxRelation::KeyFromText(int32_t slot, const std::u16string& text, uint8_t* key, char16_t separator,
                                  int32_t recordNo)
{
    TVlxIndexFile* index = GetIndex(slot);
    if (index == nullptr || !EnsureIndexOpen(slot)) {
        ReportError(28, index ? index->IndexName : "#" + std::to_string(slot));
        return -28;
    }
    const uint8_t* description = index->KeyDescription().data();
    ClearKey(key, index->KeyBufferSize());
    // An expression has no column to store into, so the whole text, separators included, is
    // converted to the expression's type and written into the key directly.
    if (IsExpressionKey(description)) {
        TVlxVariant value;
        const uint8_t type = KeyFieldType(description, 1);
        try {
            if (type == ftFloat)
                VlxVariant::SetFloat(value, false, vtFloat, kxUtils::StrToFloatDot(text));
            else if (type == ftInt64 || type == ftLongInt)
                VlxVariant::SetInteger(value, false, static_cast<int64_t>(kxUtils::StrToFloatDot(text)));
            else
                VlxVariant::SetString(value, text, false);
        } catch (const std::exception&) {
            ReportError(55, WideToAnsi(text) + " -> " + VlxColumnDefs::TypeName(type));
            return -55;
        }
        kxLE::PutI32(key, recordNo);
        // The value goes behind the four bytes of the record number.
        const int32_t result
            = SetFieldValueByType(key + 4, type, 0, value, GetLevel(), false, KeyFieldLength(description, 1));
        if (result < 0)
            ReportError(-result, WideToAnsi(text));
        return result < 0 ? result : 0;
    }

    uint8_t* record = GetRecordBuffer() ? GetRecordBuffer() : AllocateRecordBuffer();
    // Clears what an earlier record left, so that fields without a value don't carry old data.
    std::memset(record, 0, static_cast<size_t>(std::max(GetRecordSize(), 0)));
    const std::vector<std::u16string> values = SplitValues(text, separator);
    const int32_t count = std::min(KeyFieldCount(description), kMaxTextValues);
    for (int32_t n = 1; n <= count; ++n) {
        const uint16_t entry = KeyFieldColumn(description, n);
        if (!IsColumnEntry(entry))
            continue;
        const int32_t column = entry & 0x7FFF;
        const TVlxColumnDef* definition = GetColumnDef(column);
        if (definition == nullptr)
            continue;
        const int32_t type = definition->GetType();
        std::u16string value = n <= static_cast<int32_t>(values.size()) ? values[n - 1] : std::u16string();
        // Only fields after the first get extremes. An empty first value is stored as an empty
        // text.
        if (value.empty() && n > 1) {
            const bool ascending = (entry & kDescendingBit) == 0;
            // A descending field swaps its ends. For a key on Name ascending and Date descending,
            // the text "Smith" as lower bound (record number 1) needs the highest date, and as
            // upper bound the lowest. Any other record number, such as the 0 from
            // FindRecordByIndication, picks the low value for each missing field.
            const bool upper = (ascending && recordNo == kUpperRecordNo) || (!ascending && recordNo == 1);
            const auto* strings = dynamic_cast<const TVlxStringColumnDef*>(definition);
            const int32_t characters = strings ? strings->GetMaxLength() : 0;
            // The extremes are texts here because SetFieldWideText converts them like typed input.
            // They are a separate set from GetMaxValue and GetMinValue and not equal to them: the
            // highest date is 1.1.3000 here and 31.12.9999 there.
            switch (type) {
            case ftChar:
            case ftString:
                value = upper ? AnsiToWide(TVlxServices::HighString(characters)) : u"";
                break;
            case ftWideString:
                value = upper ? TVlxServices::HighWideString(characters) : u"";
                break;
            case ftInt16:
                value = upper ? u"32767" : u"-32768";
                break;
            case ftFloat:
                value = upper ? u"9999999999999999" : u"-9999999999999999";
                break;
            case ftByte:
                value = upper ? u"255" : u"";
                break;
            case ftBoolean:
                value = upper ? u"True" : u"";
                break;
            case ftDate:
            case ftDateTime:
                value = upper ? u"1.1.3000" : u"";
                break;
            case ftEnum:
                // An enum's extreme is one character with the code 15, not the digits "15".
                value = upper ? std::u16string(1, char16_t(15)) : u"";
                break;
            case ftRecordId:
            case ftLink:
            case ftLongInt:
                value = upper ? u"2147483647" : u"-2147483648";
                break;
            case ftTime:
                value = upper ? u"23:59" : u"";
                break;
            case ftInt64:
                value = upper ? u"9223372036854775807" : u"-9223372036854775808";
                break;
            case ftGuid:
                value = upper ? AnsiToWide(kHighGuid) : u"";
                break;
            default:
                break;
            }
        } else if (type == ftLink && !value.empty() && !IsNumberText(value)) {
            // A Link value given by the linked record's indication.
            const auto* link = dynamic_cast<const TVlxAdlColumnDef*>(definition);
            // The relation list needs the session as well, since relation numbers count within a
            // session. A column without a linked relation gives nullptr and the text stays as
            // typed.
            TVlxRelation* linked = link == nullptr || link->FirstRelationNo <= 0
                ? nullptr
                : VlxRelationList::GetRelationList().GetRelation(
                    VlxRelationServices::SessionNo(GetServices()), link->FirstRelationNo);
            // The lookup uses the linked relation's record buffer. Asking this relation itself
            // would overwrite the fields already stored in record.
            if (linked != nullptr && linked != this && linked->IsOpen()) {
                int32_t match = 0;
                const int32_t id = linked->FindRecordByIndication(value, match);
                // Only an exact match replaces the text by the id. With match 1 the nearest record
                // is a different one, and linking to it would search for the wrong key.
                if (id > 0 && match == 2)
                    value = AnsiToWide(std::to_string(id));
            }
        }
        const int32_t result = SetFieldWideText(record, column, false, value);
        if (result < 0)
            return result;
    }
    return MakeKey(record, description, key, recordNo);
}

// Makes a key from typed values, values[0] for the first key field and so on. lastValue is the
// index of the last one to use: 1 with three values uses two. Fields without a value keep the
// cleared state of the record; MakeBoundKey can raise or lower them afterwards. The index must be
// open already, since this method doesn't open it.
int32_t TVlxRelation::MakeKeyFromValues(int32_t slot, const std::vector<TVlxVariant>& values, uint8_t* key,
                                        int32_t recordNo, int32_t lastValue)
{
    TVlxIndexFile* index = GetIndex(slot);
    if (index == nullptr || !index->IsOpen()) {
        ReportError(6, "#" + std::to_string(slot));
        return -6;
    }
    const uint8_t* description = index->KeyDescription().data();
    ClearKey(key, index->KeyBufferSize());
    const int32_t given = std::min<int32_t>(lastValue + 1, static_cast<int32_t>(values.size()));
    if (IsExpressionKey(description)) {
        kxLE::PutI32(key, recordNo);
        // Without a value the key of an expression holds just the record number, and that counts
        // as success.
        if (given < 1)
            return 0;
        TVlxVariant value;
        const uint8_t type = KeyFieldType(description, 1);
        std::u16string errorText;
        // An expression key has a single field, so only the first value counts. It is converted to
        // the type of the expression before it is stored.
        int32_t result = VlxRelationServices::ConvertValue(GetServices(), value, values[0],
                                                           Vlx02::ColumnTypeToEasyType(type), errorText);
        if (result == 0)
            result = SetFieldValueByType(key + 4, type, 0, value, GetLevel(), false,
                                         KeyFieldLength(description, 1));
        if (result < 0)
            ReportError(-result, WideToAnsi(errorText));
        return result < 0 ? result : 0;
    }
    uint8_t* record = GetRecordBuffer() ? GetRecordBuffer() : AllocateRecordBuffer();
    // The record buffer is shared with KeyFromText and MakeBoundKey, so what they left there must
    // go first.
    std::memset(record, 0, static_cast<size_t>(std::max(GetRecordSize(), 0)));
    for (int32_t n = 1; n <= given && n <= KeyFieldCount(description); ++n) {
        const uint16_t entry = KeyFieldColumn(description, n);
        // A skipped entry still uses up its value: field n takes values[n - 1] whatever the
        // entries before it were.
        if (!IsColumnEntry(entry))
            continue;
        const int32_t result = SetFieldValue(record, entry & 0x7FFF, values[n - 1]);
        if (result < 0)
            return result;
    }
    return MakeKey(record, description, key, recordNo);
}

// Copies the fields of a key back to their columns in a record buffer. Columns that are not in the
// key keep what they had, so a caller who wants them empty clears the buffer first. Expression
// keys and indexes that aren't open leave the record untouched.
void TVlxRelation::KeyToRecord(int32_t slot, const uint8_t* key, uint8_t* record)
{
    TVlxIndexFile* index = GetIndex(slot);
    if (index == nullptr || !index->IsOpen())
        return;
    const uint8_t* description = index->KeyDescription().data();
    if (IsExpressionKey(description))
        return;
    const int16_t level = GetLevel();
    const bool caretSwap = VlxRelationServices::CaretSwap(GetServices());
    // The fields start behind the four bytes of the record number.
    const uint8_t* field = key + 4;
    const int32_t count = KeyFieldCount(description);
    for (int32_t n = 1; n <= count; ++n) {
        const uint16_t entry = KeyFieldColumn(description, n);
        const int32_t width = KeyFieldLength(description, n);
        const uint8_t type = KeyFieldType(description, n);
        const TVlxColumnDef* definition = IsColumnEntry(entry) ? GetColumnDef(entry & 0x7FFF) : nullptr;
        // Only fields stored with the column's own type can be copied back. A link key field or
        // one of another type is left out.
        if (definition != nullptr && type != kLinkKeyType && definition->GetType() == type) {
            const int32_t size = definition->GetSize();
            const bool nullIndicator = definition->HasNullIndicator();
            uint8_t* target = record + definition->GetOffset();
            if (type == ftString) {
                std::string text;
                // Strings go through a text because the key field may be shorter than the column.
                // They are read with the key's width and written with the column's size.
                const bool present = GetFieldString(field, 0, width, text, level, nullIndicator);
                if (caretSwap)
                    SwapCaretParts(text);
                SetFieldString(target, 0, size, !present, text, level, nullIndicator);
            } else if (type == ftWideString) {
                std::u16string text;
                const bool present = GetFieldWideString(field, 0, width, text, level, nullIndicator);
                if (caretSwap)
                    SwapCaretPartsWide(text);
                SetFieldWideString(target, 0, size, !present, text, level, nullIndicator);
            } else {
                // The smaller of both sizes is copied, so the copy neither reads past the key
                // field nor writes past the column.
                std::memcpy(target, field, static_cast<size_t>(std::min(width, size)));
            }
        }
        // Moves on for skipped fields too; otherwise the fields after them would be read from the
        // wrong place.
        field += width;
    }
}

// Turns a key with given leading fields into a range bound, in place. The key is unpacked into the
// relation's record buffer, the fields after the given ones are set to extremes, and the key is
// built again. An expression key has no further fields and stays as it is.
int32_t TVlxRelation::MakeBoundKey(uint8_t* key, int32_t slot, bool upper, int32_t given)
{
    TVlxIndexFile* index = GetIndex(slot);
    if (index == nullptr || !EnsureIndexOpen(slot)) {
        ReportError(28, index ? index->IndexName : "#" + std::to_string(slot));
        return -28;
    }
    const uint8_t* description = index->KeyDescription().data();
    if (IsExpressionKey(description))
        return 0;
    uint8_t* record = GetRecordBuffer() ? GetRecordBuffer() : AllocateRecordBuffer();
    std::memset(record, 0, static_cast<size_t>(std::max(GetRecordSize(), 0)));
    // Must come after the clearing and before the loop, which overwrites the fields that were not
    // given.
    KeyToRecord(slot, key, record);
    const int32_t count = KeyFieldCount(description);
    for (int32_t n = given + 1; n <= count; ++n) {
        const uint16_t entry = KeyFieldColumn(description, n);
        if (!IsColumnEntry(entry))
            continue;
        const TVlxColumnDef* definition = GetColumnDef(entry & 0x7FFF);
        if (definition == nullptr)
            continue;
        const bool ascending = (entry & kDescendingBit) == 0;
        const auto* strings = dynamic_cast<const TVlxStringColumnDef*>(definition);
        // String extremes are sized by the column's characters; its size in bytes may differ from
        // that.
        const int32_t length = strings ? strings->GetMaxLength() : definition->GetSize();
        TVlxVariant value;
        // The highest value is needed for an upper bound on an ascending field and for a lower
        // bound on a descending one. With Name given and Date descending, the lower bound gets
        // 31.12.9999 and the upper bound the minimum.
        if (upper == ascending)
            GetMaxValue(definition->GetType(), length, value, definition->HasNullIndicator());
        else
            GetMinValue(definition->GetType(), length, value, definition->HasNullIndicator());
        SetFieldValueByType(record, definition->GetType(), definition->GetOffset(), value, GetLevel(),
                            definition->HasNullIndicator(), definition->GetSize());
    }
    // The record number the caller put into the key is read before MakeKey writes the key, and so
    // survives the rebuild.
    return MakeKey(record, description, key, kxLE::GetI32(key));
}
