/*
 * Implements the integer, large integer, float and Boolean fields over fixed-width native buffers.
 * In each class GetValue reads the buffer and reports null by returning false, and the typed
 * getters turn that into 0, false, empty text or a null variant. The setters convert towards one
 * writing method per class, which calls SetData. Range checks sit where a value is narrowed:
 * before an integer is stored, and when a float or large integer is read as a smaller type.
 */
#include "FieldsNumeric.h"

#include "DBErrors.h"
#include "SysNumbers.h"
#include "SysText.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// A double rounded half to even, or the range error's text when it does not
// fit 64 bits.
bool RoundToInt64(double value, int64_t& result)
{
    // In the default rounding mode 2.5 gives 2 and 3.5 gives 4.
    const double r = std::nearbyint(value);
    // The upper bound is exclusive because 2^63 is exact as a double but one too large for
    // int64_t. Written as a negated test, it also refuses NaN, which fails both comparisons. It
    // must precede the cast, which is undefined for values out of range.
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0))
        return false;
    result = static_cast<int64_t>(r);
    return true;
}

} // namespace

TIntegerField::TIntegerField(TComponent* owner) : TIntegerField(owner, Db::ftInteger, 4, true) {}

TIntegerField::TIntegerField(TComponent* owner, TFieldType type, int32_t width, bool isSigned)
    : TNumericField(owner), width_(width), signed_(isSigned)
{
    SetDataType(type);
}

bool TIntegerField::GetValue(int64_t& value)
{
    uint8_t buffer[4] = {};
    if (!GetData(buffer))
        return false;
    if (width_ == 4) {
        int32_t v;
        std::memcpy(&v, buffer, 4);
        value = v;
    } else if (signed_) {
        // Signedness matters for two-byte buffers: the bytes FF FF read as -1 in a smallint field
        // and as 65535 in a word field.
        int16_t v;
        std::memcpy(&v, buffer, 2);
        value = v;
    } else {
        uint16_t v;
        std::memcpy(&v, buffer, 2);
        value = v;
    }
    return true;
}

// Two-byte fields use their type's limits and ignore MinValue and MaxValue. For four-byte fields
// the explicit range counts once either bound is nonzero: a minimum of -5 with the maximum left at
// 0 allows -5 to 0.
void TIntegerField::CheckRange(int64_t value) const
{
    int64_t min = minValue_, max = maxValue_;
    if (width_ == 2) {
        min = signed_ ? std::numeric_limits<int16_t>::min() : 0;
        max = signed_ ? std::numeric_limits<int16_t>::max() : std::numeric_limits<uint16_t>::max();
    } else if (min == 0 && max == 0) {
        min = std::numeric_limits<int32_t>::min();
        max = std::numeric_limits<int32_t>::max();
    }
    if (value < min || value > max)
        RangeError(IntToStr(value), IntToStr(min), IntToStr(max));
}

std::string TIntegerField::GetAsString()
{
    int64_t v;
    return GetValue(v) ? IntToStr(v) : std::string();
}

int32_t TIntegerField::GetAsInteger()
{
    int64_t v;
    return GetValue(v) ? static_cast<int32_t>(v) : 0;
}

int64_t TIntegerField::GetAsLargeInt()
{
    int64_t v;
    return GetValue(v) ? v : 0;
}

double TIntegerField::GetAsFloat()
{
    return static_cast<double>(GetAsLargeInt());
}

Variant TIntegerField::GetAsVariant()
{
    int64_t v;
    return GetValue(v) ? Variant(static_cast<int32_t>(v)) : Variant::Null();
}

// The integer setters end here, so CheckRange runs before the value is narrowed.
void TIntegerField::SetAsLargeInt(int64_t value)
{
    CheckRange(value);
    uint8_t buffer[4] = {};
    if (width_ == 4) {
        const auto v = static_cast<int32_t>(value);
        std::memcpy(buffer, &v, 4);
    } else {
        // The unsigned cast serves both two-byte types, since the bits are the same: -2 is stored
        // as FFFE and reads back as -2 through int16_t.
        const auto v = static_cast<uint16_t>(value);
        std::memcpy(buffer, &v, 2);
    }
    SetData(buffer);
}

void TIntegerField::SetAsInteger(int32_t value)
{
    SetAsLargeInt(value);
}

void TIntegerField::SetAsFloat(double value)
{
    int64_t v;
    // Two checks in turn: this one guards the conversion to 64 bits, then SetAsLargeInt applies
    // the field's own range. In a smallint field 40000.4 rounds to 40000 and is refused there.
    if (!RoundToInt64(value, v))
        RangeError(FloatToStr(value), IntToStr(INT32_MIN), IntToStr(INT32_MAX));
    SetAsLargeInt(v);
}

void TIntegerField::SetAsString(const std::string& value)
{
    if (Trim(value).empty())
        Clear();
    else
        SetAsLargeInt(StrToInt64(value));
}

void TIntegerField::SetVarValue(const Variant& value)
{
    SetAsLargeInt(value.AsInt64());
}

TLargeintField::TLargeintField(TComponent* owner) : TNumericField(owner)
{
    SetDataType(Db::ftLargeint);
}

bool TLargeintField::GetValue(int64_t& value)
{
    return GetData(&value);
}

std::string TLargeintField::GetAsString()
{
    int64_t v;
    return GetValue(v) ? IntToStr(v) : std::string();
}

int32_t TLargeintField::GetAsInteger()
{
    const int64_t v = GetAsLargeInt();
    if (v < INT32_MIN || v > INT32_MAX)
        RangeError(IntToStr(v), IntToStr(INT32_MIN), IntToStr(INT32_MAX));
    return static_cast<int32_t>(v);
}

int64_t TLargeintField::GetAsLargeInt()
{
    int64_t v;
    return GetValue(v) ? v : 0;
}

double TLargeintField::GetAsFloat()
{
    // Beyond 2^53 a double cannot hold each integer: 9007199254740993 becomes 9007199254740992.
    return static_cast<double>(GetAsLargeInt());
}

Variant TLargeintField::GetAsVariant()
{
    int64_t v;
    return GetValue(v) ? Variant(v) : Variant::Null();
}

void TLargeintField::SetAsLargeInt(int64_t value)
{
    SetData(&value);
}

void TLargeintField::SetAsInteger(int32_t value)
{
    SetAsLargeInt(value);
}

void TLargeintField::SetAsFloat(double value)
{
    int64_t v;
    // The largest int64_t, given as a double, is already 2^63 and so raises the range error.
    if (!RoundToInt64(value, v))
        RangeError(FloatToStr(value), IntToStr(INT64_MIN), IntToStr(INT64_MAX));
    SetAsLargeInt(v);
}

void TLargeintField::SetAsString(const std::string& value)
{
    if (Trim(value).empty())
        Clear();
    else
        SetAsLargeInt(StrToInt64(value));
}

void TLargeintField::SetVarValue(const Variant& value)
{
    SetAsLargeInt(value.AsInt64());
}

TFloatField::TFloatField(TComponent* owner) : TFloatField(owner, Db::ftFloat) {}

TFloatField::TFloatField(TComponent* owner, TFieldType type) : TNumericField(owner)
{
    SetDataType(type);
}

void TFloatField::SetPrecision(int32_t precision)
{
    // Clamps instead of raising an error: 0 becomes 2 and 20 becomes 15. Precision affects the
    // text from GetAsString; the stored double keeps its full value.
    precision_ = precision < 2 ? 2 : precision > 15 ? 15 : precision;
}

bool TFloatField::GetValue(double& value)
{
    return GetData(&value);
}

std::string TFloatField::GetAsString()
{
    double v;
    return GetValue(v) ? FloatToStrGeneral(v, precision_) : std::string();
}

int32_t TFloatField::GetAsInteger()
{
    int64_t v;
    const double d = GetAsFloat();
    // RoundToInt64 must come first, as v is set only when it succeeds. A value of 2.5 reads as 2,
    // 3000000000 raises the range error, and null reads as 0.
    if (!RoundToInt64(d, v) || v < INT32_MIN || v > INT32_MAX)
        RangeError(FloatToStr(d), IntToStr(INT32_MIN), IntToStr(INT32_MAX));
    return static_cast<int32_t>(v);
}

int64_t TFloatField::GetAsLargeInt()
{
    int64_t v;
    const double d = GetAsFloat();
    if (!RoundToInt64(d, v))
        RangeError(FloatToStr(d), IntToStr(INT64_MIN), IntToStr(INT64_MAX));
    return v;
}

double TFloatField::GetAsFloat()
{
    double v;
    return GetValue(v) ? v : 0;
}

Variant TFloatField::GetAsVariant()
{
    double v;
    return GetValue(v) ? Variant(v) : Variant::Null();
}

void TFloatField::SetAsFloat(double value)
{
    SetData(&value);
}

void TFloatField::SetAsInteger(int32_t value)
{
    SetAsFloat(value);
}

void TFloatField::SetAsLargeInt(int64_t value)
{
    SetAsFloat(static_cast<double>(value));
}

void TFloatField::SetAsString(const std::string& value)
{
    if (Trim(value).empty())
        Clear();
    else
        SetAsFloat(StrToFloat(value));
}

void TFloatField::SetVarValue(const Variant& value)
{
    SetAsFloat(value.AsDouble());
}

TBooleanField::TBooleanField(TComponent* owner) : TField(owner)
{
    SetDataType(Db::ftBoolean);
}

bool TBooleanField::GetValue(bool& value)
{
    int16_t v = 0;
    if (!GetData(&v))
        return false;
    value = v != 0;
    return true;
}

bool TBooleanField::GetAsBoolean()
{
    bool v;
    // The order matters: v has no value when GetValue returns false for null.
    return GetValue(v) && v;
}

std::string TBooleanField::GetAsString()
{
    bool v;
    if (!GetValue(v))
        return {};
    return v ? "True" : "False";
}

Variant TBooleanField::GetAsVariant()
{
    bool v;
    return GetValue(v) ? Variant(v) : Variant::Null();
}

void TBooleanField::SetAsBoolean(bool value)
{
    const int16_t v = value ? 1 : 0;
    SetData(&v);
}

void TBooleanField::SetAsString(const std::string& value)
{
    const std::string text = Trim(value);
    if (text.empty()) {
        Clear();
        return;
    }
    // Compares the text with an equally long beginning of each word. For "t" the first pass
    // compares "F" and fails, the second compares "T" and stores true. The words start with
    // different letters, so no text matches both.
    for (const bool b : {false, true}) {
        const std::string word = b ? "True" : "False";
        if (text.size() <= word.size() && AnsiSameText(text, word.substr(0, text.size()))) {
            SetAsBoolean(b);
            return;
        }
    }
    DatabaseErrorFmt("'%s' is not a valid boolean value for field '%s'", {value, DisplayName()});
}

void TBooleanField::SetVarValue(const Variant& value)
{
    SetAsBoolean(value.AsBoolean());
}
