#pragma once
// TFrameComposer: the frames of a GIF picture as a viewer shows them. Frame k is drawn at its
// placement on the logical screen over what the frames before it left: before frame k+1 is
// drawn, frame k's disposal method is applied (0, 1 and the undefined 4..7 keep it, 2 clears
// its rectangle to transparent, 3 restores what lay there before frame k was drawn). The screen
// starts transparent; a pixel whose stored index is the frame's transparent index leaves what
// is below. Transparency goes by index, never by colour, and looks at the index before it is
// masked to the colour table's bits. Whatever reaches past the screen is cut off.
//
// Every pixel row of the screen changes independently of the others, so the frames can also
// be composed for a band of rows at a time (Step): a sheet writer then holds one band of the
// output instead of every composed frame.
#include "platform/graphics/Graphic.h"
#include "strip/SheetOptions.h"

#include <array>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

class TGIFImage;
class TGIFItem;
class TWorkerThread;

struct TRGBA {
    uint8_t R = 0, G = 0, B = 0, A = 0;  // A: 0 transparent, 255 opaque
    bool operator==(const TRGBA&) const = default;
};

class TFrameComposer {
public:
    // The largest screen composed (bytes); a larger one fails with EOutOfResources.
    static constexpr long long MaxScreenBytes = 1LL << 30;

    // Composed frames; transparency false draws every pixel opaque, transparent index or not.
    // TFrameMode::Raw gives each frame alone instead: its own pixels, opaque, at the top-left
    // of a screen of frame 0's size, the rest transparent. skipBrokenFrames leaves out a frame
    // that cannot be decoded instead of failing.
    explicit TFrameComposer(TGIFImage& picture, TFrameMode mode = TFrameMode::Composed,
                            bool transparency = true, bool skipBrokenFrames = false);
    ~TFrameComposer();

    // The size of the screen a composer of picture in mode works on: the logical screen's, or
    // frame 0's for raw frames (negative sides count as 0).
    static TPoint ScreenSize(TGIFImage& picture, TFrameMode mode);

    // The logical screen's size; frames are composed on a screen of this size.
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    int FrameCount() const { return int(FFrames.size()); }

    // For a reader that hands frames over while it reads the picture: takes the records of the
    // frames up to index, which the picture must have read by now. With decodeNow, frame index
    // is also decoded at once and the part of it that shows on the screen is kept, so that the
    // picture may give up its compressed data. An error in that decoding is kept and raised
    // when the frame is drawn, as if it had been decoded then.
    void FrameRead(int index, bool decodeNow);

    // Decodes frames first and second, both read and neither decoded yet, side by side (the
    // second on a helper thread), as FrameRead with decodeNow would one after the other.
    void DecodeSideBySide(int first, int second);

    // Decodes the frames from first up to (not including) last ahead of their composing, two
    // at a time where they are large enough for a helper thread to pay.
    void DecodeFrames(int first, int last);

    // Gives up frame index's decoded pixels, for a caller that composes each frame once, in
    // order: a later step that needs them decodes the frame again.
    void ReleaseFrame(int index);

    // The bytes of decoded pixels held for the frames.
    int64_t KeptBytes() const { return FKeptBytes; }

    // The whole screen showing frame index. Stepping forward composes only the frames after
    // the last composed; stepping back starts again from frame 0. The screen is allocated by
    // the first step.
    void Compose(int index);

    // One step for the rows top..bottom-1 only: frame 0 clears them, any other frame first
    // disposes of frame index - 1 there. Steps for a band must come in frame order, starting
    // at 0; each band of the screen goes through the same steps. Raw frames stand alone: each
    // step clears the rows first, and frames may be left out. A composer is used either
    // through Compose or through Step, not both.
    void Step(int index, int top, int bottom);

    // Row y of the screen, left to right.
    const TRGBA* Row(int y) const { return FPixels + size_t(y) * size_t(FWidth); }

    // From now on the screen is the caller's memory of Width() x Height() pixels, row after
    // row from the top, instead of the composer's own. Before the next step it must hold what
    // the last step left (raw frames need nothing: each step clears the screen). Composing
    // many frames straight into their final place saves a copy of every frame.
    void UseScreen(TRGBA* pixels) { FPixels = pixels; }

private:
    using TColors = std::array<TRGBA, 256>;

    struct TFrame {
        TRect Rect;             // placement and size as stored
        TRect Visible;          // Rect cut to the screen
        int TransparentIndex = -1;
        uint8_t Disposal = 0;
        int ColorMask = 0xFF;   // the decoder's mask for the table's bits
        // Shared with the frame before when its table is the same, as the global one mostly is.
        std::shared_ptr<const TColors> Colors;
        // The decoded indices: the whole frame in bottom-up rows, or only the rows and
        // columns of Visible, top-down. Empty until decoded.
        std::vector<uint8_t> Indices;
        size_t VisibleStart = 0;  // where Visible's top-left pixel is in Indices
        ptrdiff_t Stride = 0;     // from a row of Indices to the row below it on the screen
        bool Decoded = false;
        bool Broken = false;
        std::exception_ptr Error;  // a failed decoding, until the frame is drawn
    };

    void AddRecords(size_t count);
    std::shared_ptr<const TColors> ColorsOf(const TGIFItem& data);
    void MakeScreen();
    void Decode(size_t index);
    void DecodeNow(size_t index);
    void DecodeInto(TFrame& frame, size_t index) const;
    void Clear(const TRect& rect, int top, int bottom);
    void Dispose(size_t index, int top, int bottom);
    void Draw(size_t index, int top, int bottom);
    void CopyRows(const TRGBA* from, TRGBA* to, const TRect& area) const;

    TGIFImage& FPicture;
    bool FRaw;
    bool FTransparency;
    bool FSkipBrokenFrames;
    int FWidth = 0;
    int FHeight = 0;
    std::vector<TFrame> FFrames;
    std::shared_ptr<const TColors> FLastColors;  // the last table made, and what it was made from
    int FLastColorCount = -1;
    uint8_t FLastRGB[256][3] = {};
    std::vector<TRGBA> FScreen;
    TRGBA* FPixels = nullptr;  // the screen: FScreen's pixels or the caller's
    // What lay under a frame that restores to previous, in screen rows, one buffer for even
    // and one for odd frames: frame k's rows are read back by the step to frame k + 1, while
    // that step may already save frame k + 1's. Bands of rows are stepped one after the other,
    // so a band never overwrites rows that another band still has to restore.
    std::vector<TRGBA> FSaved[2];
    int FComposedIndex = -1;
    int64_t FKeptBytes = 0;
    std::unique_ptr<TWorkerThread> FHelper;  // DecodeSideBySide's, made on first use
};
