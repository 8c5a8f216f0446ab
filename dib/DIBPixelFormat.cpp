#include "dib/DIBPixelFormat.h"

TDIBPixelFormat MakePixelFormat(int32_t redBits, int32_t greenBits, int32_t blueBits) {
    // Computed in 64 bits and cut to 32, so that the widths a mask of a file can yield (up to
    // 32 each) never shift out of range; for the accepted formats nothing is cut.
    auto mask = [](int32_t bits, int32_t shift) {
        if (bits <= 0 || shift < 0 || shift >= 64)
            return int32_t(0);
        const uint64_t field = bits >= 64 ? ~uint64_t(0) : (uint64_t(1) << bits) - 1;
        return int32_t(uint32_t(field << shift));
    };
    TDIBPixelFormat format;
    format.RedMask = mask(redBits, greenBits + blueBits);
    format.GreenMask = mask(greenBits, blueBits);
    format.BlueMask = mask(blueBits, 0);
    format.RedBits = redBits;
    format.GreenBits = greenBits;
    format.BlueBits = blueBits;
    format.RedShift = redBits + greenBits + blueBits - 8;
    format.GreenShift = greenBits + blueBits - 8;
    format.BlueShift = 8 - blueBits;
    format.RedTrim = 8 - redBits;
    format.GreenTrim = 8 - greenBits;
    format.BlueTrim = 8 - blueBits;
    return format;
}

int32_t CountMaskBits(uint32_t mask) { return TBitmapChannel(mask).Bits; }

TDIBPixelFormat PixelFormatFromMasks(uint32_t redMask, uint32_t greenMask, uint32_t blueMask) {
    return MakePixelFormat(CountMaskBits(redMask), CountMaskBits(greenMask),
                           CountMaskBits(blueMask));
}

void MakeGreyColorTable(TDIBColorTable& table) {
    for (int i = 0; i < 256; ++i)
        table[i] = MakeRGBQuad(uint8_t(i), uint8_t(i), uint8_t(i));
}

TRGBQuad MakeRGBQuad(uint8_t red, uint8_t green, uint8_t blue) {
    return TRGBQuad{blue, green, red, 0};
}
