/*
 * Tests of the file dialogs. Filter strings of the form "description|masks|…" are parsed into
 * entries and turned into Qt name filters. WithDefaultExt adds the default extension only to a
 * name that has none. Execute goes through the scripted modal service, which records the settings
 * shown and returns queued file choices in order, or a cancel.
 */
#include "platform/ui/FileDialogs.h"
#include "platform/ui/PictureDialogs.h"
#include "platform/ui/ScriptedModalService.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// Filter is given in the pipe form, and QtFilters lists the expected Qt filter for each entry, in
// order.
struct TFilterCase {
    const char* Name;
    const char* Filter;
    std::vector<std::string> QtFilters;
};

class FileFilter : public ::testing::TestWithParam<TFilterCase> {};

TEST_P(FileFilter, BecomesQtNameFilters) {
    std::vector<std::string> qtFilters;
    for (const TFileFilter& entry : ParseFileFilter(GetParam().Filter))
        qtFilters.push_back(QtNameFilter(entry));
    EXPECT_EQ(qtFilters, GetParam().QtFilters);
}

// "Bitmaps|*.bmp;*.dib|" gets " (*.bmp *.dib)" appended, with the semicolons turned into spaces,
// while "GIF image (*.gif)" is kept as it is. An entry with an empty mask is dropped, and an empty
// string gives no entries.
INSTANTIATE_TEST_SUITE_P(
    FileDialogs, FileFilter,
    ::testing::Values(
        TFilterCase{"OneEntryEndingInSeparator", "GIF image (*.gif)|*.gif|", {"GIF image (*.gif)"}},
        TFilterCase{"NoTrailingSeparator", "DIB (*.dib)|*.dib", {"DIB (*.dib)"}},
        TFilterCase{"DescriptionWithoutMasks", "Bitmaps|*.bmp;*.dib|", {"Bitmaps (*.bmp *.dib)"}},
        TFilterCase{"TwoEntries", "All (*.gif;*.dib)|*.gif;*.dib|GIF (*.gif)|*.gif|",
                    {"All (*.gif;*.dib) (*.gif *.dib)", "GIF (*.gif)"}},
        TFilterCase{"Empty", "", {}}, TFilterCase{"EntryWithoutMask", "Nothing||", {}}),
    [](const auto& info) { return info.param.Name; });

// Only the file name's own extension counts: the dot in "/art.old" does not stop ".dib" from being
// added, and an empty default adds nothing.
TEST(FileDialogs, DefaultExtensionIsAppendedOnlyToANameWithoutOne) {
    EXPECT_EQ(WithDefaultExt("/tmp/walk", "dib"), "/tmp/walk.dib");
    EXPECT_EQ(WithDefaultExt("/tmp/walk.dib", "dib"), "/tmp/walk.dib");
    EXPECT_EQ(WithDefaultExt("/tmp/walk.bmp", "dib"), "/tmp/walk.bmp");
    EXPECT_EQ(WithDefaultExt("/art.old/walk", "dib"), "/art.old/walk.dib");
    EXPECT_EQ(WithDefaultExt("/tmp/walk", ""), "/tmp/walk");
}

// The chosen "/sprites/other" comes back with ".dib" added. The service records the title, filter
// and starting file name, and notes that a picture dialog has a preview.
TEST(FileDialogs, ExecuteAsksTheModalServiceWithTheDialogsSettings) {
    TScriptedModalService modal;
    TSavePictureDialog dialog;
    dialog.Title = "Save DIB picture";
    dialog.DefaultExt = "dib";
    dialog.Filter = "DIB (*.dib)|*.dib|";
    dialog.FileName = "/sprites/walk.dib";
    modal.ChooseFile("/sprites/other");
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName, "/sprites/other.dib");
    ASSERT_EQ(modal.Shown.size(), 1u);
    const auto& shown = modal.Shown[0];
    EXPECT_EQ(shown.Kind, TScriptedModalService::skSaveDialog);
    EXPECT_EQ(shown.Title, "Save DIB picture");
    EXPECT_EQ(shown.Filter, "DIB (*.dib)|*.dib|");
    EXPECT_EQ(shown.FileName, "/sprites/walk.dib");
    EXPECT_TRUE(shown.HasPreview);
}

// Cancelling returns false and leaves FileName as it was.
TEST(FileDialogs, CancelReturnsFalseAndKeepsTheFileName) {
    TScriptedModalService modal;
    TOpenPictureDialog dialog;
    dialog.FileName = "/sprites/walk.gif";
    modal.CancelFile();
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(dialog.FileName, "/sprites/walk.gif");
    EXPECT_EQ(modal.Shown.at(0).Kind, TScriptedModalService::skOpenDialog);
}

// Two answers are queued and taken one per Execute. The existing file without an extension is kept
// as chosen, while the missing one gets ".gif". The temporary folder is removed at the end.
TEST(FileDialogs, OpenDialogKeepsAnExistingFileWithoutExtension) {
    const auto folder = std::filesystem::temp_directory_path() / "velcor-dialog-test";
    std::filesystem::create_directories(folder);
    const std::string existing = (folder / "walk").string();
    std::ofstream(existing) << "x";
    TScriptedModalService modal;
    TOpenDialog dialog;
    dialog.DefaultExt = "gif";
    modal.ChooseFile(existing);
    modal.ChooseFile((folder / "missing").string());
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName, existing);
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName, (folder / "missing.gif").string());
    std::filesystem::remove_all(folder);
}

}  // namespace
