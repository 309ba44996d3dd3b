// The relation base's fields as engine values: reading a field into a
// TVlxVariant, storing a value into a field (converted to the column's type,
// integers checked against the column's range, Link and Relation columns
// resolved through their tables), copying fields between relations, and the
// rules of which types may be assigned to which columns.
#include "VlxRelation.h"

#include "SysUnicode.h"
#include "VlxFieldConvert.h"
#include "VlxFields.h"
#include "VlxGuid.h"
#include "VlxLanguageTypes.h"
#include "VlxRelationServices.h"
#include "VlxTableColumns.h"

#include <cmath>
#include <cstring>

namespace {

bool IsText(const TVlxVariant& value)
{
    return value.Tag == vtString || value.Tag == vtWideText;
}

bool IsNumber(const TVlxVariant& value)
{
    return value.Tag == vtInteger || value.Tag == vtFloat;
}

// Groups column types whose values may replace one another: 1 for texts, 2 for whole numbers, 0
// for types without a group. Two types that both give 0 are not thereby related, so
// AreTypesCompatible compares those by type. Boolean is among them, although it is read and
// written as a byte like Byte and Enum.
int32_t TypeFamily(int32_t type)
{
    switch (type) {
    case ftChar:
    case ftString:
    case ftMemo:
    case ftWideString:
    case ftWideMemo:
        return 1;
    case ftInt16:
    case ftByte:
    case ftEnum:
    case ftRecordId:
    case ftLink:
    case ftLongInt:
    case ftInt64:
        return 2;
    default:
        return 0;
    }
}

} // namespace

// Each case reads the field with the getter for its type, which tells whether a value is present,
// and then wraps the result in the variant. The level and the null indicator must be those of the
// record's own table, because CopyFieldFrom also calls this for records of another relation.
void TVlxRelation::ReadFieldAsVariant(const uint8_t* record, int32_t type, int32_t offset, TVlxVariant& value,
                                      int32_t level, bool nullIndicator, int32_t size)
{
    VlxVariant::Clear(value);
    bool present = false;
    switch (type) {
    case ftChar:
    case ftString: {
        // Both Char and String end up as wide text in the variant; SetFieldValueByType turns it
        // back with WideToAnsi.
        std::string text;
        present = GetFieldString(record, offset, size, text, level, nullIndicator);
        VlxVariant::SetString(value, AnsiToWide(text), !present);
        break;
    }
    case ftWideString: {
        std::u16string text;
        present = GetFieldWideString(record, offset, size, text, level, nullIndicator);
        VlxVariant::SetString(value, text, !present);
        break;
    }
    case ftInt16: {
        int16_t n;
        present = GetFieldSmallInt(record, offset, size, n, level, nullIndicator);
        VlxVariant::SetInteger(value, !present, n);
        break;
    }
    case ftByte:
    case ftBoolean:
    case ftEnum: {
        uint8_t n;
        present = GetFieldByte(record, offset, size, n, level, nullIndicator);
        VlxVariant::SetInteger(value, !present, n);
        break;
    }
    case ftRecordId:
    case ftLongInt: {
        int32_t n;
        present = GetFieldInteger(record, offset, size, n, level, nullIndicator);
        VlxVariant::SetInteger(value, !present, n);
        break;
    }
    case ftLink: {
        int32_t n;
        present = GetFieldLink(record, offset, size, n, level, nullIndicator);
        VlxVariant::SetInteger(value, !present, n);
        break;
    }
    case ftInt64: {
        int64_t n;
        present = GetFieldInt64(record, offset, size, n, level, nullIndicator);
        VlxVariant::SetInteger(value, !present, n);
        break;
    }
    case ftFloat: {
        double x;
        present = GetFieldFloat(record, offset, size, x, level, nullIndicator);
        VlxVariant::SetFloat(value, !present, vtFloat, x);
        break;
    }
    case ftDate: {
        int32_t packed;
        // A packed date of 0 counts as null even when the getter reports a value. Other dates
        // change from the packed form in the record to a day number in the variant, and
        // SetFieldValueByType reverses this with DayNumberToDate.
        present = GetFieldInteger(record, offset, size, packed, level, nullIndicator) && packed != 0;
        if (present)
            VlxVariant::SetDate(value, VlxDate::DateToDayNumber(packed));
        break;
    }
    case ftTime: {
        int64_t time;
        present = GetFieldTime(record, offset, size, time, level, nullIndicator);
        if (present)
            VlxVariant::SetTime(value, time);
        break;
    }
    case ftDateTime: {
        TVlxTimeStamp stamp;
        // As with Date, a stamp whose date part is 0 is read as null, whatever its time part
        // holds.
        present = GetFieldTimeStamp(record, offset, size, stamp, level, nullIndicator) && stamp.Date != 0;
        if (present)
            VlxVariant::SetTimeStamp(value, stamp);
        break;
    }
    case ftGuid: {
        TGUID guid;
        present = GetFieldGuid(record, offset, size, guid, level, nullIndicator);
        if (present)
            VlxVariant::SetString(value, AnsiToWide(GuidToText(guid)), false);
        break;
    }
    // No bytes of the record are read for a Relation column; it yields the integer 0 and is not
    // null.
    case ftRelation:
        VlxVariant::SetInteger(value, false, 0);
        present = true;
        break;
    default: // Memo, Blob and WideMemo are read through their own routines
        break;
    }
    // The one place that settles absence for every type, including those the switch does not read,
    // so a new case only has to set present correctly.
    if (!present)
        VlxVariant::SetNull(value);
}

// Stores a whole number in the width its column type uses, returning 0, or -43 when it lies
// outside the type's range. Nothing is written in that case and no error is reported;
// SetFieldValue does the reporting.
int32_t TVlxRelation::SetIntegerFieldByType(uint8_t* record, int32_t type, int32_t offset, int64_t n, bool isNull,
                                            int32_t level, bool nullIndicator, int32_t size)
{
    int64_t lowest = 0;
    int64_t highest = 0;
    VlxFieldConvert::IntegerRange(type, lowest, highest);
    // The check must come before the narrowing casts below: without it 300 would go into a Byte
    // column as 44, because the cast keeps only the low eight bits. A null skips it, since its
    // number is not a real value.
    if (!isNull && (n < lowest || n > highest))
        return -43;
    switch (type) {
    case ftInt16:
        SetFieldSmallInt(record, offset, size, isNull, static_cast<int16_t>(n), level, nullIndicator);
        break;
    case ftByte:
    case ftBoolean:
    case ftEnum:
        SetFieldByte(record, offset, size, isNull, static_cast<uint8_t>(n), level, nullIndicator);
        break;
    case ftLink:
        SetFieldLink(record, offset, size, isNull, static_cast<int32_t>(n), level, nullIndicator);
        break;
    case ftInt64:
        SetFieldInt64(record, offset, size, isNull, n, level, nullIndicator);
        break;
    // Takes the remaining types as 32-bit numbers, among them RecordId, LongInt and the packed
    // form of Date.
    default:
        SetFieldInteger(record, offset, size, isNull, static_cast<int32_t>(n), level, nullIndicator);
        break;
    }
    return 0;
}

// Writes a variant into a field without looking at the column definition, so it neither checks
// whether null is allowed nor reports errors. It makes only the simple changes between kinds, such
// as real to whole number or date to time stamp, and returns -44 for a kind the column cannot
// take. Texts are not parsed into numbers here; SetFieldValue has them converted beforehand. Null
// and empty variants are both stored as null.
int32_t TVlxRelation::SetFieldValueByType(uint8_t* record, int32_t type, int32_t offset,
                                          const TVlxVariant& value, int32_t level, bool nullIndicator,
                                          int32_t size)
{
    const bool isNull = VlxVariant::IsNull(value) || VlxVariant::IsEmpty(value);
    int64_t lowest = 0;
    int64_t highest = 0;
    // IntegerRange serves here as the test for types stored as whole numbers. Date takes this path
    // too, which is why date variants are accepted inside it.
    if (VlxFieldConvert::IntegerRange(type, lowest, highest)) {
        int64_t n = 0;
        // A date variant holds a day number in Int and must be packed first, whereas a time stamp
        // already carries the packed date in its Date member and gives it unchanged. A real number
        // is rounded before the range check sees it.
        if (value.Tag == vtInteger)
            n = value.Int;
        else if (value.Tag == vtFloat)
            n = VlxFieldConvert::RoundToInteger(value.Float);
        else if (type == ftDate && value.Tag == vtDate)
            n = VlxDate::DayNumberToDate(static_cast<int32_t>(value.Int));
        else if (type == ftDate && value.Tag == vtTimeStamp)
            n = value.Date;
        else if (!isNull)
            return -44;
        return SetIntegerFieldByType(record, type, offset, n, isNull, level, nullIndicator, size);
    }
    switch (type) {
    case ftChar:
    case ftString:
        if (!isNull && !IsText(value))
            return -44;
        SetFieldString(record, offset, size, isNull, isNull ? std::string() : WideToAnsi(value.Text), level,
                       nullIndicator);
        return 0;
    case ftWideString:
        if (!isNull && !IsText(value))
            return -44;
        SetFieldWideString(record, offset, size, isNull, isNull ? std::u16string() : value.Text, level,
                           nullIndicator);
        return 0;
    case ftFloat:
        if (!isNull && !IsNumber(value))
            return -44;
        SetFieldFloat(record, offset, size, isNull, isNull ? 0.0 : VlxVariant::AsFloat(value), level,
                      nullIndicator);
        return 0;
    // A time stamp keeps its time of day in Int as milliseconds, while a Time field counts finer
    // units, so 1000 in Int is stored as 1000 times TimeUnitsPerMSec. The date part is dropped.
    case ftTime: {
        int64_t time = 0;
        if (value.Tag == vtTime)
            time = value.Int;
        else if (value.Tag == vtTimeStamp)
            time = int64_t(static_cast<int32_t>(value.Int)) * VlxDate::TimeUnitsPerMSec;
        else if (!isNull)
            return -44;
        SetFieldTime(record, offset, size, isNull, time, level, nullIndicator);
        return 0;
    }
    case ftDateTime: {
        TVlxTimeStamp stamp;
        // A plain date becomes a stamp with time 0. A plain time is refused with -44, as it has no
        // date to go with it.
        if (value.Tag == vtTimeStamp)
            stamp = VlxVariant::AsTimeStamp(value);
        else if (value.Tag == vtDate)
            stamp = VlxDate::EncodeTimeStamp(static_cast<int32_t>(value.Int), 0);
        else if (!isNull)
            return -44;
        SetFieldTimeStamp(record, offset, size, isNull, stamp, level, nullIndicator);
        return 0;
    }
    case ftGuid: {
        TGUID guid;
        // TextToGuid fills guid as part of the condition, and the tests before it keep it from
        // running on a null or a variant that is not text.
        if (!isNull && (!IsText(value) || !TextToGuid(WideToAnsi(value.Text), guid)))
            return -44;
        SetFieldGuid(record, offset, size, isNull, guid, level, nullIndicator);
        return 0;
    }
    // A type that reaches this branch leaves the record unchanged and still yields 0.
    default: // Relation
        return 0;
    }
}

// An unknown column gives null without an error, unlike SetFieldValue, which reports 14 for it.
void TVlxRelation::GetFieldValue(const uint8_t* record, int32_t column, TVlxVariant& value)
{
    const TVlxColumnDef* definition = GetColumnDef(column);
    if (definition == nullptr) {
        VlxVariant::SetNull(value);
        return;
    }
    ReadFieldAsVariant(record, definition->GetType(), definition->GetOffset(), value, GetLevel(),
                       definition->HasNullIndicator(), definition->GetSize());
}

// Stores a value in three stages: null is checked against the column, the value is brought to the
// column's kind if needed, and SetFieldValueByType writes it. Link and Enum columns given a text
// look up its number first, and Relation columns hand over to SetRelationText. Errors found in
// this method are reported as positive codes and returned negated; a failed stage returns before
// the field is written.
int32_t TVlxRelation::SetFieldValue(uint8_t* record, int32_t column, const TVlxVariant& value)
{
    const TVlxColumnDef* definition = GetColumnDef(column);
    if (definition == nullptr) {
        ReportError(14, std::to_string(column));
        return -14;
    }
    const int32_t type = definition->GetType();
    const bool isNull = VlxVariant::IsNull(value);
    if (isNull && !definition->AcceptsNull()) {
        ReportError(47, definition->GetName());
        return -47;
    }
    // The value is stored as it is unless it needs converting first.
    TVlxVariant converted;
    // The pointer saves copying a value that already fits. It may point to converted, so that
    // variant has to live until the write below.
    const TVlxVariant* stored = &value;
    int32_t result = 0;
    if (type == ftMemo || type == ftBlob || type == ftWideMemo) {
        return 0;
    } else if (type == ftRelation) {
        return SetRelationText(record, column, isNull ? std::u16string() : IsText(value) ? value.Text : u"");
    } else if (type == ftLink && IsText(value)) {
        result = ResolveLinkText(column, value.Text);
        // ResolveLinkText answers with an error or the number to store in one result, so negative
        // values must be filtered out before it is used as a link.
        if (result < 0)
            return result;
        VlxVariant::SetInteger(converted, false, result);
        stored = &converted;
    } else if (type == ftEnum && IsText(value)) {
        const std::string text = WideToAnsi(value.Text);
        const int32_t ordinal = GetEnumOrdinal(column, text);
        // An ordinal of 0 stands for a text that is not among the column's values, so it is
        // reported and never stored.
        if (ordinal == 0) {
            ReportError(50, text);
            return -50;
        }
        VlxVariant::SetInteger(converted, false, ordinal);
        stored = &converted;
    } else if (!isNull) {
        const int32_t languageType = Vlx02::ColumnTypeToEasyType(type);
        // Wide text counts as the same kind as a string, because SetFieldValueByType accepts both
        // tags; converting it would be needless, and without an interpreter ConvertValue would
        // refuse it.
        const bool sameKind = value.Tag == languageType || (languageType == ltString && IsText(value));
        if (!sameKind) {
            VlxVariant::Assign(converted, value);
            std::u16string errorText;
            result = VlxRelationServices::ConvertValue(GetServices(), converted, value, languageType, errorText);
            if (result < 0) {
                // ConvertValue returns the code negated, while ReportError takes it positive: -44
                // is reported as 44, with the text naming the two types.
                ReportError(-result, WideToAnsi(errorText));
                return result;
            }
            stored = &converted;
        }
    }
    result = SetFieldValueByType(record, type, definition->GetOffset(), *stored, GetLevel(),
                                 definition->HasNullIndicator(), definition->GetSize());
    // A mismatch of kinds names both types, and any other failure names the column. A number
    // outside the range, for instance, comes back as -43 and is reported as 43 with the column's
    // name.
    if (result == -44) {
        ReportError(44,
                    Vlx02::EasyTypeToName(stored->Tag) + "->"
                        + Vlx02::EasyTypeToName(Vlx02::ColumnTypeToEasyType(type)));
    } else if (result < 0) {
        ReportError(-result, definition->GetName());
    }
    return result;
}

// Judges by type alone, before there is a value: a true result does not promise that a given text
// can be resolved or a number fits. Null is accepted for any column that has a language type, as
// SetFieldValue checks later whether the column allows it.
bool TVlxRelation::CanAssignType(int32_t columnType, uint16_t variantType)
{
    // These columns hold numbers but accept text, which SetFieldValue resolves itself, so the
    // general rules below would be the wrong test for them.
    if (variantType == vtString && (columnType == ftEnum || columnType == ftLink || columnType == ftRelation))
        return true;
    const int32_t languageType = Vlx02::ColumnTypeToEasyType(columnType);
    if (languageType == ltNone)
        return false;
    if (variantType == vtNull || variantType == languageType)
        return true;
    bool known = false;
    const bool compatible
        = VlxRelationServices::AreCompatible(GetServices(), languageType, variantType, known);
    // The interpreter's answer is final, even when it is no; the table below is used only when
    // there is no interpreter.
    if (known)
        return compatible;
    // The conversions the interpreter accepts without loss: a number into a
    // real, a date or time into a time stamp, a time stamp into a date.
    switch (languageType) {
    case ltReal:
        return variantType == vtInteger;
    case ltDateTime:
        return variantType == vtDate || variantType == vtTime;
    case ltString:
        return variantType == vtWideText;
    default:
        return false;
    }
}

// Copies one field between records, as raw bytes when both sides store it alike and otherwise
// through a variant. The level passed in belongs to the source record; the target uses this
// relation's own. Returns 0 or a negative code and reports nothing, and a target column that does
// not exist counts as success.
int32_t TVlxRelation::CopyFieldFrom(const uint8_t* sourceRecord, const TVlxColumnDef& source, int32_t column,
                                    uint8_t* record, int32_t level)
{
    const TVlxColumnDef* target = GetColumnDef(column);
    if (target == nullptr)
        return 0;
    // The size of a field includes its null indicator, so that byte is taken off before comparing.
    // A source of 5 bytes with an indicator and a target of 4 without one both have 4 value bytes
    // and can be copied directly.
    const int32_t sourceValue = source.GetSize() - (source.HasNullIndicator() ? 1 : 0);
    const int32_t targetValue = target->GetSize() - (target->HasNullIndicator() ? 1 : 0);
    // The bytes of the old formats (below level 2) differ from the current ones.
    const bool sameFormat = (level < 2) == (GetLevel() < 2);
    // Levels need not be equal, only on the same side of 2: levels 2 and 3 allow the raw copy,
    // levels 1 and 3 do not.
    if (source.GetType() == target->GetType() && sourceValue == targetValue && sameFormat) {
        // Only the value bytes are copied, since the indicator may exist on one side alone. The
        // lower bound of 0 keeps a negative size from turning into a huge count in the cast to
        // size_t.
        std::memcpy(record + target->GetOffset(), sourceRecord + source.GetOffset(),
                    static_cast<size_t>(std::max(targetValue, 0)));
        if (target->HasNullIndicator()) {
            // The indicator is the last byte of the field, at offset 14 for a field of size 5
            // starting at 10. A source without one counts as present, and any nonzero byte is
            // normalized to 1.
            const bool present
                = !source.HasNullIndicator() || sourceRecord[source.GetOffset() + source.GetSize() - 1] != 0;
            record[target->GetOffset() + target->GetSize() - 1] = present ? 1 : 0;
        }
        return 0;
    }
    // Reading with the source's level and writing with the target's translates between the
    // formats. This goes past SetFieldValue, so no interpreter is involved and null is not checked
    // against the column: a text copied to an integer column gives -44, and a number too large for
    // it gives -43.
    TVlxVariant value;
    ReadFieldAsVariant(sourceRecord, source.GetType(), source.GetOffset(), value, level,
                       source.HasNullIndicator(), source.GetSize());
    return SetFieldValueByType(record, target->GetType(), target->GetOffset(), value, GetLevel(),
                               target->HasNullIndicator(), target->GetSize());
}

// The order of the arguments matters: a Float target takes an Int16 source, but an Int16 target
// refuses a Float, whose family is 0. Relation columns match nothing, not even each other.
bool TVlxRelation::AreTypesCompatible(int32_t targetType, int32_t sourceType)
{
    if (targetType == ftRelation || sourceType == ftRelation)
        return false;
    const int32_t target = TypeFamily(targetType);
    const int32_t source = TypeFamily(sourceType);
    if (target != 0)
        return target == source;
    // Enum belongs to the whole numbers and may go into an integer column, but it is kept out of
    // Float.
    if (targetType == ftFloat)
        return sourceType == ftFloat || (source == 2 && sourceType != ftEnum);
    // What remains, such as Boolean, Date, Time or Guid, is compatible only with its own type.
    return targetType == sourceType;
}
