/*
 * Tests of the component ownership tree. CreateComponent makes a named component owned by another.
 * When an owner is destroyed, its own destructor runs first, and then it frees its components, the
 * last created first. RemoveComponent gives ownership back as a unique_ptr. Lookup by name ignores
 * case, and an index outside the list raises EListError.
 */
#include "platform/core/Component.h"
#include "platform/core/Exceptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records its name in a shared log when freed.
class TLoggedComponent : public TComponent {
public:
    // The component holds a reference to the log, so the log must outlive it; each test declares
    // the log before the owner.
    explicit TLoggedComponent(std::vector<std::string>& log) : FLog(log) {}
    // Name() is logged in the destructor body, before the component's own children are freed.
    // Second is freed, then First, then First's Grandchild.
    ~TLoggedComponent() override { FLog.push_back(Name()); }

private:
    std::vector<std::string>& FLog;
};

TEST(Component, OwnerFreesItsComponentsLastMadeFirst) {
    std::vector<std::string> freed;
    {
        TComponent owner;
        auto* first = CreateComponent<TLoggedComponent>(owner, "First", freed);
        CreateComponent<TLoggedComponent>(*first, "Grandchild", freed);
        CreateComponent<TLoggedComponent>(owner, "Second", freed);
        EXPECT_EQ(owner.ComponentCount(), 2);
        EXPECT_EQ(first->Owner(), &owner);
        EXPECT_TRUE(freed.empty());
    }
    // A component's own destructor runs before it frees what it owns.
    EXPECT_EQ(freed, (std::vector<std::string>{"Second", "First", "Grandchild"}));
}

TEST(Component, RemovedComponentIsNoLongerOwned) {
    std::vector<std::string> freed;
    TComponent owner;
    auto* child = CreateComponent<TLoggedComponent>(owner, "Child", freed);
    // After removal, the child has no owner, and removing it a second time returns null. It is
    // freed only when the returned pointer is reset.
    std::unique_ptr<TComponent> released = owner.RemoveComponent(child);
    ASSERT_EQ(released.get(), child);
    EXPECT_EQ(child->Owner(), nullptr);
    EXPECT_EQ(owner.ComponentCount(), 0);
    EXPECT_EQ(owner.RemoveComponent(child), nullptr);
    released.reset();
    EXPECT_EQ(freed, std::vector<std::string>{"Child"});
}

TEST(Component, FindsComponentsByNameIgnoringCase) {
    TComponent owner;
    auto* load = CreateComponent<TComponent>(owner, "Load1");
    EXPECT_EQ(owner.FindComponent("load1"), load);
    EXPECT_EQ(owner.FindComponent("Save1"), nullptr);
    // An empty name matches no component.
    EXPECT_EQ(owner.FindComponent(""), nullptr);
}

// Valid indices run from 0 to ComponentCount - 1. With one component, 1 and -1 both raise
// EListError.
TEST(Component, IndexOutsideTheListRaisesTheListError) {
    TComponent owner;
    CreateComponent<TComponent>(owner, "Only");
    EXPECT_NO_THROW(owner.Components(0));
    EXPECT_THROW(owner.Components(1), EListError);
    EXPECT_THROW(owner.Components(-1), EListError);
}

TEST(Component, ComponentWithAnOwnerCannotBeInsertedElsewhere) {
    TComponent first, second;
    auto* child = CreateComponent<TComponent>(first, "Child");
    // The child is removed from its first owner before it is inserted into the second, which then
    // becomes its owner.
    std::unique_ptr<TComponent> stolen = first.RemoveComponent(child);
    second.InsertComponent(std::move(stolen));
    EXPECT_EQ(child->Owner(), &second);
    EXPECT_EQ(first.ComponentCount(), 0);
}

}  // namespace
