/*
 * Builds, converts and compares tagged values. Each conversion switches on the type tag, reads the
 * field that belongs to it, and ends in CastError when the type or text does not convert. Integers
 * and Booleans share int_, doubles and dates share double_, and the two kinds of text have a field
 * each. Wide text is narrowed to Windows-1252 before it is parsed, so one set of parsers serves
 * both.
 */
#include "SysVariant.h"

#include "SysDateFormat.h"
#include "SysFormat.h"
#include "SysNumbers.h"
#include "SysText.h"
#include "SysUnicode.h"

#include <cmath>
#include <limits>

namespace {

bool TextToInt64(const std::string& text, int64_t& value)
{
    return TryStrToInt64(text, value);
}

bool TextToDouble(const std::string& text, double& value)
{
    return TryStrToFloat(text, value);
}

// The words are tried before the number, so "true" gives true, "0" gives false and "2.5" gives
// true. When nothing fits, value is left untouched.
bool TextToBool(const std::string& text, bool& value)
{
    const std::string t = Trim(text);
    if (SameText(t, "True")) {
        value = true;
        return true;
    }
    if (SameText(t, "False")) {
        value = false;
        return true;
    }
    double d;
    if (TryStrToFloat(t, d)) {
        value = d != 0;
        return true;
    }
    return false;
}

} // namespace

Variant Variant::Null()
{
    Variant v;
    v.type_ = varNull;
    return v;
}

// The tag is set by hand to keep a date apart from a plain double of the same number; AsString and
// operator== depend on the difference.
Variant Variant::FromDateTime(TDateTime value)
{
    Variant v;
    v.type_ = varDate;
    v.double_ = value;
    return v;
}

Variant Variant::ArrayOf(std::vector<Variant> items)
{
    Variant v;
    v.type_ = varArray;
    // Copies of the variant share this one list, which is why it is const. ArrayCount and
    // operator== use items_ without a null test, so the tag and the list must be set together.
    v.items_ = std::make_shared<const std::vector<Variant>>(std::move(items));
    return v;
}

Variant VarArrayOf(std::initializer_list<Variant> items)
{
    return Variant::ArrayOf(std::vector<Variant>(items));
}

const char* Variant::TypeName(TVarType type)
{
    switch (type) {
    case varEmpty:
        return "Empty";
    case varNull:
        return "Null";
    case varInteger:
        return "Integer";
    case varInt64:
        return "Int64";
    case varDouble:
        return "Double";
    case varBoolean:
        return "Boolean";
    case varString:
        return "String";
    case varOleStr:
        return "OleStr";
    case varDate:
        return "Date";
    case varArray:
        return "Array";
    }
    return "Unknown";
}

// Never returns, which lets the conversions end with this call and no return value.
void Variant::CastError(TVarType target) const
{
    throw EVariantError(
        Format("Could not convert variant of type (%s) into type (%s)", {TypeName(type_), TypeName(target)}));
}

int32_t Variant::ArrayCount() const
{
    if (type_ != varArray)
        throw EVariantError("Variant is not an array");
    return static_cast<int32_t>(items_->size());
}

const Variant& Variant::Item(int32_t index) const
{
    // A negative index is refused before ArrayCount runs, so on a variant that is not an array -1
    // gives the bounds message and 0 gives "Variant is not an array".
    if (index < 0 || index >= ArrayCount())
        throw EVariantError("Variant or safe array index out of bounds");
    return (*items_)[static_cast<size_t>(index)];
}

int64_t Variant::AsInt64() const
{
    switch (type_) {
    case varEmpty:
        return 0;
    case varInteger:
    case varInt64:
        return int_;
    case varBoolean:
        return int_ ? -1 : 0;
    case varDouble:
    case varDate: {
        // Rounds by the current floating-point mode, by default halves to even: 2.5 gives 2 and
        // 3.5 gives 4.
        const double r = std::nearbyint(double_);
        // Written as a negated range so that NaN, for which both comparisons are false, is refused
        // too. The upper bound is excluded because 2^63 is a valid double but one more than an
        // int64_t holds.
        if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0))
            throw EVariantError(Format("Overflow while converting variant of type (%s) into type (%s)",
                                       {TypeName(type_), TypeName(varInt64)}));
        return static_cast<int64_t>(r);
    }
    case varString:
    case varOleStr: {
        const std::string text = type_ == varString ? text_ : WideToAnsi(wide_);
        int64_t v;
        if (TextToInt64(text, v))
            return v;
        double d;
        // Text that is a number but not a whole one takes the rounding and range check of the
        // double case: "2.5" gives 2.
        if (TextToDouble(text, d))
            return Variant(d).AsInt64();
        break;
    }
    default:
        break;
    }
    CastError(varInt64);
}

int32_t Variant::AsInteger() const
{
    // Stopped here so that the message names Integer; AsInt64 would name Int64 as the target.
    if (type_ == varNull || type_ == varArray)
        CastError(varInteger);
    const int64_t v = AsInt64();
    // The wider value is checked before it is narrowed: 2147483648 raises the overflow error
    // instead of wrapping to a negative number.
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        throw EVariantError(Format("Overflow while converting variant of type (%s) into type (%s)",
                                   {TypeName(type_), TypeName(varInteger)}));
    return static_cast<int32_t>(v);
}

double Variant::AsDouble() const
{
    switch (type_) {
    case varEmpty:
        return 0;
    case varInteger:
    case varInt64:
        return static_cast<double>(int_);
    case varBoolean:
        return int_ ? -1 : 0;
    case varDouble:
    case varDate:
        return double_;
    case varString:
    case varOleStr: {
        double d;
        if (TextToDouble(type_ == varString ? text_ : WideToAnsi(wide_), d))
            return d;
        break;
    }
    default:
        break;
    }
    CastError(varDouble);
}

bool Variant::AsBoolean() const
{
    switch (type_) {
    case varEmpty:
        return false;
    case varInteger:
    case varInt64:
    case varBoolean:
        return int_ != 0;
    case varDouble:
    case varDate:
        return double_ != 0;
    case varString:
    case varOleStr: {
        bool b;
        if (TextToBool(type_ == varString ? text_ : WideToAnsi(wide_), b))
            return b;
        break;
    }
    default:
        break;
    }
    CastError(varBoolean);
}

std::string Variant::AsString() const
{
    switch (type_) {
    case varEmpty:
        return {};
    case varInteger:
    case varInt64:
        return IntToStr(int_);
    case varBoolean:
        return int_ ? "True" : "False";
    case varDouble:
        return FloatToStr(double_);
    case varDate:
        return DateTimeToStr(double_);
    case varString:
        return text_;
    case varOleStr:
        return WideToAnsi(wide_);
    default:
        break;
    }
    CastError(varString);
}

std::u16string Variant::AsWideString() const
{
    // Returned as stored. The way through AsString would turn characters outside Windows-1252 into
    // question marks.
    if (type_ == varOleStr)
        return wide_;
    // As in AsInteger, caught early so that the message names OleStr and not String.
    if (type_ == varNull || type_ == varArray)
        CastError(varOleStr);
    return AnsiToWide(AsString());
}

TDateTime Variant::AsDateTime() const
{
    switch (type_) {
    case varEmpty:
        return 0;
    case varInteger:
    case varInt64:
        // The number is taken as the date value itself, without a change of unit.
        return static_cast<double>(int_);
    case varDouble:
    case varDate:
        return double_;
    case varString:
    case varOleStr: {
        TDateTime d;
        if (TryStrToDateTime(type_ == varString ? text_ : WideToAnsi(wide_), d))
            return d;
        break;
    }
    default:
        break;
    }
    CastError(varDate);
}

bool Variant::operator==(const Variant& other) const
{
    // No conversion takes place, so an Integer 1 equals neither an Int64 1 nor a Double 1.
    if (type_ != other.type_)
        return false;
    switch (type_) {
    case varEmpty:
    case varNull:
        // Two nulls are equal here, unlike in SQL.
        return true;
    case varDouble:
    case varDate:
        return double_ == other.double_;
    case varString:
        return text_ == other.text_;
    case varOleStr:
        return wide_ == other.wide_;
    case varArray:
        // Compares the lengths and then the items in order with this same operator, so nested
        // arrays are followed down.
        return *items_ == *other.items_;
    default:
        // Left for the types held in int_: Integer, Int64 and Boolean.
        return int_ == other.int_;
    }
}

// Only null is caught here, since AsString raises for it. Empty already reads as "", and an array
// still raises EVariantError.
std::string VarToStr(const Variant& v)
{
    return v.IsNull() ? std::string() : v.AsString();
}

std::u16string VarToWideStr(const Variant& v)
{
    return v.IsNull() ? std::u16string() : v.AsWideString();
}
