#include "strip/StripFile.h"

#include "gif/GIFCodec.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Raster.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int64_t HeadersSize = sizeof(TBitmapFileHeaders);

struct TStripFrame {
    int Left;  // the cell's first column
    TBitmap* Bitmap;
};

// Rows of the strip drawn the way the strip's canvas draws them: the fill through the raster's
// FillRect, each frame through an opaque 1:1 StretchSurface. Memory rows run bottom-up, as in
// the file, so a band is written out as it stands.
//
// The fill is made once, in the first band. Every frame starts at the strip's top row and the
// bands go from the bottom up, so a frame that left pixels in a band's memory covers every row
// of the bands after it and draws over them again, in the same order as before.
class TStripBand {
public:
    TStripBand(int width, int64_t rowBytes, int maxRows)
        : FWidth(width),
          FMemory(std::make_unique<uint8_t[]>(size_t(rowBytes) * size_t(maxRows))),  // zeroed
          FRowBytes(rowBytes), FDC(CreateMemoryDC()) {}

    void Draw(int top, int rows, TColor fill, const std::vector<TStripFrame>& frames) {
        FSurface = TSurface::View(FMemory.get(), FWidth, rows, 24);
        FDC->SelectSurface(FSurface.get());
        // An empty strip is black (the memory starts zeroed); clNone paints nothing over it.
        if (!FFilled && fill != clNone)
            FillRect(FDC.get(), 0, 0, FWidth, rows, fill);
        FFilled = true;
        for (const TStripFrame& frame : frames)
            if (frame.Bitmap->Height() > top)  // else the frame ends above this band
                DrawFrame(frame, top);
    }

    const uint8_t* Memory() const { return FMemory.get(); }
    int64_t Bytes() const { return FRowBytes * FSurface->Height(); }

private:
    void DrawFrame(const TStripFrame& frame, int top) {
        TBitmap& bitmap = *frame.Bitmap;
        const TSurface& source = *bitmap.Surface();
        StretchSurface(*FSurface, frame.Left, -top, bitmap.Width(), bitmap.Height(), source, 0,
                       0, source.Width(), source.Height(), SRCCOPY);
    }

    int FWidth;
    std::unique_ptr<uint8_t[]> FMemory;
    int64_t FRowBytes;
    std::unique_ptr<TDeviceContext> FDC;
    std::unique_ptr<TSurface> FSurface;
    bool FFilled = false;
};

// Frame bitmaps in frame order, with the cell each goes to; frames without pixels draw nothing.
std::vector<TStripFrame> FrameBitmaps(TGIFImage& picture, const TStripLayout& layout) {
    std::vector<TStripFrame> frames;
    for (int index = 0; index < layout.FrameCount; ++index) {
        TBitmap& bitmap = picture.FrameAt(index).AsBitmap();
        if (!bitmap.Empty() && bitmap.Surface() != nullptr)
            frames.push_back({index * layout.CellWidth, &bitmap});
    }
    return frames;
}

} // namespace

TStripLayout SaveStripFile(TGIFImage& picture, const std::string& fileName, long long bandBytes) {
    const TStripLayout layout = MeasureStrip(picture);
    CheckStripHasPixels(layout);
    CheckStripSize(layout);
    const auto frames = FrameBitmaps(picture, layout);

    const int width = layout.CellWidth * layout.FrameCount;
    const int height = layout.CellHeight;
    const int64_t rowBytes = SurfaceRowBytes(width, 24);
    const int64_t imageSize = rowBytes * height;
    const int bandRows = int(std::clamp<long long>(bandBytes / rowBytes, 1, height));
    TStripBand band(width, rowBytes, bandRows);
    const TColor fill = picture.BackColor();

    TSafeFileWriter writer(fileName);
    writer.Reserve(HeadersSize + imageSize);
    const TBitmapFileHeaders headers =
        MakeBitmapFileHeaders(width, height, 24, HeadersSize, imageSize);
    writer.Stream().WriteBuffer(&headers, sizeof headers);
    // The file's first row is the strip's bottom row, so bands go from the bottom up.
    for (int bottom = height; bottom > 0; bottom -= bandRows) {
        const int top = std::max(0, bottom - bandRows);
        band.Draw(top, bottom - top, fill, frames);
        writer.Stream().WriteBuffer(band.Memory(), band.Bytes());
    }
    writer.Commit();
    return layout;
}
