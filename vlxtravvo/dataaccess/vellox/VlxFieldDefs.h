// The engine's field definitions of a dataset (TVlxFieldDefs, an owned
// collection of TVlxFieldDef), kept in step with the dataset's own field
// definitions of the class layer (TFieldDefs).
//
// Every TVlxFieldDef belongs to exactly one TFieldDef of that collection,
// found by its collection ID (the link id), and keeps what the engine knows
// beyond it: the column number, the engine data type, the calculation and
// type detail texts, the column's place in the engine record image
// and its flags. Name, size, precision, the required flag, field type,
// attributes, field number and the internal-calculation flag live in the
// TFieldDef and are read and written there; an item whose TFieldDef was
// removed raises EDatabaseError "FieldDef does not exist." for them.
//
// The TFieldDefs must outlive the TVlxFieldDefs linked to it (the dataset
// frees its engine definitions first). Calls the class layer's definitions
// and the data type mappings.
#pragma once

#include "FieldDefs.h"
#include "TCollection.h"
#include "VlxDataSetTypes.h"

#include <cstdint>
#include <string>

class TVlxFieldDefs;

class TVlxFieldDef : public TCollectionItem {
public:
    // Column flag bit 6: a special column of the engine.
    static constexpr uint16_t kSpecialFlag = 64;

    // A new TFieldDef is added to the collection's field definitions.
    explicit TVlxFieldDef(TCollection* collection);
    // A link id of 0 or more ties the item to the existing TFieldDef of that
    // ID; below 0 a new one is added. The item then joins the collection; a
    // dtAutoInc item gets the type details "$1", a dtEnum item
    // "one,two,three".
    TVlxFieldDef(TCollection* collection, int32_t linkId);
    // Frees the TFieldDef that belongs to the item.
    ~TVlxFieldDef() override;

    // Held by the TFieldDef.
    std::string Name() const;
    void SetName(const std::string& name);
    int32_t Size() const;
    void SetSize(int32_t size);
    int32_t Precision() const;
    void SetPrecision(int32_t precision);
    bool Required() const;
    void SetRequired(bool required);
    TFieldType FieldType() const;
    void SetFieldType(TFieldType type);
    TFieldAttributes Attributes() const;
    void SetAttributes(TFieldAttributes attributes);
    int32_t FieldNo() const;
    void SetFieldNo(int32_t fieldNo);
    bool InternalCalcField() const;
    void SetInternalCalcField(bool value);

    // Follows the TFieldDef: when its field type is no longer the stored
    // data type's, the stored type becomes the one of its field type first.
    TVlxDataType DataTypeVlx();
    // Stores the type and gives the TFieldDef its field type.
    void SetDataTypeVlx(TVlxDataType value);

    bool IsSpecial() const { return (ColumnFlags & kSpecialFlag) != 0; }
    void SetIsSpecial(bool value);
    // The calculation of a calculated column (engine language text).
    std::string CalcExpression;
    // The values of an Enum column, the indication of a RecordId column,
    // the linked table of a Link or Relation column.
    std::string TypeDetails;
    // The engine's column number.
    uint16_t ColumnNo = 0;
    // Place and byte size of the column in the engine record image.
    uint16_t RecordOffset = 0;
    uint16_t RecordSize = 0;
    uint16_t ColumnFlags = 0;

    // The collection ID of the TFieldDef; the TFieldDef itself, nullptr
    // when it is gone.
    int32_t LinkId() const { return linkId_; }
    TFieldDef* FieldDef() const;
    TVlxFieldDefs* VlxFieldDefs() const;

    // From a TFieldDef: name, field type, the data type of that field type,
    // size, precision, attributes, internal-calculation flag (a dtAutoInc
    // item gets "$1"). From a TVlxFieldDef: the same with its data type,
    // plus column number, calculation, type details and column flags (not
    // the place in the record).
    void Assign(TPersistent* source) override;
    // The TFieldDef's name; the item's own when the TFieldDef is gone.
    std::string GetDisplayName() const override;
    void SetDisplayName(const std::string& name) override;
    // Moves the item and its TFieldDef to the index in their collections.
    void SetIndex(int32_t index) override;

private:
    TFieldDef& Def() const;

    int32_t linkId_ = -1;
    TVlxDataType dataType_ = dtUnknown;
};

class TVlxFieldDefs : public TOwnedCollection {
public:
    // owner: the dataset; fieldDefs: the dataset's own field definitions.
    TVlxFieldDefs(TObject* owner, TFieldDefs* fieldDefs);
    // Frees the items and with them their TFieldDefs.
    ~TVlxFieldDefs() override;

    TFieldDefs* FieldDefs() const { return fieldDefs_; }
    // A new item with its TFieldDef: the name, the field type of the data
    // type, the data type, the size when above 0, the required flag.
    TVlxFieldDef* Add(const std::string& name, TVlxDataType dataType, int32_t size = 0,
                      bool required = false);
    // The item of the index-th TFieldDef, made for it when there is none
    // yet; a bad index raises EListError.
    TVlxFieldDef* Items(int32_t index);
    // The number of TFieldDefs (items are made on demand).
    int32_t Count() const { return fieldDefs_->Count(); }
    // The item of the TFieldDef of that name (without regard to case), if
    // one was made; nullptr otherwise.
    TVlxFieldDef* FindByName(const std::string& name) const;
    // The item that holds the link id; nullptr when none.
    TVlxFieldDef* FindById(int32_t linkId) const;
    // The index of the TFieldDef of that name, -1 when none.
    int32_t IndexOf(const std::string& name) const { return fieldDefs_->IndexOf(name); }

    // From a TVlxFieldDefs or a TFieldDefs: cleared (the TFieldDefs too,
    // also definitions no item was made for yet), then one item per source
    // definition in the source's order, each with a fresh TFieldDef,
    // assigned from the source.
    void Assign(TPersistent* source) override;

private:
    void ClearAll();
    void AssignFrom(TFieldDefs& source);
    void AssignFrom(TVlxFieldDefs& source);

    TFieldDefs* fieldDefs_;
};
