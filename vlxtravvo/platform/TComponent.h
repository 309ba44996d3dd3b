// Components: objects with a name, a tag and an owner that frees them.
// An owner destroys the components it owns when it goes. Components that
// asked for it (FreeNotification) hear of each other's destruction through
// Notification(component, opRemove); an owner and its components hear of
// every component inserted into or removed from it.
//
// The component state holds plain flags: csLoading and csReading while a
// component's properties are being read (Loading .. FinishLoading, which
// ends with the virtual Loaded), csDesigning when a designer shows it,
// csDestroying while the destructor runs. There is no form streaming.
//
// C++ note: a derived class's destructor runs before this one, so a class
// that must undo something through its own virtual operations (a dataset
// closing, a connection disconnecting) does so in its own destructor.
#pragma once

#include "SysObject.h"
#include "SysSets.h"

#include <cstdint>
#include <string>
#include <vector>

enum TOperation { opInsert, opRemove };

enum TComponentStateFlag { csLoading, csReading, csWriting, csDestroying, csDesigning, csUpdating };
using TComponentState = TSet<TComponentStateFlag>;

class TComponent : public TPersistent {
public:
    explicit TComponent(TComponent* owner = nullptr);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return owner_; }
    const std::string& Name() const { return name_; }
    // An empty name or an identifier (letter or "_", then letters, digits,
    // "_") that no other component of the owner has (compared without ASCII
    // case); raises EComponentError otherwise.
    virtual void SetName(const std::string& name);
    int32_t Tag = 0;

    int32_t ComponentCount() const { return static_cast<int32_t>(components_.size()); }
    TComponent* Components(int32_t index) const;
    int32_t ComponentIndex() const;
    // The owned component of that name (without ASCII case); nullptr when none.
    TComponent* FindComponent(const std::string& name) const;
    void InsertComponent(TComponent* component);
    void RemoveComponent(TComponent* component);
    // Both components hear of the other's destruction.
    void FreeNotification(TComponent* component);
    void RemoveFreeNotification(TComponent* component);
    // True while the destructor runs.
    bool Destroying() const { return destroying_; }

    TComponentState ComponentState() const { return state_; }
    // Marks the component as shown by a designer (csDesigning).
    void SetDesigning(bool designing);
    // Reading properties: Loading sets csLoading and csReading;
    // FinishLoading clears csReading and calls Loaded.
    void Loading();
    void FinishLoading();

protected:
    // Marks the component as being destroyed (Destroying() and csDestroying)
    // before this class's destructor does it. A derived destructor that
    // closes or disconnects first calls it, so its handlers see the state.
    void MarkDestroying();
    // All properties have been read: clears csLoading. Components that held
    // back work while loading do it here.
    virtual void Loaded();
    // Called when a component is inserted into or removed from the owner,
    // and when a component this one is linked to goes.
    virtual void Notification(TComponent* component, TOperation operation);

private:
    void NotifyAll(TComponent* component, TOperation operation);

    TComponent* owner_ = nullptr;
    std::string name_;
    std::vector<TComponent*> components_;
    std::vector<TComponent*> freeNotifies_;
    bool destroying_ = false;
    TComponentState state_;
};
