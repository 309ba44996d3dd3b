// Definition collections: TNamedItem (a collection item with a name that is
// unique within its collection) and TDefCollection, the collection of
// definitions a dataset keeps about its table (field definitions, index
// definitions, the engine's foreign-key and full-text definitions).
//
// A definition collection knows whether it is up to date (Updated). Reading
// the definitions from the table goes through UpdateDefs, which runs the
// reading method only when they are not up to date; the changes the reading
// makes do not count as edits. Any other change marks the collection as not
// up to date and tells the dataset (TDataSet::DefChanged) — unless the
// dataset is being loaded.
#pragma once

#include "DBTypes.h"
#include "TCollection.h"

#include <functional>
#include <string>

class TStrings;

class TNamedItem : public TCollectionItem {
public:
    // Pass nullptr and join the collection at the end of the derived
    // constructor (see TCollectionItem).
    explicit TNamedItem(TCollection* collection) : TCollectionItem(collection) {}

    const std::string& Name() const { return name_; }
    // A name another item of the same definition collection has (compared
    // without regard to case) raises EDatabaseError "Duplicate name '%s' in
    // %s" with the name and the collection's class.
    virtual void SetName(const std::string& name);
    std::string GetDisplayName() const override { return name_; }
    void SetDisplayName(const std::string& name) override { SetName(name); }

private:
    std::string name_;
};

class TDefCollection : public TOwnedCollection {
public:
    TDefCollection(TDataSet* dataSet, TObject* owner, ItemFactory factory);

    TDataSet* DataSet() const { return dataSet_; }
    bool Updated() const { return updated_; }
    void SetUpdated(bool updated) { updated_ = updated; }
    // Runs the reader unless the definitions are up to date; afterwards they
    // are.
    void UpdateDefs(const std::function<void()>& reader);
    // The item of that name (without regard to case); nullptr when none.
    TNamedItem* Find(const std::string& name) const;
    int32_t IndexOf(const std::string& name) const;
    void GetItemNames(TStrings& list) const;

    // Told of every change that marks the definitions as not up to date.
    std::function<void(TObject*)> OnUpdate;

protected:
    void Update(TCollectionItem* item) override;

private:
    TDataSet* dataSet_;
    bool updated_ = false;
    int32_t internalUpdates_ = 0;
};
