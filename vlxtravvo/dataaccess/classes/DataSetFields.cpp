// TDataSet: field definitions and fields, binding, calculated fields, and
// the conversions between field buffers.
#include "DBErrors.h"
#include "DataSet.h"
#include "SysDateTime.h"
#include "SysText.h"
#include "TStream.h"
#include "TStringList.h"

#include <cstring>

namespace {

// Whether a field of one type may stand for a definition of the other.
bool Compatible(TFieldType fieldType, TFieldType defType)
{
    auto in = [](TFieldType t, std::initializer_list<TFieldType> set) {
        for (TFieldType s : set)
            if (t == s)
                return true;
        return false;
    };
    if (fieldType == defType)
        return true;
    if (in(fieldType, {Db::ftString, Db::ftFixedChar}) && in(defType, {Db::ftString, Db::ftFixedChar}))
        return true;
    if (in(fieldType, {Db::ftWideString, Db::ftFixedWideChar})
        && in(defType, {Db::ftWideString, Db::ftFixedWideChar}))
        return true;
    // The groups do not mix: ftAutoInc may stand for ftInteger, but ftString may not stand for
    // ftWideString.
    return in(fieldType, {Db::ftInteger, Db::ftAutoInc}) && in(defType, {Db::ftInteger, Db::ftAutoInc});
}

template <typename T> T Load(const void* p)
{
    // Copying bytes lets p point at any offset in a raw buffer, whatever alignment T needs.
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T> void Store(void* p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

} // namespace

void TDataSet::InitFieldDefs()
{
    if (IsCursorOpen()) {
        InternalInitFieldDefs();
        return;
    }
    // With no cursor open, one is opened just for this call and closed again whether or not
    // opening it throws.
    try {
        OpenCursor(true);
    } catch (...) {
        CloseCursor();
        throw;
    }
    CloseCursor();
}

void TDataSet::CreateFields()
{
    for (int32_t i = 0; i < fieldDefs_->Count(); ++i) {
        TFieldDef* def = fieldDefs_->Items(i);
        if (def->DataType() == Db::ftUnknown)
            continue;
        // Hidden columns get a field only when HiddenFields is set on the definitions.
        if (def->Attributes().Contains(faHiddenCol) && !fieldDefs_->HiddenFields)
            continue;
        def->CreateField(this);
    }
}

void TDataSet::DestroyFields()
{
    fields_->Clear();
}

void TDataSet::BindFields(bool binding)
{
    // The layout is rebuilt from zero on each call, so binding twice does not add the sizes up.
    // Unbinding leaves all three values cleared.
    calcFieldsSize_ = 0;
    blobFieldCount_ = 0;
    internalCalcFields_ = false;
    for (int32_t i = 0; i < fields_->Count(); ++i) {
        TField* field = fields_->Fields(i);
        if (!binding) {
            field->Bind(false);
            field->fieldNo_ = 0;
            continue;
        }
        if (field->FieldKind() == fkCalculated || field->FieldKind() == fkLookup) {
            // These fields have no column in the definitions, hence -1. They are packed one after
            // another in the calculated area, each taking its data size plus one byte: sizes 4 and
            // 8 give offsets 0 and 5 and a total of 14.
            field->fieldNo_ = -1;
            field->offset_ = calcFieldsSize_;
            calcFieldsSize_ += field->DataSize() + 1;
        } else {
            auto* def
                = static_cast<TFieldDef*>(static_cast<TDefCollection&>(*fieldDefs_).Find(field->FieldName()));
            // A missing definition or an incompatible type throws in mid-loop, when earlier fields
            // are already bound.
            if (!def)
                DatabaseErrorFmt(DBMessages::FieldNotFound, {field->DisplayName()}, this);
            if (!Compatible(field->DataType(), def->DataType()))
                DatabaseErrorFmt(
                    DBMessages::FieldTypeMismatch,
                    {field->DisplayName(), FieldTypeName(field->DataType()), FieldTypeName(def->DataType())},
                    this);
            // Lets GetCalcFields run even when calcFieldsSize_ is 0.
            if (field->FieldKind() == fkInternalCalc)
                internalCalcFields_ = true;
            if (field->IsBlob()) {
                field->size_ = def->Size();
                // For a blob field the offset is an index among the blob fields, 0, 1 and so on,
                // not a byte position.
                field->offset_ = blobFieldCount_++;
            }
            field->fieldNo_ = def->FieldNo();
        }
        field->Bind(true);
    }
}

void TDataSet::GetFieldNames(TStrings& list) const
{
    list.Clear();
    // Existing fields take precedence; the definitions are brought up to date and listed only when
    // there are none.
    if (fields_->Count() > 0) {
        for (int32_t i = 0; i < fields_->Count(); ++i)
            list.Add(fields_->Fields(i)->FieldName());
        return;
    }
    fieldDefs_->Update();
    fieldDefs_->GetItemNames(list);
}

void TDataSet::GetFieldList(std::vector<TField*>& list, const std::string& fieldNames) const
{
    list.clear();
    size_t start = 0;
    // The bound includes size() itself, which is harmless because blank names are skipped. "A; B"
    // yields A and B, while "A;" makes a second pass over an empty piece and yields only A.
    while (start <= fieldNames.size()) {
        size_t end = fieldNames.find(';', start);
        if (end == std::string::npos)
            end = fieldNames.size();
        const std::string name = Trim(fieldNames.substr(start, end - start));
        if (!name.empty())
            list.push_back(FieldByName(name));
        start = end + 1;
    }
}

TFieldClass TDataSet::GetFieldClass(TFieldType type)
{
    return DefaultFieldClass(type);
}

bool TDataSet::GetFieldData(TField*, void*)
{
    // The overload with nativeFormat passes this false on and leaves the caller's buffer
    // unwritten.
    return false;
}

bool TDataSet::GetFieldData(TField* field, void* buffer, bool nativeFormat)
{
    // A null buffer leaves nothing to convert into, so the request goes straight to the
    // two-argument overload.
    if (nativeFormat || !buffer)
        return GetFieldData(field, buffer);
    // Room for the native form and for the TDateTime form.
    std::vector<uint8_t> native(static_cast<size_t>(std::max(field->DataSize(), 8)) + 2, 0);
    if (!GetFieldData(field, native.data()))
        return false;
    DataConvert(field, native.data(), buffer, false);
    return true;
}

void TDataSet::SetFieldData(TField* field, const void* buffer, bool nativeFormat)
{
    if (nativeFormat || !buffer) {
        SetFieldData(field, buffer);
        return;
    }
    // Sized by the larger of the field's data and an 8-byte double, plus two: a data size of 4
    // gives 10 bytes.
    std::vector<uint8_t> native(static_cast<size_t>(std::max(field->DataSize(), 8)) + 2, 0);
    DataConvert(field, buffer, native.data(), true);
    SetFieldData(field, native.data());
}

void TDataSet::DataConvert(TField* field, const void* source, void* dest, bool toNative)
{
    // The non-native side of the date and time types is a double counting days. Natively a date is
    // a 32-bit day number, a time is 32-bit milliseconds since midnight, and a date with time is a
    // double of milliseconds. Noon as ftTime is 0.5 on one side and 43200000 on the other.
    switch (field->DataType()) {
    case Db::ftDate:
        // Only the day part survives; a time of day in the source is dropped.
        if (toNative)
            Store<int32_t>(dest, DateTimeToTimeStamp(Load<double>(source)).Date);
        else
            Store<double>(dest, TimeStampToDateTime(TTimeStamp {0, Load<int32_t>(source)}));
        break;
    case Db::ftTime:
        if (toNative)
            Store<int32_t>(dest, DateTimeToTimeStamp(Load<double>(source)).Time);
        else
            Store<double>(dest, static_cast<double>(Load<int32_t>(source)) / MSecsPerDay);
        break;
    case Db::ftDateTime:
        if (toNative)
            Store<double>(dest, TimeStampToMSecs(DateTimeToTimeStamp(Load<double>(source))));
        else
            Store<double>(dest, TimeStampToDateTime(MSecsToTimeStamp(Load<double>(source))));
        break;
    default:
        // Other types have the same form on both sides, so both buffers must hold DataSize()
        // bytes.
        std::memcpy(dest, source, static_cast<size_t>(field->DataSize()));
        break;
    }
}

std::unique_ptr<TStream> TDataSet::CreateBlobStream(TField*, TBlobStreamMode)
{
    return nullptr;
}

bool TDataSet::GetCurrentRecord(TRecordBuffer)
{
    return false;
}

void TDataSet::InitRecord(TRecordBuffer buffer)
{
    InternalInitRecord(buffer);
    ClearCalcFields(buffer);
    // Has to come before the callers' own marking: Append, and Insert into an empty set, replace
    // this flag with bfEOF or bfBOF.
    SetBookmarkFlag(buffer, bfInserted);
}

void TDataSet::GetCalcFields(TRecordBuffer buffer)
{
    if (calcFieldsSize_ == 0 && !internalCalcFields_)
        return;
    // The state is switched only while the fields are calculated and is put back on both paths;
    // otherwise an exception from OnCalcFields would strand the dataset in dsCalcFields.
    const TDataSetState saved = SetTempState(dsCalcFields);
    try {
        CalculateFields(buffer);
    } catch (...) {
        RestoreState(saved);
        throw;
    }
    RestoreState(saved);
}

void TDataSet::CalculateFields(TRecordBuffer buffer)
{
    calcBuffer_ = buffer;
    // In dsInternalCalc the calculated values already in the buffer are kept instead of being
    // cleared before the event.
    if (state_ != dsInternalCalc && IsCursorOpen())
        ClearCalcFields(calcBuffer_);
    Fire(OnCalcFields, this);
}

void TDataSet::UpdateCalcFields()
{
    if (state_ == dsSetKey)
        return;
    // Internally calculated fields are refreshed whatever autoCalcFields_ says; that switch
    // governs only datasets without them.
    if (internalCalcFields_)
        RefreshInternalCalcFields(ActiveBuffer());
    else if (calcFieldsSize_ > 0 && autoCalcFields_)
        GetCalcFields(ActiveBuffer());
}
