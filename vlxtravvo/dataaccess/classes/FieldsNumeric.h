// Numeric and Boolean fields. Buffers: integer fields hold a 32-bit signed
// value (smallint 16-bit signed, word 16-bit unsigned), large integers
// 64-bit, float and currency fields a double, Boolean fields a 16-bit value
// (0 false, anything else true; true is written as 1). Null reads as 0 (or
// false) through AsInteger, AsFloat and AsBoolean and as "" through
// AsString; setting an empty or blank text clears the field. Values outside
// a field's range raise "%s is not a valid value for field '%s'. The allowed
// range is %s to %s".
#pragma once

#include "Field.h"

class TNumericField : public TField {
public:
    explicit TNumericField(TComponent* owner) : TField(owner) {}
};

class TIntegerField : public TNumericField {
public:
    explicit TIntegerField(TComponent* owner);
    int32_t DataSize() const override { return width_; }
    bool GetValue(int64_t& value);
    // An explicit range for integer fields (both 0: none); smallint and
    // word fields always check their type's range.
    int64_t MinValue() const { return minValue_; }
    int64_t MaxValue() const { return maxValue_; }
    void SetMinValue(int64_t value) { minValue_ = value; }
    void SetMaxValue(int64_t value) { maxValue_ = value; }

    void SetAsString(const std::string& value) override;
    void SetAsInteger(int32_t value) override;
    void SetAsLargeInt(int64_t value) override;
    void SetAsFloat(double value) override;

protected:
    // Width of the buffer (2 or 4) and whether it is signed.
    TIntegerField(TComponent* owner, TFieldType type, int32_t width, bool isSigned);
    std::string GetAsString() override;
    int32_t GetAsInteger() override;
    int64_t GetAsLargeInt() override;
    double GetAsFloat() override;
    Variant GetAsVariant() override;
    void SetVarValue(const Variant& value) override;

private:
    void CheckRange(int64_t value) const;
    int32_t width_;
    bool signed_;
    int64_t minValue_ = 0;
    int64_t maxValue_ = 0;
};

class TSmallintField : public TIntegerField {
public:
    explicit TSmallintField(TComponent* owner) : TIntegerField(owner, Db::ftSmallint, 2, true) {}
};

class TWordField : public TIntegerField {
public:
    explicit TWordField(TComponent* owner) : TIntegerField(owner, Db::ftWord, 2, false) {}
};

class TAutoIncField : public TIntegerField {
public:
    explicit TAutoIncField(TComponent* owner) : TIntegerField(owner, Db::ftAutoInc, 4, true) {}
};

class TLargeintField : public TNumericField {
public:
    explicit TLargeintField(TComponent* owner);
    int32_t DataSize() const override { return 8; }
    bool GetValue(int64_t& value);

    void SetAsString(const std::string& value) override;
    void SetAsInteger(int32_t value) override;
    void SetAsLargeInt(int64_t value) override;
    void SetAsFloat(double value) override;

protected:
    std::string GetAsString() override;
    // A value outside 32 bits raises the range error.
    int32_t GetAsInteger() override;
    int64_t GetAsLargeInt() override;
    double GetAsFloat() override;
    Variant GetAsVariant() override;
    void SetVarValue(const Variant& value) override;
};

class TFloatField : public TNumericField {
public:
    explicit TFloatField(TComponent* owner);
    int32_t DataSize() const override { return 8; }
    bool GetValue(double& value);
    // Significant digits for display, 2 to 15 (default 15).
    int32_t Precision() const { return precision_; }
    void SetPrecision(int32_t precision);

    void SetAsString(const std::string& value) override;
    void SetAsInteger(int32_t value) override;
    void SetAsLargeInt(int64_t value) override;
    void SetAsFloat(double value) override;

protected:
    TFloatField(TComponent* owner, TFieldType type);
    std::string GetAsString() override;
    int32_t GetAsInteger() override;
    int64_t GetAsLargeInt() override;
    double GetAsFloat() override;
    Variant GetAsVariant() override;
    void SetVarValue(const Variant& value) override;

private:
    int32_t precision_ = 15;
};

class TCurrencyField : public TFloatField {
public:
    explicit TCurrencyField(TComponent* owner) : TFloatField(owner, Db::ftCurrency) {}
};

class TBooleanField : public TField {
public:
    explicit TBooleanField(TComponent* owner);
    int32_t DataSize() const override { return 2; }
    bool GetValue(bool& value);

    void SetAsBoolean(bool value) override;
    // "True" and "False" or any beginning of them (without regard to case);
    // anything else raises "'%s' is not a valid boolean value for field
    // '%s'".
    void SetAsString(const std::string& value) override;

protected:
    bool GetAsBoolean() override;
    std::string GetAsString() override;
    Variant GetAsVariant() override;
    void SetVarValue(const Variant& value) override;
};
