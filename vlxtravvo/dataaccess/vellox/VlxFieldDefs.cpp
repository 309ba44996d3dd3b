/*
 * Pairs the engine's extra column data with the TFieldDef objects of a dataset. An item stores the
 * ID of its definition, looks it up on use and forwards name, size, type and the like to it. Items
 * are made on demand by TVlxFieldDefs::Items or together with a new definition by Add, and
 * deleting an item deletes its definition too. The order and names of the definitions decide what
 * index and name lookups find.
 */
#include "VlxFieldDefs.h"

#include "DBErrors.h"

namespace {

constexpr const char* kFieldDefGone = "FieldDef does not exist.";

} // namespace

// --- TVlxFieldDef ----------------------------------------------------------------

TVlxFieldDef::TVlxFieldDef(TCollection* collection) : TVlxFieldDef(collection, -1) {}

// A negative linkId makes a new definition; any other value attaches the item to an existing one.
// The base gets no collection at first, so the link is in place before the collection sees the
// item.
TVlxFieldDef::TVlxFieldDef(TCollection* collection, int32_t linkId)
    : TCollectionItem(nullptr), linkId_(linkId)
{
    auto* defs = dynamic_cast<TVlxFieldDefs*>(collection);
    if (linkId_ < 0 && defs)
        linkId_ = defs->FieldDefs()->AddFieldDef()->ID();
    SetCollection(collection);
    // Without a definition there is no type to choose defaults by, and DataTypeVlx would raise.
    if (!FieldDef())
        return;
    switch (DataTypeVlx()) {
    case dtAutoInc:
        TypeDetails = "$1";
        break;
    case dtEnum:
        TypeDetails = "one,two,three";
        break;
    default:
        break;
    }
}

TVlxFieldDef::~TVlxFieldDef()
{
    // Leave the collection first, so that it never sees an item whose
    // definition is half gone.
    TVlxFieldDefs* defs = VlxFieldDefs();
    SetCollection(nullptr);
    // The collection pointer was taken above because VlxFieldDefs() answers nullptr by now. If the
    // definition has gone already, the search gives nullptr and the delete does nothing.
    if (defs)
        delete defs->FieldDefs()->FindItemID(linkId_);
}

TVlxFieldDefs* TVlxFieldDef::VlxFieldDefs() const
{
    return dynamic_cast<TVlxFieldDefs*>(Collection());
}

// Gives nullptr outside a TVlxFieldDefs, without a link, or when the definition has been deleted.
// Accessors that cannot do without one go through Def, which raises instead.
TFieldDef* TVlxFieldDef::FieldDef() const
{
    TVlxFieldDefs* defs = VlxFieldDefs();
    if (!defs || linkId_ < 0)
        return nullptr;
    return static_cast<TFieldDef*>(defs->FieldDefs()->FindItemID(linkId_));
}

TFieldDef& TVlxFieldDef::Def() const
{
    TFieldDef* def = FieldDef();
    if (!def)
        DatabaseError(kFieldDefGone);
    return *def;
}

std::string TVlxFieldDef::Name() const
{
    return Def().Name();
}

void TVlxFieldDef::SetName(const std::string& name)
{
    Def().SetName(name);
}

int32_t TVlxFieldDef::Size() const
{
    return Def().Size();
}

void TVlxFieldDef::SetSize(int32_t size)
{
    Def().SetSize(size);
}

int32_t TVlxFieldDef::Precision() const
{
    return Def().Precision();
}

void TVlxFieldDef::SetPrecision(int32_t precision)
{
    Def().SetPrecision(precision);
}

bool TVlxFieldDef::Required() const
{
    return Def().Required();
}

void TVlxFieldDef::SetRequired(bool required)
{
    Def().SetRequired(required);
}

TFieldType TVlxFieldDef::FieldType() const
{
    return Def().DataType();
}

void TVlxFieldDef::SetFieldType(TFieldType type)
{
    Def().SetDataType(type);
}

TFieldAttributes TVlxFieldDef::Attributes() const
{
    return Def().Attributes();
}

void TVlxFieldDef::SetAttributes(TFieldAttributes attributes)
{
    Def().SetAttributes(attributes);
}

int32_t TVlxFieldDef::FieldNo() const
{
    return Def().FieldNo();
}

void TVlxFieldDef::SetFieldNo(int32_t fieldNo)
{
    Def().SetFieldNo(fieldNo);
}

bool TVlxFieldDef::InternalCalcField() const
{
    return Def().InternalCalcField();
}

void TVlxFieldDef::SetInternalCalcField(bool value)
{
    Def().SetInternalCalcField(value);
}

TVlxDataType TVlxFieldDef::DataTypeVlx()
{
    // The field type can be changed directly on the definition. The stored engine type is kept
    // while it still maps to that field type, and is derived anew only when the two disagree.
    const TFieldType fieldType = Def().DataType();
    if (FieldTypeOfDataType(dataType_) != fieldType)
        dataType_ = DataTypeOfFieldType(fieldType);
    return dataType_;
}

void TVlxFieldDef::SetDataTypeVlx(TVlxDataType value)
{
    // Fetched first, so a missing definition raises before dataType_ changes.
    TFieldDef& def = Def();
    dataType_ = NormalizeDataType(value);
    def.SetDataType(FieldTypeOfDataType(dataType_));
}

void TVlxFieldDef::SetIsSpecial(bool value)
{
    // Touches only the one flag bit; the other column flags keep their values.
    if (value)
        ColumnFlags = static_cast<uint16_t>(ColumnFlags | kSpecialFlag);
    else
        ColumnFlags = static_cast<uint16_t>(ColumnFlags & ~kSpecialFlag);
}

void TVlxFieldDef::Assign(TPersistent* source)
{
    // Takes another item or a plain TFieldDef; other sources go to the base class. The item keeps
    // its own link: values are copied into its definition.
    auto* vlx = dynamic_cast<TVlxFieldDef*>(source);
    auto* def = vlx ? nullptr : dynamic_cast<TFieldDef*>(source);
    if (!vlx && !def) {
        TCollectionItem::Assign(source);
        return;
    }
    TCollectionUpdateGuard updates(Collection());
    TFieldDef& own = Def();
    if (def) {
        own.SetName(def->Name());
        own.SetDataType(def->DataType());
        // A plain definition carries no engine type, so it is derived from the field type.
        // ColumnNo, CalcExpression and ColumnFlags keep what they had.
        dataType_ = DataTypeOfFieldType(def->DataType());
        own.SetSize(def->Size());
        own.SetPrecision(def->Precision());
        own.SetAttributes(def->Attributes());
        own.SetInternalCalcField(def->InternalCalcField());
        if (dataType_ == dtAutoInc)
            TypeDetails = "$1";
        return;
    }
    if (vlx == this)
        return;
    own.SetName(vlx->Name());
    own.SetDataType(vlx->FieldType());
    // Copied rather than derived, so that an engine type sharing its field type with others is not
    // lost.
    dataType_ = vlx->DataTypeVlx();
    own.SetSize(vlx->Size());
    own.SetPrecision(vlx->Precision());
    own.SetAttributes(vlx->Attributes());
    own.SetInternalCalcField(vlx->InternalCalcField());
    ColumnNo = vlx->ColumnNo;
    CalcExpression = vlx->CalcExpression;
    TypeDetails = vlx->TypeDetails;
    ColumnFlags = vlx->ColumnFlags;
}

std::string TVlxFieldDef::GetDisplayName() const
{
    TFieldDef* def = FieldDef();
    return def ? def->GetDisplayName() : TCollectionItem::GetDisplayName();
}

void TVlxFieldDef::SetDisplayName(const std::string& name)
{
    if (TFieldDef* def = FieldDef())
        def->SetDisplayName(name);
    else
        TCollectionItem::SetDisplayName(name);
}

void TVlxFieldDef::SetIndex(int32_t index)
{
    // Moves the item and its definition to the same index in their own collections.
    TCollectionItem::SetIndex(index);
    if (TFieldDef* def = FieldDef())
        def->SetIndex(index);
}

// --- TVlxFieldDefs ---------------------------------------------------------------

TVlxFieldDefs::TVlxFieldDefs(TObject* owner, TFieldDefs* fieldDefs)
    : TOwnedCollection(owner, [](TCollection* c) { return new TVlxFieldDef(c); }), fieldDefs_(fieldDefs)
{
}

TVlxFieldDefs::~TVlxFieldDefs()
{
    // Here, not in the base: an item finds its TFieldDef through this class.
    Clear();
}

TVlxFieldDef* TVlxFieldDefs::Add(const std::string& name, TVlxDataType dataType, int32_t size, bool required)
{
    // Makes the item through the collection's factory, which also creates its definition.
    auto* item = static_cast<TVlxFieldDef*>(TCollection::Add());
    try {
        TCollectionUpdateGuard updates(this);
        item->SetName(name);
        item->SetDataTypeVlx(dataType);
        // A size of 0 or less leaves the definition's size alone.
        if (size > 0)
            item->SetSize(size);
        item->SetRequired(required);
    } catch (...) {
        // Removes the new definition along with the item. The update guard has ended by now, as it
        // lives inside the try block.
        delete item;
        throw;
    }
    return item;
}

TVlxFieldDef* TVlxFieldDefs::Items(int32_t index)
{
    // The index counts definitions, not items. With three definitions and items for the first and
    // third only, Items(1) makes the missing one and links it.
    TFieldDef* def = fieldDefs_->Items(index);
    TVlxFieldDef* item = FindById(def->ID());
    if (!item)
        return new TVlxFieldDef(this, def->ID());
    // Called for its side effect: it brings the stored engine type in line with the definition.
    item->DataTypeVlx();
    return item;
}

TVlxFieldDef* TVlxFieldDefs::FindByName(const std::string& name) const
{
    // Gives nullptr also for a definition that exists but has no item yet; unlike Items, this
    // makes none.
    const int32_t index = fieldDefs_->IndexOf(name);
    return index < 0 ? nullptr : FindById(fieldDefs_->Items(index)->ID());
}

TVlxFieldDef* TVlxFieldDefs::FindById(int32_t linkId) const
{
    // Walks the items really made, whose order and number may differ from those of the
    // definitions.
    for (int32_t i = 0; i < TCollection::Count(); ++i) {
        auto* item = static_cast<TVlxFieldDef*>(TCollection::Items(i));
        if (item->LinkId() == linkId)
            return item;
    }
    return nullptr;
}

void TVlxFieldDefs::Assign(TPersistent* source)
{
    if (auto* vlx = dynamic_cast<TVlxFieldDefs*>(source)) {
        // Assigning the collection to itself must do nothing, since AssignFrom clears the target
        // first.
        if (vlx != this)
            AssignFrom(*vlx);
        return;
    }
    if (auto* defs = dynamic_cast<TFieldDefs*>(source)) {
        if (defs != fieldDefs_) {
            AssignFrom(*defs);
            return;
        }
        // Clearing would free the source's definitions: copy them first.
        TFieldDefs copy(nullptr);
        copy.Assign(defs);
        AssignFrom(copy);
        return;
    }
    TOwnedCollection::Assign(source);
}

void TVlxFieldDefs::ClearAll()
{
    // Goes first, while the items can still find and delete their definitions.
    Clear();
    // Definitions no item was made for yet go too: afterwards the two
    // collections hold the same definitions.
    fieldDefs_->Clear();
}

void TVlxFieldDefs::AssignFrom(TFieldDefs& source)
{
    TCollectionUpdateGuard updates(this);
    ClearAll();
    for (int32_t i = 0; i < source.Count(); ++i) {
        TFieldDef* def = source.Items(i);
        // The empty name is a placeholder until Assign copies the real one.
        Add("", DataTypeOfFieldType(def->DataType()))->Assign(def);
    }
}

void TVlxFieldDefs::AssignFrom(TVlxFieldDefs& source)
{
    TCollectionUpdateGuard updates(this);
    ClearAll();
    for (int32_t i = 0; i < source.Count(); ++i) {
        // Makes the item in the source when its definition has none, so reading a source can add
        // items to it.
        TVlxFieldDef* item = source.Items(i);
        Add("", item->DataTypeVlx())->Assign(item);
    }
}
