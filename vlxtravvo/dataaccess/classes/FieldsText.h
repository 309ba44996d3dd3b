// Text fields. A string field's buffer is the 8-bit (Windows-1252) text
// with a terminating zero, Size + 1 bytes; a wide string field's is UTF-16
// text with a terminating zero, Size + 1 characters. Setting a longer text
// keeps its first Size characters. An empty text is a value for a string
// field, and null for a wide string field.
#pragma once

#include "Field.h"

class TStringField : public TField {
public:
    explicit TStringField(TComponent* owner);
    int32_t DataSize() const override { return Size() + 1; }
    // The text, or false for null.
    bool GetValue(std::string& value);

    void SetAsString(const std::string& value) override;
    void SetAsInteger(int32_t value) override;
    void SetAsLargeInt(int64_t value) override;
    void SetAsFloat(double value) override;
    void SetAsBoolean(bool value) override;
    void SetAsDateTime(TDateTime value) override;

protected:
    void CheckTypeSize(int32_t size) override;
    std::string GetAsString() override;
    int32_t GetAsInteger() override;
    int64_t GetAsLargeInt() override;
    double GetAsFloat() override;
    // True for a text starting with T, t, Y or y.
    bool GetAsBoolean() override;
    TDateTime GetAsDateTime() override;
    Variant GetAsVariant() override;
    void SetVarValue(const Variant& value) override;
};

class TWideStringField : public TField {
public:
    explicit TWideStringField(TComponent* owner);
    int32_t DataSize() const override { return (Size() + 1) * 2; }
    bool GetValue(std::u16string& value);

    void SetAsString(const std::string& value) override;
    // An empty text clears the field.
    void SetAsWideString(const std::u16string& value) override;
    void SetAsInteger(int32_t value) override;
    void SetAsFloat(double value) override;

protected:
    void CheckTypeSize(int32_t size) override;
    std::string GetAsString() override;
    std::u16string GetAsWideString() override;
    int32_t GetAsInteger() override;
    double GetAsFloat() override;
    Variant GetAsVariant() override;
    void SetVarValue(const Variant& value) override;
};

// A GUID as its 38-character text with braces.
class TGuidField : public TStringField {
public:
    explicit TGuidField(TComponent* owner);

protected:
    // Only 38.
    void CheckTypeSize(int32_t size) override;
};
