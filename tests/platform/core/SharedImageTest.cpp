/*
 * Tests TSharedRef handles over a TSharedImage holder whose count lives in the holder itself.
 * Events records when the last release frees the handle and then destroys the holder.
 */
#include "platform/core/SharedImage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Shared by every test, so the fixture empties it before each one.
std::vector<std::string> Events;

class THolder : public TSharedImage {
public:
    explicit THolder(std::string name) : FName(std::move(name)) {}

protected:
    // Protected, so test code cannot delete a THolder directly; only the last release does.
    ~THolder() override { Events.push_back("destroyed " + FName); }
    void FreeHandle() override { Events.push_back("freed " + FName); }

private:
    std::string FName;
};

class SharedRefTest : public ::testing::Test {
protected:
    void SetUp() override { Events.clear(); }
};

TEST_F(SharedRefTest, LastReleaseFreesThenDestroys) {
    auto first = TSharedRef<THolder>::Make("a");
    EXPECT_EQ(first->RefCount(), 1);
    {
        TSharedRef<THolder> second = first;
        EXPECT_EQ(first->RefCount(), 2);
        EXPECT_TRUE(second == first);
    }
    EXPECT_EQ(first->RefCount(), 1);
    EXPECT_TRUE(Events.empty());
    first.Reset();
    EXPECT_FALSE(first);
    EXPECT_EQ(Events, (std::vector<std::string>{"freed a", "destroyed a"}));
}

TEST_F(SharedRefTest, MovesAndAssignmentsKeepTheCountRight) {
    auto a = TSharedRef<THolder>::Make("a");
    auto b = TSharedRef<THolder>::Make("b");
    TSharedRef<THolder> moved = std::move(a);
    EXPECT_FALSE(a);
    EXPECT_EQ(moved->RefCount(), 1);
    moved = b;  // drops "a", shares "b"
    EXPECT_EQ(Events, (std::vector<std::string>{"freed a", "destroyed a"}));
    EXPECT_EQ(b->RefCount(), 2);
    TSharedRef<THolder>& same = moved;
    moved = same;  // self-assignment keeps the holder
    EXPECT_EQ(b->RefCount(), 2);
    THolder* raw = b.Get();
    // Wrapping a raw pointer adds to the holder's own count, so this is a third handle alongside
    // moved and b.
    TSharedRef<THolder> adopted(raw);  // a second handle to an existing holder
    EXPECT_EQ(raw->RefCount(), 3);
    moved.Reset();
    b.Reset();
    // Two handles are gone and one is left, so only the events of a are recorded so far.
    EXPECT_EQ(Events.size(), 2u);
    adopted.Reset();
    EXPECT_EQ(Events.back(), "destroyed b");
    TSharedRef<THolder> none;
    none.Reset();  // nothing held: nothing happens
    EXPECT_EQ(none.Get(), nullptr);
}

} // namespace
