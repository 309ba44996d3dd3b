// Field definitions: what a dataset's table holds, column by column, before
// any field component exists. A dataset reads them from its table
// (InternalInitFieldDefs, run through TFieldDefs::Update) and creates its
// default fields from them (TFieldDef::CreateField).
#pragma once

#include "DefCollections.h"

class TComponent;

class TFieldDef : public TNamedItem {
public:
    // Joins the collection (when given) once constructed.
    explicit TFieldDef(TCollection* collection);

    TFieldType DataType() const { return dataType_; }
    void SetDataType(TFieldType type);
    // Characters of a string field, bytes of a blob field; 0 for types of a
    // fixed size.
    int32_t Size() const { return size_; }
    void SetSize(int32_t size);
    int32_t Precision() const { return precision_; }
    void SetPrecision(int32_t precision);
    TFieldAttributes Attributes() const { return attributes_; }
    void SetAttributes(TFieldAttributes attributes);
    // The field number given, else the position in the collection plus one.
    int32_t FieldNo() const;
    void SetFieldNo(int32_t fieldNo);
    bool InternalCalcField() const { return internalCalcField_; }
    void SetInternalCalcField(bool value);
    // faRequired of the attributes.
    bool Required() const { return attributes_.Contains(faRequired); }
    void SetRequired(bool required);

    TFieldDefs* FieldDefs() const;
    TDataSet* DataSet() const;
    // Creates the field component of the definition (the class the dataset
    // names for the type, GetFieldClass) with the given owner and joins it
    // to the dataset. A type without a class raises "Field '%s' is of an
    // unknown type".
    TField* CreateField(TComponent* owner);

    // From another field definition: name, type, size, precision,
    // attributes and the internal-calculation flag.
    void Assign(TPersistent* source) override;

private:
    TFieldType dataType_ = Db::ftUnknown;
    int32_t size_ = 0;
    int32_t precision_ = 0;
    int32_t fieldNo_ = 0;
    TFieldAttributes attributes_;
    bool internalCalcField_ = false;
};

class TFieldDefs : public TDefCollection {
public:
    explicit TFieldDefs(TDataSet* dataSet);

    // A name already defined raises "Duplicate field name '%s'".
    TFieldDef* Add(const std::string& name, TFieldType dataType, int32_t size = 0, bool required = false);
    TFieldDef* AddFieldDef();
    TFieldDef* Items(int32_t index) const;
    // The definition of that name; "Field '%s' not found" when none.
    TFieldDef* Find(const std::string& name) const;
    // Reads the definitions from the dataset's table unless they are up to
    // date (TDataSet::InitFieldDefs).
    void Update();
    // Whether default fields are made for definitions marked faHiddenCol.
    bool HiddenFields = false;
};
