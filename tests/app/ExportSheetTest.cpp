// File > Export sheet...: the dialog's choices reach the files it writes (the same bytes as
// velcor-cli convert writes with the same options), the live preview follows the choices, and
// the choices are remembered by the next dialog.
#include "VelcorTestSupport.h"

#include "app/ExportSheetDialog.h"
#include "platform/ui/SheetView.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>

namespace velcortest {
namespace {

// A small animation with a transparent colour, offsets and disposals, so that raw and
// composed frames differ.
TBytes AnimatedGIF() {
    // The first frame covers the whole 6 by 4 picture. The later frames are smaller and sit at
    // offsets, so composing them over earlier frames gives pixels that the raw frames lack.
    TGIFBuilder gif;
    gif.Start(6, 4, 8);
    // Palette indices cycle through 0 to 7, starting at seed, so each frame's pixels differ from
    // the others'.
    auto frame = [&](uint16_t width, uint16_t height, uint16_t left, uint16_t top, int seed,
                     uint8_t disposal) {
        std::vector<uint8_t> indices;
        for (int i = 0; i < width * height; ++i)
            indices.push_back(uint8_t((seed + i) % 8));
        gif.GraphicControl(uint16_t(5 + seed), 3, disposal)
            .Frame(width, height, indices, 3, 0, false, left, top);
    };
    // Disposals 1, 2, 1 and 0 make composition depend on what each earlier frame leaves behind.
    frame(6, 4, 0, 0, 0, 1);
    frame(2, 2, 1, 1, 1, 2);
    frame(3, 2, 3, 2, 2, 1);
    frame(1, 1, 5, 3, 4, 0);
    return gif.Trailer().Bytes();
}

class VelcorExport : public VelcorWindow {
  protected:
    void SetUp() override {
        VelcorWindow::SetUp();
        GIFName = PutGIF("walk.gif", AnimatedGIF());
        Picture.LoadFromFile(GIFName);
    }
    // velcor-cli convert with the options given, into folder/name.
    void RunCli(const std::string& options, const fs::path& output) {
        fs::create_directories(output.parent_path());
        const std::string command = std::string("'") + VELCOR_CLI + "' convert -q -f " + options +
                                    " -o '" + output.string() + "' '" + GIFName + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    std::string GIFName;
    TGIFImage Picture;
};

// Choices are applied through SetOptionText. CliOptions are the matching velcor-cli flags. Data
// says whether a .json file is expected next to the sheet.
struct TExportCase {
    const char* Name;
    std::vector<std::pair<std::string, std::string>> Choices; // dialog option, value
    std::string CliOptions;
    std::string Extension;
    bool Data;
};

class VelcorExportChoices : public VelcorExport,
                            public ::testing::WithParamInterface<TExportCase> {};

TEST_P(VelcorExportChoices, ReachTheFilesAsTheCommandLineWritesThem) {
    const TExportCase& param = GetParam();
    TExportSheetDialog dialog(Picture, GIFName);
    for (const auto& [name, value] : param.Choices)
        dialog.SetOptionText(name, value);
    const fs::path exported = Folder / "dialog" / ("walk" + param.Extension);
    fs::create_directories(exported.parent_path());
    // The dialog writes straight to the given path, with no file dialog involved.
    const TSheetResult result = dialog.ExportTo(exported.string());

    const fs::path expected = Folder / "cli" / ("walk" + param.Extension);
    RunCli(param.CliOptions, expected);
    EXPECT_EQ(ReadFile(exported), ReadFile(expected));
    // The data file always sits beside the sheet with a .json extension. Its presence must agree
    // both with Data and with result.DataFile.
    const fs::path exportedData = fs::path(exported).replace_extension(".json");
    EXPECT_EQ(fs::exists(exportedData), param.Data);
    EXPECT_EQ(result.DataFile.empty(), !param.Data);
    if (param.Data) {
        EXPECT_EQ(ReadFile(exportedData), ReadFile(fs::path(expected).replace_extension(".json")));
    }
}

// PlainStrip sets no dialog choices and passes no CLI options, so both sides use their defaults,
// which write a .dib file without data.
INSTANTIATE_TEST_SUITE_P(
    Choices, VelcorExportChoices,
    ::testing::Values(
        TExportCase{"PlainStrip", {}, "", ".dib", false},
        TExportCase{"ComposedPngGridWithData",
                    {{"frames", "composed"},
                     {"layout", "grid"},
                     {"columns", "3"},
                     {"spacing", "1"},
                     {"margin", "2"},
                     {"scale", "2"},
                     {"background", "transparent"},
                     {"format", "png"},
                     {"data", "yes"},
                     {"data-format", "array"}},
                    "--frames composed --layout grid --columns 3 --spacing 1 --margin 2 "
                    "--scale 2 --background transparent --format png --data --data-format array",
                    ".png",
                    true},
        TExportCase{"VerticalRangeOnAColourAsBmp",
                    {{"frames", "composed"},
                     {"layout", "vertical"},
                     {"range", "1-3"},
                     {"background", "#ff00ff"},
                     {"format", "bmp"},
                     {"data", "yes"}},
                    "--frames composed --layout vertical --range 1-3 --background '#ff00ff' "
                    "--format bmp --data",
                    ".bmp",
                    true}),
    [](const auto& info) { return std::string(info.param.Name); });

// Two 6 by 4 cells per row with 1 pixel of spacing give 6*2+1 by 4*2+1 = 13 by 9. Cell 3 is at row
// 1, column 1, so it starts at x = 6+1 = 7 and y = 4+1 = 5.
TEST_F(VelcorExport, PreviewFollowsTheChoicesAndSaysWhyWhenItCannot) {
    TExportSheetDialog dialog(Picture, GIFName);
    dialog.SetOptionText("layout", "grid");
    dialog.SetOptionText("columns", "2");
    dialog.SetOptionText("spacing", "1");
    dialog.UpdatePreview();
    ASSERT_TRUE(dialog.Preview().HasSheet());
    EXPECT_EQ(dialog.Preview().SheetSize(), QSize(6 * 2 + 1, 4 * 2 + 1));
    ASSERT_EQ(dialog.Preview().Cells().size(), 4u);
    EXPECT_EQ(dialog.Preview().Cells()[3], QRect(7, 5, 6, 4));
    EXPECT_EQ(dialog.PreviewText().rfind("13 x 9 pixels, 4 frames", 0), 0u) << dialog.PreviewText();

    // A frame the picture does not have: no preview, and the line names the option.
    dialog.SetOptionText("range", "2-9");
    dialog.UpdatePreview();
    EXPECT_FALSE(dialog.Preview().HasSheet());
    EXPECT_NE(dialog.PreviewText().find("--range"), std::string::npos) << dialog.PreviewText();

    // Changes make a new preview by themselves after a short pause.
    dialog.SetOptionText("range", "0-1");
    ASSERT_TRUE(WaitUntil([&] { return dialog.Preview().HasSheet(); }));
    EXPECT_EQ(dialog.Preview().Cells().size(), 2u);
}

TEST_F(VelcorExport, ChoicesAreRememberedByTheNextDialog) {
    const std::vector<std::pair<std::string, std::string>> choices{
        {"frames", "composed"}, {"layout", "grid"},        {"max-width", "20"},
        {"spacing", "3"},       {"margin", "1"},           {"scale", "3"},
        {"range", "0,2"},       {"background", "#102030"}, {"format", "png"},
        {"data", "yes"},        {"data-format", "array"}};
    {
        TExportSheetDialog dialog(Picture, GIFName);
        for (const auto& [name, value] : choices)
            dialog.SetOptionText(name, value);
        dialog.ExportTo((Folder / "walk.png").string());
    }
    TExportSheetDialog next(Picture, GIFName);
    for (const auto& [name, value] : choices)
        EXPECT_EQ(next.OptionText(name), value) << name;
    // The proposed file name is the path of the last export.
    EXPECT_EQ(next.ProposedFileName(), (Folder / "walk.png").string());
}

TEST_F(VelcorExport, ExportCommandWritesTheChosenFilesFromTheWindow) {
    Load(GIFName);
    ASSERT_TRUE(Form->Export1->Enabled());
    const fs::path sheet = Folder / "out" / "walk.png";
    fs::create_directories(sheet.parent_path());
    // The file dialog that Export opens is answered in advance with this path.
    Modal->ChooseFile(sheet.string());
    bool driven = false;
    // The zero-delay timer fires inside the modal dialog's own event loop, once the dialog is
    // active. Choose does not return until the dialog closes, which is why driven is checked after
    // it.
    QTimer::singleShot(0, [&] {
        auto* dialog = dynamic_cast<TExportSheetDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->SetOptionText("frames", "composed");
        dialog->SetOptionText("format", "png");
        dialog->SetOptionText("data", "yes");
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->text() == "&Export...")
                button->click();
        driven = true;
    });
    Choose(Form->Export1);
    EXPECT_TRUE(driven);
    EXPECT_TRUE(fs::exists(sheet));
    EXPECT_TRUE(fs::exists(Folder / "out" / "walk.json"));
    EXPECT_EQ(BoxTexts().back(), "Sprite sheet saved to walk.png and its data to walk.json.");
    // The last modal shown is the message box that confirms the saved files.
    const auto& save = Modal->Shown.back();
    EXPECT_EQ(save.Kind, TScriptedModalService::skMessageBox);
}

} // namespace
} // namespace velcortest
