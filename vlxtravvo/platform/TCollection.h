// Collections: an ordered list of items of one kind that the collection
// creates (through its item factory) and owns. An item knows its collection,
// its index and a unique ID. TOwnedCollection also knows the object it
// belongs to. Collections and items copy their state with Assign: a
// collection assigned from another clears itself and adds one item per
// source item, assigning each.
#pragma once

#include "SysObject.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TCollection;

// A derived item should pass nullptr here and join its collection at the
// end of its own constructor (SetCollection), or leave that to
// TCollection::Add: the collection's Notify and SetItemName then see the
// whole item, not its base part.
class TCollectionItem : public TPersistent {
public:
    // Adds the item to the collection (when given).
    explicit TCollectionItem(TCollection* collection);
    // Removes the item from its collection.
    ~TCollectionItem() override;
    TCollectionItem(const TCollectionItem&) = delete;
    TCollectionItem& operator=(const TCollectionItem&) = delete;

    TCollection* Collection() const { return collection_; }
    // Moves the item to another collection (or out of any with nullptr).
    void SetCollection(TCollection* collection);
    int32_t Index() const;
    // Moves the item to the position.
    virtual void SetIndex(int32_t index);
    int32_t ID() const { return id_; }
    // The name a list of the items shows: the class name unless a derived
    // item knows better.
    virtual std::string GetDisplayName() const { return ClassName(); }
    // Items with a name store it; the base only reports the change.
    virtual void SetDisplayName(const std::string& name);

protected:
    // Tells the collection that the item changed.
    void Changed();

private:
    friend class TCollection;
    TCollection* collection_ = nullptr;
    int32_t id_ = 0;
};

class TCollection : public TPersistent {
public:
    using ItemFactory = std::function<TCollectionItem*(TCollection*)>;

    explicit TCollection(ItemFactory factory);
    ~TCollection() override;
    TCollection(const TCollection&) = delete;
    TCollection& operator=(const TCollection&) = delete;

    TCollectionItem* Add();
    TCollectionItem* Insert(int32_t index);
    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    // A bad index raises EListError.
    TCollectionItem* Items(int32_t index) const;
    void Delete(int32_t index);
    void Clear();
    TCollectionItem* FindItemID(int32_t id) const;
    void BeginUpdate() { ++updateCount_; }
    // The last EndUpdate reports the changes as one (Update(nullptr)).
    void EndUpdate();
    int32_t UpdateCount() const { return updateCount_; }
    // From another collection: the items replaced by copies of the source's.
    void Assign(TPersistent* source) override;

protected:
    // A changed item, or nullptr when the whole collection changed; not
    // called while updates are held back.
    virtual void Update(TCollectionItem* item);
    // An item was added (true) or is being removed (false).
    virtual void Notify(TCollectionItem* item, bool added);
    // Called for each item as it joins; collections of named items give an
    // unnamed item a name here. The base does nothing.
    virtual void SetItemName(TCollectionItem* item);

private:
    friend class TCollectionItem;
    void InsertItem(TCollectionItem* item);
    void RemoveItem(TCollectionItem* item);
    void Changed(TCollectionItem* item);

    ItemFactory factory_;
    std::vector<TCollectionItem*> items_;
    int32_t nextId_ = 0;
    int32_t updateCount_ = 0;
};

class TOwnedCollection : public TCollection {
public:
    TOwnedCollection(TObject* owner, ItemFactory factory) : TCollection(std::move(factory)), owner_(owner) {}
    TObject* Owner() const { return owner_; }

private:
    TObject* owner_;
};

// Holds a collection's update reports back while it lives (BeginUpdate ..
// EndUpdate), also when an exception leaves; nullptr holds nothing.
class TCollectionUpdateGuard {
public:
    explicit TCollectionUpdateGuard(TCollection* collection) : collection_(collection)
    {
        if (collection_)
            collection_->BeginUpdate();
    }
    ~TCollectionUpdateGuard()
    {
        if (collection_)
            collection_->EndUpdate();
    }
    TCollectionUpdateGuard(const TCollectionUpdateGuard&) = delete;
    TCollectionUpdateGuard& operator=(const TCollectionUpdateGuard&) = delete;

private:
    TCollection* collection_;
};
