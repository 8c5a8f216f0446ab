#pragma once
// TComponent: an object with a name that can own other components. Owned components are
// freed together with their owner, the last one made first. No user-interface code here, so
// non-visual components (system information, for example) can derive from it without Qt.
#include "platform/core/Persistent.h"

#include <memory>
#include <string>
#include <vector>

class TComponent : public TPersistent {
public:
    TComponent() = default;
    // Frees the owned components; derived classes whose components use their resources call
    // DestroyComponents first in their own destructor.
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    std::string ClassName() const override { return "TComponent"; }

    TComponent* Owner() const { return FOwner; }
    const std::string& Name() const { return FName; }
    void SetName(const std::string& name) { FName = name; }

    // Takes ownership of component (which must not have an owner yet) and returns it.
    TComponent* InsertComponent(std::unique_ptr<TComponent> component);
    // Gives up ownership of component; null when this component does not own it.
    std::unique_ptr<TComponent> RemoveComponent(TComponent* component);
    int ComponentCount() const { return static_cast<int>(FComponents.size()); }
    // The owned component at index; an index outside the list raises the list's index error.
    TComponent* Components(int index) const;
    // The owned component of that name (case does not matter), or null.
    TComponent* FindComponent(const std::string& name) const;

protected:
    // Frees the owned components, the last one made first.
    void DestroyComponents();

private:
    TComponent* FOwner = nullptr;
    std::string FName;
    std::vector<std::unique_ptr<TComponent>> FComponents;
};

// Makes a component of class T owned by owner and returns it; the owner frees it.
template <class T, class... Args>
T* CreateComponent(TComponent& owner, const std::string& name, Args&&... args) {
    auto component = std::make_unique<T>(std::forward<Args>(args)...);
    T* result = component.get();
    result->SetName(name);
    owner.InsertComponent(std::move(component));
    return result;
}
