#pragma once
// The sprite strip: frame k of a GIF picture copied into cell k of one horizontal 24-bit
// picture. The desktop program fills it one frame per animation tick; velcor-cli fills it at
// once. Both go through these functions, so both produce the same bytes.
#include <string>

class TDIB;
class TGIFImage;

struct TStripLayout {
    int CellWidth = 0;   // W: the current frame's own width when the strip is set up
    int CellHeight = 0;  // H: its height, and the strip's
    int FrameCount = 0;  // N: frames after decoding; the strip is N * W pixels wide
};

// Largest strip we make (bytes of pixel memory); a larger one fails before allocating.
constexpr long long MaxStripBytes = 1LL << 30;

// Decodes every frame (DecodeAll) and measures the strip for the picture as it is then.
TStripLayout MeasureStrip(TGIFImage& picture);

// Whether a strip's pixel memory would exceed MaxStripBytes, or its width overflow.
bool StripTooLarge(const TStripLayout& layout);
// A strip whose pixel memory would exceed MaxStripBytes, or whose width overflows, fails with
// EOutOfResources naming its size.
void CheckStripSize(const TStripLayout& layout);
// A layout without frames, or whose first frame has no pixels, fails with
// EInvalidGraphicOperation ("The GIF picture has no frames").
void CheckStripHasPixels(const TStripLayout& layout);

// Sizes the strip to the layout at 24 bits and fills it with the picture's background colour
// (clNone paints nothing, leaving black). A strip whose pixel memory would exceed
// MaxStripBytes, or whose width overflows, fails with EOutOfResources naming its size. A layout
// without frames leaves the strip empty, and the fill then fails with the canvas's own error.
void PrepareStrip(TDIB& strip, const TStripLayout& layout, TGIFImage& picture);

// Draws frame index's own bitmap, opaque, at its own size, with its top-left corner at the
// cell's (index * CellWidth, 0); what lies beyond the strip is cut off.
void DrawStripCell(TDIB& strip, const TStripLayout& layout, TGIFImage& picture, int index);

// The whole strip at once: MeasureStrip, PrepareStrip and every cell in frame order.
// A picture without frames, or whose first frame has no pixels, fails with
// EInvalidGraphicOperation ("The GIF picture has no frames").
TStripLayout BuildStrip(TDIB& strip, TGIFImage& picture);

// The name a strip is saved under: the part of the file name from its last dot is replaced by
// ".dib"; a name without a dot (after the last path separator) gets ".dib" appended.
std::string StripFileNameFor(const std::string& gifFileName);
