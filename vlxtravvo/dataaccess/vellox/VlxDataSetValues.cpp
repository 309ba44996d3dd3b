// TVlxDataSet: field values. A value moves between the engine record image
// of a record buffer and a field's buffer by the engine data type of its
// definition; the storage's field readers and writers do the byte-level
// work with the field's place, its byte size, the table level and the
// null-flag option of its column.
#include "VlxDataSet.h"

#include "DBErrors.h"
#include "SysDateTime.h"
#include "VlxDataSetFields.h"
#include "VlxDate.h"
#include "VlxEng.h"
#include "VlxFields.h"
#include "VlxGuid.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace VlxDataSet {

namespace {

// Column flag bit 3: the column's values carry a value-present byte.
constexpr uint16_t kNullFlagOption = 8;

// 100-ns units of a day.
constexpr int64_t kTimeUnitsPerDay = 864000000000;

// Field buffers and record bytes need not be aligned for T, which is why Load and Store copy bytes
// instead of casting the pointer.
template <typename T> T Load(const void* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T> void Store(void* p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

// Copies the text with its terminating zero, at most maximum characters.
void StoreText(void* buffer, const std::string& text, size_t maximum)
{
    // The zero comes on top of the maximum, so the buffer needs room for maximum + 1 characters.
    const size_t n = std::min(text.size(), maximum);
    std::memcpy(buffer, text.data(), n);
    static_cast<char*>(buffer)[n] = '\0';
}

// The maximum counts char16_t units, not bytes, and the terminator again needs one unit more.
void StoreWideText(void* buffer, const std::u16string& text, size_t maximum)
{
    const size_t n = std::min(text.size(), maximum);
    auto* out = static_cast<char16_t*>(buffer);
    std::memcpy(out, text.data(), n * sizeof(char16_t));
    out[n] = u'\0';
}

// Stops at the terminator or at the maximum, so a buffer filled to the brim needs no terminating
// zero.
std::string TextAt(const void* buffer, size_t maximum)
{
    const auto* text = static_cast<const char*>(buffer);
    return std::string(text, strnlen(text, maximum));
}

std::u16string WideTextAt(const void* buffer, size_t maximum)
{
    const auto* text = static_cast<const char16_t*>(buffer);
    size_t n = 0;
    while (n < maximum && text[n] != u'\0')
        ++n;
    return std::u16string(text, n);
}

// The o-th name (from 1) of a list separated by ","; empty when none.
std::string EnumName(const std::string& names, int32_t ordinal)
{
    // For "red,green,blue" and ordinal 2, the first round finds the comma at 3 and moves start to
    // 4; the second ends at 9 and returns "green".
    size_t start = 0;
    // Counting starts at 1, so ordinal 0 matches no name. The <= admits an empty name after a
    // trailing comma, and after the last name start is size + 1, which ends the loop.
    for (int32_t i = 1; start <= names.size(); ++i) {
        size_t end = names.find(',', start);
        if (end == std::string::npos)
            end = names.size();
        if (i == ordinal)
            return names.substr(start, end - start);
        start = end + 1;
    }
    return std::string();
}

bool InStates(TDataSetState state, std::initializer_list<TDataSetState> states)
{
    return std::find(states.begin(), states.end(), state) != states.end();
}

// The states in which values may be written: dsEdit to dsNewValue, and
// dsInternalCalc.
bool WritableState(TDataSetState state)
{
    // The range test depends on the order of the TDataSetState enumerators.
    return (state >= dsEdit && state <= dsNewValue) || state == dsInternalCalc;
}

} // namespace

// ---- reading ------------------------------------------------------------------------

bool TVlxDataSet::GetFieldData(TField* field, void* buffer)
{
    // Fields without a positive number have their values behind the engine record. Outside the
    // listed states they read as having no value.
    if (field->FieldNo() <= 0 && !InStates(State(), {dsBrowse, dsEdit, dsInsert, dsCalcFields, dsBlockRead}))
        return false;
    return ReadFieldValue(field, buffer, ActiveRecordBuffer());
}

bool TVlxDataSet::GetFieldData(TField* field, void* buffer, bool nativeFormat)
{
    // Wide strings bypass the base class and its format handling; the overload without the flag
    // reads them directly.
    if (field->DataType() == Db::ftWideString)
        return GetFieldData(field, buffer);
    return TDataSet::GetFieldData(field, buffer, nativeFormat);
}

void TVlxDataSet::DataConvert(TField* field, const void* source, void* dest, bool toNative)
{
    // For wide strings the destination is left untouched, in line with the overloads that read and
    // write them without conversion.
    if (field->DataType() != Db::ftWideString)
        TDataSet::DataConvert(field, source, dest, toNative);
}

// Returns whether the field has a value. A null buffer only asks that question. Without a value
// most types leave the buffer as it was, but enum and date-time values write to it even then.
bool TVlxDataSet::ReadFieldValue(TField* field, void* buffer, TRecordBuffer recordBuffer)
{
    if (recordBuffer == nullptr)
        return false;
    if (field->FieldNo() <= 0) {
        // Such a value lies after the engine's record image: one byte that tells whether a value
        // is present, then DataSize bytes of data. SetFieldData writes the same layout.
        const uint8_t* place = recordBuffer + recordSize_ + field->Offset();
        const bool has = place[0] != 0;
        if (has && buffer != nullptr)
            std::memcpy(buffer, place + 1, static_cast<size_t>(field->DataSize()));
        return has;
    }
    TVlxFieldDef* def = VlxDefOf(field);
    if (def == nullptr)
        return false;
    const void* record = recordBuffer;
    const int32_t offset = def->RecordOffset;
    const int32_t width = def->RecordSize;
    const int level = tableLevel_;
    const bool option = (def->ColumnFlags & kNullFlagOption) != 0;

    switch (def->DataTypeVlx()) {
    case dtString: {
        std::string value;
        const bool has = GetFieldString(record, offset, width, value, level, option);
        // Size is the text length without the terminator, so the caller's buffer needs Size + 1
        // bytes.
        if (has && buffer != nullptr)
            StoreText(buffer, value, static_cast<size_t>(field->Size()));
        return has;
    }
    case dtInteger:
    case dtAutoInc: {
        int32_t value = 0;
        const bool has = GetFieldInteger(record, offset, width, value, level, option);
        if (has && buffer != nullptr)
            Store<int32_t>(buffer, value);
        return has;
    }
    case dtSmallInt: {
        int16_t value = 0;
        const bool has = GetFieldSmallInt(record, offset, width, value, level, option);
        if (has && buffer != nullptr)
            Store<int16_t>(buffer, value);
        return has;
    }
    case dtFloat: {
        double value = 0;
        const bool has = GetFieldFloat(record, offset, width, value, level, option);
        if (has && buffer != nullptr)
            Store<double>(buffer, value);
        return has;
    }
    case dtByte:
    case dtBoolean: {
        uint8_t value = 0;
        const bool has = GetFieldByte(record, offset, width, value, level, option);
        // The record holds one byte, but the field buffer takes 16 bits: a dtByte column appears
        // as ftSmallint, whose values are that wide.
        if (has && buffer != nullptr)
            Store<int16_t>(buffer, value);
        return has;
    }
    case dtDate: {
        int32_t packed = 0;
        // A packed date of zero or below counts as no date, even if the reader reports a value.
        const bool has = GetFieldInteger(record, offset, width, packed, level, option) && packed > 0;
        // The packed date goes through the engine's day number to the platform's day count;
        // WriteFieldValue takes the same route backwards.
        if (has && buffer != nullptr)
            Store<int32_t>(buffer, VlxDate::DayNumberToSysDay(VlxDate::DateToDayNumber(packed)));
        return has;
    }
    case dtEnum: {
        uint8_t ordinal = 0;
        // Ordinals start at 1, so 0 means no value. The buffer then gets an empty text rather than
        // keeping its old content.
        const bool has = GetFieldEnum(record, offset, width, ordinal, level, option) && ordinal != 0;
        if (buffer != nullptr)
            StoreText(buffer, ordinal != 0 ? EnumName(def->TypeDetails, ordinal) : std::string(),
                      static_cast<size_t>(field->Size()));
        return has;
    }
    case dtTime: {
        int64_t time = 0;
        const bool has = GetFieldTime(record, offset, width, time, level, option);
        // The engine's finer time units are cut down to whole milliseconds; the remainder is
        // dropped.
        if (has && buffer != nullptr)
            Store<int32_t>(buffer, static_cast<int32_t>(time / VlxDate::TimeUnitsPerMSec));
        return has;
    }
    case dtDateTime: {
        TVlxTimeStamp stamp;
        bool has = GetFieldTimeStamp(record, offset, width, stamp, level, option);
        if (!has)
            return false;
        // The platform's day count straight from the engine's day number:
        // the calendar's own conversion takes every day before the year 1
        // as its first day, and such a value must read as none.
        const int32_t sysDay = VlxDate::DateToDayNumber(stamp.Date) - VlxDate::SysDayToDayNumber(0);
        // Milliseconds counted from the platform's day 0. Day 1 at 1000 ms gives 86400000 + 1000 =
        // 86401000. The double operand keeps the product from overflowing 32 bits.
        double msecs = static_cast<double>(sysDay) * MSecsPerDay + stamp.Time;
        // A moment before day 0 reads as no value, and the buffer then receives 0.
        if (msecs < 0 || std::isnan(msecs)) {
            msecs = 0;
            has = false;
        }
        if (buffer != nullptr)
            Store<double>(buffer, msecs);
        return has;
    }
    case dtWideString: {
        std::u16string value;
        const bool has = GetFieldWideString(record, offset, width, value, level, option);
        if (has && buffer != nullptr)
            StoreWideText(buffer, value, static_cast<size_t>(field->Size()));
        return has;
    }
    case dtLargeInt: {
        int64_t value = 0;
        const bool has = GetFieldInt64(record, offset, width, value, level, option);
        if (has && buffer != nullptr)
            Store<int64_t>(buffer, value);
        return has;
    }
    case dtGuid: {
        TGUID value;
        const bool has = GetFieldGuid(record, offset, width, value, level, option);
        // GUID text in braces has 38 characters: 32 hex digits, four hyphens and two braces. With
        // the terminator the buffer needs 39 bytes.
        if (has && buffer != nullptr)
            StoreText(buffer, GuidToText(value), 38);
        return has;
    }
    case dtMemo:
    case dtBlob:
    case dtWideMemo: {
        // Only tells whether the record refers to any blob data; the content is not copied and the
        // buffer stays untouched.
        int32_t reference = 0;
        return GetFieldInteger(record, offset, width, reference, level, option) && reference != 0;
    }
    case dtLink:
        return ReadLinkValue(field, def, buffer, record);
    case dtRelation:
        return ReadRelationValue(field, buffer, recordBuffer);
    default:
        return false;
    }
}

// ---- writing ------------------------------------------------------------------------

void TVlxDataSet::SetFieldData(TField* field, const void* buffer, bool nativeFormat)
{
    // The counterpart of the reading overload: wide strings skip the base class here too.
    if (field->DataType() == Db::ftWideString)
        SetFieldData(field, buffer);
    else
        TDataSet::SetFieldData(field, buffer, nativeFormat);
}

// Checks the state and the field first, then stores the value in the active buffer and reports the
// change. A null buffer means the field is to be cleared.
void TVlxDataSet::SetFieldData(TField* field, const void* buffer)
{
    const TDataSetState state = State();
    if (!WritableState(state))
        DatabaseError(DBMessages::NotEditing);
    if (field->FieldNo() <= 0) {
        uint8_t* place = ActiveRecordBuffer() + recordSize_ + field->Offset();
        // Clearing only resets the presence byte; the old data bytes stay behind it and are
        // ignored by ReadFieldValue.
        place[0] = buffer != nullptr ? 1 : 0;
        if (buffer != nullptr)
            std::memcpy(place + 1, buffer, static_cast<size_t>(field->DataSize()));
    } else {
        // While calculated fields are being computed, only fields without a positive number may be
        // written.
        if (state == dsCalcFields)
            DatabaseError(DBMessages::NotEditing);
        if (field->Required() && buffer == nullptr)
            DatabaseErrorFmt(DBMessages::FieldRequired, {field->DisplayName()});
        // Read-only fields still accept values for a search key or a filter, because those do not
        // edit a stored record.
        if (field->ReadOnly() && state != dsSetKey && state != dsFilter)
            DatabaseErrorFmt(DBMessages::FieldReadOnly, {field->DisplayName()});
        // Comes before the write, so a validation that throws leaves the record bytes as they
        // were.
        field->Validate(buffer);
        if (field->FieldKind() != fkInternalCalc)
            WriteFieldValue(field, buffer, ActiveRecordBuffer());
    }
    // No change event in these states: the values being set are calculated, filter or new-value
    // contents rather than an edit by the user.
    if (state != dsCalcFields && state != dsFilter && state != dsNewValue)
        DataEvent(deFieldChange, reinterpret_cast<intptr_t>(field));
}

// Converts the field buffer's value and stores it in the record image by engine data type,
// mirroring ReadFieldValue. A null buffer passes isNull with a neutral value, so the buffer is not
// read in that case. Without a definition or a record it does nothing.
void TVlxDataSet::WriteFieldValue(TField* field, const void* buffer, TRecordBuffer recordBuffer)
{
    TVlxFieldDef* def = VlxDefOf(field);
    if (def == nullptr || recordBuffer == nullptr)
        return;
    void* record = recordBuffer;
    const int32_t offset = def->RecordOffset;
    const int32_t width = def->RecordSize;
    const int level = tableLevel_;
    const bool option = (def->ColumnFlags & kNullFlagOption) != 0;
    const bool isNull = buffer == nullptr;

    switch (def->DataTypeVlx()) {
    case dtString:
        SetFieldString(record, offset, width, isNull,
                       isNull ? std::string() : TextAt(buffer, static_cast<size_t>(field->DataSize())), level,
                       option);
        break;
    case dtInteger:
    case dtAutoInc:
        SetFieldInteger(record, offset, width, isNull, isNull ? 0 : Load<int32_t>(buffer), level, option);
        break;
    case dtSmallInt:
        SetFieldSmallInt(record, offset, width, isNull, isNull ? 0 : Load<int16_t>(buffer), level, option);
        break;
    case dtFloat:
        SetFieldFloat(record, offset, width, isNull, isNull ? 0 : Load<double>(buffer), level, option);
        break;
    case dtByte:
    case dtBoolean:
        // Takes the first byte of the 16-bit value that ReadFieldValue hands out, which is its low
        // byte on a little-endian platform.
        SetFieldByte(record, offset, width, isNull, isNull ? 0 : static_cast<const uint8_t*>(buffer)[0],
                     level, option);
        break;
    case dtDate: {
        int32_t packed = 0;
        // For a null the packed date stays 0, which ReadFieldValue also treats as no date.
        if (!isNull)
            packed = VlxDate::DayNumberToDate(VlxDate::SysDayToDayNumber(Load<int32_t>(buffer)));
        SetFieldInteger(record, offset, width, isNull, packed, level, option);
        break;
    }
    case dtEnum: {
        // Empty text clears the field just as a null buffer does, and no ordinal is looked up for
        // it.
        if (isNull || static_cast<const char*>(buffer)[0] == '\0') {
            SetFieldByte(record, offset, width, true, 0, level, option);
            break;
        }
        const std::string text = TextAt(buffer, static_cast<size_t>(field->DataSize()));
        const int32_t ordinal = VlxEng::GetEnumOrdinal(cursor_, field->FieldNo(), text.c_str());
        // An unknown name raises the error before the record is touched, so the old value stays.
        if (ordinal <= 0)
            DatabaseErrorFmt("'%s' is not a valid enumeration value for this field", {text});
        SetFieldByte(record, offset, width, false, static_cast<uint8_t>(ordinal), level, option);
        break;
    }
    case dtTime: {
        int64_t time = 0;
        if (!isNull) {
            time = static_cast<int64_t>(Load<int32_t>(buffer)) * VlxDate::TimeUnitsPerMSec;
            int64_t unit;
            // The rounding step in 100-ns units: precision 2 keeps minutes, 3 seconds and 4
            // milliseconds.
            switch (def->Precision()) {
            case 2:
                unit = 600000000;
                break;
            case 3:
                unit = 10000000;
                break;
            case 4:
                unit = 10000;
                break;
            default:
                // unit has no value on this path, so the call must throw and not return.
                DatabaseError("This precision is not allowed for a Vellox time field");
            }
            // A time of day, rounded to the precision but never past the
            // day's last step (23:59:59.999 stays in its day).
            time %= kTimeUnitsPerDay;
            // Adding half a unit rounds to the nearest step. With precision 3, 23:59:59.999 is
            // 863999990000 units and rounds to 864000000000, a full day; the minimum brings it
            // back to 863990000000, which is 23:59:59.
            time = std::min((time + unit / 2) / unit * unit, kTimeUnitsPerDay - unit);
        }
        SetFieldTime(record, offset, width, isNull, time, level, option);
        break;
    }
    case dtDateTime: {
        TVlxTimeStamp stamp;
        if (!isNull) {
            // Rounded to whole milliseconds before the split into day and time, so a fraction just
            // below midnight carries over into the next day.
            const TTimeStamp platform = MSecsToTimeStamp(std::round(Load<double>(buffer)));
            stamp = VlxDate::SysTimeStampToTimeStamp(TVlxSysTimeStamp {platform.Time, platform.Date}, false);
        }
        SetFieldTimeStamp(record, offset, width, isNull, stamp, level, option);
        break;
    }
    case dtWideString:
        SetFieldWideString(record, offset, width, isNull,
                           isNull ? std::u16string()
                                  : WideTextAt(buffer, static_cast<size_t>(field->Size()) + 1),
                           level, option);
        break;
    case dtLargeInt:
        SetFieldInt64(record, offset, width, isNull, isNull ? 0 : Load<int64_t>(buffer), level, option);
        break;
    case dtGuid: {
        // Empty text counts as null here too, so it does not reach the parser and raise a
        // conversion error.
        if (isNull || static_cast<const char*>(buffer)[0] == '\0') {
            SetFieldGuid(record, offset, width, true, TGUID {}, level, option);
            break;
        }
        const std::string text = TextAt(buffer, 38);
        TGUID guid;
        // The text is parsed in full before the write, so invalid text throws and leaves the
        // stored GUID unchanged.
        if (!TextToGuid(text, guid))
            throw EConvertError(Format("'%s' is not a valid GUID value", {text}));
        SetFieldGuid(record, offset, width, false, guid, level, option);
        break;
    }
    case dtLink:
        WriteLinkValue(field, def, buffer, record);
        break;
    case dtRelation:
        WriteRelationValue(field, buffer);
        break;
    default:
        // Memo, blob and wide-memo values go through blob streams.
        break;
    }
}

// ---- field classes ------------------------------------------------------------------

TFieldClass TVlxDataSet::GetFieldClass(TFieldType type)
{
    // Returns a function that creates the field object. The ftString class also serves enum, link
    // and relation columns, and the ftBlob class serves wide memos, because the type mapping gives
    // them those field types.
    switch (type) {
    case Db::ftString:
        return &CreateFieldOf<TVlxStringField>;
    case Db::ftBlob:
        return &CreateFieldOf<TVlxBlobField>;
    case Db::ftWideString:
        return &CreateFieldOf<TVlxWideStringField>;
    case Db::ftLargeint:
        return &CreateFieldOf<TVlxLargeIntField>;
    default:
        return TDataSet::GetFieldClass(type);
    }
}

} // namespace VlxDataSet
