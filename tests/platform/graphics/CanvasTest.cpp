/*
 * Tests a drawing canvas. Without a device context it refuses to draw with EInvalidOperation and
 * allocates no context, but a null or empty graphic is no error. TCanvasOnSurface selects a 6x4,
 * 24-bit surface into a memory context and hands that context to the canvas, so tests can read
 * fills and draws back pixel by pixel. The tests check that OnChanging fires before painting and
 * OnChange after, that the brush colour decides a fill (clNone and system colours included), and
 * that Draw and StretchDraw honour the copy mode. A bitmap's own canvas has a context only while
 * the bitmap has a size.
 */
#include "platform/graphics/Canvas.h"

#include "platform/core/Exceptions.h"
#include "platform/graphics/Bitmap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Canvas, WithoutAContextDrawingFails) {
    TCanvas canvas;
    std::vector<std::string> events;
    canvas.OnChanging = [&](TPersistent*) { events.push_back("changing"); };
    canvas.OnChange = [&](TPersistent*) { events.push_back("changed"); };
    // Unary plus turns each captureless lambda into a plain function pointer, so all three share
    // one type in the initializer list. Every call must throw, so ADD_FAILURE is reached only when
    // one does not.
    for (auto draw : {+[](TCanvas& c) { c.Handle(); }, +[](TCanvas& c) { c.FillRect(Rect(0, 0, 1, 1)); },
                      +[](TCanvas& c) { c.Pixel(0, 0); }}) {
        try {
            draw(canvas);
            ADD_FAILURE() << "no error";
        } catch (const EInvalidOperation& error) {
            EXPECT_EQ(error.Message(), "Canvas does not allow drawing");
        }
    }
    // Changing comes first; Changed never follows a failure; reading a pixel notifies nothing.
    EXPECT_EQ(events, (std::vector<std::string>{"changing", "changing"}));
    // The failed calls, Handle() included, must not leave a context behind.
    EXPECT_FALSE(canvas.HandleAllocated());
}

TEST(Canvas, NothingToDrawIsNoError) {
    TCanvas canvas;
    TBitmap empty;
    // None of these calls throws, even though this canvas has no context: a missing or empty
    // graphic counts as nothing to draw.
    canvas.Draw(0, 0, nullptr);
    canvas.Draw(0, 0, &empty);
    canvas.StretchDraw(Rect(0, 0, 4, 4), &empty);
}

struct TCanvasOnSurface {
    std::unique_ptr<TSurface> Surface = TSurface::Create(6, 4, 24);
    std::unique_ptr<TDeviceContext> DC = CreateMemoryDC();
    TCanvas Canvas;
    // Members initialize in declaration order, so Surface and DC both exist here; the surface goes
    // into the memory context, and the canvas then draws through that context.
    TCanvasOnSurface() {
        DC->SelectSurface(Surface.get());
        Canvas.SetHandle(DC.get());
    }
};

TEST(Canvas, FillsWithTheBrushAndSignalsAroundThePainting) {
    TCanvasOnSurface target;
    std::vector<std::string> events;
    // Each handler samples pixel (1,1) to tell whether it runs before or after the fill paints
    // that pixel.
    target.Canvas.OnChanging = [&](TPersistent*) {
        events.push_back(target.Surface->PixelColor(1, 1) == clRed ? "changing after" : "changing before");
    };
    target.Canvas.OnChange = [&](TPersistent*) {
        events.push_back(target.Surface->PixelColor(1, 1) == clRed ? "changed after" : "changed before");
    };
    target.Canvas.Brush.Color = clRed;
    // Rect(1,1,3,5) reaches past the 4-row surface. The fill covers columns 1 and 2 and is cut at
    // the bottom, so (2,3) turns red, while column 3 lies past the exclusive right edge and stays
    // black.
    target.Canvas.FillRect(Rect(1, 1, 3, 5));
    EXPECT_EQ(events, (std::vector<std::string>{"changing before", "changed after"}));
    EXPECT_EQ(target.Canvas.Pixel(2, 3), clRed);
    EXPECT_EQ(target.Canvas.Pixel(3, 1), clBlack);
    // x=6 is outside the 6-pixel-wide surface, so Pixel reports clNone rather than a colour.
    EXPECT_EQ(target.Canvas.Pixel(6, 0), clNone);

    target.Canvas.Brush.Color = clNone;  // paints nothing
    target.Canvas.FillRect(Rect(0, 0, 6, 4));
    EXPECT_EQ(target.Canvas.Pixel(2, 3), clRed);
    target.Canvas.Brush.Color = clBtnFace;  // system colours resolve
    target.Canvas.FillRect(Rect(0, 0, 1, 1));
    EXPECT_EQ(target.Canvas.Pixel(0, 0), RGBColor(240, 240, 240));
}

TEST(Canvas, DrawsGraphicsAtTheirSizeOrStretchedWithTheCopyMode) {
    TCanvasOnSurface target;
    TBitmap bitmap;
    bitmap.Canvas().Brush.Color = clLime;
    bitmap.SetSize(2, 2);
    // Draw copies the 2x2 bitmap at its own size with its top-left at (3,1), covering x 3-4 and y
    // 1-2; (5,1) and (3,3) lie just past it.
    target.Canvas.Draw(3, 1, &bitmap);
    EXPECT_EQ(target.Canvas.Pixel(3, 1), clLime);
    EXPECT_EQ(target.Canvas.Pixel(4, 2), clLime);
    EXPECT_EQ(target.Canvas.Pixel(5, 1), clBlack);
    EXPECT_EQ(target.Canvas.Pixel(3, 3), clBlack);

    // StretchDraw scales the same bitmap over the whole 6x4 surface, so even the far corner (5,3)
    // turns lime.
    target.Canvas.StretchDraw(Rect(0, 0, 6, 4), &bitmap);
    EXPECT_EQ(target.Canvas.Pixel(5, 3), clLime);

    // SRCINVERT XORs the bitmap onto the surface: lime over lime gives black at (0,0), while (2,0)
    // lies outside the 2x2 bitmap and keeps its lime.
    target.Canvas.CopyMode = SRCINVERT;
    target.Canvas.Draw(0, 0, &bitmap);
    EXPECT_EQ(target.Canvas.Pixel(0, 0), clBlack);
    EXPECT_EQ(target.Canvas.Pixel(2, 0), clLime);
}

TEST(Canvas, EmptyBitmapCanvasHasNoContext) {
    TBitmap bitmap;
    // A bitmap with no size has no surface, so its canvas refuses to draw. SetSize gives it one,
    // and shrinking back to 0x0 takes it away again.
    EXPECT_THROW(bitmap.Canvas().FillRect(Rect(0, 0, 1, 1)), EInvalidOperation);
    bitmap.SetSize(2, 1);
    bitmap.Canvas().FillRect(Rect(0, 0, 1, 1));
    bitmap.SetSize(0, 0);
    EXPECT_THROW(bitmap.Canvas().Handle(), EInvalidOperation) << "emptied again";
}

} // namespace
