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

// Rows [Top, Top + Rows) of the strip, drawn the way the strip's canvas draws them: the fill
// through the raster's FillRect, each frame through an opaque 1:1 StretchSurface. Memory rows
// run bottom-up, as in the file, so a band is written out as it stands.
class TStripBand {
public:
    TStripBand(int width, int64_t rowBytes, int maxRows)
        : FWidth(width), FRowBytes(rowBytes),
          FMemory(std::make_unique<uint8_t[]>(size_t(rowBytes) * size_t(maxRows))),  // zeroed
          FDC(CreateMemoryDC()) {}

    void Start(int top, int rows, TColor fill) {
        FTop = top;
        FSurface = TSurface::View(FMemory.get(), FWidth, rows, 24);
        FDC->SelectSurface(FSurface.get());
        // An empty strip is black; clNone paints nothing over it. Row padding stays zero.
        if (fill == clNone)
            std::memset(FMemory.get(), 0, size_t(Bytes()));
        else
            FillRect(FDC.get(), 0, 0, FWidth, rows, fill);
    }

    void Draw(int left, TBitmap& frame) {
        if (frame.Height() <= FTop)
            return;  // the frame ends above this band: nothing to clip, nothing to set up
        const TSurface& source = *frame.Surface();
        StretchSurface(*FSurface, left, -FTop, frame.Width(), frame.Height(), source, 0, 0,
                       source.Width(), source.Height(), SRCCOPY);
    }

    const uint8_t* Memory() const { return FMemory.get(); }
    int64_t Bytes() const { return FRowBytes * FSurface->Height(); }

private:
    int FWidth;
    int64_t FRowBytes;
    std::unique_ptr<uint8_t[]> FMemory;
    std::unique_ptr<TDeviceContext> FDC;
    std::unique_ptr<TSurface> FSurface;
    int FTop = 0;
};

// Frame bitmaps in frame order, with the cell each goes to; frames without pixels draw nothing.
std::vector<std::pair<int, TBitmap*>> FrameBitmaps(TGIFImage& picture,
                                                         const TStripLayout& layout) {
    std::vector<std::pair<int, TBitmap*>> frames;
    for (int index = 0; index < layout.FrameCount; ++index) {
        TBitmap& bitmap = picture.FrameAt(index).AsBitmap();
        if (!bitmap.Empty() && bitmap.Surface() != nullptr)
            frames.emplace_back(index * layout.CellWidth, &bitmap);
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
        band.Start(top, bottom - top, fill);
        for (const auto& [left, bitmap] : frames)
            band.Draw(left, *bitmap);
        writer.Stream().WriteBuffer(band.Memory(), band.Bytes());
    }
    writer.Commit();
    return layout;
}
