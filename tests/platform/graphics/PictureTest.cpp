/*
 * Tests TPicture's process-wide registry of file and clipboard formats, and how a picture loads,
 * copies and reports changes through it. Tests register TSketch through MakeSketch, then check
 * lookups, the open-dialog filter string and what re-registering an extension does. The fixture's
 * TearDown removes TSketch so that only the built-in bitmap format is left for the next test.
 * Loading picks the class by file extension. Assign rebuilds a graphic through the factory
 * registered for its class name.
 */
#include "platform/graphics/Picture.h"

#include "platform/core/Exceptions.h"
#include "platform/graphics/Bitmap.h"
#include "platform/system/Clipboard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace {

// Differs from TBitmap only in its class name, so lookups by class name can be told apart from the
// built-in bitmap entry.
class TSketch : public TBitmap {
public:
    std::string ClassName() const override { return "TSketch"; }
};

std::unique_ptr<TGraphic> MakeSketch() { return std::make_unique<TSketch>(); }

// Registrations are process-wide: every test takes its own out again.
class PictureTest : public ::testing::Test {
protected:
    // Runs after every test, including tests that never registered TSketch and tests that already
    // removed it.
    void TearDown() override { TPicture::UnregisterGraphicClass("TSketch"); }
};

TEST_F(PictureTest, BitmapsAreRegisteredFromTheStart) {
    const TPictureFileFormat* format = TPicture::FindFileFormat("bmp");
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->Description, "Bitmaps");
    EXPECT_EQ(format->ClassName, "TBitmap");
    EXPECT_EQ(format->Factory()->ClassName(), "TBitmap");
    EXPECT_TRUE(TPicture::SupportsClipboardFormat(CF_BITMAP));
    // The filter starts with an "All" entry that joins every extension, followed by one
    // description|pattern pair per format in registration order.
    EXPECT_EQ(TPicture::GraphicFilter(), "All (*.bmp)|*.bmp|Bitmaps (*.bmp)|*.bmp");
}

TEST_F(PictureTest, RegistersFindsAndUnregistersFormats) {
    // Extensions are given with mixed case, with and without a leading dot; the lookups below show
    // that both forms are normalised to the same lowercase key.
    TPicture::RegisterFileFormat("SKT", "Sketches", "TSketch", MakeSketch);
    TPicture::RegisterFileFormat(".sk2", "Sketches 2", "TSketch", MakeSketch);
    TPicture::RegisterClipboardFormat(0xC0DE, "TSketch", MakeSketch);
    EXPECT_NE(TPicture::FindFileFormat("skt"), nullptr);
    EXPECT_NE(TPicture::FindFileFormat(".SK2"), nullptr);
    EXPECT_TRUE(TPicture::SupportsClipboardFormat(0xC0DE));
    EXPECT_EQ(TPicture::GraphicFilter(),
              "All (*.bmp;*.skt;*.sk2)|*.bmp;*.skt;*.sk2|Bitmaps (*.bmp)|*.bmp|"
              "Sketches (*.skt)|*.skt|Sketches 2 (*.sk2)|*.sk2");
    // Re-registering an existing extension replaces its entry, so the count stays at 3 (bmp, skt,
    // sk2).
    TPicture::RegisterFileFormat("skt", "Sketches again", "TSketch", MakeSketch);
    EXPECT_EQ(TPicture::FindFileFormat("skt")->Description, "Sketches again");
    EXPECT_EQ(TPicture::FileFormats().size(), 3u);

    // Removing by class name drops every file and clipboard format tied to TSketch, leaving only
    // bmp.
    TPicture::UnregisterGraphicClass("TSketch");
    EXPECT_EQ(TPicture::FindFileFormat("skt"), nullptr);
    EXPECT_FALSE(TPicture::SupportsClipboardFormat(0xC0DE));
    EXPECT_EQ(TPicture::FileFormats().size(), 1u);
}

TEST_F(PictureTest, LoadsByExtensionAndRefusesUnknownOnes) {
    const auto folder = std::filesystem::path(::testing::TempDir());
    // The process id keeps runs from sharing a file, and the upper-case .BMP checks that extension
    // matching ignores case.
    const auto path = folder / ("velcor-picture-" + std::to_string(::getpid()) + ".BMP");
    TBitmap bitmap;
    bitmap.Canvas().Brush.Color = clAqua;
    bitmap.SetSize(3, 2);
    bitmap.SaveToFile(path);

    TPicture picture;
    int changes = 0;
    // Counts change notifications: one for the load, then one more when the held graphic itself
    // changes.
    picture.OnChange = [&](TPersistent*) { ++changes; };
    picture.LoadFromFile(path);
    std::filesystem::remove(path);
    ASSERT_NE(picture.Graphic(), nullptr);
    EXPECT_EQ(picture.Graphic()->ClassName(), "TBitmap");
    EXPECT_EQ(picture.Width(), 3);
    EXPECT_EQ(changes, 1);
    picture.Graphic()->SetTransparent(true);  // the graphic's changes reach the picture
    EXPECT_EQ(changes, 2);

    // An unregistered extension throws, and the picture keeps its earlier 3-pixel-wide bitmap.
    try {
        picture.LoadFromFile("/nowhere/picture.xyz");
        ADD_FAILURE() << "no error";
    } catch (const EInvalidGraphic& error) {
        EXPECT_EQ(error.Message(), "Unknown picture file extension (.xyz)");
    }
    EXPECT_EQ(picture.Width(), 3) << "the old picture stays";
    EXPECT_THROW(picture.LoadFromClipboardFormat(0xC0DF, 0, 0), EInvalidGraphic);
}

TEST_F(PictureTest, AssignCopiesIntoTheRegisteredClass) {
    TPicture::RegisterFileFormat("skt", "Sketches", "TSketch", MakeSketch);
    TSketch sketch;
    sketch.SetSize(4, 1);
    TPicture picture;
    // The graphic is built by the factory registered for "TSketch" and copied into, so the picture
    // never holds the caller's object.
    picture.Assign(&sketch);
    ASSERT_NE(picture.Graphic(), nullptr);
    EXPECT_EQ(picture.Graphic()->ClassName(), "TSketch");
    EXPECT_NE(picture.Graphic(), &sketch);

    TPicture other;
    other.Assign(&picture);
    EXPECT_EQ(other.Width(), 4);
    // Assigning null and assigning a picture with no graphic both leave the target empty.
    other.Assign(nullptr);
    EXPECT_EQ(other.Graphic(), nullptr);
    other.Assign(&picture);
    TPicture empty;
    other.Assign(&empty);
    EXPECT_EQ(other.Graphic(), nullptr);

    TPicture::UnregisterGraphicClass("TSketch");
    TPicture fallback;
    fallback.Assign(&sketch);
    EXPECT_EQ(fallback.Graphic()->ClassName(), "TBitmap") << "unregistered classes become bitmaps";
}

} // namespace
