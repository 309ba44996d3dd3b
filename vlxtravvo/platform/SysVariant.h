// Variant: the run-time's tagged value for data-access code (field values,
// key values of Locate and Lookup): empty (unassigned), null, 32- and 64-bit
// integers, double, Boolean, 8-bit text (Windows-1252), wide text (UTF-16),
// date-time, and arrays of variants.
//
// Conversions follow the run-time: empty reads as 0, "" or false; null
// cannot be converted (EVariantError "Could not convert variant of type
// (Null) into type (Integer)"), except by VarToStr, which gives "". Numbers
// and dates become text in the C conventions (FloatToStr, DateTimeToStr);
// text becomes a number only when it is one. True converts to the integer
// -1, any number other than 0 to true; the texts "True" and "False" (any
// case) are Booleans.
#pragma once

#include "SysExceptions.h"
#include "SysObject.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

VLX_DECLARE_EXCEPTION(EVariantError, Exception);

enum TVarType {
    varEmpty,
    varNull,
    varInteger,
    varInt64,
    varDouble,
    varBoolean,
    varString,
    varOleStr,
    varDate,
    varArray
};

class Variant {
public:
    Variant() = default;
    Variant(int32_t v) : type_(varInteger), int_(v) {}
    Variant(int64_t v) : type_(varInt64), int_(v) {}
    Variant(double v) : type_(varDouble), double_(v) {}
    Variant(bool v) : type_(varBoolean), int_(v ? 1 : 0) {}
    Variant(const char* v) : type_(varString), text_(v ? v : "") {}
    Variant(const std::string& v) : type_(varString), text_(v) {}
    Variant(const char16_t* v) : type_(varOleStr), wide_(v ? v : u"") {}
    Variant(const std::u16string& v) : type_(varOleStr), wide_(v) {}

    static Variant Null();
    static Variant Unassigned() { return Variant(); }
    static Variant FromDateTime(TDateTime v);
    // VarArrayOf: an array with the items in order, indexed from 0.
    static Variant ArrayOf(std::vector<Variant> items);

    TVarType VarType() const { return type_; }
    bool IsNull() const { return type_ == varNull; }
    bool IsEmpty() const { return type_ == varEmpty; }
    bool IsArray() const { return type_ == varArray; }
    // Arrays: number of items, the highest index, an item (EVariantError
    // "Variant or safe array index out of bounds" for a bad index).
    int32_t ArrayCount() const;
    int32_t ArrayHighBound() const { return ArrayCount() - 1; }
    const Variant& Item(int32_t index) const;

    int32_t AsInteger() const;
    int64_t AsInt64() const;
    double AsDouble() const;
    bool AsBoolean() const;
    std::string AsString() const;
    std::u16string AsWideString() const;
    TDateTime AsDateTime() const;

    // Same type and same value (arrays item by item).
    bool operator==(const Variant& other) const;

    // "Empty", "Null", "Integer", "Int64", "Double", "Boolean", "String",
    // "OleStr", "Date", "Array".
    static const char* TypeName(TVarType type);

private:
    [[noreturn]] void CastError(TVarType target) const;

    TVarType type_ = varEmpty;
    int64_t int_ = 0;
    double double_ = 0;
    std::string text_;
    std::u16string wide_;
    std::shared_ptr<const std::vector<Variant>> items_;
};

Variant VarArrayOf(std::initializer_list<Variant> items);
inline bool VarIsNull(const Variant& v)
{
    return v.IsNull();
}
inline bool VarIsEmpty(const Variant& v)
{
    return v.IsEmpty();
}
inline bool VarIsArray(const Variant& v)
{
    return v.IsArray();
}
// Empty and null give "".
std::string VarToStr(const Variant& v);
std::u16string VarToWideStr(const Variant& v);
