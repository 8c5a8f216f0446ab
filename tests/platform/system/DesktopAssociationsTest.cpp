/*
 * Tests how a desktop entry's Exec line becomes a command line with one %1 placeholder, and how
 * the default application for a MIME type is chosen from mimeapps.list, defaults.list and
 * mimeinfo.cache files under XDG-style folders. The FakeDesktop fixture builds those folders in a
 * temporary directory and fills a TXdgDirectories with their paths. Each test writes files and
 * then asks DefaultApplication. The last two tests install DesktopRegistryLookup as the registry
 * source through TScopedHostSources and check how .htm and its shell\open\command key are answered
 * from the default text/html entry.
 */
#include "platform/system/DesktopAssociations.h"

#include "platform/system/Registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// One table row: Name becomes the test name suffix, Exec is the entry's Exec value and CommandLine
// is the expected result.
struct ExecCase {
    const char* Name;
    const char* Exec;
    const char* CommandLine;
};

class CommandLineFromExecTest : public testing::TestWithParam<ExecCase> {};

TEST_P(CommandLineFromExecTest, GivesThePlaceholderAsPercentOne) {
    EXPECT_EQ(CommandLineFromExec(GetParam().Exec), GetParam().CommandLine);
}

// Per the rows, the first %u, %U, %f or %F becomes %1. Later placeholders and other codes such as
// %i, %c and %k are removed together with their spaces. %% becomes a single %, and quoted parts
// with escaped quotes pass through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineFromExecTest,
    testing::Values(ExecCase{"Url", "firefox-esr %u", "firefox-esr %1"},
                    ExecCase{"UrlList", "chromium %U", "chromium %1"},
                    ExecCase{"File", "browser --new-window %f", "browser --new-window %1"},
                    ExecCase{"OptionWithCode", "browser --url=%u", "browser --url=%1"},
                    ExecCase{"OtherCodesDropped", "browser %i %c %k --x %u", "browser --x %1"},
                    ExecCase{"OnlyTheFirstPlaceholder", "browser %u %F", "browser %1"},
                    ExecCase{"NoPlaceholder", "browser --private", "browser --private"},
                    ExecCase{"Percent", "browser --zoom=50%%", "browser --zoom=50%"},
                    ExecCase{"QuotedProgram", "\"/opt/my browser/run\" %u",
                             "\"/opt/my browser/run\" %1"},
                    ExecCase{"QuotedEscapes", "browser \"--title=say \\\"hi\\\"\" %u",
                             "browser \"--title=say \\\"hi\\\"\" %1"}),
    [](const auto& info) { return std::string(info.param.Name); });

// A desktop made of files in a temporary folder.
class FakeDesktop : public testing::Test {
  protected:
    // The folder name carries the process id so separate test processes do not share it, and
    // remove_all first clears anything left by an earlier run with the same id. ConfigHome,
    // ConfigDirs, DataHome and DataDirs point at config, xdg, home-data and data under the root,
    // which are the relative paths the tests write to.
    FakeDesktop() {
        FRoot = fs::temp_directory_path() / ("velcor-desktop-" + std::to_string(getpid()));
        fs::remove_all(FRoot);
        FDirs.ConfigHome = (FRoot / "config").string();
        FDirs.ConfigDirs = {(FRoot / "xdg").string()};
        FDirs.DataHome = (FRoot / "home-data").string();
        FDirs.DataDirs = {(FRoot / "data").string()};
    }
    // Removes the whole tree so the next test starts from the empty state the constructor sets up.
    ~FakeDesktop() override { fs::remove_all(FRoot); }

    // Writes text to a path relative to FRoot and creates any missing parent folders. An existing
    // file is overwritten, which OrderOfTheLists relies on when it replaces xdg/mimeapps.list.
    void Write(const std::string& relative, const std::string& text) {
        const fs::path path = FRoot / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    // Installs a minimal application entry named after its id under folder/applications, with any
    // extra lines at the end of the [Desktop Entry] group. The localized Name and the trailing
    // action group with its own Exec let tests check that only the main group's unlocalized keys
    // are read.
    void AddBrowser(const std::string& folder, const std::string& id, const std::string& exec,
                    const std::string& extra = "") {
        Write(folder + "/applications/" + id, "[Desktop Entry]\nType=Application\nName=" + id +
                                                  "\nName[de]=Anders\nExec=" + exec + "\n" + extra +
                                                  "[Desktop Action new]\nExec=wrong %u\n");
    }
    // Resolves text/html and returns the chosen id, or "(none)" when no entry qualifies.
    std::string DefaultId() {
        const auto entry = DefaultApplication(FDirs, "text/html");
        return entry ? entry->Id : "(none)";
    }

    fs::path FRoot;
    TXdgDirectories FDirs;
};

// missing.desktop is listed first but has no file, so the next listed id wins. other.desktop in
// Added Associations is not installed either. The MIME type is matched without regard to case, and
// Name comes from the unlocalized key rather than Name[de].
TEST_F(FakeDesktop, DefaultSkipsEntriesThatAreNotInstalled) {
    AddBrowser("data", "velcor-browser.desktop", "/usr/bin/velcor-browser --url %u");
    Write("config/mimeapps.list", "[Added Associations]\ntext/html=other.desktop\n"
                                  "[Default Applications]\nimage/gif=viewer.desktop\n"
                                  "text/html=missing.desktop;velcor-browser.desktop;\n");
    const auto entry = DefaultApplication(FDirs, "TEXT/HTML");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->Id, "velcor-browser.desktop");
    EXPECT_EQ(entry->Name, "velcor-browser.desktop");
    EXPECT_EQ(entry->Exec, "/usr/bin/velcor-browser --url %u");
}

// Each write adds a source that outranks the ones before it: mimeinfo.cache, then Added
// Associations in the system mimeapps.list, then defaults.list, then Default Applications in that
// same system file. Rewriting the file also drops its Added group.
TEST_F(FakeDesktop, OrderOfTheLists) {
    for (const char* id : {"a.desktop", "b.desktop", "c.desktop", "d.desktop"})
        AddBrowser("data", id, "run");
    Write("data/applications/mimeinfo.cache", "[MIME Cache]\ntext/html=d.desktop;\n");
    EXPECT_EQ(DefaultId(), "d.desktop");
    Write("xdg/mimeapps.list", "[Added Associations]\ntext/html=c.desktop;\n");
    EXPECT_EQ(DefaultId(), "c.desktop");
    Write("data/applications/defaults.list", "[Default Applications]\ntext/html=b.desktop\n");
    EXPECT_EQ(DefaultId(), "b.desktop");
    Write("xdg/mimeapps.list", "[Default Applications]\ntext/html=a.desktop\n");
    EXPECT_EQ(DefaultId(), "a.desktop");
    // The current desktop's own list comes before the general one in the same folder.
    FDirs.Desktops = {"velcorde"};
    Write("xdg/velcorde-mimeapps.list", "[Default Applications]\ntext/html=c.desktop\n");
    EXPECT_EQ(DefaultId(), "c.desktop");
    // The user's configuration comes before the system's.
    Write("config/mimeapps.list", "[Default Applications]\ntext/html=d.desktop\n");
    EXPECT_EQ(DefaultId(), "d.desktop");
}

TEST_F(FakeDesktop, EntriesThatDoNotCount) {
    // Hidden in the user's folder masks the system's entry of the same id.
    AddBrowser("data", "hidden.desktop", "run");
    AddBrowser("home-data", "hidden.desktop", "run", "Hidden=true\n");
    AddBrowser("data", "link.desktop", "run", "Type=Link\n");
    Write("data/applications/noexec.desktop", "[Desktop Entry]\nType=Application\nName=x\n");
    Write("data/outside.desktop", "[Desktop Entry]\nType=Application\nExec=evil\n");
    Write("config/mimeapps.list",
          "[Default Applications]\ntext/html=hidden.desktop;link.desktop;noexec.desktop;"
          "../outside.desktop;\n");
    EXPECT_EQ(DefaultId(), "(none)");
}

// A file in a subfolder of applications is found by its id with the folder separator replaced by a
// dash. The entry has no Type line and is still accepted.
TEST_F(FakeDesktop, EntryInASubFolder) {
    Write("data/applications/vendor/browser.desktop", "[Desktop Entry]\nName=B\nExec=b %U\n");
    Write("config/mimeapps.list", "[Default Applications]\ntext/html=vendor-browser.desktop\n");
    EXPECT_EQ(DefaultId(), "vendor-browser.desktop");
}

// The registry view maps .htm to the default text/html id, and maps that id's shell\open\command
// to its Exec turned into a %1 command line. Keys it does not answer, such as a machine key or
// .gif, report not found.
TEST_F(FakeDesktop, RegistryAnswersTheHtmAssociation) {
    AddBrowser("data", "velcor-browser.desktop", "\"/opt/velcor browser/run\" --new %u");
    Write("config/mimeapps.list", "[Default Applications]\ntext/html=velcor-browser.desktop\n");
    THostSources sources = DefaultHostSources();
    sources.Registry = DesktopRegistryLookup(FDirs);
    TScopedHostSources host(sources);

    // size is reset before the second query because a successful query writes back the length it
    // used.
    char value[260] = {};
    int32_t size = sizeof(value);
    ASSERT_EQ(RegQueryValueA(HKEY_CLASSES_ROOT, ".htm", value, &size), ERROR_SUCCESS);
    EXPECT_STREQ(value, "velcor-browser.desktop");
    const std::string command = std::string(value) + "\\shell\\open\\command";
    size = sizeof(value);
    ASSERT_EQ(RegQueryValueA(HKEY_CLASSES_ROOT, command.c_str(), value, &size), ERROR_SUCCESS);
    EXPECT_STREQ(value, "\"/opt/velcor browser/run\" --new %1");

    HKEY key = 0;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, ".gif", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

// With no mimeapps files there is no default, so the .htm query fails and leaves the buffer as it
// was.
TEST_F(FakeDesktop, NoBrowserMeansNoHtmKey) {
    THostSources sources = DefaultHostSources();
    sources.Registry = DesktopRegistryLookup(FDirs);
    TScopedHostSources host(sources);
    char value[260] = "unchanged";
    int32_t size = sizeof(value);
    EXPECT_EQ(RegQueryValueA(HKEY_CLASSES_ROOT, ".htm", value, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_STREQ(value, "unchanged");
}

} // namespace
