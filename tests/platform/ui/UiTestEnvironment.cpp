// Every UI test program has exactly one application object (Qt allows one per process); it is
// made before the first test and freed after the last. Settings that last between runs go to
// a folder of the test program's own, never to the user's.
#include "platform/ui/Application.h"

#include <QSettings>
#include <QString>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

class TUiTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "velcor-test";
        static char* argv[] = {name, nullptr};
        FApplication = std::make_unique<TApplication>(argc, argv);
        FSettingsFolder = std::filesystem::temp_directory_path() /
                          ("velcor-test-settings-" + std::to_string(::getpid()));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                           QString::fromStdString(FSettingsFolder.string()));
    }
    void TearDown() override {
        FApplication.reset();
        std::filesystem::remove_all(FSettingsFolder);
    }

private:
    std::unique_ptr<TApplication> FApplication;
    std::filesystem::path FSettingsFolder;
};

// GoogleTest owns the environment from here on.
[[maybe_unused]] ::testing::Environment* const Environment =
    ::testing::AddGlobalTestEnvironment(new TUiTestEnvironment);

}  // namespace
