// The relation base's field access: typed reads and writes of a column in a
// record buffer, the record id, memos and blobs through their references,
// Enum texts, and every column type to and from text.
//
// Each routine passes the column's offset, stored size, the relation's level
// and the column's null-indicator flag to the field readers and writers of
// the storage layer, which never leave the field.
#include "VlxRelation.h"

#include "SysUnicode.h"
#include "VlxFields.h"
#include "VlxGuid.h"
#include "VlxNumText.h"
#include "VlxFieldConvert.h"
#include "VlxTableColumns.h"
#include "kxByteOrder.h"
#include "kxUtils.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace {

// A text that a column's type cannot read; caught by SetFieldText.
struct EFieldText : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A text that is none of the Boolean words.
struct EBooleanText : EFieldText {
    using EFieldText::EFieldText;
};

// Half a day in milliseconds: a date text later in the day than this stores
// the next day.
constexpr int32_t kNoon = 43200000;

// The integer a text of a whole number stores: digits alone, at most 15 of
// them after an optional minus, read at once (the number reading gives the
// same value for them); any other text through the number reading.
int64_t IntegerOfText(const std::string& text)
{
    // An optional leading minus is stepped over, so a text that is empty or just "-" counts zero
    // digits and is left to the number reading below.
    const size_t first = !text.empty() && text[0] == '-' ? 1 : 0;
    const size_t digits = text.size() - first;
    // Fifteen digits stay below 10^15, which fits int64_t without an overflow check and is also
    // exact in a double, so both ways of reading can agree. A text of 16 digits takes the slower
    // way.
    if (digits > 0 && digits <= 15) {
        int64_t value = 0;
        size_t k = first;
        // The loop stops at the first character that is not a digit; for "12.5" it ends with k at
        // 2 and value at 12.
        while (k < text.size() && text[k] >= '0' && text[k] <= '9')
            value = value * 10 + (text[k++] - '0');
        // The digits count only when the whole text was consumed: "-42" gives 42 and returns -42,
        // while the 12 read from "12.5" is thrown away and the text is read again as a number.
        if (k == text.size())
            return first == 1 ? -value : value;
    }
    // Fractions, exponents, signs other than a minus and longer numbers end here and are rounded
    // to an integer. An exception thrown on the way is turned into error 55 by SetFieldText.
    return VlxFieldConvert::RoundToInteger(kxUtils::StrToFloatDot(text));
}

// Turns the parser's nonzero result into an exception, so that the date, time and date-time cases
// of SetFieldText can use the stamp inside an expression and leave the reporting to its handlers.
TVlxTimeStamp ParseStamp(const std::string& text)
{
    TVlxTimeStamp stamp;
    if (VlxDate::ShortStrToTimeStamp(text, stamp) != 0)
        throw EFieldText(text + " is not a valid date time");
    return stamp;
}

} // namespace

// ---------------------------------------------------------------- typed access

#define VLX_FIELD(definition) definition->GetOffset(), definition->GetSize()
// Both macros expand to two comma-separated arguments, so they belong inside an argument list, and
// they evaluate their parameter twice. This one also calls GetLevel, which ties it to the
// relation's own methods. The field accessors all pass them in the same order: offset and size
// first, level and null flag last.
#define VLX_FORMAT(definition) GetLevel(), definition->HasNullIndicator()

// The pattern of the typed getters: the output is reset first, then the column looked up, then the
// storage reader's answer passed on. False covers an unknown column as well as a reader that
// answers false, so a caller cannot tell the two apart.
bool TVlxRelation::GetString(const uint8_t* record, int32_t column, std::string& value)
{
    value.clear();
    const TVlxColumnDef* d = GetColumnDef(column);
    // The null test has to come first, because the macros dereference d while the arguments are
    // built.
    return d != nullptr && GetFieldString(record, VLX_FIELD(d), value, VLX_FORMAT(d));
}

bool TVlxRelation::GetInt16(const uint8_t* record, int32_t column, int16_t& value)
{
    value = 0;
    const TVlxColumnDef* d = GetColumnDef(column);
    return d != nullptr && GetFieldSmallInt(record, VLX_FIELD(d), value, VLX_FORMAT(d));
}

bool TVlxRelation::GetFloat(const uint8_t* record, int32_t column, double& value)
{
    value = 0;
    const TVlxColumnDef* d = GetColumnDef(column);
    return d != nullptr && GetFieldFloat(record, VLX_FIELD(d), value, VLX_FORMAT(d));
}

// GetFieldAsText uses this for Boolean and Enum columns too: zero or nonzero in the first case,
// the one-based ordinal in the second.
bool TVlxRelation::GetByte(const uint8_t* record, int32_t column, uint8_t& value)
{
    value = 0;
    const TVlxColumnDef* d = GetColumnDef(column);
    return d != nullptr && GetFieldByte(record, VLX_FIELD(d), value, VLX_FORMAT(d));
}

// Besides plain integers and record ids, this reads Date columns, whose packed day is held as a
// 32-bit integer.
bool TVlxRelation::GetInt32(const uint8_t* record, int32_t column, int32_t& value)
{
    value = 0;
    const TVlxColumnDef* d = GetColumnDef(column);
    return d != nullptr && GetFieldInteger(record, VLX_FIELD(d), value, VLX_FORMAT(d));
}

// Link columns have a reader of their own although the value is an int32_t as well; GetFieldAsText
// therefore chooses between this and GetInt32 by the column type.
bool TVlxRelation::GetLink(const uint8_t* record, int32_t column, int32_t& value)
{
    value = 0;
    const TVlxColumnDef* d = GetColumnDef(column);
    return d != nullptr && GetFieldLink(record, VLX_FIELD(d), value, VLX_FORMAT(d));
}

bool TVlxRelation::GetInt64(const uint8_t* record, int32_t column, int64_t& value)
{
    value = 0;
    const TVlxColumnDef* d = GetColumnDef(column);
    return d != nullptr && GetFieldInt64(record, VLX_FIELD(d), value, VLX_FORMAT(d));
}

// The value counts units finer than or equal to those SetFieldText writes, which are milliseconds
// multiplied by VlxDate::TimeUnitsPerMSec, not plain milliseconds.
bool TVlxRelation::GetTime(const uint8_t* record, int32_t column, int64_t& value)
{
    value = 0;
    const TVlxColumnDef* d = GetColumnDef(column);
    return d != nullptr && GetFieldTime(record, VLX_FIELD(d), value, VLX_FORMAT(d));
}

bool TVlxRelation::GetDateTime(const uint8_t* record, int32_t column, TVlxTimeStamp& value)
{
    value = {};
    const TVlxColumnDef* d = GetColumnDef(column);
    return d != nullptr && GetFieldTimeStamp(record, VLX_FIELD(d), value, VLX_FORMAT(d));
}

bool TVlxRelation::GetWideString(const uint8_t* record, int32_t column, std::u16string& value)
{
    value.clear();
    const TVlxColumnDef* d = GetColumnDef(column);
    return d != nullptr && GetFieldWideString(record, VLX_FIELD(d), value, VLX_FORMAT(d));
}

bool TVlxRelation::GetGuid(const uint8_t* record, int32_t column, TGUID& value)
{
    value = {};
    const TVlxColumnDef* d = GetColumnDef(column);
    return d != nullptr && GetFieldGuid(record, VLX_FIELD(d), value, VLX_FORMAT(d));
}

// Fills the value area with pad before the string is written, so that bytes of an earlier, longer
// value do not survive behind a shorter one unless the writer puts them there. The fill happens
// for a null value too.
void TVlxRelation::SetString(uint8_t* record, int32_t column, const std::string& value, bool isNull, char pad)
{
    const TVlxColumnDef* d = GetColumnDef(column);
    if (d == nullptr)
        return;
    // The indicator takes one byte of the stored size: a column of size 21 with an indicator has
    // 20 bytes filled, one without has all 21. An area of one byte or less is not filled.
    const int32_t valueBytes = d->GetSize() - (d->HasNullIndicator() ? 1 : 0);
    if (valueBytes > 1)
        std::memset(record + d->GetOffset(), static_cast<uint8_t>(pad), static_cast<size_t>(valueBytes));
    SetFieldString(record, VLX_FIELD(d), isNull, value, VLX_FORMAT(d));
}

// The pattern of the typed setters: an unknown column is passed over silently and nothing is
// returned. A caller that needs an error must check the column itself, as SetFieldText does before
// it gets here.
void TVlxRelation::SetInt16(uint8_t* record, int32_t column, int16_t value, bool isNull)
{
    if (const TVlxColumnDef* d = GetColumnDef(column))
        SetFieldSmallInt(record, VLX_FIELD(d), isNull, value, VLX_FORMAT(d));
}

void TVlxRelation::SetFloat(uint8_t* record, int32_t column, double value, bool isNull)
{
    if (const TVlxColumnDef* d = GetColumnDef(column))
        SetFieldFloat(record, VLX_FIELD(d), isNull, value, VLX_FORMAT(d));
}

// Boolean columns come here as 0 or 1 and Enum columns as their ordinal, so no check of the value
// against the column's type can be expected at this level.
void TVlxRelation::SetByte(uint8_t* record, int32_t column, uint8_t value, bool isNull)
{
    if (const TVlxColumnDef* d = GetColumnDef(column))
        SetFieldByte(record, VLX_FIELD(d), isNull, value, VLX_FORMAT(d));
}

void TVlxRelation::SetInt32(uint8_t* record, int32_t column, int32_t value, bool isNull)
{
    if (const TVlxColumnDef* d = GetColumnDef(column))
        SetFieldInteger(record, VLX_FIELD(d), isNull, value, VLX_FORMAT(d));
}

void TVlxRelation::SetLink(uint8_t* record, int32_t column, int32_t value, bool isNull)
{
    if (const TVlxColumnDef* d = GetColumnDef(column))
        SetFieldLink(record, VLX_FIELD(d), isNull, value, VLX_FORMAT(d));
}

void TVlxRelation::SetInt64(uint8_t* record, int32_t column, int64_t value, bool isNull)
{
    if (const TVlxColumnDef* d = GetColumnDef(column))
        SetFieldInt64(record, VLX_FIELD(d), isNull, value, VLX_FORMAT(d));
}

void TVlxRelation::SetTime(uint8_t* record, int32_t column, int64_t value, bool isNull)
{
    if (const TVlxColumnDef* d = GetColumnDef(column))
        SetFieldTime(record, VLX_FIELD(d), isNull, value, VLX_FORMAT(d));
}

void TVlxRelation::SetDateTime(uint8_t* record, int32_t column, const TVlxTimeStamp& value, bool isNull)
{
    if (const TVlxColumnDef* d = GetColumnDef(column))
        SetFieldTimeStamp(record, VLX_FIELD(d), isNull, value, VLX_FORMAT(d));
}

void TVlxRelation::SetWideString(uint8_t* record, int32_t column, const std::u16string& value, bool isNull)
{
    if (const TVlxColumnDef* d = GetColumnDef(column))
        SetFieldWideString(record, VLX_FIELD(d), isNull, value, VLX_FORMAT(d));
}

void TVlxRelation::SetGuid(uint8_t* record, int32_t column, const TGUID& value, bool isNull)
{
    if (const TVlxColumnDef* d = GetColumnDef(column))
        SetFieldGuid(record, VLX_FIELD(d), isNull, value, VLX_FORMAT(d));
}

// Reads the four bytes at the column's offset as the reference, looking neither at the column type
// nor at the null indicator. An unknown column or one too short to hold a reference gives 0, which
// the memo and blob routines treat as having no content.
int32_t TVlxRelation::GetBlobRef(const uint8_t* record, int32_t column)
{
    const TVlxColumnDef* d = GetColumnDef(column);
    if (d == nullptr || d->GetSize() < 4)
        return 0;
    return kxLE::GetI32(record + d->GetOffset());
}

void TVlxRelation::SetBlobRef(uint8_t* record, int32_t column, int32_t ref)
{
    const TVlxColumnDef* d = GetColumnDef(column);
    // The size test keeps the four-byte write inside the column; in a one-byte column it would run
    // over the three bytes that follow. The null indicator is not touched here.
    if (d != nullptr && d->GetSize() >= 4)
        kxLE::PutI32(record + d->GetOffset(), ref);
}

#undef VLX_FIELD
#undef VLX_FORMAT

// ---------------------------------------------------------------- record id

int32_t TVlxRelation::GetRecordId(const uint8_t* record, int32_t& id)
{
    // Without a record id column the id is set to INT32_MIN and the answer is -1, so a caller that
    // ignores the result still does not get an ordinary id.
    if (!HasRecordIdColumn()) {
        id = INT32_MIN;
        return -1;
    }
    // The getter's result is dropped, so 4 is returned for a record whose id is null as well;
    // GetInt32 has reset id to 0 before reading.
    GetInt32(record, GetRecordIdColumn(), id);
    return 4;
}

int32_t TVlxRelation::SetRecordId(uint8_t* record, int32_t id)
{
    if (!HasRecordIdColumn())
        return -1;
    // Ids start at 1: an id of 0 or below is written as null, while 1 and above are stored as
    // values.
    SetInt32(record, GetRecordIdColumn(), id, id < 1);
    return 0;
}

int32_t TVlxRelation::GetRecordIdOfRecord(int32_t recordNo)
{
    // Checked before the lock is asked for, so this error leaves nothing to give back. It also
    // means GetRecordId below cannot take its INT32_MIN branch.
    if (!HasRecordIdColumn()) {
        ReportError(64, GetRelationName());
        return -64;
    }
    const int16_t granted = BeginRead();
    if (granted < 0)
        return granted;
    // The relation's own record buffer is used when there is one, and its contents are replaced by
    // the record read here. Otherwise one is allocated.
    uint8_t* record = GetRecordBuffer() ? GetRecordBuffer() : AllocateRecordBuffer();
    const int16_t read = ReadRecord(recordNo, record);
    int32_t id = 0;
    if (read == 0)
        GetRecordId(record, id);
    EndRead();
    // Negative answers are errors. A positive result of ReadRecord is not passed on: the id was
    // not read then, and 0 is returned.
    return read < 0 ? read : id;
}

// ---------------------------------------------------------------- memos and blobs

int32_t TVlxRelation::GetBlobFieldSize(const uint8_t* record, int32_t column)
{
    // A reference of 0 or less means that the field has no blob, so the blob storage is not asked.
    // A size of 0 therefore does not tell a missing blob from an empty one.
    const int32_t ref = GetBlobRef(record, column);
    return ref > 0 ? GetBlobSize(column, ref) : 0;
}

int32_t TVlxRelation::GetBlobFieldType(const uint8_t* record, int32_t column)
{
    const int32_t ref = GetBlobRef(record, column);
    return ref > 0 ? GetBlobTypeWord(column, ref) : 0;
}

int32_t TVlxRelation::GetMemoFieldLength(const uint8_t* record, int32_t column)
{
    const int32_t ref = GetBlobRef(record, column);
    return ref > 0 ? GetMemoLength(column, ref) : 0;
}

int32_t TVlxRelation::ReadBlobField(const uint8_t* record, int32_t column, std::string& data)
{
    // Cleared before the reference is looked at, so that a field without a blob answers 0 with
    // empty data instead of what the caller's string held before.
    data.clear();
    const int32_t ref = GetBlobRef(record, column);
    return ref > 0 ? ReadBlob(column, ref, data) : 0;
}

int32_t TVlxRelation::ReadMemoField(const uint8_t* record, int32_t column, int32_t start, int32_t count,
                                    std::string& text)
{
    text.clear();
    const int32_t ref = GetBlobRef(record, column);
    // ReadMemo takes the text before start and count, the reverse of this method's own order.
    return ref > 0 ? ReadMemo(column, ref, text, start, count) : 0;
}

int32_t TVlxRelation::ReadWideMemoField(const uint8_t* record, int32_t column, std::u16string& text)
{
    text.clear();
    const int32_t ref = GetBlobRef(record, column);
    return ref > 0 ? ReadWideMemo(column, ref, text) : 0;
}

std::string TVlxRelation::GetEnumText(int32_t column, int32_t ordinal) const
{
    // The cast gives null for an unknown column and for one that is not an Enum, so both end in an
    // empty text.
    const auto* definition = dynamic_cast<const TVlxEnumColumnDef*>(GetColumnDef(column));
    if (definition == nullptr || ordinal < 1
        || ordinal > static_cast<int32_t>(definition->GetValues().size()))
        return std::string();
    // Ordinals are one-based and the list is zero-based: with the values "Red" and "Green",
    // ordinal 2 reads index 1, "Green", while 0 and 3 were already answered with an empty text.
    return definition->GetValues()[static_cast<size_t>(ordinal - 1)];
}

// ---------------------------------------------------------------- text

bool TVlxRelation::GetFieldAsText(const uint8_t* record, int32_t column, std::string& text)
{
    text.clear();
    const TVlxColumnDef* definition = GetColumnDef(column);
    if (definition == nullptr)
        return false;
    switch (definition->GetType()) {
    case ftChar:
    case ftString:
        // Returns the getter's answer directly, past the emptiness test at the end, so for these
        // two types the result does not depend on whether the text has any characters.
        return GetString(record, column, text);
    case ftInt16: {
        int16_t value;
        if (GetInt16(record, column, value))
            text = std::to_string(value);
        break;
    }
    case ftByte: {
        uint8_t value;
        if (GetByte(record, column, value))
            text = std::to_string(value);
        break;
    }
    case ftRecordId:
    case ftLongInt:
    case ftLink: {
        int32_t value;
        if (definition->GetType() == ftLink ? GetLink(record, column, value)
                                            : GetInt32(record, column, value))
            text = std::to_string(value);
        break;
    }
    case ftFloat: {
        double value;
        if (GetFloat(record, column, value)) {
            // A column definition that is not a number definition has no decimals to offer; -1 is
            // passed in their place.
            const auto* number = dynamic_cast<const TVlxNumberColumnDef*>(definition);
            text = FloatToStrDecimals(number ? number->GetDecimals() : -1, value);
        }
        break;
    }
    case ftBoolean: {
        uint8_t value;
        if (GetByte(record, column, value))
            text = value != 0 ? "True" : "False";
        break;
    }
    case ftDate: {
        int32_t packed;
        // A packed value below 512 gives no text even when the read succeeded, and the field is
        // then answered like an empty one.
        if (GetInt32(record, column, packed) && packed >= 512)
            text = VlxDate::DateToDmyStr(packed);
        break;
    }
    case ftMemo:
    case ftWideMemo:
        // Memos and blobs give a fixed word that shows there is content; the content itself is not
        // read. ReadMemoField and ReadBlobField fetch it.
        if (GetBlobRef(record, column) > 0)
            text = "Memo";
        break;
    case ftBlob:
        if (GetBlobRef(record, column) > 0)
            text = "Blob";
        break;
    case ftEnum: {
        uint8_t ordinal;
        // An ordinal outside the column's list comes back from GetEnumText as an empty text, so
        // the final result is false although the byte was read.
        if (GetByte(record, column, ordinal))
            text = GetEnumText(column, ordinal);
        break;
    }
    case ftTime: {
        int64_t time;
        if (GetTime(record, column, time))
            text = VlxDate::TimeToFixedStr(4, time);
        break;
    }
    case ftDateTime: {
        TVlxTimeStamp stamp;
        if (GetDateTime(record, column, stamp))
            text = VlxDate::TimeStampToFixedStr(stamp, 4);
        break;
    }
    case ftWideString: {
        std::u16string wide;
        GetWideString(record, column, wide);
        // Converting to the narrow text can lose characters that its code page lacks, which is why
        // GetFieldAsWideText reads such columns without coming through here.
        text = WideToAnsi(wide);
        break;
    }
    case ftInt64: {
        int64_t value;
        if (GetInt64(record, column, value))
            text = std::to_string(value);
        break;
    }
    case ftGuid: {
        TGUID guid;
        if (GetGuid(record, column, guid))
            text = GuidToText(guid);
        break;
    }
    default: // Relation
        break;
    }
    // For the types that reach this line, true means that some text was produced. A null value, a
    // value without a text and a Relation column all give false.
    return !text.empty();
}

bool TVlxRelation::GetFieldAsWideText(const uint8_t* record, int32_t column, std::u16string& text)
{
    // Wide columns are read directly to keep their characters intact; the other types go through
    // the narrow text and are widened afterwards.
    if (GetColumnType(column) == ftWideString) {
        GetWideString(record, column, text);
        return !text.empty();
    }
    std::string narrow;
    const bool result = GetFieldAsText(record, column, narrow);
    text = AnsiToWide(narrow);
    return result;
}

// Returns 0 or a negative code whose positive form has been given to ReportError. Parsing comes
// before the setter call in the cases that parse, so a text that cannot be read leaves the record
// unchanged.
int32_t TVlxRelation::SetFieldText(uint8_t* record, int32_t column, bool isNull, const std::string& text)
{
    TVlxColumnDef* definition = GetColumnDef(column);
    if (definition == nullptr) {
        ReportError(14, std::to_string(column));
        return -14;
    }
    // Kept outside the try block because the last handler needs the type to name it in its
    // message.
    const int32_t type = definition->GetType();
    // No text is no value, except for texts and Enum ordinals.
    const bool noText = text.empty();
    // An empty Char or String text stays an empty string, and an empty Enum text stays ordinal 0,
    // both with the caller's isNull. For the other types it makes the field null, which also keeps
    // the parsers below from seeing an empty text.
    if (noText && type != ftChar && type != ftString && type != ftEnum)
        isNull = true;
    try {
        switch (type) {
        case ftChar:
        case ftString:
            SetString(record, column, text, isNull);
            return 0;
        case ftInt16:
        case ftByte:
        case ftRecordId:
        case ftLongInt:
        case ftLink: {
            int64_t value = 0;
            if (!isNull)
                value = IntegerOfText(text);
            return StoreIntegerField(record, column, value, isNull);
        }
        case ftFloat:
            SetFloat(record, column, isNull ? 0.0 : kxUtils::StrToFloatDot(text), isNull);
            return 0;
        case ftBoolean: {
            bool value = false;
            // Has an exception type of its own so that a wrong word is reported as error 56, with
            // the two accepted words, and not as the general error 55.
            if (!isNull && !VlxFieldConvert::ReadBoolean(text, value))
                throw EBooleanText(text);
            SetByte(record, column, value ? 1 : 0, isNull);
            return 0;
        }
        case ftEnum: {
            int32_t ordinal = 0;
            if (!noText) {
                // The cast to unsigned matters where char is signed: the byte 255 would otherwise
                // be -1 and fail the comparison.
                const auto code = static_cast<uint8_t>(text[0]);
                // A single character with code 0 to 15 or 255 is the ordinal itself, so the byte 3
                // stores ordinal 3. The character "3" has code 49 and is looked up as a value
                // name, like any longer text.
                if (text.size() == 1 && (code < 16 || code == 255))
                    ordinal = code;
                else if ((ordinal = GetEnumOrdinal(column, text)) == 0)
                    throw EFieldText(text + " is not a valid enumeration value");
            }
            SetByte(record, column, static_cast<uint8_t>(ordinal), isNull);
            return 0;
        }
        case ftDate: {
            int32_t packed = 0;
            if (!isNull) {
                const TVlxTimeStamp stamp = ParseStamp(text);
                packed = stamp.Date;
                // Exactly 12:00 is 43200000 and keeps its day; one millisecond later moves to the
                // next. The step goes through the day number so that it carries over the ends of
                // months and years: 31 January in the afternoon becomes 1 February.
                if (stamp.Time > kNoon)
                    packed = VlxDate::DayNumberToDate(VlxDate::DateToDayNumber(packed) + 1);
            }
            SetInt32(record, column, packed, isNull);
            return 0;
        }
        case ftTime:
            // The date part of the text is dropped. The cast makes the multiplication 64-bit: the
            // last millisecond of a day, 86399999, would pass the 32-bit range from a factor of 25
            // on.
            SetTime(record, column,
                    isNull ? 0 : static_cast<int64_t>(ParseStamp(text).Time) * VlxDate::TimeUnitsPerMSec,
                    isNull);
            return 0;
        case ftDateTime:
            SetDateTime(record, column, isNull ? TVlxTimeStamp() : ParseStamp(text), isNull);
            return 0;
        case ftWideString:
            // This does not loop back: SetFieldWideText returns here only for columns that are not
            // WideString, and this one is.
            return SetFieldWideText(record, column, isNull, AnsiToWide(text));
        case ftInt64: {
            int64_t value = 0;
            // Read by an integer parser and not by IntegerOfText, whose way through a double would
            // turn 9007199254740993 into 9007199254740992.
            if (!isNull && ValInt64Wide(AnsiToWide(text), value) != 0)
                throw EFieldText(text);
            SetInt64(record, column, value, isNull);
            return 0;
        }
        case ftGuid: {
            TGUID guid;
            if (!isNull && !TextToGuid(text, guid))
                throw EFieldText(text);
            SetGuid(record, column, guid, isNull);
            return 0;
        }
        // These types answer 0 without writing to the record, so success here does not mean that
        // the text was stored.
        default: // Memo, Blob, Relation, WideMemo
            return 0;
        }
    } catch (const EBooleanText&) {
        // "\"True\" or \"False\" expected"
        ReportError(56, "True\" or \"False");
        return -56;
    } catch (const std::exception&) {
        // Takes EFieldText and other standard exceptions from the switch. EBooleanText derives
        // from the same base, so its handler has to stand before this one or error 56 would not be
        // reached.
        ReportError(55, text + " -> " + VlxColumnDefs::TypeName(type));
        return -55;
    }
}

int32_t TVlxRelation::SetFieldWideText(uint8_t* record, int32_t column, bool isNull,
                                       const std::u16string& text)
{
    if (GetColumnType(column) != ftWideString)
        return SetFieldText(record, column, isNull, WideToAnsi(text));
    // Stores the text with the caller's isNull as given: an empty wide text passed here directly
    // is not made null, while one coming through SetFieldText already is.
    SetWideString(record, column, text, isNull);
    return 0;
}

int32_t TVlxRelation::StoreIntegerField(uint8_t* record, int32_t column, int64_t value, bool isNull)
{
    // The definition is used without a null test; SetFieldText has looked the column up before it
    // calls this.
    const TVlxColumnDef* definition = GetColumnDef(column);
    const int32_t result
        = SetIntegerFieldByType(record, definition->GetType(), definition->GetOffset(), isNull ? 0 : value, isNull,
                                GetLevel(), definition->HasNullIndicator(), definition->GetSize());
    // The storage writer's negative result is already an error code; it is reported as a positive
    // number with the column's name and returned unchanged to SetFieldText's caller.
    if (result < 0)
        ReportError(-result, definition->GetName());
    return result;
}
