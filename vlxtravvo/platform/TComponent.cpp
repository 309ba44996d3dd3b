/*
 * Maintains the ownership tree and the free-notification links between components. Both relations
 * are stored on both sides, so either party can find and release the other. Insertions and
 * removals are announced to the owned components and to the owner itself. A dying component first
 * tells those linked to it, then leaves its owner, and deletes its own children last.
 */
#include "TComponent.h"

#include "SysExceptions.h"
#include "SysFormat.h"
#include "SysText.h"

#include <algorithm>

namespace {

bool IsIdentifier(const std::string& name)
{
    if (name.empty())
        return false;
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    if (!letter(name[0]))
        return false;
    return std::all_of(name.begin() + 1, name.end(),
                       [&](char c) { return letter(c) || (c >= '0' && c <= '9'); });
}

void Erase(std::vector<TComponent*>& list, TComponent* item)
{
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

} // namespace

// The name is still empty, so the check for duplicates cannot fail here. Notification handlers run
// at this point while only the base part of the new component exists.
TComponent::TComponent(TComponent* owner)
{
    if (owner)
        owner->InsertComponent(this);
}

TComponent::~TComponent()
{
    destroying_ = true;
    state_.Include(csDestroying);
    // Tell the linked components first, then leave the owner.
    while (!freeNotifies_.empty()) {
        // The link is cut on both sides before the handler runs, and the loop reads the list
        // afresh, so a handler may drop further links. What it receives is by now only the
        // TComponent part of the object.
        TComponent* other = freeNotifies_.back();
        freeNotifies_.pop_back();
        Erase(other->freeNotifies_, this);
        other->Notification(this, opRemove);
    }
    if (owner_)
        owner_->RemoveComponent(this);
    // Destroy the owned components, last first.
    while (!components_.empty()) {
        TComponent* child = components_.back();
        components_.pop_back();
        // Without this the child's destructor would call RemoveComponent on an owner that is
        // itself half destroyed. Children deleted here therefore send no opRemove through the
        // owner.
        child->owner_ = nullptr;
        delete child;
    }
}

void TComponent::SetName(const std::string& name)
{
    if (name == name_)
        return;
    if (!name.empty() && !IsIdentifier(name))
        throw EComponentError(Format("'%s' is not a valid component name", {name}));
    if (!name.empty() && owner_) {
        TComponent* other = owner_->FindComponent(name);
        // Finding itself is allowed, so a component can change just the case of its name, as from
        // edit1 to Edit1.
        if (other && other != this)
            throw EComponentError(Format("A component named %s already exists", {name}));
    }
    name_ = name;
}

TComponent* TComponent::Components(int32_t index) const
{
    if (index < 0 || index >= ComponentCount())
        throw EListError(Format("List index out of bounds (%d)", {index}));
    return components_[static_cast<size_t>(index)];
}

int32_t TComponent::ComponentIndex() const
{
    if (!owner_)
        return -1;
    const auto& list = owner_->components_;
    const auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<int32_t>(it - list.begin());
}

TComponent* TComponent::FindComponent(const std::string& name) const
{
    if (name.empty())
        return nullptr;
    for (TComponent* c : components_)
        if (SameText(c->name_, name))
            return c;
    return nullptr;
}

void TComponent::InsertComponent(TComponent* component)
{
    if (!component || component->owner_ == this)
        return;
    // Checked before the old owner is left, so a name clash raises with the component still where
    // it was.
    if (!component->name_.empty() && FindComponent(component->name_))
        throw EComponentError(Format("A component named %s already exists", {component->name_}));
    if (component->owner_)
        component->owner_->RemoveComponent(component);
    components_.push_back(component);
    component->owner_ = this;
    // Sent after the component is in the list, so the newcomer is told of its own insertion as
    // well.
    NotifyAll(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component)
{
    if (!component || component->owner_ != this)
        return;
    // Sent while the component is still listed and owned, so handlers can look it up before it
    // goes.
    NotifyAll(component, opRemove);
    Erase(components_, component);
    component->owner_ = nullptr;
}

void TComponent::FreeNotification(TComponent* component)
{
    if (!component || component == this)
        return;
    // Each side lists the other at most once, so repeated calls add nothing and one
    // RemoveFreeNotification undoes them.
    if (std::find(freeNotifies_.begin(), freeNotifies_.end(), component) == freeNotifies_.end())
        freeNotifies_.push_back(component);
    if (std::find(component->freeNotifies_.begin(), component->freeNotifies_.end(), this)
        == component->freeNotifies_.end())
        component->freeNotifies_.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* component)
{
    if (!component)
        return;
    Erase(freeNotifies_, component);
    Erase(component->freeNotifies_, this);
}

void TComponent::SetDesigning(bool designing)
{
    if (designing)
        state_.Include(csDesigning);
    else
        state_.Exclude(csDesigning);
}

void TComponent::MarkDestroying()
{
    destroying_ = true;
    state_.Include(csDestroying);
}

void TComponent::Loading()
{
    state_.Include(csLoading).Include(csReading);
}

void TComponent::FinishLoading()
{
    // While Loaded runs, csReading is already clear but csLoading stays set until the base Loaded
    // is reached. An override that does not call the base leaves the component loading.
    state_.Exclude(csReading);
    Loaded();
}

void TComponent::Loaded()
{
    state_.Exclude(csLoading);
}

void TComponent::Notification(TComponent*, TOperation) {}

void TComponent::NotifyAll(TComponent* component, TOperation operation)
{
    // A copy: a handler may change the list.
    const std::vector<TComponent*> owned = components_;
    // A component being removed is not told of its own removal. The owner hears last, after its
    // components.
    for (TComponent* c : owned)
        if (c != component || operation == opInsert)
            c->Notification(component, operation);
    Notification(component, operation);
}
