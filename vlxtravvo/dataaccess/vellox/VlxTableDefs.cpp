/*
 * Fills in two parallel pairs of definition item and collection, one for foreign keys and one for
 * full-text indexes. Each collection gives its base class a factory that makes its own item class,
 * and the unchecked casts in Add and Items rely on that.
 */
#include "VlxTableDefs.h"

#include "DataSet.h"

namespace {

// Reads the definitions through the reader (none: nothing to read).
void UpdateThrough(TDefCollection& defs, const std::function<void()>& reader)
{
    // Calling an empty std::function throws, so a collection without a reader must not get as far
    // as UpdateDefs.
    if (reader)
        defs.UpdateDefs(reader);
}

} // namespace

// --- Foreign keys ----------------------------------------------------------------

namespace VlxDataSet {

TVlxForeignKeyDef::TVlxForeignKeyDef(TCollection* collection) : TNamedItem(nullptr)
{
    // The item joins in the constructor body, when its own fields already exist, and not through
    // the base constructor, which runs before them.
    SetCollection(collection);
}

void TVlxForeignKeyDef::Assign(TPersistent* source)
{
    // The cast also gives null for a null source, so that case goes to the base class like a
    // source of another class.
    auto* other = dynamic_cast<TVlxForeignKeyDef*>(source);
    if (!other) {
        TNamedItem::Assign(source);
        return;
    }
    // Lives until the function returns, so SetName, the field copies and Changed all fall within
    // one update of the collection.
    TCollectionUpdateGuard updates(Collection());
    SetName(other->Name());
    ParentTableName = other->ParentTableName;
    ParentFields = other->ParentFields;
    ChildFields = other->ChildFields;
    UpdateAction = other->UpdateAction;
    DeleteAction = other->DeleteAction;
    Changed();
}

TVlxForeignKeyDefs::TVlxForeignKeyDefs(TDataSet* dataSet)
    : TDefCollection(dataSet, dataSet, [](TCollection* c) { return new TVlxForeignKeyDef(c); })
{
}

TVlxForeignKeyDef* TVlxForeignKeyDefs::Add()
{
    return static_cast<TVlxForeignKeyDef*>(TCollection::Add());
}

TVlxForeignKeyDef* TVlxForeignKeyDefs::Items(int32_t index) const
{
    return static_cast<TVlxForeignKeyDef*>(TCollection::Items(index));
}

void TVlxForeignKeyDefs::Update()
{
    UpdateThrough(*this, Reader);
}

} // namespace VlxDataSet

// --- Full-text indexes -------------------------------------------------------------

TVlxFulltextIndexDef::TVlxFulltextIndexDef(TCollection* collection) : TNamedItem(nullptr)
{
    SetCollection(collection);
}

void TVlxFulltextIndexDef::Assign(TPersistent* source)
{
    auto* other = dynamic_cast<TVlxFulltextIndexDef*>(source);
    if (!other) {
        TNamedItem::Assign(source);
        return;
    }
    TCollectionUpdateGuard updates(Collection());
    SetName(other->Name());
    Fields = other->Fields;
    Dictionary = other->Dictionary;
    Options = other->Options;
    MinRelevance = other->MinRelevance;
    Changed();
}

TVlxFulltextIndexDefs::TVlxFulltextIndexDefs(TDataSet* table)
    : TDefCollection(table, table, [](TCollection* c) { return new TVlxFulltextIndexDef(c); })
{
}

TVlxFulltextIndexDef* TVlxFulltextIndexDefs::Add()
{
    return static_cast<TVlxFulltextIndexDef*>(TCollection::Add());
}

TVlxFulltextIndexDef* TVlxFulltextIndexDefs::Items(int32_t index) const
{
    return static_cast<TVlxFulltextIndexDef*>(TCollection::Items(index));
}

void TVlxFulltextIndexDefs::Update()
{
    UpdateThrough(*this, Reader);
}
