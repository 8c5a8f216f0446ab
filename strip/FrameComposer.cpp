/*
 * Turns a read GIF picture into RGBA screens frame by frame. Each frame gets a record (placement,
 * visible part, transparency, disposal, colours) that AddRecords builds lazily. Its colour indices
 * are decoded on demand, two at a time with a worker thread when the next frame is large, and can
 * be released once composed. Compose replays frames in order onto one screen, applying the
 * previous frame's disposal before drawing the next. A decoding failure is kept with its frame and
 * thrown on the first draw, unless broken frames are skipped.
 */
#include "strip/FrameComposer.h"

#include "gif/GIFCodec.h"
#include "platform/core/Exceptions.h"
#include "platform/core/WorkerThread.h"
#include "platform/graphics/BitmapFile.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// These are the GIF disposal codes: 2 clears the frame's area and 3 puts back what lay under it.
// Any other code leaves the frame in place.
constexpr uint8_t RestoreToBackground = 2;
constexpr uint8_t RestoreToPrevious = 3;

// An empty overlap is clamped to zero width or height, so Width() and Height() never go negative;
// e.g. {0,0,10,10} and {20,0,30,10} give {20,0,20,10}.
TRect Intersect(const TRect& a, const TRect& b) {
    TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
            std::min(a.Bottom, b.Bottom)};
    if (r.Right < r.Left)
        r.Right = r.Left;
    if (r.Bottom < r.Top)
        r.Bottom = r.Top;
    return r;
}

} // namespace

// Raw mode uses frame 0's own size, with negative sides taken as 0, or an empty size when there
// are no frames; other modes use the logical screen.
TPoint TFrameComposer::ScreenSize(TGIFImage& picture, TFrameMode mode) {
    if (mode != TFrameMode::Raw)
        return TPoint{picture.LogicalWidth(), picture.LogicalHeight()};
    if (picture.FrameCount() <= 0)
        return TPoint{};
    const TPoint size = picture.FrameAt(0).FrameData().FFrameSize;
    return TPoint{std::max(size.X, 0), std::max(size.Y, 0)};
}

TFrameComposer::TFrameComposer(TGIFImage& picture, TFrameMode mode, bool transparency,
                               bool skipBrokenFrames)
    : FPicture(picture), FRaw(mode == TFrameMode::Raw), FTransparency(transparency),
      FSkipBrokenFrames(skipBrokenFrames) {
    const TPoint screenSize = ScreenSize(picture, mode);
    FWidth = screenSize.X;
    FHeight = screenSize.Y;
    FFrames.reserve(size_t(std::max(picture.FrameCount(), 0)));
    AddRecords(size_t(std::max(picture.FrameCount(), 0)));
}

TFrameComposer::~TFrameComposer() = default;

// The records of the picture's frames up to count: placement, transparency, disposal, colours.
void TFrameComposer::AddRecords(size_t count) {
    const TRect screen = Rect(0, 0, FWidth, FHeight);
    for (size_t index = FFrames.size(); index < count; ++index) {
        TGIFFrame& source = FPicture.FrameAt(int(index));
        const TGIFItem& data = source.FrameData();
        TFrame& frame = FFrames.emplace_back();
        // Raw frames sit at the origin and have no transparent index, so each one is drawn whole
        // on a cleared screen.
        const TPoint at = FRaw ? TPoint{} : source.Placement();
        frame.Rect = Rect(at.X, at.Y, at.X + data.FFrameSize.X, at.Y + data.FFrameSize.Y);
        frame.Visible = Intersect(frame.Rect, screen);
        frame.TransparentIndex = FTransparency && !FRaw ? source.TransparentIndex() : -1;
        // A raw frame stands alone: clearing it leaves an empty screen for the next.
        frame.Disposal = FRaw ? RestoreToBackground : source.Disposal();
        // Indices are masked to the table's depth: with 3 colour bits the mask is 7, so a stored
        // 13 draws colour 5.
        frame.ColorMask = (1 << std::clamp<int>(data.FColorBits, 1, 8)) - 1;
        frame.Colors = ColorsOf(data);
    }
}

// The frame's colours as pixels; entries the table does not fill are grey 128, as in the
// frame's bitmap.
std::shared_ptr<const TFrameComposer::TColors> TFrameComposer::ColorsOf(const TGIFItem& data) {
    const TGIFColorSet& table = data.FFrameColors;
    // Only the last table is cached, so consecutive frames with equal count and RGB bytes share
    // one colour array.
    if (FLastColors && table.Count == FLastColorCount &&
        std::memcmp(table.RGB, FLastRGB, sizeof FLastRGB) == 0)
        return FLastColors;
    auto colors = std::make_shared<TColors>();
    // All 256 slots are filled whatever the count, so any masked index reads a defined colour.
    const int used = std::clamp<int>(table.Count, 0, 256);
    for (int color = 0; color < 256; ++color) {
        const uint8_t* rgb = table.RGB[color];
        (*colors)[size_t(color)] =
            color < used ? TRGBA{rgb[0], rgb[1], rgb[2], 255} : TRGBA{128, 128, 128, 255};
    }
    FLastColors = colors;
    FLastColorCount = table.Count;
    std::memcpy(FLastRGB, table.RGB, sizeof FLastRGB);
    return FLastColors;
}

void TFrameComposer::FrameRead(int index, bool decodeNow) {
    if (index < 0)
        return;
    AddRecords(size_t(index) + 1);
    if (decodeNow)
        DecodeNow(size_t(index));
}

void TFrameComposer::DecodeNow(size_t index) {
    TFrame& frame = FFrames[index];
    if (frame.Decoded)
        return;
    // Decoded is set before decoding, so a failed decode is not retried; the failure waits in
    // Error until Decode reports it.
    frame.Decoded = true;
    try {
        DecodeInto(frame, index);
    } catch (...) {
        frame.Error = std::current_exception();
    }
    // ReleaseFrame subtracts the same index size again.
    FKeptBytes += int64_t(frame.Indices.size());
}

void TFrameComposer::ReleaseFrame(int index) {
    if (index < 0 || index >= FrameCount())
        return;
    TFrame& frame = FFrames[size_t(index)];
    FKeptBytes -= int64_t(frame.Indices.size());
    frame.Indices = {};
    // Clearing Decoded lets a later Compose that replays from frame 0 decode this frame again.
    frame.Decoded = false;
    frame.Broken = false;
    frame.Error = nullptr;
}

void TFrameComposer::DecodeFrames(int first, int last) {
    // Decodes frames from first up to but not including last, with last clamped to the frame
    // count.
    last = std::min(last, FPicture.FrameCount());
    if (last <= 0)
        return;
    AddRecords(size_t(last));
    for (int index = std::max(first, 0); index < last; ++index) {
        const TRect& next = index + 1 < last ? FFrames[size_t(index) + 1].Visible : TRect{};
        // The choice depends on the following frame's visible area: when it reaches
        // DecodeSideBySidePixels, index and index+1 are decoded together and the loop skips the
        // second.
        if (int64_t(next.Width()) * next.Height() >= TGIFImage::DecodeSideBySidePixels) {
            DecodeSideBySide(index, index + 1);
            ++index;
        } else {
            DecodeNow(size_t(index));
        }
    }
}

void TFrameComposer::DecodeSideBySide(int first, int second) {
    if (first < 0 || second < 0 || first == second)
        return;
    AddRecords(size_t(std::max(first, second)) + 1);
    TFrame& other = FFrames[size_t(second)];
    // Frames that share their compressed data share its read position too.
    const bool shared = &FPicture.FrameAt(first).FrameData() == &FPicture.FrameAt(second).FrameData();
    // Frames that read one shared stream cannot decode at once, and an already decoded frame needs
    // no worker, so both go through DecodeNow in turn.
    if (other.Decoded || shared) {
        DecodeNow(size_t(first));
        DecodeNow(size_t(second));
        return;
    }
    // The frame is marked before the worker starts, so a DecodeNow on it returns at once instead
    // of decoding it twice.
    other.Decoded = true;
    if (!FHelper)
        FHelper = std::make_unique<TWorkerThread>();
    {
        TWorkerWait wait(*FHelper);
        FHelper->Start([this, &other, second] {
            try {
                DecodeInto(other, size_t(second));
            } catch (...) {
                other.Error = std::current_exception();
            }
        });
        DecodeNow(size_t(first));
    }
    // The worker's frame does not pass through DecodeNow, so its bytes are counted here.
    FKeptBytes += int64_t(other.Indices.size());
}

void TFrameComposer::MakeScreen() {
    if (FPixels != nullptr || FWidth < 1 || FHeight < 1)
        return;
    const long long bytes = (long long)FWidth * FHeight * (long long)sizeof(TRGBA);
    if (bytes > MaxScreenBytes)
        RaiseOutOfResources(FormatText("The GIF picture's screen of %d x %d pixels is too large "
                                       "to compose",
                                       FWidth, FHeight));
    FScreen.resize(size_t(FWidth) * size_t(FHeight));
    FPixels = FScreen.data();
}

void TFrameComposer::Compose(int index) {
    if (index < 0 || index >= FrameCount())
        return;
    // Moving forward continues from the last composed frame; anything else replays from frame 0.
    // After frame 5, asking for 7 steps 6 and 7, asking for 3 steps 0 to 3, and asking for 5 steps
    // nothing.
    int next = index < FComposedIndex || FComposedIndex < 0 ? 0 : FComposedIndex + 1;
    for (; next <= index; ++next)
        Step(next, 0, FHeight);
    FComposedIndex = index;
}

void TFrameComposer::Step(int index, int top, int bottom) {
    MakeScreen();
    top = std::max(top, 0);
    bottom = std::min(bottom, FHeight);
    // Frame 0 and every raw frame start from a cleared band; later frames start from the previous
    // frame's disposal.
    if (index == 0 || FRaw)
        Clear(Rect(0, 0, FWidth, FHeight), top, bottom);
    else
        Dispose(size_t(index - 1), top, bottom);
    Draw(size_t(index), top, bottom);
}

void TFrameComposer::Decode(size_t index) {
    DecodeNow(index);
    TFrame& frame = FFrames[index];
    if (!frame.Error)
        return;
    // The error is taken out so it is thrown only once. The frame stays decoded and broken, so
    // later draws skip its pixels quietly.
    const std::exception_ptr error = std::exchange(frame.Error, nullptr);
    frame.Broken = true;
    if (!FSkipBrokenFrames)
        std::rethrow_exception(error);
}

// Decodes the frame's indices and keeps what shows of them. A frame that mostly lies off the
// screen keeps only its visible rows and columns; any other keeps the decoded rows as they
// are, which saves a copy. Touches nothing but frame, so that two frames can be decoded at once.
void TFrameComposer::DecodeInto(TFrame& frame, size_t index) const {
    // A frame with no visible part keeps no indices.
    const int width = frame.Visible.Width();
    const int height = frame.Visible.Height();
    if (width == 0 || height == 0)
        return;  // nothing of it shows
    bool damaged = false;
    std::vector<uint8_t> indices = FPicture.FrameAt(int(index)).DecodeIndices(damaged);
    const int64_t rowBytes = BitmapRowBytes(frame.Rect.Width(), 8);
    // Decoded rows are stored bottom-up: a 10-row frame placed at row -3 shows from stored row
    // 10-1-3 = 6.
    const size_t topRow = size_t(frame.Rect.Height() - 1 - (frame.Visible.Top - frame.Rect.Top));
    const size_t firstColumn = size_t(frame.Visible.Left - frame.Rect.Left);
    const int64_t visibleBytes = int64_t(width) * height;
    // The whole buffer is kept when at least half of it shows. With 100-byte rows, a 100-row frame
    // showing a 10-column strip shows 1000 of 10000 bytes, so it is copied down to those 1000.
    if (visibleBytes * 2 >= int64_t(indices.size())) {
        frame.Indices = std::move(indices);
        frame.VisibleStart = topRow * size_t(rowBytes) + firstColumn;
        // A negative stride climbs the bottom-up rows while Draw moves down the screen.
        frame.Stride = -ptrdiff_t(rowBytes);
    } else {
        frame.Indices.resize(size_t(visibleBytes));
        for (int y = 0; y < height; ++y)
            std::memcpy(frame.Indices.data() + size_t(y) * size_t(width),
                        indices.data() + (topRow - size_t(y)) * size_t(rowBytes) + firstColumn,
                        size_t(width));
        frame.VisibleStart = 0;
        frame.Stride = width;
    }
}

void TFrameComposer::Clear(const TRect& rect, int top, int bottom) {
    const TRect area = Intersect(rect, Rect(0, top, FWidth, bottom));
    for (int y = area.Top; y < area.Bottom; ++y) {
        TRGBA* row = FPixels + size_t(y) * size_t(FWidth);
        std::fill(row + area.Left, row + area.Right, TRGBA{});
    }
}

void TFrameComposer::Dispose(size_t index, int top, int bottom) {
    const TFrame& frame = FFrames[index];
    if (frame.Disposal == RestoreToBackground) {
        Clear(frame.Visible, top, bottom);
    } else if (frame.Disposal == RestoreToPrevious) {
        CopyRows(FSaved[index % 2].data(), FPixels,
                 Intersect(frame.Visible, Rect(0, top, FWidth, bottom)));
    }
}

// Source and target share screen offsets, so both must be full-screen sized.
void TFrameComposer::CopyRows(const TRGBA* from, TRGBA* to, const TRect& area) const {
    for (int y = area.Top; y < area.Bottom; ++y) {
        const size_t at = size_t(y) * size_t(FWidth) + size_t(area.Left);
        std::memcpy(to + at, from + at, size_t(area.Width()) * sizeof(TRGBA));
    }
}

void TFrameComposer::Draw(size_t index, int top, int bottom) {
    Decode(index);
    TFrame& frame = FFrames[index];
    const TRect area = Intersect(frame.Visible, Rect(0, top, FWidth, bottom));
    // The pixels under the frame are saved before drawing, even for a broken frame, so its
    // disposal has pixels to put back. The parity buffers keep this save apart from the one
    // Dispose reads for the frame before.
    if (frame.Disposal == RestoreToPrevious) {
        std::vector<TRGBA>& saved = FSaved[index % 2];
        saved.resize(size_t(FWidth) * size_t(FHeight));
        CopyRows(FPixels, saved.data(), area);
    }
    if (frame.Broken || frame.Indices.empty())
        return;
    const int transparent = frame.TransparentIndex;
    const int mask = frame.ColorMask;
    const TRGBA* const colors = frame.Colors->data();
    for (int y = area.Top; y < area.Bottom; ++y) {
        // VisibleStart and Stride let one formula read both the kept and the copied layouts.
        const uint8_t* source = frame.Indices.data() + frame.VisibleStart +
                                ptrdiff_t(y - frame.Visible.Top) * frame.Stride +
                                (area.Left - frame.Visible.Left);
        TRGBA* target = FPixels + size_t(y) * size_t(FWidth) + size_t(area.Left);
        const int width = area.Width();
        if (transparent < 0) {
            for (int x = 0; x < width; ++x)
                target[x] = colors[source[x] & mask];
        } else {
            for (int x = 0; x < width; ++x) {
                const int stored = source[x];
                // Transparency is compared before masking, so with mask 7 and transparent 5, a
                // stored 13 still draws colour 5.
                if (stored != transparent)
                    target[x] = colors[stored & mask];
            }
        }
    }
}
