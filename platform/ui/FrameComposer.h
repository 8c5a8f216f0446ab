#pragma once
// TFrameComposer: the picture a GIF viewer shows for a frame. Frames are drawn one after the
// other on the logical screen at their placements, each over what the earlier ones left
// according to their disposal methods: left in place (0, 1 and the undefined 4..7), the
// frame's rectangle restored to the background (2), or the screen restored to what it was
// before the frame (3). Transparent pixels let the screen show through.
//
// Stepping forward composes only the new frames; stepping back starts again from frame 0.
#include "platform/graphics/Bitmap.h"

#include <memory>

class TGIFImage;

class TFrameComposer {
public:
    // The logical screen showing frame index; null when the picture is empty, has no logical
    // size or no such frame. A frame that cannot be decoded is left out. background fills the
    // screen first and whatever "restore to background" clears.
    const TBitmap* Compose(TGIFImage& image, int index, TColor background, bool transparent);
    // Forgets the composition: the picture has changed.
    void Reset();
    // The frame last composed, -1 for none.
    int ComposedIndex() const { return FComposedIndex; }

private:
    void StartAgain(int width, int height, TColor background, bool transparent);
    void DisposeLastFrame();
    void DrawFrame(TGIFImage& image, int index);

    TBitmap FScreen;
    std::unique_ptr<TBitmap> FBeforeLastFrame;  // for "restore to previous"
    int FComposedIndex = -1;
    TColor FBackground = clNone;
    bool FTransparent = true;
    uint8_t FLastDisposal = 0;
    TRect FLastRect;
};
