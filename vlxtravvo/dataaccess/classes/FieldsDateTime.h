// Date and time fields. They work in TDateTime and read and write with
// the non-native format, so the dataset converts (TDataSet::DataConvert)
// between TDateTime and the native buffers: a date field's native buffer is
// the 32-bit day count (1 = 0001-01-01), a time field's the 32-bit
// milliseconds since midnight, a date-time field's the double milliseconds
// of the time stamp (TimeStampToMSecs). Texts use the fixed date and time
// forms of the run-time (DateToStr, TimeToStr, DateTimeToStr).
#pragma once

#include "Field.h"

class TDateTimeField : public TField {
public:
    explicit TDateTimeField(TComponent* owner);
    int32_t DataSize() const override;
    bool GetValue(TDateTime& value);

    void SetAsDateTime(TDateTime value) override;
    void SetAsFloat(double value) override;
    void SetAsString(const std::string& value) override;

protected:
    TDateTimeField(TComponent* owner, TFieldType type);
    TDateTime GetAsDateTime() override;
    double GetAsFloat() override;
    std::string GetAsString() override;
    Variant GetAsVariant() override;
    void SetVarValue(const Variant& value) override;
};

class TDateField : public TDateTimeField {
public:
    explicit TDateField(TComponent* owner) : TDateTimeField(owner, Db::ftDate) {}
};

class TTimeField : public TDateTimeField {
public:
    explicit TTimeField(TComponent* owner) : TDateTimeField(owner, Db::ftTime) {}
};
