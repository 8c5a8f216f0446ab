// Loads any bytes as a GIF picture and decodes every frame into its bitmap. Errors are fine;
// crashes, hangs, leaks and out-of-bounds accesses are not.
#include "gif/GIFCodec.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/BitmapFile.h"
#include "platform/graphics/Canvas.h"

#include <cstdint>
#include <cstring>

namespace {

// Frames between 4 Mpixels and the 1 GiB limit are legal but take long to decode; the
// fuzzer skips them. Frames above the limit are refused before anything is allocated, so
// those are tried.
bool WorthDecoding(TGIFFrame& frame) {
    const TGIFItem& data = frame.FrameData();
    const int64_t width = data.FFrameSize.X, height = data.FFrameSize.Y;
    const int bits = data.FColorBits == 1 ? 1 : data.FColorBits <= 4 ? 4 : 8;
    const int64_t bytes = BitmapRowBytes(width, bits) * height;
    return width * height <= (int64_t(1) << 22) || bytes > (int64_t(1) << 30);
}

template <class Action> void Try(Action action) {
    try {
        action();
    } catch (const Exception&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TGIFImage picture;
    TBorrowedMemoryStream stream(const_cast<uint8_t*>(data), int64_t(size));
    Try([&] { picture.ReadStream(int64_t(size), stream, false); });
    bool allWorth = true;
    for (int i = 0; i < picture.FrameCount(); ++i)
        allWorth = allWorth && WorthDecoding(picture.FrameAt(i));
    if (!allWorth) {
        for (int i = 0; i < picture.FrameCount(); ++i)
            if (WorthDecoding(picture.FrameAt(i)))
                Try([&] { picture.FrameAt(i).AsBitmap(); });
        return 0;
    }

    // The whole way a user takes: load (frame 0 decoded), decode all, look at every frame.
    stream.SetPosition(0);
    Try([&] { picture.LoadFromStream(stream); });
    // Some inputs abort the decoding of a frame from the progress handler.
    int abortAt = -1, starts = 0;
    if (size > 2 && data[size - 1] % 5 == 0) {
        abortAt = data[size - 2] % 6;
        picture.OnProgress = [&](TPersistent*, TProgressStage stage, uint8_t, bool, const TRect&,
                                 const std::string&) {
            if (stage == psStarting && starts++ == abortAt)
                RaiseAbort();
        };
    }
    Try([&] { picture.DecodeAll(); });
    picture.OnProgress = nullptr;
    for (int i = 0; i < picture.FrameCount(); ++i) {
        TGIFFrame& frame = picture.FrameAt(i);
        Try([&] { frame.AsBitmap(); });
        Try([&] { (void)frame.FrameWidth(); });
    }
    Try([&] {
        (void)picture.Width();
        (void)picture.Height();
        (void)picture.BackColor();
        (void)picture.Empty();
        (void)picture.Palette();
        (void)picture.Transparent();
    });
    Try([&] {
        TBitmap target;
        target.SetSize(8, 8);
        picture.Draw(target.Canvas(), Rect(0, 0, 8, 8));
    });
    Try([&] {
        TGIFImage copy;
        copy.Assign(&picture);
        copy.UpdateLogicalSize();
        TBitmap bitmap;
        bitmap.Assign(&copy);
    });
    return 0;
}
