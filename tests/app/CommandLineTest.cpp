// `velcor FILE.gif`: the program's arguments, and the file named on the command line loaded
// as File > Load loads a chosen file, once the message loop runs.
#include "VelcorTestSupport.h"

#include "app/ProgramArguments.h"

#include <unistd.h>

namespace velcortest {
namespace {

struct TArgumentsCase {
    const char* Name;
    std::vector<std::string> Arguments;
    TProgramArguments::TAction Action;
    std::string FileName;
    std::string Error;
};

class ProgramArgumentsTest : public ::testing::TestWithParam<TArgumentsCase> {};

TEST_P(ProgramArgumentsTest, ReadsWhatTheUserAsked) {
    const TArgumentsCase& row = GetParam();
    const TProgramArguments arguments = ParseProgramArguments(row.Arguments);
    EXPECT_EQ(arguments.Action, row.Action);
    EXPECT_EQ(arguments.FileName, row.FileName);
    EXPECT_EQ(arguments.Error, row.Error);
}

using A = TProgramArguments;
INSTANTIATE_TEST_SUITE_P(
    CommandLines, ProgramArgumentsTest,
    ::testing::Values(
        TArgumentsCase{"Nothing", {}, A::paRun, "", ""},
        TArgumentsCase{"OneFile", {"walk.gif"}, A::paRun, "walk.gif", ""},
        TArgumentsCase{"FileAfterDashes", {"--", "-odd.gif"}, A::paRun, "-odd.gif", ""},
        TArgumentsCase{"DashIsAFileName", {"-"}, A::paRun, "-", ""},
        TArgumentsCase{"Help", {"--help"}, A::paHelp, "", ""},
        TArgumentsCase{"ShortHelp", {"-h"}, A::paHelp, "", ""},
        // Help and version answer even beside options only Qt knows.
        TArgumentsCase{"HelpBesideOthers", {"-platform", "offscreen", "-h"}, A::paHelp, "", ""},
        TArgumentsCase{"Version", {"walk.gif", "--version"}, A::paVersion, "", ""},
        TArgumentsCase{"HelpAfterDashesIsAFile", {"--", "--help"}, A::paRun, "--help", ""},
        TArgumentsCase{"UnknownOption", {"--fast", "walk.gif"}, A::paUsageError, "",
                       "unknown option '--fast'"},
        TArgumentsCase{"TwoFiles", {"a.gif", "b.gif"}, A::paUsageError, "",
                       "one file at a time; use velcor-cli to convert several"},
        TArgumentsCase{"EmptyName", {""}, A::paUsageError, "", "an empty file name"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(VelcorWindow, FileFromTheCommandLineLoadsOnceTheLoopRunsAndIsCaptured) {
    constexpr int Count = 3, Width = 2, Height = 2;
    const std::string fileName = PutGIF("walk.gif", FramesGIF(Count, Width, Height));
    // Named relative to the current folder, as a user types it.
    const fs::path before = fs::current_path();
    fs::current_path(Folder);
    Form->QueueLoad("./walk.gif");
    fs::current_path(before);

    // Nothing happens before the loop gets to it: the window shows first.
    EXPECT_EQ(Panel(1), "");
    EXPECT_FALSE(Form->GIFAnimator1->Animate());
    ASSERT_TRUE(WaitUntil([this] { return Form->GIFAnimator1->Animate(); }));

    // From here on it is a File > Load: no dialog, the capture runs with its busy look.
    EXPECT_TRUE(Modal->Shown.empty());
    EXPECT_EQ(Form->LoadedFileName(), fileName);
    EXPECT_EQ(Panel(1), "3");
    EXPECT_EQ(Panel(0), "Please wait...");
    EXPECT_FALSE(Form->Save1->Enabled());
    ASSERT_TRUE(WaitForCaptureEnd());
    EXPECT_TRUE(StripHoldsFrames(Form->Strip(), Count, Width, Height));
    EXPECT_TRUE(Form->Save1->Enabled());
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{ReadyText});
}

TEST_F(VelcorWindow, MissingFileFromTheCommandLineShowsTheOpenErrorAndTheWindowStays) {
    const std::string fileName = (Folder / "gone.gif").string();
    Form->QueueLoad(fileName);
    ASSERT_TRUE(WaitUntil([this] { return !Modal->Boxes().empty(); }));
    EXPECT_EQ(Modal->Boxes()[0].Type, mtError);
    EXPECT_NE(Modal->Boxes()[0].Text.find("\"" + fileName + "\""), std::string::npos);
    EXPECT_FALSE(Form->Save1->Enabled());

    // File > Load works as ever afterwards.
    Load(PutGIF("good.gif", FramesGIF(3, 2, 2)));
    ASSERT_TRUE(WaitForCaptureEnd());
    EXPECT_TRUE(StripHoldsFrames(Form->Strip(), 3, 2, 2));
}

TEST_F(VelcorWindow, QueuedLoadIsDroppedWhenTheWindowIsGoneFirst) {
    Form->QueueLoad(PutGIF("walk.gif", FramesGIF(3, 2, 2)));
    Form.reset();
    RunNestedLoopFor(100);
    EXPECT_TRUE(Modal->Boxes().empty());
}

}  // namespace
}  // namespace velcortest
