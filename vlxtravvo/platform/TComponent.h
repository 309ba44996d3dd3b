// Components: objects with a name, a tag and an owner that frees them.
// An owner destroys the components it owns when it goes. Components that
// asked for it (FreeNotification) hear of each other's destruction through
// Notification(component, opRemove); an owner and its components hear of
// every component inserted into or removed from it.
#pragma once

#include "SysObject.h"

#include <cstdint>
#include <string>
#include <vector>

enum TOperation { opInsert, opRemove };

class TComponent : public TObject {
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
    void SetName(const std::string& name);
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

protected:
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
};
