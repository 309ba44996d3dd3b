/*
 * Stores narrow, wide and GUID text in zero-padded buffers and offers it as other types by parsing
 * and formatting. Getters go through GetValue, which cuts the text at the first zero; setters
 * build text and hand it to SetAsString or SetAsWideString, which shorten it to the field's size.
 * Null reads as empty text, so the numeric and date getters pass an empty string to their parser,
 * while the variant getters keep null apart.
 */
#include "FieldsText.h"

#include "DBErrors.h"
#include "SysDateFormat.h"
#include "SysNumbers.h"
#include "SysUnicode.h"

#include <algorithm>
#include <cstring>
#include <vector>

TStringField::TStringField(TComponent* owner) : TField(owner)
{
    SetDataType(Db::ftString);
    SetSize(20);
}

void TStringField::CheckTypeSize(int32_t size)
{
    if (size < 0 || size > kMaxStringSize)
        DatabaseError(DBMessages::FieldSizeInvalid);
}

bool TStringField::GetValue(std::string& value)
{
    // The extra zero byte and the strnlen limit keep the read inside the buffer even if the data
    // fills it without a terminator.
    std::vector<char> buffer(static_cast<size_t>(DataSize()) + 1, '\0');
    if (!GetData(buffer.data()))
        return false;
    value.assign(buffer.data(), strnlen(buffer.data(), static_cast<size_t>(DataSize())));
    return true;
}

std::string TStringField::GetAsString()
{
    std::string value;
    GetValue(value);
    return value;
}

int32_t TStringField::GetAsInteger()
{
    return StrToInt(GetAsString());
}

int64_t TStringField::GetAsLargeInt()
{
    return StrToInt64(GetAsString());
}

double TStringField::GetAsFloat()
{
    return StrToFloat(GetAsString());
}

bool TStringField::GetAsBoolean()
{
    const std::string s = GetAsString();
    // The empty test is needed because s[0] would then be the terminating zero, which strchr finds
    // too, giving true. Only the first letter counts: "yes" and "Tom" are both true.
    return !s.empty() && std::strchr("TtYy", s[0]) != nullptr;
}

TDateTime TStringField::GetAsDateTime()
{
    return StrToDateTime(GetAsString());
}

Variant TStringField::GetAsVariant()
{
    std::string value;
    return GetValue(value) ? Variant(value) : Variant::Null();
}

void TStringField::SetAsString(const std::string& value)
{
    std::vector<char> buffer(static_cast<size_t>(DataSize()), '\0');
    // Text beyond Size() bytes is cut without an error: at size 20, a text of 25 bytes keeps its
    // first 20. Empty text is stored as a zeroed buffer, where the wide field calls Clear.
    std::memcpy(buffer.data(), value.data(), std::min(value.size(), static_cast<size_t>(Size())));
    SetData(buffer.data());
}

void TStringField::SetAsInteger(int32_t value)
{
    SetAsString(IntToStr(value));
}

void TStringField::SetAsLargeInt(int64_t value)
{
    SetAsString(IntToStr(value));
}

void TStringField::SetAsFloat(double value)
{
    SetAsString(FloatToStr(value));
}

void TStringField::SetAsBoolean(bool value)
{
    SetAsString(value ? "True" : "False");
}

void TStringField::SetAsDateTime(TDateTime value)
{
    SetAsString(DateTimeToStr(value));
}

void TStringField::SetVarValue(const Variant& value)
{
    SetAsString(value.AsString());
}

TWideStringField::TWideStringField(TComponent* owner) : TField(owner)
{
    SetDataType(Db::ftWideString);
    SetSize(20);
}

void TWideStringField::CheckTypeSize(int32_t size)
{
    if (size < 0 || size > kMaxStringSize)
        DatabaseError(DBMessages::FieldSizeInvalid);
}

bool TWideStringField::GetValue(std::u16string& value)
{
    // Sizes here count UTF-16 units. At size 3 the buffer has 5 units and the search for the zero
    // covers the first 4.
    std::vector<char16_t> buffer(static_cast<size_t>(Size()) + 2, u'\0');
    if (!GetData(buffer.data()))
        return false;
    const size_t limit = static_cast<size_t>(Size()) + 1;
    const auto end = std::find(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(limit), u'\0');
    value.assign(buffer.begin(), end);
    return true;
}

std::string TWideStringField::GetAsString()
{
    return WideToAnsi(GetAsWideString());
}

std::u16string TWideStringField::GetAsWideString()
{
    std::u16string value;
    GetValue(value);
    return value;
}

int32_t TWideStringField::GetAsInteger()
{
    return StrToInt(GetAsString());
}

double TWideStringField::GetAsFloat()
{
    return StrToFloat(GetAsString());
}

Variant TWideStringField::GetAsVariant()
{
    std::u16string value;
    return GetValue(value) ? Variant(value) : Variant::Null();
}

void TWideStringField::SetAsString(const std::string& value)
{
    SetAsWideString(AnsiToWide(value));
}

void TWideStringField::SetAsWideString(const std::u16string& value)
{
    if (value.empty()) {
        Clear();
        return;
    }
    // The unit past Size() is never copied into, so the text stays terminated even when it is cut
    // to fit.
    std::vector<char16_t> buffer(static_cast<size_t>(Size()) + 1, u'\0');
    std::copy_n(value.begin(), std::min(value.size(), static_cast<size_t>(Size())), buffer.begin());
    SetData(buffer.data());
}

void TWideStringField::SetAsInteger(int32_t value)
{
    SetAsString(IntToStr(value));
}

void TWideStringField::SetAsFloat(double value)
{
    SetAsString(FloatToStr(value));
}

void TWideStringField::SetVarValue(const Variant& value)
{
    SetAsWideString(value.AsWideString());
}

// While the base constructor runs, virtual calls do not reach this class, so its size of 20 is not
// held against the rule of 38 below. The type and size are then replaced here.
TGuidField::TGuidField(TComponent* owner) : TStringField(owner)
{
    SetDataType(Db::ftGuid);
    SetSize(38);
}

void TGuidField::CheckTypeSize(int32_t size)
{
    // A GUID in text form has 32 hex digits, 4 hyphens and 2 braces, 38 characters together.
    if (size != 38)
        DatabaseError(DBMessages::FieldSizeInvalid);
}
