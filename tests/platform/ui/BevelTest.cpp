/*
 * Pixel tests of bevel painting. Each case places a bevel of the given size at (82, 182) on a
 * shown form, grabs the client area and compares colours at offsets inside the bevel with the
 * system button colours. Lowered bevels are expected to put the shadow on the top and left edges
 * and the highlight on the bottom and right; raised ones swap the two.
 */
#include "platform/ui/Bevel.h"
#include "platform/ui/DialogTestSupport.h"

#include <gtest/gtest.h>

namespace {

// The system colours are resolved to RGB once, so they compare directly with grabbed pixels.
const TColor Shadow = ColorToRGB(clBtnShadow);
const TColor Highlight = ColorToRGB(clBtnHighlight);
const TColor Face = ColorToRGB(clBtnFace);

struct TBevelCase {
    const char* Name;
    TBevelShape Shape;
    TBevelStyle Style;
    int Width, Height;
    // Expected colours at points inside the bevel.
    std::vector<std::tuple<int, int, TColor>> Points;
};

class BevelShapes : public ::testing::TestWithParam<TBevelCase> {};

TEST_P(BevelShapes, LinesInShadowAndHighlight) {
    const TBevelCase& c = GetParam();
    TForm form;
    form.SetClientSize(342, 271);
    auto* bevel = CreateComponent<TBevel>(form, "Bevel1");
    // The origin (82, 182) must match the offset added to each point when reading pixels below.
    bevel->SetBounds(82, 182, c.Width, c.Height);
    bevel->SetShape(c.Shape);
    bevel->SetStyle(c.Style);
    bevel->SetParent(&form);
    const QImage pixels = ClientPixels(form);
    for (const auto& [x, y, color] : c.Points)
        EXPECT_EQ(ColorAt(pixels, 82 + x, 182 + y), color) << x << "," << y;
    // ClientPixels showed the form, so it is closed again here.
    form.Close();
}

// For SunkenTopLine, row 0 is shadow and row 1 is highlight across the whole width of 251, while
// row 2 lies just below the bevel and shows face. For SunkenBottomLine with a height of 10, the
// line sits in rows 8 and 9 and row 0 stays face.
INSTANTIATE_TEST_SUITE_P(
    Bevel, BevelShapes,
    ::testing::Values(
        // The about box's separator: a sunken line of two rows.
        TBevelCase{"SunkenTopLine", bsTopLine, bsLowered, 251, 2,
                   {{0, 0, Shadow}, {250, 0, Shadow}, {0, 1, Highlight}, {250, 1, Highlight},
                    {0, 2, Face}}},
        TBevelCase{"RaisedTopLine", bsTopLine, bsRaised, 251, 2,
                   {{0, 0, Highlight}, {0, 1, Shadow}}},
        TBevelCase{"SunkenBottomLine", bsBottomLine, bsLowered, 40, 10,
                   {{5, 0, Face}, {5, 8, Shadow}, {5, 9, Highlight}}},
        TBevelCase{"SunkenLeftLine", bsLeftLine, bsLowered, 10, 40,
                   {{0, 5, Shadow}, {1, 5, Highlight}, {5, 5, Face}}},
        TBevelCase{"SunkenBox", bsBox, bsLowered, 40, 20,
                   {{5, 0, Shadow}, {0, 5, Shadow}, {5, 19, Highlight}, {39, 5, Highlight},
                    {5, 5, Face}}}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
