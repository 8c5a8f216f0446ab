/*
 * Tests the low-level bitmap file helpers: reading one info header of each accepted size, the set
 * of accepted header sizes, the packed headers made for saving, and row-width rounding. The header
 * tests build a raw block with InfoBlock, write it to a memory stream and start reading at offset
 * 4, because ReadBitmapInfo takes the already-read size as an argument. They then check both the
 * parsed fields and where the stream was left, which tells whether masks behind a 40-byte header
 * were consumed.
 */
#include "platform/graphics/BitmapFile.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Stream.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Unlike the builder's appending writers, this overwrites bytes in place in little-endian order,
// so the vector must already be long enough.
void Put16(std::vector<uint8_t>& bytes, size_t at, uint16_t value) {
    bytes[at] = uint8_t(value);
    bytes[at + 1] = uint8_t(value >> 8);
}
void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    Put16(bytes, at, uint16_t(value));
    Put16(bytes, at + 2, uint16_t(value >> 16));
}

// An info header of headerSize bytes: 3 x -2 pixels, 16 bits, the given compression; the
// masks 0xF800/0x7E0/0x1F stand at offset 40 (inside the larger headers) and, for a 40-byte
// header, right behind it.
std::vector<uint8_t> InfoBlock(uint32_t headerSize, uint32_t compression) {
    // The extra BitFieldMasksSize bytes give a 40-byte header room for masks right behind it; for
    // 108 or 124 bytes the masks fall inside the header and the tail stays zero.
    std::vector<uint8_t> bytes(headerSize + BitFieldMasksSize, 0);
    Put32(bytes, 0, headerSize);
    // The core header has 16-bit fields, so this case keeps a positive height and 8 bits instead
    // of the top-down 16-bit layout below.
    if (headerSize == CoreHeaderSize) {
        Put16(bytes, 4, 3);  // width
        Put16(bytes, 6, 2);  // height
        Put16(bytes, 8, 1);  // planes
        Put16(bytes, 10, 8); // bit count
        return bytes;
    }
    Put32(bytes, 4, 3);            // width
    Put32(bytes, 8, uint32_t(-2)); // height: top-down
    Put16(bytes, 12, 1);           // planes
    Put16(bytes, 14, 16);          // bit count
    Put32(bytes, 16, compression);
    // 3 pixels at 16 bits make 6 bytes, padded to 8 per row; 2 rows give 16.
    Put32(bytes, 20, 16); // image size
    Put32(bytes, 32, 7);  // colours used
    Put32(bytes, 40, 0xF800);
    Put32(bytes, 44, 0x7E0);
    Put32(bytes, 48, 0x1F);
    return bytes;
}

struct TInfoCase {
    const char* Name;
    uint32_t HeaderSize;
    uint32_t Compression;
    bool HasMasks;
};

class BitmapInfoTest : public testing::TestWithParam<TInfoCase> {};

TEST_P(BitmapInfoTest, ReadsOneDescriptionAndLeavesTheStreamAtTheColorTable) {
    const TInfoCase& c = GetParam();
    const std::vector<uint8_t> block = InfoBlock(c.HeaderSize, c.Compression);
    TMemoryStream stream;
    stream.WriteBuffer(block.data(), int64_t(block.size()));
    // Starts past the size field; Position() afterwards is still counted from the start of the
    // block.
    stream.SetPosition(4);

    const TBitmapInfo info = ReadBitmapInfo(stream, c.HeaderSize);
    // Masks lie behind the header only for a 40-byte header; for the "Info" case the zero bytes
    // there must not be read, and for 108 bytes they are inside.
    const bool masksBehind = c.HasMasks && c.HeaderSize == InfoHeaderSize;
    EXPECT_EQ(stream.Position(), c.HeaderSize + (masksBehind ? BitFieldMasksSize : 0));
    EXPECT_EQ(info.HeaderSize, c.HeaderSize);
    EXPECT_EQ(info.HasMasks, c.HasMasks);
    if (c.HeaderSize == CoreHeaderSize) {
        EXPECT_TRUE(info.IsCoreHeader());
        EXPECT_EQ(info.ColorEntrySize, 3);
        EXPECT_EQ(info.Width, 3);
        EXPECT_EQ(info.Height, 2);
        EXPECT_EQ(info.BitCount, 8);
        return;
    }
    EXPECT_EQ(info.ColorEntrySize, 4);
    EXPECT_EQ(info.Width, 3);
    EXPECT_EQ(info.Height, -2);
    EXPECT_EQ(info.AbsHeight(), 2);
    EXPECT_EQ(info.BitCount, 16);
    EXPECT_EQ(info.Compression, c.Compression);
    EXPECT_EQ(info.ImageSize, 16u);
    EXPECT_EQ(info.ColorsUsed, 7u);
    if (c.HasMasks) {
        EXPECT_EQ(info.Masks[0], 0xF800u);
        EXPECT_EQ(info.Masks[1], 0x7E0u);
        EXPECT_EQ(info.Masks[2], 0x1Fu);
    }
}

INSTANTIATE_TEST_SUITE_P(Headers, BitmapInfoTest,
                         testing::Values(TInfoCase{"Core", 12, BI_RGB, false},
                                         TInfoCase{"Info", 40, BI_RGB, false},
                                         TInfoCase{"InfoMasksBehind", 40, BI_BITFIELDS, true},
                                         TInfoCase{"V4MasksInside", 108, BI_BITFIELDS, true},
                                         TInfoCase{"V5NoMasks", 124, BI_RGB, false}),
                         [](const testing::TestParamInfo<TInfoCase>& info) {
                             // Uses the case name as the test suffix.
                             return std::string(info.param.Name);
                         });

TEST(BitmapInfoTest, ShortHeaderIsAReadError) {
    std::vector<uint8_t> block = InfoBlock(InfoHeaderSize, BI_RGB);
    TMemoryStream stream;
    // Only 30 of the 40 header bytes exist, so the read runs out 26 bytes after offset 4.
    stream.WriteBuffer(block.data(), 30);
    stream.SetPosition(4);
    EXPECT_THROW(ReadBitmapInfo(stream, InfoHeaderSize), EReadError);
}

TEST(BitmapInfoTest, HeaderSizesOutsideTheFormatAreNotRead) {
    // The accepted sizes are exactly 12, 40, 52, 56, 64, 108 and 124; neighbours such as 11, 13,
    // 39 and 125 are refused.
    for (uint32_t size : {0u, 11u, 13u, 39u, 125u, 0xFFFFFFFFu})
        EXPECT_FALSE(IsBitmapInfoHeaderSize(size)) << size;
    for (uint32_t size : {12u, 40u, 52u, 56u, 64u, 108u, 124u})
        EXPECT_TRUE(IsBitmapInfoHeaderSize(size)) << size;
}

TEST(BitmapFileTest, HeadersCapSizesThatDoNotFit32Bits) {
    // An image size of 2^33 cannot be stored, so both bfSize and biSizeImage must come out as
    // UINT32_MAX.
    const TBitmapFileHeaders headers = MakeBitmapFileHeaders(5, 3, 24, 54, int64_t(1) << 33);
    // The headers are packed as in the file: fields are copied out before the checks take
    // them by reference.
    EXPECT_EQ(uint16_t(headers.File.bfType), BitmapSignature);
    EXPECT_EQ(uint32_t(headers.File.bfOffBits), 54u);
    EXPECT_EQ(uint32_t(headers.File.bfSize), UINT32_MAX);
    EXPECT_EQ(uint32_t(headers.Info.biSize), InfoHeaderSize);
    EXPECT_EQ(uint32_t(headers.Info.biSizeImage), UINT32_MAX);
    EXPECT_EQ(uint32_t(headers.Info.biCompression), BI_RGB);
}

TEST(BitmapFileTest, RowsArePaddedToWholeWords) {
    // Rows round up to whole 32-bit words: 1 bit gives 4 bytes, 33 bits 8, 3 x 24 = 72 bits 12, 5
    // x 4 = 20 bits 4, and width 0 gives 0.
    EXPECT_EQ(BitmapRowBytes(1, 1), 4);
    EXPECT_EQ(BitmapRowBytes(33, 1), 8);
    EXPECT_EQ(BitmapRowBytes(3, 24), 12);
    EXPECT_EQ(BitmapRowBytes(5, 4), 4);
    EXPECT_EQ(BitmapRowBytes(0, 8), 0);
}

} // namespace
