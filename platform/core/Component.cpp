/*
 * Implements ownership for TComponent: owned components sit in a vector in insertion order, each
 * with FOwner pointing back, and destruction frees them from the back.
 */
#include "platform/core/Component.h"

#include "platform/core/Exceptions.h"

#include <algorithm>
#include <cctype>

namespace {

bool SameText(const std::string& a, const std::string& b) {
    // Compares byte by byte, ignoring case; strings of different length never match.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

TComponent::~TComponent() { DestroyComponents(); }

void TComponent::DestroyComponents() {
    // The last made goes first: later components may refer to earlier ones (a control to
    // its parent, a menu item to its menu), never the other way round.
    while (!FComponents.empty()) {
        // The component leaves the list and loses its owner before it is freed, so its own
        // destructor sees neither.
        std::unique_ptr<TComponent> last = std::move(FComponents.back());
        FComponents.pop_back();
        last->FOwner = nullptr;
        last.reset();
    }
}

TComponent* TComponent::InsertComponent(std::unique_ptr<TComponent> component) {
    if (!component)
        return nullptr;
    // Moving a component between owners needs RemoveComponent first; a rejected component is freed
    // along with the unique_ptr argument.
    if (component->FOwner != nullptr)
        RaiseInvalidOperation("Component already has an owner");
    component->FOwner = this;
    FComponents.push_back(std::move(component));
    return FComponents.back().get();
}

std::unique_ptr<TComponent> TComponent::RemoveComponent(TComponent* component) {
    auto found = std::find_if(FComponents.begin(), FComponents.end(),
                              [component](const auto& owned) { return owned.get() == component; });
    if (found == FComponents.end())
        return nullptr;
    std::unique_ptr<TComponent> released = std::move(*found);
    // Erase keeps the remaining components in their order, so the later indexes shift down by one.
    FComponents.erase(found);
    released->FOwner = nullptr;
    return released;
}

TComponent* TComponent::Components(int index) const {
    if (index < 0 || index >= ComponentCount())
        RaiseListIndexError(index);
    return FComponents[static_cast<size_t>(index)].get();
}

TComponent* TComponent::FindComponent(const std::string& name) const {
    // An empty name matches nothing, not even components that were never named; otherwise the
    // first match in insertion order is returned.
    if (name.empty())
        return nullptr;
    for (const auto& component : FComponents)
        if (SameText(component->Name(), name))
            return component.get();
    return nullptr;
}
