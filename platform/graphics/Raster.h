#pragma once
// The software raster that stands in for device contexts and device-independent bitmaps.
//
// A TSurface is pixel memory in the Windows bitmap layout: rows bottom-up (the first row in
// memory is the bottom row), each padded to a multiple of 4 bytes; 1, 4 and 8 bits are
// indices into a 256-entry colour table (most significant bits first within a byte);
// 16 and 32 bits are laid out by red/green/blue masks (32 bits default to 0xFF0000, 0xFF00,
// 0xFF: bytes blue, green, red, x); 24 bits are bytes blue, green, red.
//
// A TDeviceContext draws into the surface selected into it. All operations are exact and
// deterministic (tests compare pixels), clip at every edge of both surfaces, and never read
// or write outside a surface. Drawing is immediate, so GdiFlush has nothing to do.
#include "platform/graphics/BitmapFile.h"
#include "platform/graphics/Colors.h"
#include "platform/graphics/Palette.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

// Raster operations (the platform's ROP codes) for block transfers.
constexpr uint32_t SRCCOPY = 0x00CC0020;
constexpr uint32_t SRCPAINT = 0x00EE0086;
constexpr uint32_t SRCAND = 0x008800C6;
constexpr uint32_t SRCINVERT = 0x00660046;
constexpr uint32_t SRCERASE = 0x00440328;
constexpr uint32_t NOTSRCCOPY = 0x00330008;
constexpr uint32_t NOTSRCERASE = 0x001100A6;
constexpr uint32_t MERGEPAINT = 0x00BB0226;
constexpr uint32_t DSTINVERT = 0x00550009;
constexpr uint32_t BLACKNESS = 0x00000042;
constexpr uint32_t WHITENESS = 0x00FF0062;

constexpr int BLACKONWHITE = 1;
constexpr int COLORONCOLOR = 3;

constexpr uint32_t DIB_RGB_COLORS = 0;

// Largest pixel memory the raster makes for one surface (1 GiB); larger requests fail.
constexpr int64_t MaxSurfaceBytes = int64_t(1) << 30;

// BitmapRowBytes for a width and bit count; -1 when it does not fit in 32 bits or the
// arguments are negative.
int64_t SurfaceRowBytes(int64_t width, int64_t bitCount);

class TSurface {
public:
    // A surface with its own zero-filled memory. Null when the size is below 1, the bit count
    // is not 1, 4, 8, 16, 24 or 32, the memory would exceed MaxSurfaceBytes, or allocation
    // fails. masks may be null (16 bits: 5-5-5; 32 bits: 8-8-8); colors may be null (zeros).
    static std::unique_ptr<TSurface> Create(int width, int height, int bitCount,
                                            const uint32_t* masks = nullptr,
                                            const TRGBQuad* colors = nullptr, int colorCount = 0);
    // The same with memory left as it comes, for a caller that fills every byte at once.
    static std::unique_ptr<TSurface> CreateForOverwrite(int width, int height, int bitCount,
                                                        const uint32_t* masks = nullptr,
                                                        const TRGBQuad* colors = nullptr,
                                                        int colorCount = 0);
    // A surface over memory it does not own (rows bottom-up as above). Null on bad arguments.
    static std::unique_ptr<TSurface> View(uint8_t* bits, int width, int height, int bitCount,
                                          const uint32_t* masks = nullptr,
                                          const TRGBQuad* colors = nullptr, int colorCount = 0);
    ~TSurface();
    TSurface(const TSurface&) = delete;
    // A surface with its own copy of this one's pixels, masks and colour table (null when the
    // memory cannot be had).
    std::unique_ptr<TSurface> Clone() const;
    TSurface& operator=(const TSurface&) = delete;

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    int BitCount() const { return FBitCount; }
    int RowBytes() const { return FRowBytes; }
    int64_t ImageSize() const { return int64_t(FRowBytes) * FHeight; }
    uint8_t* Bits() const { return FBits; }  // the bottom row
    uint8_t* ScanLine(int y) const { return FBits + int64_t(FHeight - 1 - y) * FRowBytes; }
    uint32_t RedMask() const { return FMasks[0]; }
    uint32_t GreenMask() const { return FMasks[1]; }
    uint32_t BlueMask() const { return FMasks[2]; }

    // Colour table of indexed surfaces (always 256 entries; ColorCount() = 2^bits, else 0).
    const TRGBQuad* ColorTable() const { return FColors; }
    int ColorCount() const;
    // Sets entries start..start+count-1 (clipped to the table); returns how many were set.
    int SetColorTable(int start, int count, const TRGBQuad* colors);

    // Reading and writing single pixels in colours, (0, 0) the top-left corner; outside the
    // surface PixelColor gives clNone and SetPixelColor does nothing. Writing an indexed
    // surface stores the nearest table entry.
    TColor PixelColor(int x, int y) const;
    void SetPixelColor(int x, int y, TColor color);
    // The table entry nearest to a colour (squared distance; the first of equals wins);
    // -1 for a surface without a table.
    int NearestIndex(TColor color) const;
    // The colour this surface can show nearest to color.
    TColor NearestColor(TColor color) const;

    // Only Create and View can make the key; the constructor is public for std::make_unique.
    class TKey {
        friend class TSurface;
        TKey() = default;
    };
    explicit TSurface(TKey) {}

private:
    static std::unique_ptr<TSurface> MakeOwned(int width, int height, int bitCount,
                                               const uint32_t* masks, const TRGBQuad* colors,
                                               int colorCount, bool cleared);
    void Init(int width, int height, int bitCount, int rowBytes, const uint32_t* masks,
              const TRGBQuad* colors, int colorCount);
    int FWidth = 0, FHeight = 0, FBitCount = 0, FRowBytes = 0;
    uint8_t* FBits = nullptr;
    struct TFreeBits {
        void operator()(uint8_t* bits) const { std::free(bits); }
    };
    // From calloc (or malloc when the caller overwrites it): calloc does not clear again
    // memory fresh from the system, which is zero already and is most of a large surface's.
    std::unique_ptr<uint8_t, TFreeBits> FOwned;
    uint32_t FMasks[3] = {0, 0, 0};
    // Filled whole by Init (copied entries, zeros after them), so not cleared here first: a
    // frame's surface would clear 1 KiB only to copy its table over it.
    TRGBQuad FColors[256];
};

class TDeviceContext {
public:
    TDeviceContext() = default;
    TDeviceContext(const TDeviceContext&) = delete;
    TDeviceContext& operator=(const TDeviceContext&) = delete;

    // Selects a surface (not owned) and returns the one selected before (null for none).
    TSurface* SelectSurface(TSurface* surface);
    TSurface* Surface() const { return FSurface; }
    HPALETTE SelectPalette(HPALETTE palette, bool forceBackground);
    HPALETTE Palette() const { return FPalette; }
    int RealizePalette();  // number of entries realised
    int SetStretchBltMode(int mode);  // returns the previous mode
    int StretchBltMode() const { return FStretchMode; }

private:
    TSurface* FSurface = nullptr;
    HPALETTE FPalette = 0;
    int FStretchMode = BLACKONWHITE;
};

using HDC = TDeviceContext*;

std::unique_ptr<TDeviceContext> CreateMemoryDC();

// Copies (and scales, by nearest pixel: destination pixel i of a span takes source pixel
// src + i * srcSize / dstSize) the source rectangle onto the destination rectangle, with a
// raster operation. Sizes below 1 draw nothing. Destination pixels whose source pixel lies
// outside the source surface are left alone. Colours are converted between formats: indexed
// sources through their table, indexed destinations take the nearest entry (an indexed copy
// between equal tables keeps the indices), channels of fewer than 8 bits widen by repeating
// their bits (5-bit 31 becomes 255). Raster operations combine the destination's pixel values
// (indices for indexed surfaces) bit by bit; the stretch mode of the context is recorded but
// scaling is always by nearest pixel. False when either context has no surface.
bool StretchBlt(HDC dst, int dstX, int dstY, int dstWidth, int dstHeight, HDC src, int srcX,
                int srcY, int srcWidth, int srcHeight, uint32_t rop);
bool BitBlt(HDC dst, int dstX, int dstY, int width, int height, HDC src, int srcX, int srcY,
            uint32_t rop);
// The same, surface to surface.
bool StretchSurface(TSurface& dst, int dstX, int dstY, int dstWidth, int dstHeight,
                    const TSurface& src, int srcX, int srcY, int srcWidth, int srcHeight,
                    uint32_t rop);
// Like StretchBlt with SRCCOPY, but source pixels whose colour equals transparentColor
// (compared in red, green, blue) leave the destination as it was. clNone leaves nothing out.
bool TransparentStretchBlt(HDC dst, int dstX, int dstY, int dstWidth, int dstHeight, HDC src,
                           int srcX, int srcY, int srcWidth, int srcHeight,
                           TColor transparentColor);
// The same, surface to surface.
bool TransparentStretchSurface(TSurface& dst, int dstX, int dstY, int dstWidth, int dstHeight,
                               const TSurface& src, int srcX, int srcY, int srcWidth,
                               int srcHeight, TColor transparentColor);
// Draws device-independent pixels (bits: bottom-up rows; info: a 40-byte info header followed
// by three masks for BI_BITFIELDS and the colour table) like StretchBlt. Only BI_RGB and
// BI_BITFIELDS pixel data is drawn; a negative height means top-down rows. srcX and srcY count
// from the picture's top-left corner. Returns the number of destination rows drawn (after
// clipping), 0 on failure.
int StretchDIBits(HDC dst, int dstX, int dstY, int dstWidth, int dstHeight, int srcX, int srcY,
                  int srcWidth, int srcHeight, const void* bits, const void* info, uint32_t usage,
                  uint32_t rop);
// Fills the rectangle (left/top inclusive, right/bottom exclusive) with a colour.
bool FillRect(HDC dc, int left, int top, int right, int bottom, TColor color);
// The colour the context's surface can show nearest to color (color itself without a surface,
// as for the 32-bit display).
TColor GetNearestColor(HDC dc, TColor color);
// Completes pending drawing; drawing here is immediate.
inline void GdiFlush() {}
