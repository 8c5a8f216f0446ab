#include "strip/StripFile.h"

#include "gif/GIFCodec.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Raster.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr uint16_t BitmapSignature = 0x4D42;  // "BM"
constexpr uint32_t HeadersSize = sizeof(TBitmapFileHeader) + sizeof(TBitmapInfoHeader);

// The file and info headers of an uncompressed 24-bit picture, as TDIB writes them.
void WriteHeaders(TStream& stream, int width, int height, int64_t imageSize) {
    TBitmapFileHeader file{};
    file.bfType = BitmapSignature;
    file.bfSize = uint32_t(imageSize + HeadersSize);
    file.bfOffBits = HeadersSize;
    TBitmapInfoHeader info{};
    info.biSize = sizeof(TBitmapInfoHeader);
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    info.biSizeImage = uint32_t(imageSize);
    uint8_t headers[HeadersSize];
    std::memcpy(headers, &file, sizeof file);
    std::memcpy(headers + sizeof file, &info, sizeof info);
    stream.WriteBuffer(headers, HeadersSize);
}

// Column spans [first, last) of the strip, sorted and apart once merged.
using TSpans = std::vector<std::pair<int, int>>;

TSpans Merged(TSpans spans) {
    std::sort(spans.begin(), spans.end());
    TSpans merged;
    for (const auto& span : spans) {
        if (!merged.empty() && span.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, span.second);
        else
            merged.push_back(span);
    }
    return merged;
}

// The parts of the merged spans from that the merged spans cut do not reach.
TSpans Without(const TSpans& from, const TSpans& cut) {
    TSpans rest;
    size_t next = 0;
    for (auto [first, last] : from) {
        while (next < cut.size() && cut[next].second <= first)
            ++next;
        for (size_t i = next; i < cut.size() && cut[i].first < last; ++i) {
            if (cut[i].first > first)
                rest.emplace_back(first, cut[i].first);
            first = std::max(first, cut[i].second);
        }
        if (first < last)
            rest.emplace_back(first, last);
    }
    return rest;
}

struct TStripFrame {
    int Left;  // the cell's first column
    TBitmap* Bitmap;
};

// Rows of the strip drawn the way the strip's canvas draws them: the fill through the raster's
// FillRect, each frame through an opaque 1:1 StretchSurface. Memory rows run bottom-up, as in
// the file, so a band is written out as it stands. The fill is renewed only where the band
// before drew frames, and left out where this band's frames cover every row.
class TStripBand {
public:
    TStripBand(int width, int64_t rowBytes, int maxRows)
        : FWidth(width), FRowBytes(rowBytes),
          FMemory(std::make_unique<uint8_t[]>(size_t(rowBytes) * size_t(maxRows))),  // zeroed
          FDC(CreateMemoryDC()), FStale{{0, width}} {}

    void Draw(int top, int rows, TColor fill, const std::vector<TStripFrame>& frames) {
        FSurface = TSurface::View(FMemory.get(), FWidth, rows, 24);
        FDC->SelectSurface(FSurface.get());
        TSpans drawn, covered;
        for (const TStripFrame& frame : frames) {
            const int height = frame.Bitmap->Height();
            const int64_t right = int64_t(frame.Left) + frame.Bitmap->Width();
            const int last = int(std::min<int64_t>(right, FWidth));
            if (height <= top || last <= frame.Left)
                continue;
            drawn.emplace_back(frame.Left, last);
            if (height >= top + rows)
                covered.emplace_back(frame.Left, last);
        }
        drawn = Merged(std::move(drawn));
        for (const auto& [first, last] : Without(FStale, Merged(std::move(covered))))
            Fill(first, last, rows, fill);
        for (const TStripFrame& frame : frames)
            if (frame.Bitmap->Height() > top)
                DrawFrame(frame, top);
        FStale = std::move(drawn);
    }

    const uint8_t* Memory() const { return FMemory.get(); }
    int64_t Bytes() const { return FRowBytes * FSurface->Height(); }

private:
    // An empty strip is black; clNone paints nothing over it. Row padding stays zero.
    void Fill(int first, int last, int rows, TColor fill) {
        if (fill != clNone) {
            FillRect(FDC.get(), first, 0, last, rows, fill);
            return;
        }
        for (int row = 0; row < rows; ++row)
            std::memset(FMemory.get() + row * FRowBytes + first * 3, 0, size_t(last - first) * 3);
    }

    void DrawFrame(const TStripFrame& frame, int top) {
        TBitmap& bitmap = *frame.Bitmap;
        const TSurface& source = *bitmap.Surface();
        StretchSurface(*FSurface, frame.Left, -top, bitmap.Width(), bitmap.Height(), source, 0,
                       0, source.Width(), source.Height(), SRCCOPY);
    }

    int FWidth;
    int64_t FRowBytes;
    std::unique_ptr<uint8_t[]> FMemory;
    std::unique_ptr<TDeviceContext> FDC;
    std::unique_ptr<TSurface> FSurface;
    TSpans FStale;  // columns whose memory no longer holds the fill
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
    WriteHeaders(writer.Stream(), width, height, imageSize);
    // The file's first row is the strip's bottom row, so bands go from the bottom up.
    for (int bottom = height; bottom > 0; bottom -= bandRows) {
        const int top = std::max(0, bottom - bandRows);
        band.Draw(top, bottom - top, fill, frames);
        writer.Stream().WriteBuffer(band.Memory(), band.Bytes());
    }
    writer.Commit();
    return layout;
}
