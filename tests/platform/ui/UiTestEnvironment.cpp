// Every UI test program has exactly one application object (Qt allows one per process); it is
// made before the first test and freed after the last.
#include "platform/ui/Application.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class TUiTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "velcor-test";
        static char* argv[] = {name, nullptr};
        FApplication = std::make_unique<TApplication>(argc, argv);
    }
    void TearDown() override { FApplication.reset(); }

private:
    std::unique_ptr<TApplication> FApplication;
};

// GoogleTest owns the environment from here on.
[[maybe_unused]] ::testing::Environment* const Environment =
    ::testing::AddGlobalTestEnvironment(new TUiTestEnvironment);

}  // namespace
