/*
 * Tests how a command line is split into arguments and joined back, and how WinExec, ShellExecuteA
 * and SpawnProgram start programs. SplitCommandLine follows Windows-style rules for quotes and
 * backslashes, and JoinCommandLine must produce text that splits back into the same list.
 * FakeStarter replaces the StartProgram host source, so the launch calls are checked by the
 * argument lists they hand over and by how they turn the source's errno-style result into a return
 * value. The SpawnProgram tests use the real starter.
 */
#include "platform/system/Launch.h"

#include "platform/system/HostSources.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

using Args = std::vector<std::string>;

// One row: the command line and the argument list it must split into.
struct SplitCase {
    const char* Name;
    const char* CommandLine;
    Args Expected;
};

class SplitCommandLineTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitCommandLineTest, SplitsAsTheOtherPlatformDoes) {
    EXPECT_EQ(SplitCommandLine(GetParam().CommandLine), GetParam().Expected);
}

// The first argument only loses its quotes and keeps every backslash. In later arguments, 2n
// backslashes before a quote give n backslashes and the quote toggles quoting, while 2n+1 give n
// backslashes and a literal quote. Other backslashes stay as they are, "" inside quotes gives one
// quote, an unclosed quote runs to the end, and shell characters are plain text.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitCommandLineTest,
    testing::Values(
        SplitCase{
            "Plain", "browser  https://velcor.example/", {"browser", "https://velcor.example/"}},
        SplitCase{"Empty", " \t ", {}},
        SplitCase{
            "QuotedProgram", "\"C:\\Program Files\\b.exe\" -a", {"C:\\Program Files\\b.exe", "-a"}},
        SplitCase{"ProgramKeepsBackslashes", "C:\\dir\\\"b c\" x", {"C:\\dir\\b c", "x"}},
        SplitCase{"QuotesGroup", "p \"a b\"c d", {"p", "a bc", "d"}},
        SplitCase{"Tabs", "p\ta\t\tb", {"p", "a", "b"}},
        SplitCase{"EvenBackslashesBeforeQuote", "p a\\\\\"b c\"", {"p", "a\\b c"}},
        SplitCase{"OddBackslashesBeforeQuote", "p a\\\\\\\"b", {"p", "a\\\"b"}},
        SplitCase{"BackslashesElsewhere", "p a\\\\b\\ c\\", {"p", "a\\\\b\\", "c\\"}},
        SplitCase{"DoubledQuoteInsideQuotes", "p \"a\"\"b\" c", {"p", "a\"b", "c"}},
        SplitCase{"EmptyQuotedArgument", "p \"\" x", {"p", "", "x"}},
        SplitCase{"UnclosedQuote", "p \"a b", {"p", "a b"}},
        SplitCase{
            "ShellCharactersStayText", "p $(rm -rf x);|&>y", {"p", "$(rm", "-rf", "x);|&>y"}}),
    [](const auto& info) { return std::string(info.param.Name); });

// The cases cover spaces, an empty argument, embedded quotes, trailing and middle backslashes and
// a tab. The last check shows that only the path with a space gets quoted, while %1 is written
// bare.
TEST(JoinCommandLine, SplitGivesTheArgumentsBack) {
    const std::vector<Args> cases = {
        {"/usr/bin/browser", "--new-window", "https://velcor.example/"},
        {"/opt/my browser/run", "a b", "", "say \"hi\"", "ends\\", "mid\\\"q", "tab\there", "\\\\"},
        {"p", "%1"},
    };
    for (const Args& arguments : cases)
        EXPECT_EQ(SplitCommandLine(JoinCommandLine(arguments)), arguments)
            << JoinCommandLine(arguments);
    EXPECT_EQ(JoinCommandLine({"/opt/my browser/run", "%1"}), "\"/opt/my browser/run\" %1");
}

// Records what would have been started instead of starting it.
class FakeStarter {
  public:
    // The lambda captures this, so a FakeStarter must stay where it is while its sources are in
    // place. The optional lets FHost be built from the prepared sources, and as the last member it
    // is destroyed before FStarted.
    explicit FakeStarter(int result) {
        THostSources sources = DefaultHostSources();
        sources.StartProgram = [this, result](const Args& argv) {
            FStarted.push_back(argv);
            return result;
        };
        FHost.emplace(sources);
    }
    const std::vector<Args>& Started() const { return FStarted; }

  private:
    std::vector<Args> FStarted;
    std::optional<TScopedHostSources> FHost;
};

// Success is reported as 33. The starter gets the command line already split, with the quoted path
// as one argument.
TEST(WinExec, StartsTheSplitCommandLine) {
    FakeStarter starter(0);
    EXPECT_EQ(WinExec("\"/opt/b r/run\" -x  https://velcor.example/", SW_SHOWNORMAL), 33u);
    ASSERT_EQ(starter.Started().size(), 1u);
    EXPECT_EQ(starter.Started()[0], (Args{"/opt/b r/run", "-x", "https://velcor.example/"}));
}

// errno values from the starter map to ENOENT 2, ENOTDIR 3, EACCES 5 and ENOEXEC 11, and ENOMEM
// gives 0. An empty command line or an empty quoted program name gives 2 without calling the
// starter.
TEST(WinExec, FailuresGiveValuesBelow32) {
    for (const auto& [error, expected] :
         {std::pair{ENOENT, 2u}, std::pair{ENOTDIR, 3u}, std::pair{EACCES, 5u},
          std::pair{ENOEXEC, 11u}, std::pair{ENOMEM, 0u}}) {
        FakeStarter starter(error);
        EXPECT_EQ(WinExec("program", SW_SHOWNORMAL), expected) << error;
    }
    FakeStarter starter(0);
    EXPECT_EQ(WinExec("   ", SW_SHOWNORMAL), 2u);
    EXPECT_EQ(WinExec("\"\" x", SW_SHOWNORMAL), 2u);
    EXPECT_TRUE(starter.Started().empty());
}

// The address reaches xdg-open as one argument, and success returns 42. The verb "print" returns
// 31 and starts nothing.
TEST(ShellExecuteA, HandsTheAddressToTheOpener) {
    FakeStarter starter(0);
    EXPECT_EQ(ShellExecuteA(nullptr, nullptr, "mailto:info@velcor.example", nullptr, nullptr,
                            SW_SHOWNORMAL),
              42u);
    ASSERT_EQ(starter.Started().size(), 1u);
    EXPECT_EQ(starter.Started()[0], (Args{"xdg-open", "mailto:info@velcor.example"}));
    EXPECT_EQ(ShellExecuteA(nullptr, "print", "a.txt", nullptr, nullptr, SW_SHOWNORMAL), 31u);
    EXPECT_EQ(starter.Started().size(), 1u);
}

// ENOENT from the starter, as when the opener cannot be found, becomes 2.
TEST(ShellExecuteA, MissingOpenerIsAnErrorValue) {
    FakeStarter starter(ENOENT);
    EXPECT_EQ(ShellExecuteA(nullptr, "open", "mailto:x@y", nullptr, nullptr, SW_SHOWNORMAL), 2u);
}

// With the real starter, a bare name that no program has and a path through a missing folder both
// give ENOENT from SpawnProgram. WinExec reports the same case as 2.
TEST(SpawnProgram, MissingProgramReportsNotFound) {
    EXPECT_EQ(SpawnProgram({"velcor-no-such-program-7f3a"}), ENOENT);
    EXPECT_EQ(SpawnProgram({"/nonexistent-folder-7f3a/program"}), ENOENT);
    EXPECT_EQ(WinExec("velcor-no-such-program-7f3a https://velcor.example/", SW_SHOWNORMAL), 2u);
}

TEST(SpawnProgram, ArgumentsReachTheProgramUninterpreted) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("velcor-launch-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    // A shell would expand, split or run parts of this name; started directly it is one file.
    const std::string name = "a b;$(echo x)*`id`";
    const std::string target = (folder / name).string();
    ASSERT_EQ(WinExec(JoinCommandLine({"touch", target}), SW_SHOWNORMAL), 33u);
    // The program runs on its own; wait a little for it.
    for (int i = 0; i < 500 && !std::filesystem::exists(target); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(std::filesystem::exists(target));
    // Exactly one entry shows that no extra files were made from pieces of the name.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++entries;
    EXPECT_EQ(entries, 1u);
    std::filesystem::remove_all(folder);
}

} // namespace
