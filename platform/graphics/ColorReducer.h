#pragma once
// TColorReducer: turns a bitmap of many colours into an 8-bit paletted bitmap of at most 256
// colours, delivered as a Windows bitmap file in a memory stream: the 14-byte file header,
// the 40-byte info header, a colour table of 256 entries at byte 54 (entries beyond the
// colours in use are 0), then the rows bottom-up, each padded to 4 bytes.
//
// rmPopularity: the most frequent colours make the palette, most frequent first (equal counts:
// the lower value of red, green, blue read as one number first); every pixel takes the
// nearest palette colour (squared distance in red, green, blue; of equals the earlier entry).
// A bitmap of at most 256 colours keeps them all exactly.
// rmGrey: the palette is the 256 greys from black to white, and every pixel takes its grey
// level (red, green and blue weighted 77, 150 and 29 out of 256).
#include "platform/core/Stream.h"
#include "platform/graphics/Raster.h"

#include <cstdint>
#include <memory>

class TBitmap;

enum TReductionMethod { rmPopularity, rmGrey };

// Pixel memory in the surface layout: Height rows, the bottom row first, RowBytes apart.
struct TPixelRows {
    const uint8_t* Bits = nullptr;
    int Width = 0;
    int Height = 0;
    int BitCount = 0;  // 1, 4, 8, 16, 24 or 32
    int RowBytes = 0;
    // Channel masks of 16 and 32 bits; all 0 stands for 5-5-5 and 8-8-8.
    uint32_t Masks[3] = {0, 0, 0};  // red, green, blue
    // The colour table of 1, 4 and 8 bits (2^BitCount entries).
    const TRGBQuad* Colors = nullptr;
};

class TColorReducer {
public:
    explicit TColorReducer(TReductionMethod method = rmPopularity) : FMethod(method) {}

    TReductionMethod Method() const { return FMethod; }

    // Any pixel format is taken, also the device-dependent form. An empty bitmap raises
    // EInvalidGraphicOperation.
    std::unique_ptr<TMemoryStream> Reduce(const TBitmap& bitmap) const;
    std::unique_ptr<TMemoryStream> Reduce(const TSurface& surface) const;
    // Pixels that are empty or not laid out as described raise EInvalidGraphicOperation.
    std::unique_ptr<TMemoryStream> Reduce(const TPixelRows& pixels) const;

private:
    TReductionMethod FMethod;
};
