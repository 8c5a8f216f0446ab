// File > Save as...: the proposed name, the question before replacing a file, the file
// written (the same bytes as velcor-cli writes), and saves that fail.
#include "VelcorTestSupport.h"

#include <algorithm>
#include <cstdlib>

namespace velcortest {
namespace {

// What velcor-cli writes for the same GIF.
TBytes CliStrip(const fs::path& gif, const fs::path& output) {
    const std::string command = std::string("'") + VELCOR_CLI + "' convert -q -o '" +
                                output.string() + "' '" + gif.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return ReadFile(output);
}

class VelcorSave : public VelcorWindow {
protected:
    // Loads a GIF and waits until its strip can be saved.
    void LoadAndCapture(const std::string& name, const TBytes& gif) {
        GIFName = PutGIF(name, gif);
        Load(GIFName);
        ASSERT_TRUE(WaitForCaptureEnd());
        ASSERT_TRUE(Form->Save1->Enabled());
        BoxesBeforeSave = Modal->Boxes().size();
    }
    void SaveAs(const std::string& fileName) {
        Modal->ChooseFile(fileName);
        Choose(Form->Save1);
    }
    std::vector<std::string> BoxesOfSave() const {
        std::vector<std::string> texts = BoxTexts();
        return {texts.begin() + long(BoxesBeforeSave), texts.end()};
    }
    // The window is still ready to save the same strip.
    void ExpectStillReady(int count) {
        EXPECT_TRUE(Form->Save1->Enabled());
        EXPECT_EQ(Panel(1), std::to_string(count));
        EXPECT_EQ(Picture().FrameCount(), count);
    }

    std::string GIFName;
    size_t BoxesBeforeSave = 0;
};

TEST_F(VelcorSave, WritesTheStripAsVelcorCliDoesAndEmptiesTheWindow) {
    // Frames of different sizes and a transparent colour, so that the fill shows.
    TGIFBuilder gif;
    gif.Start(4, 3, 8)
        .GraphicControl(0, 5).Frame(4, 3, {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3}, 3)
        .GraphicControl(0).Frame(2, 2, {7, 6, 5, 4}, 3)
        .GraphicControl(0).Frame(4, 3, {3, 3, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1}, 3);
    LoadAndCapture("walk.gif", gif.Trailer().Bytes());
    const fs::path target = Folder / "walk.dib";
    SaveAs(target.string());

    const auto saveDialog =
        std::find_if(Modal->Shown.begin(), Modal->Shown.end(), [](const auto& shown) {
            return shown.Kind == TScriptedModalService::skSaveDialog;
        });
    ASSERT_NE(saveDialog, Modal->Shown.end());
    const auto& dialog = *saveDialog;
    EXPECT_EQ(dialog.Title, "Save DIB picture");
    EXPECT_EQ(dialog.DefaultExt, "dib");
    EXPECT_EQ(dialog.Filter, "DIB (*.dib)|*.dib|");
    EXPECT_EQ(dialog.FileName, target.string());
    EXPECT_EQ(dialog.Options, (TOpenOptions{ofHideReadOnly, ofEnableSizing}));
    EXPECT_TRUE(dialog.HasPreview);

    const TBytes written = ReadFile(target);
    EXPECT_EQ(written.size(), 54u + 3 * 36);  // 12 x 3 pixels, rows of 36 bytes
    EXPECT_EQ(written, CliStrip(GIFName, Folder / "cli.dib"));
    EXPECT_EQ(BoxesOfSave(), std::vector<std::string>{SavedText});

    // Back to the empty window: a new Load is needed before the next save.
    EXPECT_FALSE(Form->Save1->Enabled());
    EXPECT_EQ(Panel(1), "");
    EXPECT_EQ(Picture().FrameCount(), 0);
    EXPECT_EQ(Form->GIFAnimator1->Width(), 0);
    // The strip and the loaded name stay until then.
    EXPECT_EQ(Form->Strip().Width(), 12);
    EXPECT_EQ(Form->LoadedFileName(), GIFName);
    // No temporary file is left beside them.
    EXPECT_EQ(std::distance(fs::directory_iterator(Folder), fs::directory_iterator()), 3);
}

struct TProposal {
    const char* Name;
    std::string Loaded;    // relative to the test's folder
    std::string Proposed;
};

class VelcorSaveProposal : public VelcorSave, public ::testing::WithParamInterface<TProposal> {};

TEST_P(VelcorSaveProposal, ProposesTheLoadedNameWithTheDibExtension) {
    LoadAndCapture(GetParam().Loaded, FramesGIF(3, 2, 2));
    Modal->CancelFile();
    Choose(Form->Save1);
    EXPECT_EQ(Modal->Shown.back().FileName, (Folder / GetParam().Proposed).string());
    // Cancelled: nothing changed.
    ExpectStillReady(3);
    EXPECT_TRUE(BoxesOfSave().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Names, VelcorSaveProposal,
    ::testing::Values(TProposal{"Extension", "sprites/walk.gif", "sprites/walk.dib"},
                      TProposal{"NoExtensionInAFolderWithADot", "art.old/walk", "art.old/walk.dib"},
                      TProposal{"TwoDots", "walk.cycle.gif", "walk.cycle.dib"}),
    [](const auto& info) { return std::string(info.param.Name); });

struct TOverwrite {
    const char* Name;
    bool Escape;
    TModalResult Answer;
    bool Replaced;
};

class VelcorOverwrite : public VelcorSave, public ::testing::WithParamInterface<TOverwrite> {};

TEST_P(VelcorOverwrite, AsksWithTheFileNameOnlyAndReplacesOnlyOnYes) {
    const TOverwrite& param = GetParam();
    LoadAndCapture("walk.gif", FramesGIF(3, 2, 2));
    const fs::path target = Folder / "walk.dib";
    const TBytes old{'o', 'l', 'd'};
    WriteFile(target, old);
    if (param.Escape)
        Modal->PressEscape();
    else
        Modal->AnswerBox(param.Answer);
    SaveAs(target.string());

    ASSERT_GE(Modal->Boxes().size(), BoxesBeforeSave + 1);
    const TMessageBoxRequest question = Modal->Boxes()[BoxesBeforeSave];
    EXPECT_EQ(question.Text, "Image file \"walk.dib\" exists!\r\nDo you want overwrite this file?");
    EXPECT_EQ(question.Type, mtWarning);
    EXPECT_EQ(question.Buttons, (TMsgDlgButtons{mbYes, mbNo}));
    EXPECT_EQ(question.DefaultButton, mbYes);
    EXPECT_EQ(question.EscapeButton, mbNo);
    if (param.Replaced) {
        EXPECT_EQ(ReadFile(target), CliStrip(GIFName, Folder / "cli.dib"));
        EXPECT_EQ(BoxesOfSave().back(), SavedText);
        EXPECT_FALSE(Form->Save1->Enabled());
    } else {
        EXPECT_EQ(ReadFile(target), old);
        EXPECT_EQ(BoxesOfSave().size(), 1u);
        ExpectStillReady(3);
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, VelcorOverwrite,
                         ::testing::Values(TOverwrite{"Yes", false, mrYes, true},
                                           TOverwrite{"No", false, mrNo, false},
                                           TOverwrite{"Esc", true, mrNone, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(VelcorSave, NameWithoutAFileThereIsWrittenWithoutAQuestion) {
    LoadAndCapture("walk.gif", FramesGIF(3, 2, 2));
    SaveAs((Folder / "other.dib").string());
    EXPECT_EQ(BoxesOfSave(), std::vector<std::string>{SavedText});
    EXPECT_EQ(ReadFile(Folder / "other.dib").size(), 54u + 2 * 20);
}

// Saves that fail: the error box names the file, and the window stays ready to try again.
struct TFailedSave {
    const char* Name;
    std::function<fs::path(const fs::path& folder)> Prepare;  // returns the chosen name
    bool Asks;  // an existing file: the user is asked and answers Yes
};

class VelcorFailedSave : public VelcorSave, public ::testing::WithParamInterface<TFailedSave> {};

TEST_P(VelcorFailedSave, ShowsTheErrorAndLeavesEverythingAsItWas) {
    const TFailedSave& param = GetParam();
    LoadAndCapture("walk.gif", FramesGIF(3, 2, 2));
    const fs::path target = param.Prepare(Folder);
    const bool existed = fs::exists(target);
    const TBytes before = fs::is_regular_file(target) ? ReadFile(target) : TBytes{};
    if (param.Asks)
        Modal->AnswerBox(mrYes);
    SaveAs(target.string());

    const std::vector<std::string> boxes = BoxesOfSave();
    ASSERT_EQ(boxes.size(), param.Asks ? 2u : 1u);
    const TMessageBoxRequest error = Modal->Boxes().back();
    EXPECT_EQ(error.Type, mtError);
    EXPECT_NE(error.Text.find("\"" + target.string() + "\""), std::string::npos) << error.Text;
    ExpectStillReady(3);
    EXPECT_TRUE(StripHoldsFrames(Form->Strip(), 3, 2, 2));
    EXPECT_EQ(fs::exists(target), existed);
    if (fs::is_regular_file(target)) {
        EXPECT_EQ(ReadFile(target), before);
    }

    // Nothing was left behind, and a save elsewhere works.
    SaveAs((Folder / "saved.dib").string());
    EXPECT_EQ(BoxesOfSave().back(), SavedText);
    EXPECT_FALSE(Form->Save1->Enabled());
}

INSTANTIATE_TEST_SUITE_P(
    Targets, VelcorFailedSave,
    ::testing::Values(
        TFailedSave{"ParentIsAFile",
                    [](const fs::path& folder) {
                        WriteFile(folder / "notes.txt", {'x'});
                        return folder / "notes.txt" / "walk.dib";
                    },
                    false},
        TFailedSave{"AFolderOfThatName",
                    [](const fs::path& folder) {
                        fs::create_directories(folder / "walk.dib" / "inside");
                        return folder / "walk.dib";
                    },
                    false},
        // A folder where no file can be made, not even by root (/proc takes no new files).
        TFailedSave{"FolderThatTakesNoNewFiles",
                    [](const fs::path&) { return fs::path("/proc/walk.dib"); },
                    false}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace velcortest
