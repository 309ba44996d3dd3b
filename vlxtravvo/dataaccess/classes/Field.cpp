/*
 * Implements the base behaviour of fields and the list that links them to a dataset. Values pass
 * through GetData and SetData to the dataset, except while Validate runs, when GetData reads the
 * pending buffer. The base conversions either raise or build on another one, so a derived class
 * overrides just those it supports. Field and list point at each other: SetDataSet and the
 * destructor keep both sides in step, and Clear cuts the link before it frees a field.
 */
#include "Field.h"

#include "DBErrors.h"
#include "DataSet.h"
#include "SysText.h"
#include "SysUnicode.h"

#include <algorithm>
#include <cstring>

TField::TField(TComponent* owner) : TComponent(owner) {}

TField::~TField()
{
    if (TDataSet* dataSet = dataSet_) {
        // The field leaves the list and drops its pointer before Close, so a TFields::Clear during
        // closing cannot delete it a second time. Under TFields::Clear the pointer is already null
        // and this block is skipped.
        dataSet->Fields().Remove(this);
        dataSet_ = nullptr;
        if (dataSet->Active() && !dataSet->Destroying())
            dataSet->Close();
    }
}

void TField::SetDataSet(TDataSet* dataSet)
{
    if (dataSet == dataSet_)
        return;
    // Both datasets and the name are checked before anything changes, so an exception leaves the
    // field in its old list. Null for the new dataset just detaches it.
    if (dataSet_)
        dataSet_->CheckInactive();
    if (dataSet) {
        dataSet->CheckInactive();
        if (!fieldName_.empty() && dataSet->Fields().FindField(fieldName_))
            DatabaseErrorFmt(DBMessages::FieldDuplicateName, {fieldName_}, dataSet);
    }
    if (dataSet_)
        dataSet_->Fields().Remove(this);
    dataSet_ = dataSet;
    if (dataSet_)
        dataSet_->Fields().Add(this);
}

void TField::SetFieldName(const std::string& name)
{
    // A change of case alone is let through even while the dataset is open, since lookups by name
    // ignore case; the duplicate search would also find this field itself.
    if (dataSet_ && !AnsiSameText(name, fieldName_)) {
        dataSet_->CheckInactive();
        if (dataSet_->Fields().FindField(name))
            DatabaseErrorFmt(DBMessages::FieldDuplicateName, {name}, dataSet_);
    }
    fieldName_ = name;
}

void TField::SetFieldKind(TFieldKind kind)
{
    if (dataSet_)
        dataSet_->CheckInactive();
    fieldKind_ = kind;
}

void TField::SetSize(int32_t size)
{
    if (dataSet_)
        dataSet_->CheckInactive();
    CheckTypeSize(size);
    size_ = size;
}

void TField::CheckTypeSize(int32_t size)
{
    // The base class accepts only size 0; a class with a variable size has to override this, or
    // SetSize raises for it.
    if (size != 0)
        DatabaseError(DBMessages::FieldSizeInvalid);
}

int32_t TField::Index() const
{
    return dataSet_ ? dataSet_->Fields().IndexOf(this) : -1;
}

std::string TField::DisplayName() const
{
    return displayLabel_.empty() ? fieldName_ : displayLabel_;
}

bool TField::CanModify()
{
    return !readOnly_ && dataSet_ && dataSet_->CanModify();
}

bool TField::GetData(void* buffer, bool nativeFormat)
{
    if (!dataSet_)
        DatabaseErrorFmt(DBMessages::FieldNoDataSet, {DisplayName()});
    if (validating_) {
        // A null pending buffer means the field is about to become null, so the answer is false.
        // Without a target buffer only the presence of a value is reported, which is how GetIsNull
        // works inside OnValidate.
        if (!valueBuffer_)
            return false;
        if (buffer) {
            if (nativeFormat)
                std::memcpy(buffer, valueBuffer_, static_cast<size_t>(DataSize()));
            else
                dataSet_->DataConvert(this, valueBuffer_, buffer, false);
        }
        return true;
    }
    return dataSet_->GetFieldData(this, buffer, nativeFormat);
}

void TField::SetData(const void* buffer, bool nativeFormat)
{
    if (!dataSet_)
        DatabaseErrorFmt(DBMessages::FieldNoDataSet, {DisplayName()});
    dataSet_->SetFieldData(this, buffer, nativeFormat);
}

void TField::Validate(const void* buffer)
{
    if (!OnValidate)
        return;
    const void* saved = valueBuffer_;
    // GetData reads from this buffer while the handler runs, so OnValidate sees the new value
    // through the usual getters. The buffer belongs to the caller and is needed only until the
    // handler ends; the old pointer is put back on both ways out.
    valueBuffer_ = buffer;
    validating_ = true;
    try {
        OnValidate(this);
    } catch (...) {
        validating_ = false;
        valueBuffer_ = saved;
        throw;
    }
    validating_ = false;
    valueBuffer_ = saved;
}

void TField::Change()
{
    if (OnChange)
        OnChange(this);
}

void TField::Clear()
{
    SetData(nullptr);
}

void TField::SetAsVariant(const Variant& value)
{
    if (value.IsNull() || value.IsEmpty())
        Clear();
    else
        SetVarValue(value);
}

void TField::AccessError(const char* typeName) const
{
    // The getters that end in this call have no return statement, so it must always leave by an
    // exception.
    DatabaseErrorFmt(DBMessages::FieldAccessError, {DisplayName(), typeName});
}

void TField::RangeError(const std::string& value, const std::string& min, const std::string& max) const
{
    DatabaseErrorFmt(DBMessages::FieldRangeError, {value, DisplayName(), min, max});
}

bool TField::GetIsNull()
{
    return !GetData(nullptr);
}

std::string TField::GetAsString()
{
    AccessError("String");
}

std::u16string TField::GetAsWideString()
{
    // Wide text is derived from GetAsString, so a class that overrides only that one offers both
    // forms.
    return AnsiToWide(GetAsString());
}

int32_t TField::GetAsInteger()
{
    AccessError("Integer");
}

int64_t TField::GetAsLargeInt()
{
    return GetAsInteger();
}

double TField::GetAsFloat()
{
    AccessError("Float");
}

bool TField::GetAsBoolean()
{
    AccessError("Boolean");
}

TDateTime TField::GetAsDateTime()
{
    AccessError("DateTime");
}

Variant TField::GetAsVariant()
{
    AccessError("Variant");
}

void TField::SetAsString(const std::string&)
{
    AccessError("String");
}

void TField::SetAsWideString(const std::u16string& value)
{
    SetAsString(WideToAnsi(value));
}

void TField::SetAsInteger(int32_t)
{
    AccessError("Integer");
}

void TField::SetAsLargeInt(int64_t value)
{
    // The check must precede the cast, which would otherwise change the value: 3000000000 does not
    // fit 32 bits and raises a range error. Classes that hold 64-bit values need their own
    // override.
    if (value < INT32_MIN || value > INT32_MAX)
        RangeError(std::to_string(value), std::to_string(INT32_MIN), std::to_string(INT32_MAX));
    SetAsInteger(static_cast<int32_t>(value));
}

void TField::SetAsFloat(double)
{
    AccessError("Float");
}

void TField::SetAsBoolean(bool)
{
    AccessError("Boolean");
}

void TField::SetAsDateTime(TDateTime)
{
    AccessError("DateTime");
}

void TField::SetVarValue(const Variant&)
{
    AccessError("Variant");
}

TFields::~TFields()
{
    Clear();
}

TField* TFields::Fields(int32_t index) const
{
    if (index < 0 || index >= Count())
        throw EListError(Format("List index out of bounds (%d)", {index}));
    return list_[static_cast<size_t>(index)];
}

TField* TFields::FindField(const std::string& name) const
{
    for (TField* field : list_)
        if (AnsiSameText(field->FieldName(), name))
            return field;
    return nullptr;
}

TField* TFields::FieldByName(const std::string& name) const
{
    TField* field = FindField(name);
    if (!field)
        DatabaseErrorFmt(DBMessages::FieldNotFound, {name}, dataSet_);
    return field;
}

TField* TFields::FieldByNumber(int32_t fieldNo) const
{
    // Numbers are unique only for bound data columns; asking for 0 or -1 gives the first unbound
    // or calculated field.
    for (TField* field : list_)
        if (field->FieldNo() == fieldNo)
            return field;
    return nullptr;
}

int32_t TFields::IndexOf(const TField* field) const
{
    const auto it = std::find(list_.begin(), list_.end(), field);
    return it == list_.end() ? -1 : static_cast<int32_t>(it - list_.begin());
}

void TFields::Clear()
{
    while (!list_.empty()) {
        TField* field = list_.back();
        list_.pop_back();
        // With the pointer cleared, the field's destructor neither searches this list nor closes
        // the dataset. The field has also left the list already, so the loop goes on with a valid
        // last item.
        field->dataSet_ = nullptr;
        delete field;
    }
}

void TFields::Add(TField* field)
{
    // Does not look for duplicates; SetDataSet has checked the name and the old membership by
    // then.
    list_.push_back(field);
}

void TFields::Remove(TField* field)
{
    list_.erase(std::remove(list_.begin(), list_.end(), field), list_.end());
}
