/*
 * Stores the texts of record-level constraints and reports edits to the owning collection. Each
 * setter writes its field and then calls Changed, even when the value is the same. The collection
 * creates its own items, which lets its accessors return them as TCheckConstraint.
 */
#include "CheckConstraints.h"

TCheckConstraint::TCheckConstraint(TCollection* collection) : TCollectionItem(nullptr)
{
    SetCollection(collection);
}

void TCheckConstraint::SetCustomConstraint(const std::string& text)
{
    customConstraint_ = text;
    Changed();
}

void TCheckConstraint::SetImportedConstraint(const std::string& text)
{
    importedConstraint_ = text;
    Changed();
}

void TCheckConstraint::SetErrorMessage(const std::string& text)
{
    errorMessage_ = text;
    Changed();
}

void TCheckConstraint::SetFromDictionary(bool value)
{
    fromDictionary_ = value;
    Changed();
}

std::string TCheckConstraint::GetDisplayName() const
{
    if (!displayName_.empty())
        return displayName_;
    if (!importedConstraint_.empty())
        return importedConstraint_;
    if (!customConstraint_.empty())
        return customConstraint_;
    return TCollectionItem::GetDisplayName();
}

void TCheckConstraint::SetDisplayName(const std::string& name)
{
    displayName_ = name;
    Changed();
}

// A source of another type, or null, is left to the base class. The fields are copied directly
// instead of through the setters, so the collection hears of one change, not five.
void TCheckConstraint::Assign(TPersistent* source)
{
    auto* other = dynamic_cast<TCheckConstraint*>(source);
    if (!other) {
        TCollectionItem::Assign(source);
        return;
    }
    displayName_ = other->displayName_;
    customConstraint_ = other->customConstraint_;
    importedConstraint_ = other->importedConstraint_;
    errorMessage_ = other->errorMessage_;
    fromDictionary_ = other->fromDictionary_;
    Changed();
}

// This function makes the collection's items, and the static casts in Add and Items rely on it
// creating nothing but TCheckConstraint.
TCheckConstraints::TCheckConstraints(TObject* owner)
    : TOwnedCollection(owner, [](TCollection* c) { return new TCheckConstraint(c); })
{
}

TCheckConstraint* TCheckConstraints::Add()
{
    return static_cast<TCheckConstraint*>(TCollection::Add());
}

TCheckConstraint* TCheckConstraints::Items(int32_t index) const
{
    return static_cast<TCheckConstraint*>(TCollection::Items(index));
}
