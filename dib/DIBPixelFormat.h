#pragma once
// The pixel-format record of a DIB (where red, green and blue live in a 16- or 32-bit pixel)
// and the small colour helpers of the unit.
#include "platform/graphics/Raster.h"

#include <cstdint>

// Red always occupies the highest field, green the middle one, blue the lowest. The shifts
// carry the top bits of an 8-bit intensity into a field (left for red and green, right for
// blue); the trims count the low bits of an 8-bit intensity that a field cannot hold.
struct TDIBPixelFormat {
    int32_t RedMask = 0;
    int32_t GreenMask = 0;
    int32_t BlueMask = 0;
    int32_t RedBits = 0;
    int32_t GreenBits = 0;
    int32_t BlueBits = 0;
    int32_t RedShift = 0;
    int32_t GreenShift = 0;
    int32_t BlueShift = 0;
    int32_t RedTrim = 0;
    int32_t GreenTrim = 0;
    int32_t BlueTrim = 0;

    bool operator==(const TDIBPixelFormat&) const = default;
    bool SameMasks(const TDIBPixelFormat& other) const {
        return RedMask == other.RedMask && GreenMask == other.GreenMask &&
               BlueMask == other.BlueMask;
    }
};
static_assert(sizeof(TDIBPixelFormat) == 48);

// The format with the given field widths, blue lowest: MakePixelFormat(5, 6, 5) is 0xF800,
// 0x7E0, 0x1F. Only 8-8-8, 5-5-5 and 5-6-5 are accepted by a pixel store.
TDIBPixelFormat MakePixelFormat(int32_t redBits, int32_t greenBits, int32_t blueBits);
// Length of the run of set bits that starts at the lowest set bit (0 for a zero mask).
int32_t CountMaskBits(uint32_t mask);
// The format whose field widths are those of the masks; where the masks sit is not kept.
TDIBPixelFormat PixelFormatFromMasks(uint32_t redMask, uint32_t greenMask, uint32_t blueMask);

using TDIBColorTable = TRGBQuad[256];

// Entry i of the grey ramp is (i, i, i).
void MakeGreyColorTable(TDIBColorTable& table);
TRGBQuad MakeRGBQuad(uint8_t red, uint8_t green, uint8_t blue);
