/*
 * Checks that Assign errors name both the source and the destination class, with a null source
 * named nil. It also checks that the class registry makes, reports and forgets classes by name,
 * and that FormatText and list index errors build the expected messages.
 */
#include "platform/core/Persistent.h"

#include "platform/core/ClassRegistry.h"
#include "platform/core/Exceptions.h"

#include <gtest/gtest.h>

namespace {

class TApple : public TPersistent {
public:
    std::string ClassName() const override { return "TApple"; }
};

class TPear : public TPersistent {
public:
    std::string ClassName() const override { return "TPear"; }
    int Copies = 0;
    // Only a copy from another TPear is counted; any other source goes to the base, which raises
    // EConvertError.
    void Assign(TPersistent* source) override {
        if (dynamic_cast<TPear*>(source)) {
            ++Copies;
            return;
        }
        TPersistent::Assign(source);
    }
};

std::string AssignMessage(TPersistent& destination, TPersistent* source) {
    try {
        destination.Assign(source);
    } catch (const EConvertError& error) {
        return error.Message();
    }
    return "no error";
}

TEST(Persistent, AssignErrorsNameBothClasses) {
    TApple apple;
    TPear pear;
    EXPECT_EQ(AssignMessage(pear, &apple), "Cannot assign a TApple to a TPear");
    EXPECT_EQ(AssignMessage(apple, &pear), "Cannot assign a TPear to a TApple");
    EXPECT_EQ(AssignMessage(apple, nullptr), "Cannot assign a nil to a TApple");
    TPear other;
    EXPECT_EQ(AssignMessage(pear, &other), "no error");
    EXPECT_EQ(pear.Copies, 1);
}

TEST(ClassRegistry, MakesRegisteredClassesByName) {
    RegisterClass("TApple", [] { return std::make_unique<TApple>(); });
    EXPECT_TRUE(IsClassRegistered("TApple"));
    EXPECT_EQ(CreateRegisteredClass("TApple")->ClassName(), "TApple");
    UnregisterClass("TApple");
    // Once unregistered, the name makes nothing and yields a null pointer rather than an error.
    EXPECT_EQ(CreateRegisteredClass("TApple"), nullptr);
}

TEST(Exceptions, FormatTextAndMessages) {
    EXPECT_EQ(FormatText("%s cannot be made", "DIB"), "DIB cannot be made");
    try {
        // The index appears in parentheses in the message.
        RaiseListIndexError(7);
    } catch (const EListError& error) {
        EXPECT_EQ(error.Message(), "List index out of bounds (7)");
        EXPECT_STREQ(error.what(), "List index out of bounds (7)");
    }
}

} // namespace
