/*
 * Draws through a device context that RequireHandle gets on demand from the virtual CreateHandle,
 * failing when none results. Each painting call wraps its work in Changing and Changed, so
 * listeners hear both before and after the pixels change.
 */
#include "platform/graphics/Canvas.h"

#include "platform/core/Exceptions.h"

// Fires Changing but not Changed, since whatever is painted through the returned context happens
// outside this class.
HDC TCanvas::Handle() {
    Changing();
    RequireHandle();
    return FHandle;
}

void TCanvas::SetHandle(HDC handle) { FHandle = handle; }

void TCanvas::RequireHandle() {
    if (!FHandle)
        CreateHandle();
    if (!FHandle)
        RaiseInvalidOperation("Canvas does not allow drawing");
}

void TCanvas::FillRect(const TRect& rect) {
    Changing();
    RequireHandle();
    if (Brush.Color != clNone)
        ::FillRect(FHandle, rect.Left, rect.Top, rect.Right, rect.Bottom, Brush.Color);
    Changed();
}

void TCanvas::Draw(int x, int y, TGraphic* graphic) {
    if (graphic == nullptr || graphic->Empty())
        return;
    Changing();
    RequireHandle();
    graphic->Draw(*this, Rect(x, y, x + graphic->Width(), y + graphic->Height()));
    Changed();
}

void TCanvas::StretchDraw(const TRect& rect, TGraphic* graphic) {
    if (graphic == nullptr || graphic->Empty())
        return;
    Changing();
    RequireHandle();
    graphic->Draw(*this, rect);
    Changed();
}

// Calls neither Changing nor Changed, so reading a pixel signals no change. A context without a
// surface yields clNone.
TColor TCanvas::Pixel(int x, int y) {
    RequireHandle();
    const TSurface* surface = FHandle->Surface();
    return surface ? surface->PixelColor(x, y) : clNone;
}

void TCanvas::Changing() {
    if (OnChanging)
        OnChanging(this);
}

void TCanvas::Changed() {
    if (OnChange)
        OnChange(this);
}
