#include "strip/SpriteStrip.h"

#include "dib/DIB.h"
#include "gif/GIFCodec.h"
#include "platform/core/Exceptions.h"
#include "platform/graphics/BitmapFile.h"
#include "platform/graphics/Canvas.h"
#include "strip/SheetOptions.h"

TStripLayout MeasureStrip(TGIFImage& picture) {
    picture.DecodeAll();
    TStripLayout layout;
    layout.CellWidth = picture.Width();
    layout.CellHeight = picture.Height();
    layout.FrameCount = picture.FrameCount();
    return layout;
}

bool StripTooLarge(const TStripLayout& layout) {
    const long long width = static_cast<long long>(layout.CellWidth) * layout.FrameCount;
    return width > 0x7FFFFFFF || BitmapRowBytes(width, 24) * layout.CellHeight > MaxStripBytes;
}

void CheckStripSize(const TStripLayout& layout) {
    const long long width = static_cast<long long>(layout.CellWidth) * layout.FrameCount;
    if (StripTooLarge(layout))
        RaiseOutOfResources(FormatText(
            "The strip of %d frames of %d x %d pixels would be too large (%lld x %d pixels)",
            layout.FrameCount, layout.CellWidth, layout.CellHeight, width, layout.CellHeight));
}

void CheckStripHasPixels(const TStripLayout& layout) {
    if (layout.FrameCount == 0)
        RaiseInvalidGraphicOperation("The GIF picture has no frames");
    if (layout.CellWidth < 1 || layout.CellHeight < 1)
        RaiseInvalidGraphicOperation("The GIF picture's first frame has no pixels");
}

namespace {

// SetSize makes pixel memory of the same kind as the picture's current store. A strip whose
// store is drawable gets drawable memory at once, instead of plain memory that the first
// drawing would copy (twice the strip's size for a moment). Asking an empty picture for its
// canvas makes its store drawable; an emptied strip then refuses the drawing itself, which is
// of no concern here, since it is sized next.
void MakeDrawable(TDIB& strip) {
    if (!strip.Image().PlainMemory())
        return;
    try {
        strip.Canvas();
    } catch (const EInvalidOperation&) {
    }
}

} // namespace

void PrepareStrip(TDIB& strip, const TStripLayout& layout, TGIFImage& picture) {
    CheckStripSize(layout);
    MakeDrawable(strip);
    strip.SetSize(layout.CellWidth * layout.FrameCount, layout.CellHeight, 24);
    TCanvas& canvas = strip.Canvas();
    canvas.Brush.Color = picture.BackColor();
    canvas.FillRect(Rect(0, 0, strip.Width(), strip.Height()));
}

void DrawStripCell(TDIB& strip, const TStripLayout& layout, TGIFImage& picture, int index) {
    strip.Canvas().Draw(index * layout.CellWidth, 0, &picture.FrameAt(index).AsBitmap());
}

TStripLayout BuildStrip(TDIB& strip, TGIFImage& picture) {
    const TStripLayout layout = MeasureStrip(picture);
    CheckStripHasPixels(layout);
    PrepareStrip(strip, layout, picture);
    for (int index = 0; index < layout.FrameCount; ++index)
        DrawStripCell(strip, layout, picture, index);
    return layout;
}

std::string StripFileNameFor(const std::string& gifFileName) {
    return ReplaceExtension(gifFileName, ".dib");
}
