// Fields: the components through which values of a dataset's current record
// are read and written. A field holds no value of its own: GetData and
// SetData ask its dataset (TDataSet::GetFieldData / SetFieldData), which
// copies the value between its record buffer and a field buffer. The field
// buffer's layout is the field class's (DataSize bytes, "native format");
// date and time fields work in TDateTime and let the dataset convert
// (DataConvert).
//
// The AsString/AsInteger/... getters call the protected virtual GetAs...;
// the setters are virtual. A conversion a class does not offer raises
// EDatabaseError "Cannot access field '%s' as type %s". SetAsVariant clears
// the field for null or empty and hands every other value to SetVarValue.
//
// TFields is a dataset's list of fields. It does not own them; Clear frees
// them all (the dataset's default fields, or all fields when the dataset
// goes).
#pragma once

#include "DBTypes.h"
#include "SysVariant.h"
#include "TComponent.h"

#include <functional>
#include <string>
#include <vector>

class TField;
using TFieldClass = TField* (*)(TComponent* owner);
using TFieldNotifyEvent = std::function<void(TField*)>;

class TField : public TComponent {
public:
    explicit TField(TComponent* owner);
    ~TField() override;

    TDataSet* DataSet() const { return dataSet_; }
    // Leaves the old dataset's field list and joins the new one's; both
    // datasets must be closed, and a field name the new dataset already has
    // raises "Duplicate field name '%s'".
    void SetDataSet(TDataSet* dataSet);
    const std::string& FieldName() const { return fieldName_; }
    void SetFieldName(const std::string& name);
    // The column number while the dataset is open (set by binding), -1 for
    // calculated fields, 0 while unbound.
    int32_t FieldNo() const { return fieldNo_; }
    TFieldKind FieldKind() const { return fieldKind_; }
    void SetFieldKind(TFieldKind kind);
    bool Calculated() const { return fieldKind_ == fkCalculated; }
    TFieldType DataType() const { return dataType_; }
    int32_t Size() const { return size_; }
    // Checked by the class (CheckTypeSize); the dataset must be closed.
    void SetSize(int32_t size);
    // Bytes of the field buffer.
    virtual int32_t DataSize() const { return 0; }
    // Place in the calculated-fields area of a record buffer (calculated
    // fields), or the blob number (blob fields); set by binding.
    int32_t Offset() const { return offset_; }
    // Position in the dataset's field list; -1 without a dataset.
    int32_t Index() const;
    virtual bool IsBlob() const { return false; }

    bool Required() const { return required_; }
    void SetRequired(bool value) { required_ = value; }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value) { readOnly_ = value; }
    bool Visible() const { return visible_; }
    void SetVisible(bool value) { visible_ = value; }
    const std::string& DisplayLabel() const { return displayLabel_; }
    void SetDisplayLabel(const std::string& label) { displayLabel_ = label; }
    // The label, else the field name.
    std::string DisplayName() const;
    // Not read-only, and the dataset can be modified.
    bool CanModify();

    bool IsNull() { return GetIsNull(); }
    std::string AsString() { return GetAsString(); }
    virtual void SetAsString(const std::string& value);
    std::u16string AsWideString() { return GetAsWideString(); }
    virtual void SetAsWideString(const std::u16string& value);
    int32_t AsInteger() { return GetAsInteger(); }
    virtual void SetAsInteger(int32_t value);
    int64_t AsLargeInt() { return GetAsLargeInt(); }
    virtual void SetAsLargeInt(int64_t value);
    double AsFloat() { return GetAsFloat(); }
    virtual void SetAsFloat(double value);
    bool AsBoolean() { return GetAsBoolean(); }
    virtual void SetAsBoolean(bool value);
    TDateTime AsDateTime() { return GetAsDateTime(); }
    virtual void SetAsDateTime(TDateTime value);
    Variant AsVariant() { return GetAsVariant(); }
    void SetAsVariant(const Variant& value);
    Variant Value() { return GetAsVariant(); }
    void SetValue(const Variant& value) { SetAsVariant(value); }
    // Sets the field to null.
    virtual void Clear();

    // Copies the value into the buffer (when given) and answers whether the
    // field has one. Inside OnValidate the value being validated is read.
    bool GetData(void* buffer, bool nativeFormat = true);
    // Hands the value (nullptr for null) to the dataset. A field without a
    // dataset raises "Field '%s' has no dataset".
    void SetData(const void* buffer, bool nativeFormat = true);
    // Runs OnValidate with the value about to be written (native format).
    virtual void Validate(const void* buffer);

    TFieldNotifyEvent OnChange;
    TFieldNotifyEvent OnValidate;

protected:
    friend class TDataSet;
    friend class TFields;

    void SetDataType(TFieldType type) { dataType_ = type; }
    // Raises "Invalid field size" when the class cannot have the size.
    virtual void CheckTypeSize(int32_t size);
    // The dataset binds (true) its fields when it opens and unbinds them
    // when it closes.
    virtual void Bind(bool) {}
    // Called by the dataset after the value changed.
    virtual void Change();

    virtual bool GetIsNull();
    virtual std::string GetAsString();
    virtual std::u16string GetAsWideString();
    virtual int32_t GetAsInteger();
    virtual int64_t GetAsLargeInt();
    virtual double GetAsFloat();
    virtual bool GetAsBoolean();
    virtual TDateTime GetAsDateTime();
    virtual Variant GetAsVariant();
    virtual void SetVarValue(const Variant& value);
    [[noreturn]] void AccessError(const char* typeName) const;
    // "%s is not a valid value for field '%s'. The allowed range is %s to %s".
    [[noreturn]] void RangeError(const std::string& value, const std::string& min,
                                 const std::string& max) const;

private:
    TDataSet* dataSet_ = nullptr;
    std::string fieldName_;
    std::string displayLabel_;
    TFieldType dataType_ = Db::ftUnknown;
    TFieldKind fieldKind_ = fkData;
    int32_t fieldNo_ = 0;
    int32_t size_ = 0;
    int32_t offset_ = 0;
    bool required_ = false;
    bool readOnly_ = false;
    bool visible_ = true;
    bool validating_ = false;
    const void* valueBuffer_ = nullptr;
};

class TFields : public TObject {
public:
    explicit TFields(TDataSet* dataSet) : dataSet_(dataSet) {}
    ~TFields() override;
    TFields(const TFields&) = delete;
    TFields& operator=(const TFields&) = delete;

    TDataSet* DataSet() const { return dataSet_; }
    int32_t Count() const { return static_cast<int32_t>(list_.size()); }
    // A bad index raises EListError.
    TField* Fields(int32_t index) const;
    TField* operator[](int32_t index) const { return Fields(index); }
    // By name without regard to case; nullptr when none.
    TField* FindField(const std::string& name) const;
    // "Field '%s' not found" (with the dataset's name) when none.
    TField* FieldByName(const std::string& name) const;
    TField* FieldByNumber(int32_t fieldNo) const;
    int32_t IndexOf(const TField* field) const;
    // Frees every field.
    void Clear();

private:
    friend class TField;
    void Add(TField* field);
    void Remove(TField* field);

    TDataSet* dataSet_;
    std::vector<TField*> list_;
};

// The class the layer creates for a field type (nullptr for types without
// one), and the type's name as messages show it ("String", "Integer" ...).
TFieldClass DefaultFieldClass(TFieldType type);
const char* FieldTypeName(TFieldType type);

template <typename T> TField* CreateFieldOf(TComponent* owner)
{
    return new T(owner);
}
