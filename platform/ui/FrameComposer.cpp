/*
 * Composes the frames of a GIF on FScreen, a 32-bit bitmap of the logical screen size.
 * FComposedIndex is the frame already on the screen. Compose draws only the frames after it, and
 * before each one it undoes the frame drawn before by that frame's disposal (FLastDisposal,
 * FLastRect). Going backwards, or a change of size, background or transparency, starts again from
 * a screen filled with the background. For restore-to-previous, a copy of the screen is kept in
 * FBeforeLastFrame.
 */
#include "platform/ui/FrameComposer.h"

#include "gif/GIFCodec.h"

namespace {

// The GIF disposal codes handled here; any other code leaves the last frame in place.
constexpr uint8_t RestoreToBackground = 2;
constexpr uint8_t RestoreToPrevious = 3;

}  // namespace

void TFrameComposer::Reset() {
    FComposedIndex = -1;
    FBeforeLastFrame.reset();
    FLastDisposal = 0;
}

const TBitmap* TFrameComposer::Compose(TGIFImage& image, int index, TColor background,
                                       bool transparent) {
    const int width = image.LogicalWidth();
    const int height = image.LogicalHeight();
    if (width < 1 || height < 1 || index < 0 || index >= image.FrameCount())
        return nullptr;
    // For example, with frame 5 composed, asking for 3 starts again and draws frames 0 to 3, while
    // asking for 7 draws only 6 and 7.
    if (FComposedIndex < 0 || index < FComposedIndex || width != FScreen.Width() ||
        height != FScreen.Height() || background != FBackground || transparent != FTransparent)
        StartAgain(width, height, background, transparent);
    while (FComposedIndex < index) {
        // The first frame after StartAgain disposes nothing, because Reset set FLastDisposal to 0.
        DisposeLastFrame();
        DrawFrame(image, FComposedIndex + 1);
        ++FComposedIndex;
    }
    return &FScreen;
}

void TFrameComposer::StartAgain(int width, int height, TColor background, bool transparent) {
    Reset();
    FBackground = background;
    FTransparent = transparent;
    FScreen.SetPixelFormat(pf32bit);
    FScreen.SetSize(width, height);
    FScreen.Canvas().Brush.Color = background;
    FScreen.Canvas().FillRect(Rect(0, 0, width, height));
}

void TFrameComposer::DisposeLastFrame() {
    if (FLastDisposal == RestoreToBackground) {
        FScreen.Canvas().Brush.Color = FBackground;
        FScreen.Canvas().FillRect(FLastRect);
    } else if (FLastDisposal == RestoreToPrevious && FBeforeLastFrame) {
        FScreen.Assign(FBeforeLastFrame.get());
    }
    FLastDisposal = 0;
}

void TFrameComposer::DrawFrame(TGIFImage& image, int index) {
    TGIFFrame& frame = image.FrameAt(index);
    try {
        const TPoint at = frame.Placement();
        const TRect rect = Rect(at.X, at.Y, at.X + frame.FrameWidth(), at.Y + frame.FrameHeight());
        // The copy is made before the frame is drawn, so restoring it gives the screen as it was
        // without this frame.
        if (frame.Disposal() == RestoreToPrevious) {
            if (!FBeforeLastFrame)
                FBeforeLastFrame = std::make_unique<TBitmap>();
            FBeforeLastFrame->Assign(&FScreen);
        }
        if (rect.Width() > 0 && rect.Height() > 0)
            frame.DrawFrame(FScreen.Canvas(), rect, FTransparent);
        FLastDisposal = frame.Disposal();
        FLastRect = rect;
    } catch (const std::exception&) {
        // A frame that cannot be decoded shows nothing; the others are still worth seeing.
        FLastDisposal = 0;
    }
}
