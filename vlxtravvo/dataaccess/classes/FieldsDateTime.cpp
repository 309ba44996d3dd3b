/*
 * Gives date, time and date-time columns one implementation that works in TDateTime and branches
 * on the data type where buffer size or text form differs. Reads pass through GetValue and writes
 * through SetAsDateTime, both asking the dataset to convert from or to the native buffer. A null
 * reads as 0, as empty text or as a null variant.
 */
#include "FieldsDateTime.h"

#include "SysDateFormat.h"
#include "SysText.h"

TDateTimeField::TDateTimeField(TComponent* owner) : TDateTimeField(owner, Db::ftDateTime) {}

TDateTimeField::TDateTimeField(TComponent* owner, TFieldType type) : TField(owner)
{
    SetDataType(type);
}

int32_t TDateTimeField::DataSize() const
{
    return DataType() == Db::ftDateTime ? 8 : 4;
}

bool TDateTimeField::GetValue(TDateTime& value)
{
    // False asks for the non-native format, so a full TDateTime is filled in even for date and
    // time fields, whose native buffer has 4 bytes.
    return GetData(&value, false);
}

TDateTime TDateTimeField::GetAsDateTime()
{
    TDateTime v;
    return GetValue(v) ? v : 0;
}

double TDateTimeField::GetAsFloat()
{
    return GetAsDateTime();
}

std::string TDateTimeField::GetAsString()
{
    TDateTime v;
    if (!GetValue(v))
        return {};
    switch (DataType()) {
    case Db::ftDate:
        return DateToStr(v);
    case Db::ftTime:
        return TimeToStr(v);
    default:
        return DateTimeToStr(v);
    }
}

Variant TDateTimeField::GetAsVariant()
{
    TDateTime v;
    return GetValue(v) ? Variant::FromDateTime(v) : Variant::Null();
}

void TDateTimeField::SetAsDateTime(TDateTime value)
{
    SetData(&value, false);
}

void TDateTimeField::SetAsFloat(double value)
{
    SetAsDateTime(value);
}

void TDateTimeField::SetAsString(const std::string& value)
{
    // Blank text means null and must be caught before the parsers, which expect a date or time.
    if (Trim(value).empty()) {
        Clear();
        return;
    }
    switch (DataType()) {
    case Db::ftDate:
        SetAsDateTime(StrToDate(value));
        break;
    case Db::ftTime:
        SetAsDateTime(StrToTime(value));
        break;
    default:
        SetAsDateTime(StrToDateTime(value));
        break;
    }
}

void TDateTimeField::SetVarValue(const Variant& value)
{
    SetAsDateTime(value.AsDateTime());
}
