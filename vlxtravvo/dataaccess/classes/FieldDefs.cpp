/*
 * Keeps a dataset's column definitions and turns them into field components. The collection makes
 * its items through the factory passed to its base, and they are filled either by the dataset
 * during Update or one at a time by Add. The setters store a value and report it with Changed(),
 * so Add and Assign wrap their work in an update. CreateField reads the finished definition and
 * builds the matching field from it.
 */
#include "FieldDefs.h"

#include "DBErrors.h"
#include "DataSet.h"
#include "Field.h"
#include "FieldsNumeric.h"

namespace {

// Types whose fields take their size from the definition (a GUID field
// always holds 38 characters).
bool HasVariableSize(TFieldType type)
{
    switch (type) {
    case Db::ftString:
    case Db::ftFixedChar:
    case Db::ftWideString:
    case Db::ftFixedWideChar:
    case Db::ftBytes:
    case Db::ftVarBytes:
    case Db::ftBlob:
    case Db::ftMemo:
    case Db::ftGraphic:
    case Db::ftFmtMemo:
    case Db::ftTypedBinary:
    case Db::ftWideMemo:
        return true;
    default:
        return false;
    }
}

} // namespace

TFieldDef::TFieldDef(TCollection* collection) : TNamedItem(nullptr)
{
    SetCollection(collection);
}

void TFieldDef::SetDataType(TFieldType type)
{
    dataType_ = type;
    Changed();
}

void TFieldDef::SetSize(int32_t size)
{
    size_ = size;
    Changed();
}

void TFieldDef::SetPrecision(int32_t precision)
{
    precision_ = precision;
    Changed();
}

void TFieldDef::SetAttributes(TFieldAttributes attributes)
{
    attributes_ = attributes;
    Changed();
}

// Zero or a negative number counts as not given. The third definition (index 2) then answers 3,
// and its answer shifts if its position does; after SetFieldNo(7) it stays 7.
int32_t TFieldDef::FieldNo() const
{
    return fieldNo_ > 0 ? fieldNo_ : Index() + 1;
}

void TFieldDef::SetFieldNo(int32_t fieldNo)
{
    fieldNo_ = fieldNo;
    Changed();
}

void TFieldDef::SetInternalCalcField(bool value)
{
    internalCalcField_ = value;
    Changed();
}

void TFieldDef::SetRequired(bool required)
{
    if (required)
        attributes_.Include(faRequired);
    else
        attributes_.Exclude(faRequired);
    Changed();
}

TFieldDefs* TFieldDef::FieldDefs() const
{
    return dynamic_cast<TFieldDefs*>(Collection());
}

// Null when the definition has no collection or sits in one that is not a TFieldDefs.
TDataSet* TFieldDef::DataSet() const
{
    TFieldDefs* defs = FieldDefs();
    return defs ? defs->DataSet() : nullptr;
}

TField* TFieldDef::CreateField(TComponent* owner)
{
    TDataSet* dataSet = DataSet();
    // A definition without a dataset can still make a field, from the default class of its type.
    const TFieldClass fieldClass = dataSet ? dataSet->GetFieldClass(dataType_) : DefaultFieldClass(dataType_);
    if (!fieldClass)
        DatabaseErrorFmt(DBMessages::FieldUnknownType, {Name()}, dataSet);
    TField* field = fieldClass(owner);
    try {
        // Fixed-size types keep the size their constructor set: TGuidField, for one, refuses
        // anything but 38, while size_ may still be 0 here.
        if (HasVariableSize(dataType_))
            field->SetSize(size_);
        field->SetFieldName(Name());
        field->SetRequired(Required());
        field->SetReadOnly(attributes_.Contains(faReadonly));
        field->SetVisible(!attributes_.Contains(faHiddenCol));
        if (internalCalcField_)
            field->SetFieldKind(fkInternalCalc);
        // A precision of 0 means none was given. Passing it on would be raised to 2 by
        // SetPrecision and replace the default of 15 digits.
        if (auto* floatField = dynamic_cast<TFloatField*>(field); floatField && precision_ > 0)
            floatField->SetPrecision(precision_);
        // Joining comes last, so the dataset receives a field whose name, size and flags are
        // already set.
        field->SetDataSet(dataSet);
    } catch (...) {
        delete field;
        throw;
    }
    return field;
}

void TFieldDef::Assign(TPersistent* source)
{
    auto* other = dynamic_cast<TFieldDef*>(source);
    if (!other) {
        TNamedItem::Assign(source);
        return;
    }
    // The values below are copied straight into the members and reported by one Changed(); the
    // field number stays the target's own.
    TCollectionUpdateGuard updates(Collection());
    SetName(other->Name());
    dataType_ = other->dataType_;
    size_ = other->size_;
    precision_ = other->precision_;
    attributes_ = other->attributes_;
    internalCalcField_ = other->internalCalcField_;
    Changed();
}

// The factory makes the items TFieldDef objects, which the static_casts in AddFieldDef, Items and
// Find rely on.
TFieldDefs::TFieldDefs(TDataSet* dataSet)
    : TDefCollection(dataSet, dataSet, [](TCollection* c) { return new TFieldDef(c); })
{
}

TFieldDef* TFieldDefs::Add(const std::string& name, TFieldType dataType, int32_t size, bool required)
{
    // Checked before an item exists, so a duplicate name leaves the collection as it was.
    if (IndexOf(name) >= 0)
        DatabaseErrorFmt(DBMessages::FieldDuplicateName, {name}, DataSet());
    TFieldDef* def = AddFieldDef();
    try {
        BeginUpdate();
        def->SetName(name);
        def->SetDataType(dataType);
        def->SetSize(size);
        def->SetRequired(required);
        EndUpdate();
    } catch (...) {
        // Balances BeginUpdate before the half-filled definition is dropped and the error passed
        // on.
        EndUpdate();
        delete def;
        throw;
    }
    return def;
}

TFieldDef* TFieldDefs::AddFieldDef()
{
    return static_cast<TFieldDef*>(TCollection::Add());
}

TFieldDef* TFieldDefs::Items(int32_t index) const
{
    return static_cast<TFieldDef*>(TCollection::Items(index));
}

TFieldDef* TFieldDefs::Find(const std::string& name) const
{
    auto* def = static_cast<TFieldDef*>(TDefCollection::Find(name));
    if (!def)
        DatabaseErrorFmt(DBMessages::FieldNotFound, {name}, DataSet());
    return def;
}

void TFieldDefs::Update()
{
    UpdateDefs([this] {
        if (DataSet())
            DataSet()->InitFieldDefs();
    });
}
