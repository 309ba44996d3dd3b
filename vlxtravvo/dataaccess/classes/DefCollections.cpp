/*
 * Keeps named definitions unique and tracks whether they still agree with their source. A rename
 * goes through the collection's IndexOf and then Changed; UpdateDefs fills the collection under a
 * counter that makes Update ignore the reader's own changes. Outside such a reading, Update clears
 * the flag, so the next UpdateDefs reads again.
 */
#include "DefCollections.h"

#include "DBErrors.h"
#include "DataSet.h"
#include "SysText.h"
#include "TStringList.h"

void TNamedItem::SetName(const std::string& name)
{
    if (name == name_)
        return;
    if (auto* defs = dynamic_cast<TDefCollection*>(Collection())) {
        const int32_t at = defs->IndexOf(name);
        // IndexOf ignores case, so changing "Id" to "ID" finds this very item and is allowed.
        // Empty names may repeat.
        if (!name.empty() && at >= 0 && defs->Items(at) != this)
            DatabaseErrorFmt(DBMessages::DuplicateName, {name, defs->ClassName()});
    }
    name_ = name;
    Changed();
}

TDefCollection::TDefCollection(TDataSet* dataSet, TObject* owner, ItemFactory factory)
    : TOwnedCollection(owner, std::move(factory)), dataSet_(dataSet)
{
}

void TDefCollection::UpdateDefs(const std::function<void()>& reader)
{
    if (updated_)
        return;
    ++internalUpdates_;
    BeginUpdate();
    try {
        reader();
    } catch (...) {
        EndUpdate();
        --internalUpdates_;
        throw;
    }
    // EndUpdate comes before the counter drops, so a notification it sends still counts as
    // internal. If the reader throws, updated_ stays false and the next call tries again.
    EndUpdate();
    --internalUpdates_;
    updated_ = true;
}

TNamedItem* TDefCollection::Find(const std::string& name) const
{
    const int32_t at = IndexOf(name);
    return at < 0 ? nullptr : static_cast<TNamedItem*>(Items(at));
}

int32_t TDefCollection::IndexOf(const std::string& name) const
{
    for (int32_t i = 0; i < Count(); ++i) {
        auto* item = dynamic_cast<TNamedItem*>(Items(i));
        if (item && AnsiSameText(item->Name(), name))
            return i;
    }
    return -1;
}

void TDefCollection::GetItemNames(TStrings& list) const
{
    list.Clear();
    for (int32_t i = 0; i < Count(); ++i)
        if (auto* item = dynamic_cast<TNamedItem*>(Items(i)); item && !item->Name().empty())
            list.Add(item->Name());
}

void TDefCollection::Update(TCollectionItem*)
{
    if (!dataSet_ || dataSet_->ComponentState().Contains(csLoading) || internalUpdates_ > 0)
        return;
    if (OnUpdate)
        OnUpdate(this);
    updated_ = false;
    dataSet_->DefChanged(this);
}
