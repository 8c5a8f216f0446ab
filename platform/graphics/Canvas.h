#pragma once
// TCanvas: a drawing surface over a device context, with a brush and a copy mode.
#include "platform/core/Persistent.h"
#include "platform/graphics/Graphic.h"
#include "platform/graphics/Raster.h"

class TBrush {
public:
    TColor Color = clWhite;
};

class TCanvas : public TPersistent {
public:
    TCanvas() = default;
    ~TCanvas() override = default;
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    std::string ClassName() const override { return "TCanvas"; }

    // Calls Changing first, then makes sure there is a context (CreateHandle); without one
    // it fails with EInvalidOperation "Canvas does not allow drawing".
    HDC Handle();
    void SetHandle(HDC handle);
    bool HandleAllocated() const { return FHandle != nullptr; }

    // Each drawing operation calls Changing before and Changed after it paints.
    void FillRect(const TRect& rect);  // with Brush.Color (clNone paints nothing)
    // The graphic at its own size with its top-left corner at (x, y); an empty graphic or a
    // null one draws nothing.
    void Draw(int x, int y, TGraphic* graphic);
    void StretchDraw(const TRect& rect, TGraphic* graphic);
    // clNone outside the surface; without a context it fails like drawing (no change is signalled).
    TColor Pixel(int x, int y);

    // Virtual so that a canvas over a picture can prepare the picture's pixels before painting.
    virtual void Changing();
    virtual void Changed();

    TBrush Brush;
    uint32_t CopyMode = SRCCOPY;
    TNotifyEvent OnChanging;
    TNotifyEvent OnChange;

protected:
    // Makes a context when the canvas has none; the plain canvas cannot.
    virtual void CreateHandle() {}
    // Makes sure there is a context (without the change notification), else fails.
    void RequireHandle();
    HDC FHandle = nullptr;
};
