#include "strip/StripFile.h"

#include "gif/GIFCodec.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Raster.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <sys/mman.h>
#include <vector>

namespace {

constexpr int64_t HeadersSize = sizeof(TBitmapFileHeaders);
// The smallest piece of a row that is drawn and written on its own.
constexpr long long MinPieceBytes = 4096;

using TColorTable = std::array<TRGBQuad, 256>;

// The kept frames' pixels, one after the other in one mapping of their own that grows in
// place (or moves without copying). Taken from the heap instead, each kept block would sit
// between the passing buffers of the next frame's decoding, whose space then stays resident
// when it is freed: 9 MB more at the peak for the noise file of 30 frames of 1920 x 1080.
class TPixelArena {
public:
    TPixelArena() = default;
    ~TPixelArena() {
        if (FBase != nullptr)
            ::munmap(FBase, FCapacity);
    }
    TPixelArena(const TPixelArena&) = delete;
    TPixelArena& operator=(const TPixelArena&) = delete;

    // Room for bytes more; returns where they start. Pointers into the arena stay valid only
    // until the next Add.
    int64_t Add(int64_t bytes) {
        const int64_t start = FSize;
        if (FSize + bytes > FCapacity)
            Grow(FSize + bytes);
        FSize += bytes;
        return start;
    }
    uint8_t* At(int64_t offset) { return FBase + offset; }
    const uint8_t* At(int64_t offset) const { return FBase + offset; }

private:
    void Grow(int64_t needed) {
        constexpr int64_t Page = 4096;
        int64_t capacity = std::max<int64_t>(FCapacity * 2, 1 << 20);
        capacity = (std::max(capacity, needed) + Page - 1) / Page * Page;
        // Pages that were never written stay out of memory, so doubling costs address space only.
        void* memory = FBase == nullptr
                           ? ::mmap(nullptr, size_t(capacity), PROT_READ | PROT_WRITE,
                                    MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                           : ::mremap(FBase, size_t(FCapacity), size_t(capacity), MREMAP_MAYMOVE);
        if (memory == MAP_FAILED)
            throw std::bad_alloc();
        FBase = static_cast<uint8_t*>(memory);
        FCapacity = capacity;
    }

    uint8_t* FBase = nullptr;
    int64_t FSize = 0;
    int64_t FCapacity = 0;
};

// The part of a frame that the strip shows: the frame is drawn with its top-left corner at its
// cell's and what reaches past the strip's right or bottom edge is cut off, so only that much
// is kept while the next frames are decoded. Paletted frames keep one index a pixel and share
// their colour table with the frame before when it is the same; others keep 24-bit pixels.
struct TStripFrame {
    int Left = 0;  // the cell's first column
    int Width = 0;   // the columns drawn
    int Stride = 0;  // the pixels a row of Pixels holds: Width or more
    int Height = 0;
    int64_t Pixels = 0;  // in the arena, top row first: indices, or blue, green, red
    int64_t PixelBytes = 0;
    std::shared_ptr<const TColorTable> Colors;  // null for 24-bit pixels

    int64_t Bytes() const { return PixelBytes + int64_t(sizeof(TStripFrame)) + 32; }
};

// The frames the strip shows, in frame order, and their pixels.
struct TKeptFrames {
    TPixelArena Arena;
    std::vector<TStripFrame> Frames;
};

uint8_t IndexAt(const uint8_t* row, int x, int bits) {
    switch (bits) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4;
    default: return row[x];
    }
}

bool Paletted(const TSurface& surface) {
    const int bits = surface.BitCount();
    return bits == 1 || bits == 4 || bits == 8;
}

// Copies the visible part of a frame's pixels, as the strip's opaque 1:1 drawing would take
// them: paletted pixels by index, others converted to 24 bits by the raster.
TStripFrame CutFrame(const TSurface& source, int left, int width, int height,
                     std::shared_ptr<const TColorTable>& lastColors, TPixelArena& arena) {
    TStripFrame frame;
    frame.Left = left;
    frame.Width = width;
    frame.Stride = width;
    frame.Height = height;
    if (Paletted(source)) {
        frame.PixelBytes = int64_t(width) * height;
        frame.Pixels = arena.Add(frame.PixelBytes);
        for (int y = 0; y < height; ++y) {
            const uint8_t* row = source.ScanLine(y);
            uint8_t* out = arena.At(frame.Pixels) + size_t(y) * size_t(width);
            for (int x = 0; x < width; ++x)
                out[x] = IndexAt(row, x, source.BitCount());
        }
        TColorTable colors{};
        std::copy_n(source.ColorTable(), 256, colors.begin());
        if (!lastColors || std::memcmp(lastColors->data(), colors.data(), sizeof colors) != 0)
            lastColors = std::make_shared<const TColorTable>(colors);
        frame.Colors = lastColors;
        return frame;
    }
    // Rows of a 24-bit surface are padded to 4 bytes: cut into padded rows, then pack them.
    const int64_t rowBytes = SurfaceRowBytes(width, 24);
    std::vector<uint8_t> padded(size_t(rowBytes) * size_t(height));
    auto view = TSurface::View(padded.data(), width, height, 24);
    StretchSurface(*view, 0, 0, width, height, source, 0, 0, width, height, SRCCOPY);
    frame.PixelBytes = int64_t(width) * 3 * height;
    frame.Pixels = arena.Add(frame.PixelBytes);
    for (int y = 0; y < height; ++y)
        std::memcpy(arena.At(frame.Pixels) + size_t(y) * size_t(width) * 3, view->ScanLine(y),
                    size_t(width) * 3);
    return frame;
}

// Rows of the strip drawn the way the strip's canvas draws them: the fill through the raster's
// FillRect, then each frame's visible part copied opaquely. Memory rows run bottom-up, as in
// the file, so a band is written out as it stands. A row wider than a band is drawn and
// written in pieces of the band's size, so that what is drawn is still in the processor's
// cache when it is written.
//
// The fill of whole rows is made once, in the first band. Every frame starts at the strip's
// top row and the bands go from the bottom up, so a frame that left pixels in a band's memory
// covers every row of the bands after it and draws over them again, in the same order as
// before. A piece holds other columns each time and is filled each time.
class TStripBand {
public:
    TStripBand(int width, int64_t rowBytes, int maxRows, int pieceColumns)
        : FWidth(width),
          FMemory(std::make_unique<uint8_t[]>(  // zeroed
              size_t(std::max(rowBytes * maxRows, SurfaceRowBytes(pieceColumns, 24))))),
          FRowBytes(rowBytes), FDC(CreateMemoryDC()) {}

    // Whole rows from top on.
    void Draw(int top, int rows, TColor fill, const TKeptFrames& kept) {
        FRows = rows;
        FBytes = FRowBytes * rows;
        // An empty strip is black (the memory starts zeroed); clNone paints nothing over it.
        if (!FFilled && fill != clNone)
            Fill(FWidth, rows, fill);
        FFilled = true;
        DrawFrames(top, rows, 0, FWidth, 0, kept.Frames.size(), kept);
    }

    // Row top's columns from left up to right.
    void DrawPiece(int top, int left, int right, TColor fill, const TKeptFrames& kept) {
        FRows = 1;
        FBytes = int64_t(right - left) * 3;
        if (fill != clNone)
            Fill(right - left, 1, fill);
        else
            std::memset(FMemory.get(), 0, size_t(FBytes));
        // Frames are in the order of their cells; none is wider than the widest.
        const std::vector<TStripFrame>& frames = kept.Frames;
        if (FWidest < 0)
            for (const TStripFrame& frame : frames)
                FWidest = std::max(FWidest, frame.Width);
        const auto first = std::partition_point(frames.begin(), frames.end(), [&](const TStripFrame& frame) {
            return int64_t(frame.Left) + FWidest <= left;
        });
        const auto last = std::partition_point(first, frames.end(), [&](const TStripFrame& frame) {
            return frame.Left < right;
        });
        DrawFrames(top, 1, left, right, size_t(first - frames.begin()), size_t(last - frames.begin()),
                   kept);
    }

    const uint8_t* Memory() const { return FMemory.get(); }
    int64_t Bytes() const { return FBytes; }

private:
    static constexpr size_t PrefetchAhead = 8;

    static int64_t RowOffset(const TStripFrame& frame, int y) {
        return int64_t(y) * frame.Stride * (frame.Colors ? 1 : 3);
    }

    void Fill(int width, int rows, TColor fill) {
        auto surface = TSurface::View(FMemory.get(), width, rows, 24);
        FDC->SelectSurface(surface.get());
        FillRect(FDC.get(), 0, 0, width, rows, fill);
        FDC->SelectSurface(nullptr);
    }

    // Frames first up to last, in their rows from top on and the columns from left up to right.
    void DrawFrames(int top, int rows, int left, int right, size_t first, size_t last,
                    const TKeptFrames& kept) {
        const std::vector<TStripFrame>& frames = kept.Frames;
        for (size_t index = first; index < last; ++index) {
            // A band of few rows takes a few bytes from each frame, each in a page of its own:
            // the frame some places ahead is asked for early, or every frame waits for memory
            // (half the time of a strip of 10,000 frames of 64 x 64 pixels).
            if (index + PrefetchAhead < last) {
                const TStripFrame& ahead = frames[index + PrefetchAhead];
                if (ahead.Height > top)
                    __builtin_prefetch(kept.Arena.At(ahead.Pixels) + RowOffset(ahead, top));
            }
            const TStripFrame& frame = frames[index];
            const int from = std::max(frame.Left, left);
            const int to = int(std::min<int64_t>(int64_t(frame.Left) + frame.Width, right));
            if (frame.Height > top && from < to)  // else the frame is outside these rows or columns
                DrawFrame(frame, kept.Arena.At(frame.Pixels), top, std::min(rows, frame.Height - top),
                          from - frame.Left, to - from, from - left);
        }
    }

    // columns pixels of the frame's rows from top on, from its column skip on, to the band's
    // column at.
    void DrawFrame(const TStripFrame& frame, const uint8_t* pixels, int top, int rows, int skip,
                   int columns, int at) {
        for (int y = 0; y < rows; ++y) {
            uint8_t* out = FMemory.get() + int64_t(FRows - 1 - y) * FRowBytes + int64_t(at) * 3;
            const uint8_t* in = pixels + RowOffset(frame, top + y);
            if (!frame.Colors) {
                std::memcpy(out, in + size_t(skip) * 3, size_t(columns) * 3);
                continue;
            }
            const TColorTable& colors = *frame.Colors;
            in += skip;
            for (int x = 0; x < columns; ++x, out += 3) {
                const TRGBQuad& color = colors[in[x]];
                out[0] = color.rgbBlue;
                out[1] = color.rgbGreen;
                out[2] = color.rgbRed;
            }
        }
    }

    int FWidth;
    std::unique_ptr<uint8_t[]> FMemory;
    int64_t FRowBytes;
    std::unique_ptr<TDeviceContext> FDC;
    int FRows = 0;
    int64_t FBytes = 0;
    bool FFilled = false;
    int FWidest = -1;
};

// Lends part of the picture's memory budget to what the strip keeps, and gives it back.
class TBudgetLoan {
public:
    explicit TBudgetLoan(TGIFImage& picture) : FPicture(picture), FBudget(picture.MemoryBudget()) {}
    ~TBudgetLoan() { FPicture.SetMemoryBudget(FBudget); }
    TBudgetLoan(const TBudgetLoan&) = delete;
    TBudgetLoan& operator=(const TBudgetLoan&) = delete;

    void Take(int64_t bytes) {
        FTaken += bytes;
        FPicture.SetMemoryBudget(FBudget - FTaken);
    }

private:
    TGIFImage& FPicture;
    int64_t FBudget;
    int64_t FTaken = 0;
};

// The pixel memory of every frame decoded at once, at most one byte a pixel.
int64_t DecodedBytesOfAllFrames(TGIFImage& picture) {
    int64_t total = 0;
    for (int index = 0; index < picture.FrameCount(); ++index) {
        const TPoint size = picture.FrameAt(index).FrameData().FFrameSize;
        total += SurfaceRowBytes(std::max(size.X, 0), 8) * std::max(size.Y, 0);
        if (total > (int64_t(1) << 50))
            break;
    }
    return total;
}

// Decodes the frames in frame order, and keeps what the strip shows of each.
// A bitmap decoded here is released at once, so that the picture never holds more than one
// frame's pixels besides the ones it held before; what is kept counts against its budget.
void CutFrames(TGIFImage& picture, const TStripLayout& layout, TKeptFrames& kept) {
    const int64_t stripWidth = int64_t(layout.CellWidth) * layout.FrameCount;
    std::vector<TStripFrame>& frames = kept.Frames;
    std::shared_ptr<const TColorTable> lastColors;
    // When every frame and its kept part fit the budget with room to spare, the frames are
    // decoded together (two at a time on two threads); else one at a time.
    const int64_t room = picture.MemoryBudget() - picture.HeldBytes();
    if (DecodedBytesOfAllFrames(picture) <= room / 3)
        picture.DecodeAll();
    TBudgetLoan loan(picture);
    for (int index = 0; index < layout.FrameCount; ++index) {
        TGIFFrame& gifFrame = picture.FrameAt(index);
        const TBitmap* held = gifFrame.FrameBitmap();
        const bool wasDecoded = held != nullptr && held->Surface() != nullptr;
        TBitmap& bitmap = gifFrame.AsBitmap();
        const int64_t left = int64_t(index) * layout.CellWidth;
        const int width = int(std::min<int64_t>(bitmap.Width(), stripWidth - left));
        const int height = std::min(bitmap.Height(), layout.CellHeight);
        if (!bitmap.Empty() && bitmap.Surface() != nullptr && width > 0 && height > 0) {
            const auto sharedColors = lastColors;
            frames.push_back(
                CutFrame(*bitmap.Surface(), int(left), width, height, lastColors, kept.Arena));
            const bool newColors = lastColors != sharedColors;
            loan.Take(frames.back().Bytes() + (newColors ? int64_t(sizeof(TColorTable)) + 32 : 0));
        }
        if (!wasDecoded)
            gifFrame.NewBitmap();
    }
}

// Writes the strip of layout, filled with fill and showing frames, band by band.
void WriteStrip(const std::string& fileName, const TStripLayout& layout, TColor fill,
                const TKeptFrames& frames, long long bandBytes, TReplaceMode mode) {
    const int width = layout.CellWidth * layout.FrameCount;
    const int height = layout.CellHeight;
    const int64_t rowBytes = SurfaceRowBytes(width, 24);
    const int64_t imageSize = rowBytes * height;
    const int bandRows = int(std::clamp<long long>(bandBytes / rowBytes, 1, height));
    // A row wider than a band goes in pieces of the band's size (of a few pixels at least).
    const int pieceColumns = int(std::clamp<long long>(std::max(bandBytes, MinPieceBytes) / 3, 1, width));
    const bool pieces = rowBytes > bandBytes && pieceColumns < width;
    TStripBand band(width, rowBytes, bandRows, pieces ? pieceColumns : 0);

    TSafeFileWriter writer(fileName, mode);
    writer.Reserve(HeadersSize + imageSize);
    const TBitmapFileHeaders headers =
        MakeBitmapFileHeaders(width, height, 24, HeadersSize, imageSize);
    writer.Stream().WriteBuffer(&headers, sizeof headers);
    // The file's first row is the strip's bottom row, so bands go from the bottom up.
    if (pieces) {
        const uint8_t padding[4] = {};
        for (int y = height - 1; y >= 0; --y) {
            for (int left = 0; left < width; left += pieceColumns) {
                band.DrawPiece(y, left, std::min(left + pieceColumns, width), fill, frames);
                writer.Stream().WriteBuffer(band.Memory(), band.Bytes());
            }
            if (rowBytes > int64_t(width) * 3)
                writer.Stream().WriteBuffer(padding, rowBytes - int64_t(width) * 3);
        }
    } else {
        for (int bottom = height; bottom > 0; bottom -= bandRows) {
            const int top = std::max(0, bottom - bandRows);
            band.Draw(top, bottom - top, fill, frames);
            writer.Stream().WriteBuffer(band.Memory(), band.Bytes());
        }
    }
    writer.Commit();
}

// Whether a strip of frameCount frames of frame 0's declared size would be refused for its
// size (SaveStripFile checks the declared size when frame 0 is not decoded yet).
bool DeclaredStripTooLarge(const TPoint& size, int frameCount) {
    return size.X > 0 && size.Y > 0 && StripTooLarge(TStripLayout{size.X, size.Y, frameCount});
}

// Takes what the strip shows of each frame while the picture is read: a frame is decoded as
// soon as it has been read (a large one waits for the next, so that the two are decoded side
// by side), cut, and its bitmap and compressed data are given up. The strip's width is known
// only at the end, so frames keep their full width here and are cut at the right edge later.
//
// Errors come out as SaveStripFile would raise them after the picture had been read: a
// failure while taking frames stops the taking but not the reading (whose own errors come
// first), and is raised by Finish after the checks of the strip's layout.
class TStripFrameTaker {
public:
    TStripFrameTaker(TGIFImage& picture, TKeptFrames& kept)
        : FPicture(picture), FLoan(picture), FKept(kept) {}

    void FrameRead(int index) {
        TGIFFrame& frame = FPicture.FrameAt(index);
        if (FStopped) {
            frame.ReleaseCodeStream();
            return;
        }
        // Frame 0 gives the layout, so it is taken alone; a strip that the frames so far
        // already make too large is refused by Finish before anything else is decoded.
        if (DeclaredStripTooLarge(FPicture.FrameAt(0).FrameData().FFrameSize, index + 1)) {
            Stop(nullptr);
            frame.ReleaseCodeStream();
            return;
        }
        // A large frame waits for the next, which DecodeFrames may decode beside it.
        if (index > 0 && index == FNext &&
            PixelCount(frame) >= TGIFImage::DecodeSideBySidePixels)
            return;
        Take(index + 1);
    }

    // Takes what is still waiting, checks the layout as SaveStripFile does, then raises what
    // stopped the taking; cuts the kept frames at the strip's right edge.
    void Finish(TStripLayout& layout) {
        Take(FPicture.FrameCount());
        if (const int count = FPicture.FrameCount(); count > 0) {
            const TPoint size = FPicture.FrameAt(0).FrameData().FFrameSize;
            if (DeclaredStripTooLarge(size, count))
                CheckStripSize(TStripLayout{size.X, size.Y, count});
        }
        if (FFirstError)
            std::rethrow_exception(FFirstError);
        layout.CellWidth = FCellWidth;
        layout.CellHeight = FCellHeight;
        layout.FrameCount = FPicture.FrameCount();
        CheckStripHasPixels(layout);
        CheckStripSize(layout);
        if (FError)
            std::rethrow_exception(FError);
        const int64_t stripWidth = int64_t(layout.CellWidth) * layout.FrameCount;
        for (TStripFrame& frame : FKept.Frames)
            frame.Width = int(std::min<int64_t>(frame.Width, stripWidth - frame.Left));
    }

private:
    static int64_t PixelCount(const TGIFFrame& frame) {
        const TPoint size = frame.FrameData().FFrameSize;
        return int64_t(std::max(size.X, 0)) * std::max(size.Y, 0);
    }

    void Stop(std::exception_ptr error) {
        if (!FStopped && error)
            (FNext == 0 ? FFirstError : FError) = error;
        FStopped = true;
        for (int index = FNext; index < FPicture.FrameCount(); ++index)
            FPicture.FrameAt(index).ReleaseCodeStream();
    }

    // Decodes and cuts the frames from FNext up to last.
    void Take(int last) {
        if (FStopped || FNext >= last)
            return;
        try {
            FPicture.DecodeFrames(FNext, last);
            for (; FNext < last && FNext < FPicture.FrameCount(); ++FNext)
                Cut(FNext);
        } catch (...) {
            Stop(std::current_exception());
        }
    }

    void Cut(int index) {
        TGIFFrame& gifFrame = FPicture.FrameAt(index);
        TBitmap& bitmap = gifFrame.AsBitmap();
        if (index == 0) {
            FCellWidth = bitmap.Width();
            FCellHeight = bitmap.Height();
        }
        const int height = std::min(bitmap.Height(), FCellHeight);
        const int64_t left = int64_t(index) * FCellWidth;
        if (FCellWidth <= 0 || FCellHeight <= 0) {
            Stop(nullptr);  // Finish refuses the layout
        } else if (!bitmap.Empty() && bitmap.Surface() != nullptr && bitmap.Width() > 0 &&
                   height > 0 && left <= std::numeric_limits<int>::max()) {
            const auto sharedColors = FLastColors;
            FKept.Frames.push_back(CutFrame(*bitmap.Surface(), int(left), bitmap.Width(), height,
                                            FLastColors, FKept.Arena));
            const bool newColors = FLastColors != sharedColors;
            FLoan.Take(FKept.Frames.back().Bytes() +
                       (newColors ? int64_t(sizeof(TColorTable)) + 32 : 0));
        }
        gifFrame.NewBitmap();
        gifFrame.ReleaseCodeStream();
    }

    TGIFImage& FPicture;
    TBudgetLoan FLoan;
    TKeptFrames& FKept;
    std::shared_ptr<const TColorTable> FLastColors;
    int FNext = 0;  // the first frame not taken yet
    int FCellWidth = 0;
    int FCellHeight = 0;
    bool FStopped = false;
    std::exception_ptr FFirstError;  // frame 0's: it comes before the layout's checks
    std::exception_ptr FError;
};

} // namespace

TStripLayout SaveStripFile(TGIFImage& picture, const std::string& fileName, long long bandBytes,
                           TReplaceMode mode) {
    // The layout comes from frame 0 alone, so a strip too large is refused before any other
    // frame is decoded; when frame 0 is not decoded yet, its declared size (which its bitmap
    // will have) is checked before it is.
    if (picture.FrameCount() > 0 && picture.CurrentIndex() == 0) {
        const TPoint size = picture.FrameAt(0).FrameData().FFrameSize;
        if (size.X > 0 && size.Y > 0)
            CheckStripSize(TStripLayout{size.X, size.Y, picture.FrameCount()});
    }
    TStripLayout layout;
    layout.CellWidth = picture.Width();
    layout.CellHeight = picture.Height();
    layout.FrameCount = picture.FrameCount();
    CheckStripHasPixels(layout);
    CheckStripSize(layout);
    TKeptFrames frames;
    CutFrames(picture, layout, frames);
    WriteStrip(fileName, layout, picture.BackColor(), frames, bandBytes, mode);
    return layout;
}

TStripLayout ReadStripFile(TGIFImage& picture, int64_t count, TStream& source,
                           const std::string& fileName, long long bandBytes, TReplaceMode mode) {
    TKeptFrames frames;
    TStripLayout layout;
    {
        TStripFrameTaker taker(picture, frames);
        picture.ReadStream(count, source, false, [&taker](int index) { taker.FrameRead(index); });
        taker.Finish(layout);
    }
    WriteStrip(fileName, layout, picture.BackColor(), frames, bandBytes, mode);
    return layout;
}
