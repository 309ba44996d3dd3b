/*
 * Keeps an ordered list of owned items and the link from each item back to its collection. Joining
 * and leaving run through InsertItem and RemoveItem, whether a constructor, a destructor or
 * SetCollection starts them, so both sides stay in step. Changes reach the virtual Update through
 * Changed, which stays silent while the update count is above zero.
 */
#include "TCollection.h"

#include "SysExceptions.h"
#include "SysFormat.h"

#include <algorithm>

TCollectionItem::TCollectionItem(TCollection* collection)
{
    SetCollection(collection);
}

TCollectionItem::~TCollectionItem()
{
    if (collection_)
        collection_->RemoveItem(this);
}

void TCollectionItem::SetCollection(TCollection* collection)
{
    if (collection == collection_)
        return;
    // The old collection must let go first, because RemoveItem clears collection_ and InsertItem
    // then sets it. The item also gets a new ID from the collection it joins.
    if (collection_)
        collection_->RemoveItem(this);
    if (collection)
        collection->InsertItem(this);
}

int32_t TCollectionItem::Index() const
{
    if (!collection_)
        return -1;
    const auto& items = collection_->items_;
    const auto it = std::find(items.begin(), items.end(), this);
    return it == items.end() ? -1 : static_cast<int32_t>(it - items.begin());
}

void TCollectionItem::SetIndex(int32_t index)
{
    const int32_t current = Index();
    if (current < 0 || index == current)
        return;
    auto& items = collection_->items_;
    if (index < 0 || index >= static_cast<int32_t>(items.size()))
        throw EListError(Format("List index out of bounds (%d)", {index}));
    // The index is the final position, counted with the item taken out: moving A to 2 in A B C D
    // gives B C A D.
    items.erase(items.begin() + current);
    items.insert(items.begin() + index, this);
    collection_->Changed(nullptr);
}

void TCollectionItem::SetDisplayName(const std::string&)
{
    Changed();
}

void TCollectionItem::Changed()
{
    if (collection_)
        collection_->Changed(this);
}

TCollection::TCollection(ItemFactory factory) : factory_(std::move(factory)) {}

TCollection::~TCollection()
{
    // Clear takes the count to 2 and back to 1, so it never reaches zero.
    updateCount_ = 1; // no update reports while going
    Clear();
}

TCollectionItem* TCollection::Add()
{
    TCollectionItem* item = factory_(this);
    // The factory may return an item that its constructor has already joined to this collection; a
    // second join is avoided.
    if (item && item->collection_ != this)
        item->SetCollection(this);
    return item;
}

TCollectionItem* TCollection::Insert(int32_t index)
{
    TCollectionItem* item = Add();
    item->SetIndex(index);
    return item;
}

TCollectionItem* TCollection::Items(int32_t index) const
{
    if (index < 0 || index >= Count())
        throw EListError(Format("List index out of bounds (%d)", {index}));
    return items_[static_cast<size_t>(index)];
}

void TCollection::Delete(int32_t index)
{
    delete Items(index);
}

void TCollection::Clear()
{
    if (items_.empty())
        return;
    BeginUpdate();
    // Each delete shortens the list, because the item's destructor calls RemoveItem; without that
    // the loop would not end.
    while (!items_.empty())
        delete items_.back();
    EndUpdate();
}

TCollectionItem* TCollection::FindItemID(int32_t id) const
{
    for (TCollectionItem* item : items_)
        if (item->id_ == id)
            return item;
    return nullptr;
}

void TCollection::EndUpdate()
{
    // A call without a matching BeginUpdate does nothing, so the count cannot fall below zero.
    if (updateCount_ > 0 && --updateCount_ == 0)
        Changed(nullptr);
}

void TCollection::Assign(TPersistent* source)
{
    auto* other = dynamic_cast<TCollection*>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    // Clear and the additions nest inside this hold, so the whole copy is reported once, at the
    // end or when an exception leaves.
    BeginUpdate();
    try {
        Clear();
        for (int32_t i = 0; i < other->Count(); ++i)
            Add()->Assign(other->Items(i));
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TCollection::Update(TCollectionItem*) {}

void TCollection::Notify(TCollectionItem*, bool) {}

void TCollection::SetItemName(TCollectionItem*) {}

void TCollection::InsertItem(TCollectionItem* item)
{
    items_.push_back(item);
    item->collection_ = this;
    // IDs only count up and are not given out again after a removal, so an ID is no index.
    item->id_ = nextId_++;
    SetItemName(item);
    Notify(item, true);
    Changed(nullptr);
}

void TCollection::RemoveItem(TCollectionItem* item)
{
    // Comes before the erase, so a handler still finds the item in the list with its index and
    // collection.
    Notify(item, false);
    items_.erase(std::remove(items_.begin(), items_.end(), item), items_.end());
    item->collection_ = nullptr;
    Changed(nullptr);
}

void TCollection::Changed(TCollectionItem* item)
{
    if (updateCount_ == 0)
        Update(item);
}
