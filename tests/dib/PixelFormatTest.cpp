/*
 * Checks the pixel-format helpers: building a format from channel widths, counting mask bits,
 * deriving a format from channel masks, the grey colour table and the byte order of an RGB quad.
 */
#include "dib/DIB.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct TFormatCase {
    int Red, Green, Blue;
    TDIBPixelFormat Expected;
};

TEST(DIBPixelFormat, MakePixelFormatGivesMasksShiftsAndTrims) {
    // In each row the last three values equal 8 minus the channel widths: 0,0,0 for 8-8-8, 3,3,3
    // for 5-5-5 and 3,2,3 for 5-6-5.
    const TFormatCase cases[] = {
        {8, 8, 8, {0xFF0000, 0xFF00, 0xFF, 8, 8, 8, 16, 8, 0, 0, 0, 0}},
        {5, 5, 5, {0x7C00, 0x3E0, 0x1F, 5, 5, 5, 7, 2, 3, 3, 3, 3}},
        {5, 6, 5, {0xF800, 0x7E0, 0x1F, 5, 6, 5, 8, 3, 3, 3, 2, 3}},
    };
    for (const TFormatCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Red << "-" << c.Green << "-" << c.Blue);
        EXPECT_EQ(MakePixelFormat(c.Red, c.Green, c.Blue), c.Expected);
    }
}

TEST(DIBPixelFormat, CountMaskBitsCountsTheLowestRun) {
    const struct {
        uint32_t Mask;
        int32_t Bits;
    } cases[] = {
        {0, 0}, {0x7E0, 6}, {0xF0F0, 4}, {0x1F, 5}, {0xFF0000, 8}, {0x80000000u, 1},
        {0xFFFFFFFFu, 32}, {0x7FFFFFFF, 31},
    };
    // Only the lowest run of set bits counts, so 0xF0F0 gives 4, not 8; zero gives 0 and all ones
    // give 32.
    for (const auto& c : cases)
        EXPECT_EQ(CountMaskBits(c.Mask), c.Bits) << std::hex << c.Mask;
}

TEST(DIBPixelFormat, FromMasksKeepsWidthsNotPositions) {
    // Only the widths of the masks matter, which is why red placed in the low bits still gives the
    // 5-5-5 format.
    EXPECT_EQ(PixelFormatFromMasks(0xF800, 0x7E0, 0x1F), MakePixelFormat(5, 6, 5));
    // Red in the low bits still yields red on top.
    EXPECT_EQ(PixelFormatFromMasks(0x1F, 0x3E0, 0x7C00), MakePixelFormat(5, 5, 5));
    // Widths no store accepts still give a format (which Setup then refuses).
    const TDIBPixelFormat wide = PixelFormatFromMasks(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
    EXPECT_EQ(wide.RedBits, 32);
}

TEST(DIBPixelFormat, GreyTableAndRGBQuad) {
    TDIBColorTable table;
    MakeGreyColorTable(table);
    // Entry i is grey level i with a reserved byte of 0.
    for (int i : {0, 1, 128, 255}) {
        EXPECT_EQ(table[i].rgbRed, i);
        EXPECT_EQ(table[i].rgbGreen, i);
        EXPECT_EQ(table[i].rgbBlue, i);
        EXPECT_EQ(table[i].rgbReserved, 0);
    }
    const TRGBQuad quad = MakeRGBQuad(1, 2, 3);
    // MakeRGBQuad takes red, green, blue but lays the bytes out blue first.
    const uint8_t expected[4] = {3, 2, 1, 0};  // blue, green, red, reserved
    EXPECT_EQ(std::memcmp(&quad, expected, 4), 0);
}

}  // namespace
