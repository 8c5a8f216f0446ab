/*
 * Tests TImage. It checks where the picture is placed for combinations of Stretch, Proportional
 * and Center, that AutoSize keeps the top-left corner, that transparent drawing leaves out the
 * colour of the bottom-left pixel, and that stretching repeats pixels. Pictures are built with
 * BitmapOf from rows of colours. Drawing tests parent the image on a form and read the form's
 * client area back with ClientPixels and ColorAt.
 */
#include "platform/ui/Image.h"
#include "platform/ui/DialogTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Picture size, control size, the three placement flags and the expected destination rectangle.
struct TPlacementCase {
    const char* Name;
    int PictureWidth, PictureHeight;
    int Width, Height;
    bool Stretch, Proportional, Center;
    QRect Expected;
};

class ImagePlacement : public ::testing::TestWithParam<TPlacementCase> {};

TEST_P(ImagePlacement, DestRect) {
    const TPlacementCase& c = GetParam();
    TImage image;
    image.SetBounds(0, 0, c.Width, c.Height);
    image.SetStretch(c.Stretch);
    image.SetProportional(c.Proportional);
    image.SetCenter(c.Center);
    image.Picture().SetGraphic(BitmapOf(std::vector<std::vector<TColor>>(
        size_t(c.PictureHeight), std::vector<TColor>(size_t(c.PictureWidth), clRed))));
    EXPECT_EQ(image.DestRect(), c.Expected);
}

// Traced examples. LogoProportional: 57/62 scales 163 to 149.85, truncated to 149, and centring
// gives (161 - 149) / 2 = 6. TallProportional: 10 x 40 halves to 5 x 20 at x = 7.
// WideProportionalGrows: 10 x 4 doubles to 20 x 8 at the origin. ProportionalSmallStays: 10 x 5
// centred gives (5, 7).
INSTANTIATE_TEST_SUITE_P(
    Image, ImagePlacement,
    ::testing::Values(
        TPlacementCase{"TopLeft", 10, 10, 20, 20, false, false, false, QRect(0, 0, 10, 10)},
        TPlacementCase{"Centred", 10, 10, 20, 20, false, false, true, QRect(5, 5, 10, 10)},
        TPlacementCase{"Stretched", 10, 5, 20, 20, true, false, false, QRect(0, 0, 20, 20)},
        // The about box's logo: 163 x 62 into 161 x 57; the height decides.
        TPlacementCase{"LogoProportional", 163, 62, 161, 57, true, true, true,
                       QRect(6, 0, 149, 57)},
        TPlacementCase{"TallProportional", 10, 40, 20, 20, true, true, true, QRect(7, 0, 5, 20)},
        TPlacementCase{"WideProportionalGrows", 10, 4, 20, 20, true, true, false,
                       QRect(0, 0, 20, 8)},
        // Proportional alone shrinks a picture that is too large and leaves a small one.
        TPlacementCase{"ProportionalShrinks", 40, 20, 20, 20, false, true, true,
                       QRect(0, 5, 20, 10)},
        TPlacementCase{"ProportionalSmallStays", 10, 5, 20, 20, false, true, true,
                       QRect(5, 7, 10, 5)}),
    [](const auto& info) { return std::string(info.param.Name); });

// AutoSize changes only the size to match the picture: Left and Top keep 16 and 32.
TEST(Image, AutoSizeTakesThePicturesSize) {
    TImage image;
    image.SetBounds(16, 32, 100, 100);
    image.SetAutoSize(true);
    image.Picture().SetGraphic(BitmapOf({{clRed, clRed, clRed}, {clRed, clRed, clRed}}));
    EXPECT_EQ(image.Left(), 16);
    EXPECT_EQ(image.Top(), 32);
    EXPECT_EQ(image.Width(), 3);
    EXPECT_EQ(image.Height(), 2);
}

// A picture whose bottom-left pixel is fuchsia: drawn transparent, the fuchsia pixels show the
// form; otherwise they show fuchsia.
TEST(Image, TransparentLeavesOutTheBottomLeftColour) {
    // Each pass builds a fresh form, so the transparent and opaque drawings do not affect each
    // other.
    for (bool transparent : {true, false}) {
        TForm form;
        form.SetClientSize(100, 100);
        form.SetColor(clYellow);
        auto* image = CreateComponent<TImage>(form, "Image1");
        image->SetBounds(10, 10, 3, 2);
        image->SetTransparent(transparent);
        image->Picture().SetGraphic(BitmapOf({{clRed, clFuchsia, clBlue}, {clFuchsia, clRed, clRed}}));
        image->SetParent(&form);
        // Setting Transparent on the image is passed on to the picture's graphic.
        EXPECT_EQ(image->Picture().Graphic()->Transparent(), transparent);
        const QImage pixels = ClientPixels(form);
        // Fuchsia pixels show the form's yellow when transparent, and fuchsia otherwise.
        const TColor key = transparent ? clYellow : clFuchsia;
        EXPECT_EQ(ColorAt(pixels, 10, 10), clRed);
        EXPECT_EQ(ColorAt(pixels, 11, 10), key);
        EXPECT_EQ(ColorAt(pixels, 12, 10), clBlue);
        EXPECT_EQ(ColorAt(pixels, 10, 11), key);
        EXPECT_EQ(ColorAt(pixels, 11, 11), clRed);
        EXPECT_EQ(ColorAt(pixels, 13, 10), clYellow);  // beside the picture: the form
        form.Close();
    }
}

// Stretching repeats pixels; it never mixes colours.
TEST(Image, StretchingKeepsExactColours) {
    TForm form;
    form.SetClientSize(100, 100);
    auto* image = CreateComponent<TImage>(form, "Image1");
    image->SetBounds(0, 0, 8, 2);
    image->SetStretch(true);
    image->Picture().SetGraphic(BitmapOf({{clRed, clBlue}}));
    image->SetParent(&form);
    const QImage pixels = ClientPixels(form);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(ColorAt(pixels, x, y), x < 4 ? clRed : clBlue) << x << "," << y;
    // Drawing on the picture shows at once.
    auto* bitmap = static_cast<TBitmap*>(image->Picture().Graphic());
    bitmap->Canvas().Brush.Color = clLime;
    bitmap->Canvas().FillRect(Rect(0, 0, 1, 1));
    // No explicit repaint is requested: a change to the picture's canvas must show in the next
    // read of the form.
    EXPECT_EQ(ColorAt(ClientPixels(form), 0, 0), clLime);
    form.Close();
}

}  // namespace
