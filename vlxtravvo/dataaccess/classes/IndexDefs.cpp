/*
 * Holds a dataset's index definitions and finds the one that can serve a given list of fields. The
 * setters of a definition store their value and then call Changed to report it. Definitions come
 * either from the lambda given to TDefCollection, which makes a blank one, or from Add, which
 * refuses a name already in use. Update hands UpdateDefs a callback that asks the dataset, if
 * there is one, to read the definitions again.
 */
#include "IndexDefs.h"

#include "DBErrors.h"
#include "DataSet.h"
#include "SysText.h"

TIndexDef::TIndexDef(TCollection* collection) : TNamedItem(nullptr)
{
    SetCollection(collection);
}

TIndexDef::TIndexDef(TCollection* collection, const std::string& name, const std::string& fields,
                     TIndexOptions options)
    : TNamedItem(nullptr), fieldExpression_(fields), options_(options)
{
    // The fields and options are already in place when the definition joins; the name is set once
    // it is a member.
    SetCollection(collection);
    SetName(name);
}

void TIndexDef::SetFields(const std::string& fields)
{
    fieldExpression_ = fields;
    // The text is shared with Expression, so the flag has to go or the field list would be taken
    // for an expression.
    options_.Exclude(ixExpression);
    Changed();
}

void TIndexDef::SetExpression(const std::string& expression)
{
    fieldExpression_ = expression;
    // An empty expression turns the definition back into a field index with no fields.
    if (expression.empty())
        options_.Exclude(ixExpression);
    else
        options_.Include(ixExpression);
    Changed();
}

void TIndexDef::SetDescFields(const std::string& fields)
{
    descFields_ = fields;
    Changed();
}

void TIndexDef::SetCaseInsFields(const std::string& fields)
{
    caseInsFields_ = fields;
    Changed();
}

void TIndexDef::SetOptions(TIndexOptions options)
{
    options_ = options;
    Changed();
}

void TIndexDef::SetSource(const std::string& source)
{
    source_ = source;
    Changed();
}

void TIndexDef::Assign(TPersistent* source)
{
    auto* other = dynamic_cast<TIndexDef*>(source);
    if (!other) {
        TNamedItem::Assign(source);
        return;
    }
    // The guard lives until the method returns, so the renaming and the final Changed both fall
    // within it.
    TCollectionUpdateGuard updates(Collection());
    SetName(other->Name());
    // Copied directly, since SetFields and SetExpression would alter ixExpression; options_ brings
    // the right flag along.
    fieldExpression_ = other->fieldExpression_;
    descFields_ = other->descFields_;
    caseInsFields_ = other->caseInsFields_;
    source_ = other->source_;
    options_ = other->options_;
    Changed();
}

TIndexDefs::TIndexDefs(TDataSet* dataSet)
    : TDefCollection(dataSet, dataSet, [](TCollection* c) { return new TIndexDef(c); })
{
}

TIndexDef* TIndexDefs::Add(const std::string& name, const std::string& fields, TIndexOptions options)
{
    // Checked first because constructing the definition already puts it into the collection.
    if (IndexOf(name) >= 0)
        DatabaseErrorFmt(DBMessages::DuplicateName, {name, ClassName()}, DataSet());
    return new TIndexDef(this, name, fields, options);
}

TIndexDef* TIndexDefs::AddIndexDef()
{
    return static_cast<TIndexDef*>(TCollection::Add());
}

TIndexDef* TIndexDefs::Items(int32_t index) const
{
    return static_cast<TIndexDef*>(TCollection::Items(index));
}

TIndexDef* TIndexDefs::Find(const std::string& name) const
{
    auto* def = static_cast<TIndexDef*>(TDefCollection::Find(name));
    if (!def)
        DatabaseErrorFmt(DBMessages::IndexNotFound, {name}, DataSet());
    return def;
}

TIndexDef* TIndexDefs::GetIndexForFields(const std::string& fields, bool caseInsensitive) const
{
    const size_t length = fields.size();
    for (int32_t i = 0; i < Count(); ++i) {
        TIndexDef* def = Items(i);
        if (def->Options().Contains(ixExpression))
            continue;
        if (caseInsensitive && !def->Options().Contains(ixCaseInsensitive))
            continue;
        const std::string& own = def->Fields();
        // Order counts: "ID" is found in "id;Name", but not in "Name;ID", nor in "IDX", where an X
        // follows instead of a separator.
        if (own.size() < length || !AnsiSameText(own.substr(0, length), fields))
            continue;
        // The given list must end at a field boundary of the index's list.
        if (own.size() == length || own[length] == ';')
            return def;
    }
    return nullptr;
}

TIndexDef* TIndexDefs::FindIndexForFields(const std::string& fields) const
{
    TIndexDef* def = GetIndexForFields(fields, false);
    if (!def)
        DatabaseErrorFmt(DBMessages::NoIndexForFields, {fields}, DataSet());
    return def;
}

void TIndexDefs::Update()
{
    UpdateDefs([this] {
        if (DataSet())
            DataSet()->UpdateIndexDefs();
    });
}
