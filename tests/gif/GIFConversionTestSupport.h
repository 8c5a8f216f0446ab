#pragma once
// Pictures for the tests of pictures made into GIF frames and of the clipboard exchange.
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Graphic.h"
#include "platform/graphics/Raster.h"

#include <functional>
#include <memory>

// A colour that differs from pixel to pixel, so that a shifted or flipped copy shows.
inline TColor PatternColor(int x, int y) {
    return RGBColor(uint8_t(40 + 50 * x), uint8_t(30 + 70 * y), uint8_t(200 - 20 * (x + y)));
}

// A bitmap of the format and size whose pixels are colorAt(x, y) (top-left origin).
inline std::unique_ptr<TBitmap> MakeBitmap(int width, int height, TPixelFormat format,
                                           const std::function<TColor(int, int)>& colorAt) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(format);
    bitmap->SetSize(width, height);
    TSurface* surface = bitmap->PrepareForWriting();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            surface->SetPixelColor(x, y, colorAt(x, y));
    return bitmap;
}

// A picture of another kind that paints one square of Ink at (1, 1) to (3, 3) of its area and
// leaves the rest of the area as it was. By default it cannot be assigned to anything (its
// AssignTo is the base's, which refuses), so a bitmap cannot take it over; a cooperative one
// makes a bitmap of itself on a white ground.
class TStampGraphic : public TGraphic {
public:
    static constexpr TColor Ink = 0x3060C0;

    TStampGraphic(int width, int height, bool transparent, bool cooperative = false)
        : FWidth(width), FHeight(height), FCooperative(cooperative) {
        FTransparent = transparent;
    }
    std::string ClassName() const override { return "TStampGraphic"; }

    bool GetEmpty() override { return FWidth < 1 || FHeight < 1; }
    int GetWidth() override { return FWidth; }
    int GetHeight() override { return FHeight; }
    void SetWidth(int value) override { FWidth = value; }
    void SetHeight(int value) override { FHeight = value; }
    void Draw(TCanvas& canvas, const TRect& rect) override {
        FillRect(canvas.Handle(), rect.Left + 1, rect.Top + 1, rect.Left + 3, rect.Top + 3, Ink);
    }
    void LoadFromStream(TStream&) override {}
    void SaveToStream(TStream&) override {}
    void AssignTo(TPersistent* destination) override {
        auto* bitmap = dynamic_cast<TBitmap*>(destination);
        if (!FCooperative || bitmap == nullptr) {
            TGraphic::AssignTo(destination);
            return;
        }
        bitmap->Canvas().Brush.Color = clWhite;
        bitmap->SetSize(FWidth, FHeight);
        bitmap->Canvas().Draw(0, 0, this);
    }

private:
    int FWidth;
    int FHeight;
    bool FCooperative;
};
