#include "strip/StripFile.h"

#include "gif/GIFCodec.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Raster.h"

#include <algorithm>
#include <map>
#include <string>
#include <memory>
#include <vector>

namespace {

constexpr int64_t HeadersSize = sizeof(TBitmapFileHeaders);

// What drawing a frame into a band needs, kept together in frame order: a band one row high
// meets every frame, and each frame's objects would otherwise each cost a cache miss per band.
struct TStripFrame {
    int Left;  // the cell's first column
    TBitmap* Bitmap;
    // The frame's 24-bit value of each colour index; shared by frames with the same table.
    const std::vector<uint32_t>* Values;
    // Set for an indexed frame bitmap that is drawn 1:1 (all of them, as the frame code makes
    // them): its rows are converted straight into the band.
    bool Direct = false;
    const uint8_t* TopRow = nullptr;  // the bitmap's first image row
    ptrdiff_t RowStep = 0;            // bytes from one image row to the next
    int Width = 0, Height = 0, BitCount = 0;
};

// Rows of the strip drawn the way the strip's canvas draws them: the fill through the raster's
// FillRect, each frame through an opaque 1:1 StretchSurface. Memory rows run bottom-up, as in
// the file, so a band is written out as it stands.
//
// A band one row high meets every frame, so drawing a frame into a band must not cost more than
// its pixels: colour tables are converted once (ColorValues), not per draw.
//
// The fill is made once, in the first band. Every frame starts at the strip's top row and the
// bands go from the bottom up, so a frame that left pixels in a band's memory covers every row
// of the bands after it and draws over them again, in the same order as before.
class TStripBand {
public:
    static constexpr size_t PrefetchAhead = 8;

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
        for (size_t index = 0; index < frames.size(); ++index) {
            const TStripFrame& frame = frames[index];
            // A row of a frame some frames ahead is fetched while this one is drawn: in a band
            // one row high, each frame's row would otherwise be a cache miss of its own.
            if (index + PrefetchAhead < frames.size()) {
                const TStripFrame& ahead = frames[index + PrefetchAhead];
                if (ahead.Direct && ahead.Height > top)
                    __builtin_prefetch(ahead.TopRow + ptrdiff_t(top) * ahead.RowStep);
            }
            if (frame.Height <= top)  // the frame ends above this band
                continue;
            if (frame.Direct)
                DrawRows(frame, top, rows);
            else
                DrawFrame(frame, top);
        }
    }

    const uint8_t* Memory() const { return FMemory.get(); }
    int64_t Bytes() const { return FRowBytes * FSurface->Height(); }

private:
    // The band's rows of the frame, as DrawFrame would draw them: image row top + r of the
    // frame goes to band row r (memory rows run bottom-up), cut off at the strip's right edge.
    void DrawRows(const TStripFrame& frame, int top, int rows) {
        const int count = std::min(frame.Width, FWidth - frame.Left);
        if (count <= 0)
            return;
        const int last = std::min(rows, frame.Height - top);
        for (int r = 0; r < last; ++r) {
            const uint8_t* source = frame.TopRow + ptrdiff_t(top + r) * frame.RowStep;
            uint8_t* target = FMemory.get() + FRowBytes * (rows - 1 - r) + 3 * size_t(frame.Left);
            IndexedRowTo24(source, frame.BitCount, count, frame.Values->data(), target);
        }
    }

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

// The 24-bit values of the colour tables of the frames, one entry per distinct table (the
// frames of a GIF mostly share the global one).
class TColorValues {
public:
    const std::vector<uint32_t>& For(const TSurface& source) {
        const std::string table(reinterpret_cast<const char*>(source.ColorTable()),
                                sizeof(TRGBQuad) * size_t(source.ColorCount()));
        auto found = FTables.find(table);
        if (found == FTables.end())
            found = FTables.emplace(table, IndexValues24(source)).first;
        return found->second;
    }

private:
    std::map<std::string, std::vector<uint32_t>> FTables;
};

// Frame bitmaps in frame order, with the cell each goes to; frames without pixels draw nothing.
std::vector<TStripFrame> FrameBitmaps(TGIFImage& picture, const TStripLayout& layout,
                                      TColorValues& values) {
    std::vector<TStripFrame> frames;
    for (int index = 0; index < layout.FrameCount; ++index) {
        TBitmap& bitmap = picture.FrameAt(index).AsBitmap();
        if (bitmap.Empty() || bitmap.Surface() == nullptr)
            continue;
        const TSurface& surface = *bitmap.Surface();
        TStripFrame frame{index * layout.CellWidth, &bitmap, &values.For(surface)};
        frame.Width = bitmap.Width();
        frame.Height = bitmap.Height();
        frame.Direct = surface.BitCount() <= 8 && frame.Width == surface.Width() &&
                       frame.Height == surface.Height() &&
                       frame.Values->size() == size_t(surface.ColorCount());
        if (frame.Direct) {
            frame.TopRow = surface.ScanLine(0);
            frame.RowStep = surface.Height() > 1 ? surface.ScanLine(1) - surface.ScanLine(0)
                                                 : 0;
            frame.BitCount = surface.BitCount();
        }
        frames.push_back(frame);
    }
    return frames;
}

} // namespace

TStripLayout SaveStripFile(TGIFImage& picture, const std::string& fileName, long long bandBytes) {
    const TStripLayout layout = MeasureStrip(picture);
    CheckStripHasPixels(layout);
    CheckStripSize(layout);
    TColorValues values;
    const auto frames = FrameBitmaps(picture, layout, values);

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
