/*
 * Tests the picture preview used in file dialogs. MakePicturePreview loads a picture file and
 * returns an image reduced to fit the given box, along with the picture's own size.
 * AttachPicturePreview adds a pane to a QFileDialog that follows the current file. Each test
 * writes its bitmaps into a temporary folder named from the test run's random seed, and the folder
 * is removed afterwards.
 */
#include "platform/graphics/Bitmap.h"
#include "platform/ui/PictureDialogs.h"
#include "platform/ui/QtFileDialog.h"

#include <QFileDialog>
#include <QLabel>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

class PicturePreview : public ::testing::Test {
protected:
    void SetUp() override {
        FFolder = std::filesystem::temp_directory_path() /
                  ("velcor-preview-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
        std::filesystem::create_directories(FFolder);
    }
    void TearDown() override { std::filesystem::remove_all(FFolder); }

    // A bitmap file of one colour.
    std::string WriteBitmap(const std::string& name, int width, int height, TColor color) {
        TBitmap bitmap;
        bitmap.SetPixelFormat(pf24bit);
        bitmap.SetSize(width, height);
        bitmap.Canvas().Brush.Color = color;
        bitmap.Canvas().FillRect(Rect(0, 0, width, height));
        const std::string fileName = (FFolder / name).string();
        bitmap.SaveToFile(fileName);
        return fileName;
    }

    std::filesystem::path FFolder;
};

TEST_F(PicturePreview, ShowsARegisteredPictureAtItsOwnSize) {
    // A picture smaller than the 200 x 200 box keeps its own size.
    const TPicturePreview preview = MakePicturePreview(WriteBitmap("red.bmp", 4, 2, clRed), 200, 200);
    ASSERT_FALSE(preview.Image.isNull());
    EXPECT_EQ(preview.Image.size(), QSize(4, 2));
    EXPECT_EQ(preview.PictureWidth, 4);
    EXPECT_EQ(preview.PictureHeight, 2);
    EXPECT_EQ(preview.Image.pixel(3, 1), qRgb(255, 0, 0));
}

// 400 x 100 into 200 x 200 scales by one half to 200 x 50, while PictureWidth still reports the
// file's 400.
TEST_F(PicturePreview, ShrinksALargePictureInProportion) {
    const TPicturePreview preview =
        MakePicturePreview(WriteBitmap("wide.bmp", 400, 100, clBlue), 200, 200);
    ASSERT_FALSE(preview.Image.isNull());
    EXPECT_EQ(preview.Image.size(), QSize(200, 50));
    EXPECT_EQ(preview.PictureWidth, 400);
    EXPECT_EQ(preview.Image.pixel(100, 25), qRgb(0, 0, 255));
}

// A file that is not a bitmap, a missing file and an unknown extension all give a null image.
TEST_F(PicturePreview, ShowsNothingForFilesThatAreNoPictures) {
    const std::string text = (FFolder / "notes.bmp").string();
    std::ofstream(text) << "not a bitmap at all";
    EXPECT_TRUE(MakePicturePreview(text, 200, 200).Image.isNull());
    EXPECT_TRUE(MakePicturePreview((FFolder / "missing.bmp").string(), 200, 200).Image.isNull());
    EXPECT_TRUE(MakePicturePreview((FFolder / "picture.unknown").string(), 200, 200).Image.isNull());
}

// The pane added to Qt's file dialog shows the file chosen beforehand and follows the selection.
TEST_F(PicturePreview, PaneShowsTheSelectedFile) {
    const std::string red = WriteBitmap("red.bmp", 4, 2, clRed);
    const std::string blue = WriteBitmap("blue.bmp", 8, 8, clBlue);
    QFileDialog dialog;
    // The dialog is not native, so the added pane's labels are Qt children that findChildren can
    // reach.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setDirectory(QString::fromStdString(FFolder.string()));
    dialog.selectFile(QStringLiteral("red.bmp"));
    AttachPicturePreview(dialog);
    // Finds the pane's size label by the " x " in its text; it returns an empty string when none
    // has that text.
    auto sizeText = [&] {
        for (QLabel* label : dialog.findChildren<QLabel*>())
            if (label->text().contains(QStringLiteral(" x ")))
                return label->text().toStdString();
        return std::string();
    };
    EXPECT_EQ(sizeText(), "4 x 2");
    // Emitting currentChanged stands in for the user moving the selection to another file.
    emit dialog.currentChanged(QString::fromStdString(blue));
    EXPECT_EQ(sizeText(), "8 x 8");
    // For a file that does not exist, the size text is cleared.
    emit dialog.currentChanged(QString::fromStdString((FFolder / "none.bmp").string()));
    EXPECT_EQ(sizeText(), "");
}

}  // namespace
