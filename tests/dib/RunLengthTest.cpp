// The run-length decoders: every command, odd and even absolute runs, and data that would
// leave the picture. Pixel memory and data are sized exactly, so that the sanitizer build
// catches any access outside them.
#include "DIBTestSupport.h"

#include <gtest/gtest.h>

namespace {

struct TRunLengthCase {
    const char* Name;
    int Bits;
    int Width, Height;
    TBytes Data;
    // Expected pixel values, row 0 first (the bottom row), one value per pixel; -1 means the
    // pixel keeps what the memory held (0).
    std::vector<std::vector<int>> Rows;
};

// Pixel x of a bottom-up row: a byte, or a nibble (high first) at 4 bits.
int PixelAt(const TBytes& memory, int rowBytes, int bits, int x, int y) {
    const uint8_t* row = memory.data() + size_t(y) * rowBytes;
    if (bits == 8)
        return row[x];
    return (x & 1) ? row[x / 2] & 0x0F : row[x / 2] >> 4;
}

class DIBRunLength : public testing::TestWithParam<TRunLengthCase> {};

TEST_P(DIBRunLength, Decodes) {
    const TRunLengthCase& c = GetParam();
    const int rowBytes = int(BitmapRowBytes(c.Width, c.Bits));
    TBytes memory(size_t(rowBytes) * c.Height, 0);
    const TBytes data = c.Data;  // exactly sized copy
    if (c.Bits == 8)
        DecodeRLE8(data.data(), data.size(), memory.data(), c.Width, c.Height, rowBytes);
    else
        DecodeRLE4(data.data(), data.size(), memory.data(), c.Width, c.Height, rowBytes);
    for (int y = 0; y < c.Height; ++y) {
        for (int x = 0; x < c.Width; ++x) {
            const int expected = y < int(c.Rows.size()) ? c.Rows[y][x] : -1;
            EXPECT_EQ(PixelAt(memory, rowBytes, c.Bits, x, y), expected < 0 ? 0 : expected)
                << "x " << x << ", y " << y;
        }
        // The bytes that pad a row are never written.
        const int used = (c.Width * c.Bits + 7) / 8;
        for (int i = used; i < rowBytes; ++i)
            EXPECT_EQ(memory[size_t(y) * rowBytes + i], 0) << "padding " << i << ", row " << y;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, DIBRunLength,
    testing::Values(
        TRunLengthCase{"Rle8Run", 8, 4, 1, {3, 7, 0, 1}, {{7, 7, 7, -1}}},
        // Three data bytes, then one padding byte, then the next command.
        TRunLengthCase{"Rle8AbsoluteOddPadded", 8, 5, 1, {0, 3, 1, 2, 3, 0xEE, 2, 9, 0, 1},
                       {{1, 2, 3, 9, 9}}},
        TRunLengthCase{"Rle8AbsoluteEven", 8, 5, 1, {0, 4, 1, 2, 3, 4, 1, 9, 0, 1},
                       {{1, 2, 3, 4, 9}}},
        TRunLengthCase{"Rle8Delta", 8, 5, 2, {1, 4, 0, 2, 3, 1, 1, 5, 0, 1},
                       {{4, -1, -1, -1, -1}, {-1, -1, -1, -1, 5}}},
        TRunLengthCase{"Rle8EndOfLine", 8, 3, 2, {1, 4, 0, 0, 1, 6, 0, 1}, {{4, -1, -1}, {6, -1, -1}}},
        TRunLengthCase{"Rle8EndOfBitmapStops", 8, 3, 1, {1, 4, 0, 1, 1, 6}, {{4, -1, -1}}},
        TRunLengthCase{"Rle4RunAlternates", 4, 6, 1, {5, 0x1F, 0, 1}, {{1, 15, 1, 15, 1, -1}}},
        // Three nibbles in two bytes: no padding, the next command follows at once.
        TRunLengthCase{"Rle4AbsoluteThree", 4, 6, 1, {0, 3, 0x12, 0x30, 2, 0x45, 0, 1},
                       {{1, 2, 3, 4, 5, -1}}},
        // Five nibbles in three bytes: one padding byte.
        TRunLengthCase{"Rle4AbsoluteFivePadded", 4, 7, 1, {0, 5, 0x12, 0x34, 0x50, 0xEE, 2, 0x67, 0, 1},
                       {{1, 2, 3, 4, 5, 6, 7}}},
        // A run starting on an odd column leaves the neighbouring nibble as it was.
        TRunLengthCase{"Rle4OddStartKeepsNeighbour", 4, 4, 1, {1, 0xA0, 2, 0xBC, 0, 1},
                       {{10, 11, 12, -1}}},
        // Data that would leave the picture is clipped or ends decoding.
        TRunLengthCase{"Rle8RunPastRightEdge", 8, 2, 2, {5, 9, 1, 3, 0, 0, 1, 4, 0, 1},
                       {{9, 9}, {4, -1}}},
        TRunLengthCase{"Rle8AbsolutePastRightEdge", 8, 2, 1, {0, 5, 1, 2, 3, 4, 5, 0, 0, 1}, {{1, 2}}},
        TRunLengthCase{"Rle4RunPastRightEdge", 4, 3, 1, {9, 0x12, 0, 1}, {{1, 2, 1}}},
        TRunLengthCase{"Rle4AbsolutePastRightEdge", 4, 3, 1, {0, 6, 0x12, 0x34, 0x56, 0}, {{1, 2, 3}}},
        TRunLengthCase{"Rle8DeltaAboveTopStops", 8, 2, 2, {0, 2, 0, 200, 1, 7, 0, 1}, {{-1, -1}}},
        TRunLengthCase{"Rle8EndOfLineAboveTopStops", 8, 1, 1, {0, 0, 0, 0, 1, 7}, {{-1}}},
        TRunLengthCase{"Rle8DeltaFarRight", 8, 2, 1, {0, 2, 255, 0, 1, 7, 0, 1}, {{-1, -1}}},
        TRunLengthCase{"Rle8DataEndsInsideAbsoluteRun", 8, 4, 1, {0, 10, 1, 2}, {{1, 2, -1, -1}}},
        TRunLengthCase{"Rle4DataEndsInsideAbsoluteRun", 4, 4, 1, {0, 8, 0x12}, {{1, 2, -1, -1}}},
        TRunLengthCase{"Rle8DataEndsInsideDelta", 8, 2, 1, {1, 3, 0, 2, 1}, {{3, -1}}},
        TRunLengthCase{"Rle8OddByteAtEnd", 8, 2, 1, {1, 3, 5}, {{3, -1}}},
        TRunLengthCase{"Rle8NoEndOfBitmap", 8, 2, 1, {2, 8}, {{8, 8}}}),
    [](const testing::TestParamInfo<TRunLengthCase>& info) { return std::string(info.param.Name); });

TEST(DIBRunLengthLimits, NothingHappensWithoutRoom) {
    const TBytes data = {3, 7, 0, 1};
    TBytes memory(4, 0xAA);
    DecodeRLE8(data.data(), data.size(), memory.data(), 0, 1, 4);
    DecodeRLE8(data.data(), data.size(), memory.data(), 1, 0, 4);
    DecodeRLE8(data.data(), data.size(), nullptr, 1, 1, 4);
    DecodeRLE4(nullptr, 0, memory.data(), 1, 1, 4);
    EXPECT_EQ(memory, TBytes(4, 0xAA));
}

}  // namespace
