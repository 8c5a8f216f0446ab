// The ".dib" file format: the writer's layout, round trips, what the reader accepts, every
// failure of the reader, the safe file save, the clipboard body and the registration.
#include "DIBTestSupport.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Filer.h"
#include "platform/graphics/Picture.h"
#include "platform/system/Clipboard.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sys/resource.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// ---- the writer ----

struct TLayoutCase {
    // Used as the suffix of the generated test name through the lambda passed to
    // INSTANTIATE_TEST_SUITE_P.
    const char* Name;
    int BitCount;
    TDIBPixelFormat Format;
    int Width, Height;
    // The expected pixel offset is 54 header bytes, plus 4 per mask, plus 4 per colour entry. For
    // example, 8 bits give 54 + 4 × 256 = 1078, and 32 bits give 54 + 3 × 4 = 66.
    uint32_t DataOffset;
    // Expected compression field: 3 where masks follow the info header (16 and 32 bits), 0
    // otherwise.
    uint32_t Compression;
    std::vector<uint32_t> Masks;
    // Colour entries the writer emits: two to the power of the bit count for 1, 4 and 8 bits, and
    // none above that.
    int ColorEntries;
};

// Parameterised over TLayoutCase, so each bit count checks the same header offsets against its own
// expected values.
class DIBWriterLayout : public testing::TestWithParam<TLayoutCase> {};

// Builds a picture of the case's size and depth, saves it, and checks every field of the 14-byte
// file header and the 40-byte info header at its byte offset.
TEST_P(DIBWriterLayout, HeaderFieldsByBitCount) {
    const TLayoutCase& c = GetParam();
    TDIB dib;
    if (c.BitCount == 16) {
        // A 16-bit picture takes its format from a 16-bit bitmap.
        TBitmap bitmap;
        // Only 5-6-5 selects pf16bit, so the 5-5-5 case lands on pf15bit.
        bitmap.SetPixelFormat(c.Format == MakePixelFormat(5, 6, 5) ? pf16bit : pf15bit);
        bitmap.SetSize(c.Width, c.Height);
        dib.Assign(&bitmap);
    } else {
        dib.SetSize(c.Width, c.Height, c.BitCount);
    }
    const TBytes file = SavedFile(dib);
    // Rows are padded to whole 4-byte units. At 1 bit a 9-pixel row needs 2 bytes and is stored in
    // 4, so two rows take 8. At 4 bits 5 bytes become 8, and at 8 bits 9 bytes become 12.
    const uint32_t imageSize = uint32_t(BitmapRowBytes(c.Width, c.BitCount) * c.Height);
    // A fatal assertion, so the fixed-offset reads below never run past the end of a shorter file.
    ASSERT_EQ(file.size(), c.DataOffset + imageSize);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    // The size field holds the whole file length, headers included.
    EXPECT_EQ(LE32At(file, 2), file.size());  // file size
    EXPECT_EQ(LE32At(file, 6), 0u);           // reserved
    EXPECT_EQ(LE32At(file, 10), c.DataOffset);
    // 40 is the size of the info header the writer always emits, whatever header a file was read
    // with.
    EXPECT_EQ(LE32At(file, 14), 40u);
    EXPECT_EQ(int32_t(LE32At(file, 18)), c.Width);
    EXPECT_EQ(int32_t(LE32At(file, 22)), c.Height);
    // The planes field is always 1.
    EXPECT_EQ(LE16At(file, 26), 1);
    EXPECT_EQ(LE16At(file, 28), c.BitCount);
    EXPECT_EQ(LE32At(file, 30), c.Compression);
    EXPECT_EQ(LE32At(file, 34), imageSize);
    // Bytes 38 to 53 hold both resolutions, colours used and colours important, and the writer
    // leaves all of them zero.
    for (size_t offset : {38, 42, 46, 50})  // resolutions, colours used, colours important
        EXPECT_EQ(LE32At(file, offset), 0u);
    // The masks sit right after the 54 header bytes, red first, then green, then blue.
    for (size_t i = 0; i < c.Masks.size(); ++i)
        EXPECT_EQ(LE32At(file, 54 + 4 * i), c.Masks[i]);
    // Shows that nothing but the masks and the colour table lies between the headers and the
    // pixels.
    EXPECT_EQ(54 + 4 * c.Masks.size() + 4 * size_t(c.ColorEntries), c.DataOffset);
    // InfoSize counts the info header, masks and table, but not the 14-byte file header.
    EXPECT_EQ(dib.InfoSize() + 14, int(c.DataOffset));
}

// Paletted cases use width 9 so their rows need padding. The 16-bit and 32-bit cases expect masks
// with compression 3, and 24 bits expects neither masks nor a table.
INSTANTIATE_TEST_SUITE_P(
    ByBitCount, DIBWriterLayout,
    testing::Values(
        TLayoutCase{"Bits1", 1, MakePixelFormat(8, 8, 8), 9, 2, 62, 0, {}, 2},
        TLayoutCase{"Bits4", 4, MakePixelFormat(8, 8, 8), 9, 2, 118, 0, {}, 16},
        TLayoutCase{"Bits8", 8, MakePixelFormat(8, 8, 8), 9, 2, 1078, 0, {}, 256},
        TLayoutCase{"Bits16_555", 16, MakePixelFormat(5, 5, 5), 3, 2, 66, 3, {0x7C00, 0x3E0, 0x1F}, 0},
        TLayoutCase{"Bits16_565", 16, MakePixelFormat(5, 6, 5), 3, 2, 66, 3, {0xF800, 0x7E0, 0x1F}, 0},
        TLayoutCase{"Bits24", 24, MakePixelFormat(8, 8, 8), 3, 2, 54, 0, {}, 0},
        TLayoutCase{"Bits32", 32, MakePixelFormat(8, 8, 8), 3, 2, 66, 3, {0xFF0000, 0xFF00, 0xFF}, 0}),
    [](const testing::TestParamInfo<TLayoutCase>& info) { return std::string(info.param.Name); });

// A picture without pixels writes no bytes, either as a whole file or through WriteData.
TEST(DIBWriter, EmptyPictureWritesNothing) {
    TDIB dib;
    TMemoryStream stream;
    dib.SaveToStream(stream);
    dib.WriteData(stream);
    EXPECT_EQ(stream.Size(), 0);
}

// One 24-bit pixel is 3 bytes padded to 4, so the file is 54 + 4 = 58 bytes.
TEST(DIBWriter, OnePixelOf24Bits) {
    TDIB dib;
    dib.SetSize(1, 1, 24);
    const TBytes file = SavedFile(dib);
    EXPECT_EQ(file.size(), 58u);
    EXPECT_EQ(LE32At(file, 2), 58u);
    EXPECT_EQ(LE32At(file, 10), 54u);
    EXPECT_EQ(LE32At(file, 34), 4u);  // three pixel bytes and one padding byte
}

// The converter's strip: frames side by side, 24 bits, bottom row first.
TEST(DIBWriter, StripExamples) {
    // Expected figures per strip. 128 pixels × 3 = 384 bytes per row, already aligned, and 384 ×
    // 32 + 54 = 12342. 30 × 3 = 90 is padded to 92, and 92 × 8 + 54 = 790.
    const struct {
        int Width, Height;
        size_t FileSize;
        int RowBytes;
    } strips[] = {{4 * 32, 32, 12342, 384}, {30, 8, 790, 92}};
    for (const auto& strip : strips) {
        TDIB dib;
        dib.SetSize(strip.Width, strip.Height, 24);
        // The whole strip is filled with one colour first, so the single differing top-left pixel
        // shows which file row holds the top.
        dib.Canvas().Brush.Color = RGBColor(1, 2, 3);
        dib.Canvas().FillRect(Rect(0, 0, strip.Width, strip.Height));
        dib.Canvas().Brush.Color = RGBColor(9, 8, 7);
        dib.Canvas().FillRect(Rect(0, 0, 1, 1));  // the top-left pixel
        TDIB copy;  // as saving does: a copy that shares the pixels
        copy.Assign(&dib);
        const TBytes file = SavedFile(copy);
        ASSERT_EQ(file.size(), strip.FileSize);
        EXPECT_EQ(LE32At(file, 2), strip.FileSize);
        EXPECT_EQ(LE32At(file, 10), 54u);
        // The image size field is the padded row size times the height.
        EXPECT_EQ(LE32At(file, 34), uint32_t(strip.RowBytes * strip.Height));
        EXPECT_EQ(dib.RowBytes(), strip.RowBytes);
        // The bottom row comes first; the last row in the file is the top row.
        const size_t topRow = 54 + size_t(strip.RowBytes) * (strip.Height - 1);
        EXPECT_EQ(file[54], 3);  // blue of the bottom-left pixel
        // Pixel bytes are stored blue, green, red, so the top-left (9, 8, 7) pixel starts with 7
        // and has 9 two bytes later.
        EXPECT_EQ(file[topRow], 7);
        EXPECT_EQ(file[topRow + 2], 9);
        // Padding bytes stay zero.
        for (int i = strip.Width * 3; i < strip.RowBytes; ++i)
            EXPECT_EQ(file[54 + size_t(i)], 0);
    }
}

// Whatever limit the failing stream is given, the save throws EWriteError, and the picture keeps
// the pixel bytes it had before.
TEST(DIBWriter, FailedWritePassesTheStreamErrorOn) {
    TDIB dib;
    FillPattern(dib, 4, 4, 24);
    const TBytes before = PixelBytes(dib);
    for (const int64_t limit : {0, 10, 60}) {
        TFailingWriteStream stream(limit);
        EXPECT_THROW(dib.SaveToStream(stream), EWriteError);
    }
    EXPECT_EQ(PixelBytes(dib), before);
}

// ---- round trips ----

class DIBRoundTrip : public testing::TestWithParam<int> {};

// Paletted depths get a 256-entry table with distinct red, green and blue ramps, so a lost or
// shifted table entry shows up in the comparison.
TEST_P(DIBRoundTrip, WhatIsWrittenReadsBackTheSame) {
    const int bitCount = GetParam();
    TDIB dib;
    if (bitCount <= 8) {
        TPaletteEntry entries[256];
        for (int i = 0; i < 256; ++i)
            entries[i] = {uint8_t(i * 3), uint8_t(255 - i), uint8_t(i * 7), 0};
        // The size and depth are set before the palette, so the table is applied at the bit count
        // under test.
        dib.SetSize(7, 3, bitCount);
        dib.SetPalette(CreatePalette(entries, 256));
    }
    FillPattern(dib, 7, 3, bitCount == 16 ? 32 : bitCount);
    const TBytes file = SavedFile(dib);

    TDIB read;
    LoadBytes(read, file);
    EXPECT_EQ(read.Width(), 7);
    EXPECT_EQ(read.Height(), 3);
    EXPECT_EQ(read.BitCount(), dib.BitCount());
    // Compares ColorCount entries of 4 bytes each.
    EXPECT_EQ(std::memcmp(read.ColorTable(), dib.ColorTable(), 4 * size_t(dib.ColorCount())), 0);
    EXPECT_EQ(PixelBytes(read), PixelBytes(dib));
    // Saving the read picture must reproduce the original file byte for byte, so reading loses
    // nothing the writer wrote.
    EXPECT_EQ(SavedFile(read), file);
}

INSTANTIATE_TEST_SUITE_P(BitCounts, DIBRoundTrip, testing::Values(1, 4, 8, 24, 32));

// A 5-6-5 bit-fields file is read with that pixel format kept and saved back identical, masks
// included.
TEST(DIBRoundTrip, SixteenBitsKeepTheirMasks) {
    const TBytes file = [] {
        TBitmapFileBuilder builder;
        builder.Width = 3;
        builder.Height = 2;
        builder.BitCount = 16;
        builder.Compression = BI_BITFIELDS;
        builder.Masks = {0xF800, 0x7E0, 0x1F};
        // Three 2-byte pixels per row are 6 bytes, padded to 8, and two rows give 16.
        builder.Pixels = {0x1F, 0, 0xE0, 0x07, 0, 0xF8, 0, 0, 1, 2, 3, 4, 5, 6, 0, 0};
        return builder.Build();
    }();
    TDIB dib;
    LoadBytes(dib, file);
    EXPECT_EQ(dib.PixelFormat(), MakePixelFormat(5, 6, 5));
    TMemoryStream stream;
    dib.SaveToStream(stream);
    EXPECT_EQ(BytesOf(stream), file);
}

// Loading into a picture whose canvas exists keeps the device-backed store, so the canvas still
// draws into the image.
TEST(DIBRoundTrip, ReadingAFileIntoADeviceStorePictureKeepsItDrawable) {
    TDIB dib;
    dib.SetSize(2, 2, 24);
    // Asking for the canvas before the load is what puts the picture in the state this test
    // checks.
    dib.Canvas();
    TDIB source;
    FillPattern(source, 5, 4, 24);
    LoadBytes(dib, SavedFile(source));
    EXPECT_FALSE(dib.Image().PlainMemory());
    // The canvas must still use the image's own device context after the pixels are replaced.
    EXPECT_EQ(dib.Canvas().Handle(), dib.Image().DC());
    EXPECT_EQ(PixelBytes(dib), PixelBytes(source));
}

// ---- what the reader accepts ----

TBitmapFileBuilder Build8BitFile(int width, int height) {
    // Builds an 8-bit file with a full 256-entry table whose red rises and blue falls with the
    // index.
    TBitmapFileBuilder builder;
    builder.Width = width;
    builder.Height = height;
    builder.BitCount = 8;
    for (int i = 0; i < 256; ++i)
        builder.Colors.push_back(MakeRGBQuad(uint8_t(i), 0, uint8_t(255 - i)));
    return builder;
}

// A 12-byte core header is accepted. Its table entries end up with a zero reserved byte, and the
// picture is saved with a 40-byte info header.
TEST(DIBReader, CoreHeaderIsWrittenBackWithAnInfoHeader) {
    TBitmapFileBuilder core;
    core.HeaderSize = 12;
    core.Width = 3;
    core.Height = 2;
    core.BitCount = 4;
    for (int i = 0; i < 16; ++i)
        core.Colors.push_back(MakeRGBQuad(uint8_t(i * 16), uint8_t(i), 7));
    // Three 4-bit pixels per row take 12 bits, stored in 2 bytes and padded to 4.
    core.Pixels = {0x12, 0x30, 0, 0, 0x45, 0x60, 0, 0};
    TDIB dib;
    LoadBytes(dib, core.Build());
    EXPECT_EQ(dib.Width(), 3);
    EXPECT_EQ(dib.BitCount(), 4);
    // Entry 2 was built from i = 2, so red 2 × 16 = 32, green 2 and blue 7.
    EXPECT_EQ(dib.ColorTable()[2].rgbRed, 32);
    EXPECT_EQ(dib.ColorTable()[2].rgbGreen, 2);
    EXPECT_EQ(dib.ColorTable()[2].rgbBlue, 7);
    EXPECT_EQ(dib.ColorTable()[2].rgbReserved, 0);

    // The same builder with a 40-byte header gives the exact expected output.
    TBitmapFileBuilder canonical = core;
    canonical.HeaderSize = 40;
    EXPECT_EQ(SavedFile(dib), canonical.Build());
    const TBytes file = SavedFile(dib);
    // 54 header bytes plus 16 entries × 4 = 118.
    EXPECT_EQ(LE32At(file, 10), 118u);
}

// A negative height marks top-down rows. The picture reports the positive height, and RowAt(0) is
// the top row.
TEST(DIBReader, TopDownIsReadTopRowFirstAndWrittenBottomUp) {
    TBitmapFileBuilder topDown;
    topDown.Width = 1;
    topDown.Height = -3;
    topDown.Pixels = {1, 1, 1, 0, 2, 2, 2, 0, 3, 3, 3, 0};  // top row first
    TDIB dib;
    LoadBytes(dib, topDown.Build());
    // Height −3 is reported as 3.
    EXPECT_EQ(dib.Height(), 3);
    EXPECT_EQ(dib.RowAt(0)[0], 1);
    EXPECT_EQ(dib.RowAt(2)[0], 3);
    TBitmapFileBuilder bottomUp = topDown;
    bottomUp.Height = 3;
    // Saving writes a positive height and reverses the rows, so the bottom row (3) comes first.
    bottomUp.Pixels = {3, 3, 3, 0, 2, 2, 2, 0, 1, 1, 1, 0};
    EXPECT_EQ(SavedFile(dib), bottomUp.Build());
}

// Compression 0 at 16 and 32 bits is saved as bit fields with the default masks, 5-5-5 for 16 bits
// and 8-8-8 for 32 bits. The pixel bytes are unchanged.
TEST(DIBReader, CompressionZeroAtSixteenAndThirtyTwoBitsGetsMasks) {
    const struct {
        int BitCount;
        std::vector<uint32_t> Masks;
    } cases[] = {{16, {0x7C00, 0x3E0, 0x1F}}, {32, {0xFF0000, 0xFF00, 0xFF}}};
    for (const auto& c : cases) {
        TBitmapFileBuilder plain;
        plain.Width = 2;
        plain.Height = 1;
        plain.BitCount = uint16_t(c.BitCount);
        plain.Pixels = c.BitCount == 16 ? TBytes{1, 2, 3, 4} : TBytes{1, 2, 3, 4, 5, 6, 7, 8};
        TDIB dib;
        LoadBytes(dib, plain.Build());
        TBitmapFileBuilder expected = plain;
        expected.Compression = BI_BITFIELDS;
        expected.Masks = c.Masks;
        EXPECT_EQ(SavedFile(dib), expected.Build()) << c.BitCount;
    }
}

// Colours used decides how many table entries are read before the pixels. At 8 bits it is capped
// at 256, and at 24 bits the named entries are skipped.
TEST(DIBReader, ColoursUsedSaysHowManyEntriesFollow) {
    const struct {
        int BitCount;
        uint32_t ColorsUsed;
        int EntriesInFile;
    } cases[] = {{8, 16, 16}, {8, 1000, 256}, {24, 2, 2}, {1, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.BitCount << " bits, " << c.ColorsUsed << " used");
        TBitmapFileBuilder builder;
        builder.Width = 2;
        builder.Height = 1;
        builder.BitCount = uint16_t(c.BitCount);
        builder.ColorsUsed = c.ColorsUsed;
        for (int i = 0; i < c.EntriesInFile; ++i)
            builder.Colors.push_back(MakeRGBQuad(uint8_t(i + 1), uint8_t(i + 2), uint8_t(i + 3)));
        // One row of 0x11 bytes, so the pixels are recognisable only if the reader stopped at the
        // right place.
        builder.Pixels = TBytes(size_t(BitmapRowBytes(2, c.BitCount)), 0x11);
        TDIB dib;
        LoadBytes(dib, builder.Build());
        EXPECT_EQ(PixelBytes(dib), builder.Pixels);  // the pixels follow the entries read
        if (c.BitCount <= 8) {
            EXPECT_EQ(dib.ColorTable()[0].rgbRed, 1);
            const int read = std::min(c.EntriesInFile, 256);
            if (read < 256) {
                // Entry i was built with red i + 1, so the last entry read has red equal to the
                // count read, e.g. 16 for the first case.
                EXPECT_EQ(dib.ColorTable()[read - 1].rgbRed, read);
                EXPECT_EQ(dib.ColorTable()[read].rgbRed, 0);  // the rest is zero
            }
        }
        const TBytes file = SavedFile(dib);
        // Colours used is written back as 0, and the full table for the bit count is emitted.
        EXPECT_EQ(LE32At(file, 46), 0u);  // written back with colours used 0 and all entries
        // The pixel offset is the file header plus InfoSize, so it matches the table actually
        // written.
        EXPECT_EQ(LE32At(file, 10), 14u + uint32_t(dib.InfoSize()));
    }
}

// The file size, reserved, planes and resolution fields are filled with junk, and the load must
// succeed without looking at them.
TEST(DIBReader, UnusedFieldsAreNotConsulted) {
    TBitmapFileBuilder builder;
    builder.Resolution = 2835;
    builder.Pixels = {1, 2, 3, 0};
    TBytes file = builder.Build();
    file[2] = 0xEE;  // file size
    file[6] = 0x55;  // reserved
    file[26] = 7;    // planes
    TDIB dib;
    LoadBytes(dib, file);
    EXPECT_EQ(PixelBytes(dib), (TBytes{1, 2, 3, 0}));
}

// A stream that returns one byte per read must still be read to completion, and the result
// re-saves to the identical file.
TEST(DIBReader, ReadsFromAStreamThatGivesOneByteAtATime) {
    TDIB source;
    FillPattern(source, 5, 3, 8);
    const TBytes file = SavedFile(source);
    TOneByteStream stream(file);
    TDIB dib;
    dib.LoadFromStream(stream);
    EXPECT_EQ(SavedFile(dib), file);
}

// Run-length files are kept compressed until their pixels are needed.
struct TRunLengthFile {
    const char* Name;
    int BitCount;
    // The compression value stored in the file's header, which the reader may interpret
    // differently.
    uint32_t CompressionInFile;
    // The compression value expected in the saved header while the data is still compressed.
    uint32_t CompressionWritten;
    // Compressed bytes as they follow the table.
    TBytes Data;
    TBytes Expanded;  // bottom row first, 4 x 2 pixels
};

class DIBRunLengthFile : public testing::TestWithParam<TRunLengthFile> {};

// Builds a 4 × 2 file with a grey table of 16 or 256 entries, where entry i is (i, i, i), so a
// drawn pixel's colour equals its index.
TBytes RunLengthFileBytes(const TRunLengthFile& c) {
    TBitmapFileBuilder builder;
    builder.Width = 4;
    builder.Height = 2;
    builder.BitCount = uint16_t(c.BitCount);
    builder.Compression = c.CompressionInFile;
    for (int i = 0; i < (1 << c.BitCount); ++i)
        builder.Colors.push_back(MakeRGBQuad(uint8_t(i), uint8_t(i), uint8_t(i)));
    builder.Pixels = c.Data;
    return builder.Build();
}

// A run-length file stays compressed through loading, copying and drawing. Only a row access
// expands it, after which it saves uncompressed.
TEST_P(DIBRunLengthFile, WrittenBackCompressedUntilTouched) {
    const TRunLengthFile& c = GetParam();
    const TBytes file = RunLengthFileBytes(c);
    TDIB dib;
    LoadBytes(dib, file);
    EXPECT_TRUE(dib.Image().Compressed());
    // ImageSize is the compressed byte count while the data stays compressed.
    EXPECT_EQ(dib.ImageSize(), int(c.Data.size()));
    EXPECT_EQ(dib.Width(), 4);
    EXPECT_FALSE(dib.Empty());

    TBytes expectedCompressed = file;
    // Only the compression field at byte 30 may differ from the input. In the Rle8NamedAsRle4
    // case, 2 becomes 1.
    std::memcpy(expectedCompressed.data() + 30, &c.CompressionWritten, 4);
    EXPECT_EQ(SavedFile(dib), expectedCompressed);

    // Sharing and drawing leave the data compressed.
    TDIB copy;
    copy.Assign(&dib);
    EXPECT_EQ(SavedFile(copy), expectedCompressed);
    TBitmap target;
    target.SetPixelFormat(pf24bit);
    target.SetSize(4, 2);
    target.Canvas().Draw(0, 0, &dib);
    EXPECT_TRUE(dib.Image().Compressed());
    // Target row 1 is the bottom row, so its first pixel is Expanded[0], shown as a grey through
    // the table.
    EXPECT_EQ(target.Pixel(0, 1), RGBColor(c.Expanded[0], c.Expanded[0], c.Expanded[0]));

    // The first row access expands the data; the picture is then written uncompressed.
    dib.RowAt(0);
    EXPECT_FALSE(dib.Image().Compressed());
    EXPECT_TRUE(dib.Image().PlainMemory());
    const TBytes written = SavedFile(dib);
    EXPECT_EQ(LE32At(written, 30), 0u);
    // After expansion the image size field is the uncompressed size.
    EXPECT_EQ(LE32At(written, 34), uint32_t(dib.ImageSize()));
    const int rowBytes = dib.RowBytes();
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            // PixelData rows are walked in storage order, bottom row first, matching the order of
            // Expanded.
            const uint8_t* row = dib.PixelData() + y * rowBytes;
            // At 4 bits an even x is the high nibble and an odd x the low nibble of byte x / 2.
            const int value = c.BitCount == 8 ? row[x] : (x & 1 ? row[x / 2] & 15 : row[x / 2] >> 4);
            EXPECT_EQ(value, c.Expanded[size_t(y * 4 + x)]) << x << ", " << y;
        }
    // The copy kept the compressed store.
    EXPECT_TRUE(copy.Image().Compressed());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DIBRunLengthFile,
    testing::Values(
        TRunLengthFile{"Rle8", 8, BI_RLE8, BI_RLE8, {4, 9, 0, 0, 0, 3, 1, 2, 3, 0, 0, 1},
                       {9, 9, 9, 9, 1, 2, 3, 0}},
        TRunLengthFile{"Rle4", 4, BI_RLE4, BI_RLE4, {4, 0x9A, 0, 0, 0, 3, 0x12, 0x30, 0, 1},
                       {9, 10, 9, 10, 1, 2, 3, 0}},
        // The run-length variant follows the bit count, whichever one the header names.
        TRunLengthFile{"Rle8NamedAsRle4", 8, BI_RLE4, BI_RLE8, {2, 5, 0, 1}, {5, 5, 0, 0, 0, 0, 0, 0}}),
    [](const testing::TestParamInfo<TRunLengthFile>& info) { return std::string(info.param.Name); });

// Compressed data that reaches outside the picture is clipped. The first run fills only the bottom
// row's 4 pixels. The offset {0, 2, 255, 255} moves past the picture, so the literal run after it
// writes nothing.
TEST(DIBReader, CompressedDataBeyondThePictureIsClipped) {
    TRunLengthFile wild{"", 8, BI_RLE8, BI_RLE8,
                        {255, 1, 0, 2, 255, 255, 0, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0}, {}};
    TDIB dib;
    LoadBytes(dib, RunLengthFileBytes(wild));
    dib.RowAt(0);
    EXPECT_EQ(PixelBytes(dib), (TBytes{1, 1, 1, 1, 0, 0, 0, 0}));
}

// ---- files of other writers: masks anywhere, newer headers, placed pixels ----

// Pixels as (red, green, blue) triples, top row first, from a 32-bit picture.
std::vector<TRGBQuad> QuadsOf(TDIB& dib) {
    // Reads each 32-bit pixel as blue, green, red bytes and returns (red, green, blue) in row
    // order from RowAt(0).
    std::vector<TRGBQuad> quads;
    for (int y = 0; y < dib.Height(); ++y)
        for (int x = 0; x < dib.Width(); ++x) {
            const uint8_t* pixel = dib.RowAt(y) + 4 * x;
            quads.push_back(MakeRGBQuad(pixel[2], pixel[1], pixel[0]));
        }
    return quads;
}

bool SameColors(const std::vector<TRGBQuad>& a, const std::vector<TRGBQuad>& b) {
    // Compares the count and then 4 bytes per entry.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * 4) == 0;
}

struct TMaskCase {
    const char* Name;
    uint16_t BitCount;
    std::vector<uint32_t> Masks; // red, green, blue
    // Each value is written little-endian in BitCount / 8 bytes.
    std::vector<uint32_t> Raw;   // two pixels as stored
    std::vector<TRGBQuad> Expected;
};

class DIBMaskLayout : public testing::TestWithParam<TMaskCase> {};

// Masks that a store cannot keep are read by position into 32-bit pixels; the saved file has
// the standard 8-8-8 masks and the same colours.
TEST_P(DIBMaskLayout, ReadsColoursByPosition) {
    const TMaskCase& c = GetParam();
    for (int32_t height : {1, -1}) {
        TBitmapFileBuilder builder;
        builder.Width = 2;
        builder.Height = height;
        builder.BitCount = c.BitCount;
        builder.Compression = BI_BITFIELDS;
        builder.Masks = c.Masks;
        // Bytes per pixel: 2, 3 or 4. The row is then zero-padded to its 4-byte stride, e.g. two
        // 3-byte pixels (6 bytes) to 8.
        const int bytes = c.BitCount / 8;
        for (uint32_t raw : c.Raw)
            PutLE(builder.Pixels, raw, bytes);
        builder.Pixels.resize(size_t(BitmapRowBytes(2, c.BitCount)), 0);
        TDIB dib;
        LoadBytes(dib, builder.Build());
        EXPECT_EQ(dib.BitCount(), 32);
        EXPECT_TRUE(SameColors(QuadsOf(dib), c.Expected)) << c.Name;
        const TBytes saved = SavedFile(dib);
        EXPECT_EQ(LE32At(saved, 14), 40u);
        EXPECT_EQ(LE32At(saved, 30), BI_BITFIELDS);
        // The saved red mask is the standard 0xFF0000, whatever the input masks were.
        EXPECT_EQ(LE32At(saved, 54), 0xFF0000u);
        TDIB again;
        LoadBytes(again, saved);
        EXPECT_TRUE(SameColors(QuadsOf(again), c.Expected));
    }
}

// Narrow fields are scaled to 8 bits, as the expected values show. In Rgb444 the 4-bit 8 reads as
// 136 (8 × 17) and 1 as 17. In TenBitsAt32, 0x1FF of 10 bits reads as 127.
INSTANTIATE_TEST_SUITE_P(
    Layouts, DIBMaskLayout,
    testing::Values(
        // Blue 5-6-5: red in the low bits.
        TMaskCase{"Bgr565",
                  16,
                  {0x001F, 0x07E0, 0xF800},
                  {0x001F, 0xF800 | (0x20 << 5)},
                  {MakeRGBQuad(255, 0, 0), MakeRGBQuad(0, 130, 255)}},
        TMaskCase{"Bgr555",
                  16,
                  {0x001F, 0x03E0, 0x7C00},
                  {0x0010, 0x7C00 | 0x03E0},
                  {MakeRGBQuad(132, 0, 0), MakeRGBQuad(0, 255, 255)}},
        TMaskCase{"Rgb444",
                  16,
                  {0x0F00, 0x00F0, 0x000F},
                  {0x0F80, 0x0001},
                  {MakeRGBQuad(255, 136, 0), MakeRGBQuad(0, 0, 17)}},
        TMaskCase{"ScatteredAt32",
                  32,
                  {0xFF000000, 0x00000FF0, 0x00FF0000},
                  {0x12000000 | (0x34 << 4) | (0x56 << 16), 0xFF000000},
                  {MakeRGBQuad(0x12, 0x34, 0x56), MakeRGBQuad(255, 0, 0)}},
        TMaskCase{"RgbxAt32",
                  32,
                  {0x0000FF, 0x00FF00, 0xFF0000},
                  {0x563412, 0x0000FF},
                  {MakeRGBQuad(0x12, 0x34, 0x56), MakeRGBQuad(255, 0, 0)}},
        TMaskCase{"TenBitsAt32",
                  32,
                  {0x3FF00000, 0x000FFC00, 0x000003FF},
                  {0x3FF00000, 0x000003FF >> 1},
                  {MakeRGBQuad(255, 0, 0), MakeRGBQuad(0, 0, 127)}},
        TMaskCase{"RgbAt24",
                  24,
                  {0x0000FF, 0x00FF00, 0xFF0000},
                  {0x563412, 0xFF0000},
                  {MakeRGBQuad(0x12, 0x34, 0x56), MakeRGBQuad(0, 0, 255)}}),
    [](const testing::TestParamInfo<TMaskCase>& info) { return std::string(info.param.Name); });

// The two standard 16-bit layouts keep their bit count, red mask and stored bytes. At 32 bits with
// 8-8-8 masks, every stored byte is kept too.
TEST(DIBReader, StandardMasksKeepTheStoredBytes) {
    const std::vector<std::vector<uint32_t>> masks16 = {{0x7C00, 0x3E0, 0x1F}, {0xF800, 0x7E0, 0x1F}};
    for (const auto& masks : masks16) {
        TBitmapFileBuilder builder;
        builder.Width = 2;
        builder.BitCount = 16;
        builder.Compression = BI_BITFIELDS;
        builder.Masks = masks;
        builder.Pixels = {0x12, 0x34, 0x56, 0x78};
        TDIB dib;
        LoadBytes(dib, builder.Build());
        EXPECT_EQ(dib.BitCount(), 16);
        EXPECT_EQ(uint32_t(dib.PixelFormat().RedMask), masks[0]);
        EXPECT_EQ(PixelBytes(dib), builder.Pixels);
    }
    TBitmapFileBuilder wide;
    wide.BitCount = 32;
    wide.Compression = BI_BITFIELDS;
    wide.Masks = {0xFF0000, 0xFF00, 0xFF};
    wide.Pixels = {1, 2, 3, 0xFF};  // the fourth byte is kept as well
    TDIB dib;
    LoadBytes(dib, wide.Build());
    EXPECT_EQ(PixelBytes(dib), wide.Pixels);
}

// Info headers of 52 to 124 bytes: the 40-byte part and the masks inside are read, the rest is
// skipped, and the picture is saved with the 40-byte header.
class DIBNewerHeader : public testing::TestWithParam<uint32_t> {};

// For each header size, a plain 24-bit file and a 5-6-5 bit-fields file are read, and both are
// saved with a 40-byte header.
TEST_P(DIBNewerHeader, ReadsTheInfoPartAndMasksInside) {
    TBitmapFileBuilder plain;
    plain.HeaderSize = GetParam();
    plain.Width = 2;
    plain.Pixels = {1, 2, 3, 4, 5, 6, 0, 0};
    TDIB dib;
    LoadBytes(dib, plain.Build());
    EXPECT_EQ(dib.BitCount(), 24);
    EXPECT_EQ(PixelBytes(dib), plain.Pixels);
    EXPECT_EQ(LE32At(SavedFile(dib), 14), 40u);

    TBitmapFileBuilder masked = plain;
    masked.BitCount = 16;
    masked.Compression = BI_BITFIELDS;
    masked.Masks = {0xF800, 0x7E0, 0x1F};
    // Little-endian 0xF800 (pure red) and 0x001F (pure blue), which only the 5-6-5 masks read
    // correctly.
    masked.Pixels = {0x00, 0xF8, 0x1F, 0x00};
    TDIB fields;
    if (GetParam() == 64) {
        // In the OS/2 header compression 3 is a fax coding, not bit fields.
        EXPECT_THROW(LoadBytes(fields, masked.Build()), EInvalidGraphic);
        return;
    }
    LoadBytes(fields, masked.Build());
    // Six green bits show that the masks inside the longer header were used.
    EXPECT_EQ(fields.PixelFormat().GreenBits, 6);
    EXPECT_EQ(PixelBytes(fields), masked.Pixels);
    const TBytes saved = SavedFile(fields);
    EXPECT_EQ(LE32At(saved, 14), 40u);
    EXPECT_EQ(LE32At(saved, 54), 0xF800u);
}

INSTANTIATE_TEST_SUITE_P(Sizes, DIBNewerHeader, testing::Values(52u, 56u, 64u, 108u, 124u));

struct TOffsetCase {
    const char* Name;
    TBitmapFileBuilder Builder;
    std::function<void(TBytes&)> Change;  // applied to the built file
    // An empty Expected means the load must fail with the "DIB is invalid" message.
    TBytes Expected;                      // pixel bytes; empty: "DIB is invalid"
};

// Builds a two-pixel 8-bit file with a 2-entry table. Gap bytes go between the table and the
// pixels, and the header's offset must lead past them.
TBitmapFileBuilder PlacedFile(TBytes gap) {
    TBitmapFileBuilder builder;
    builder.Width = 2;
    builder.BitCount = 8;
    builder.Colors = {MakeRGBQuad(1, 1, 1), MakeRGBQuad(2, 2, 2)};
    builder.ColorsUsed = 2;
    builder.Gap = std::move(gap);
    builder.Pixels = {1, 0, 0, 0};
    return builder;
}

// Overwrites the pixel offset field at byte 10 with a raw 4-byte copy.
void PutOffset(TBytes& file, uint32_t offset) { std::memcpy(file.data() + 10, &offset, 4); }

class DIBPixelOffset : public testing::TestWithParam<TOffsetCase> {};

TEST_P(DIBPixelOffset, PlacesThePixelsOrIsRefused) {
    const TOffsetCase& c = GetParam();
    TBytes file = c.Builder.Build();
    if (c.Change)
        c.Change(file);
    TDIB dib;
    // For a refused file, a load that returns normally is reported as a failure, and only
    // EInvalidGraphic with that message passes.
    if (c.Expected.empty()) {
        try {
            LoadBytes(dib, file);
            ADD_FAILURE() << "loaded";
        } catch (const EInvalidGraphic& error) {
            EXPECT_EQ(error.Message(), "DIB is invalid");
        }
        return;
    }
    LoadBytes(dib, file);
    EXPECT_EQ(PixelBytes(dib), c.Expected);
    // Entry 1 was built as (2, 2, 2), so this confirms the table was read before the pixels were
    // placed.
    EXPECT_EQ(dib.ColorTable()[1].rgbRed, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Offsets, DIBPixelOffset,
    testing::Values(
        TOffsetCase{"Gap", PlacedFile({0xEE, 0xEE, 0xEE, 0xEE, 0xEE}), nullptr, {1, 0, 0, 0}},
        // 300 entries named and written; 256 are read and the pixels come after all of them.
        TOffsetCase{"TableOf300Entries",
                    [] {
                        TBitmapFileBuilder b = PlacedFile({});
                        // Entries 2 to 299 are filled with (9, 9, 9). Entries 0 and 1 are
                        // untouched, so the check on entry 1 still applies.
                        b.Colors.resize(300, MakeRGBQuad(9, 9, 9));
                        b.ColorsUsed = 300;
                        return b;
                    }(),
                    nullptr,
                    {1, 0, 0, 0}},
        // The pixels start after two of the 256 entries an 8-bit table would have.
        TOffsetCase{"TableShorterThanItsBitCount",
                    [] {
                        TBitmapFileBuilder b = PlacedFile({});
                        // Colours used 0 means 256 entries at 8 bits, while the file holds only
                        // the 2 entries written.
                        b.ColorsUsed = 0;
                        return b;
                    }(),
                    nullptr,
                    {1, 0, 0, 0}},
        TOffsetCase{"PastTheEnd", PlacedFile({}), [](TBytes& f) { PutOffset(f, uint32_t(f.size() + 1)); }, {}},
        TOffsetCase{"Huge", PlacedFile({}), [](TBytes& f) { PutOffset(f, 0xFFFFFFFF); }, {}},
        TOffsetCase{"Zero", PlacedFile({}), [](TBytes& f) { PutOffset(f, 0); }, {}},
        TOffsetCase{"InsideTheInfoHeader", PlacedFile({}), [](TBytes& f) { PutOffset(f, 30); }, {}}),
    [](const testing::TestParamInfo<TOffsetCase>& info) { return std::string(info.param.Name); });

TEST(DIBReader, PackedBodyKeepsItsPixelsBehindTheTable) {
    // The clipboard's form has no file header: nothing places the pixels elsewhere.
    TBitmapFileBuilder builder = PlacedFile({});
    // Without the file header the body starts at the info header, so ReadData must find the pixels
    // right after the table.
    builder.WithFileHeader = false;
    const TBytes body = builder.Build();
    auto stream = StreamOf(body);
    TDIB dib;
    dib.ReadData(*stream);
    EXPECT_EQ(PixelBytes(dib), (TBytes{1, 0, 0, 0}));
}

TEST(DIBReader, MasksThatCannotDescribeColoursAreRefused) {
    // Each set fails a different rule: a zero mask, overlapping masks, and a mask with bits past
    // the 16-bit pixel.
    const std::vector<std::vector<uint32_t>> refused = {
        {0xF800, 0x7E0, 0},          // no blue
        {0xF800, 0xFFE0, 0x1F},      // green overlaps red
        {0xF800, 0x7E0, 0x10000},    // blue outside the 16-bit pixel
    };
    for (const auto& masks : refused) {
        TBitmapFileBuilder builder;
        builder.BitCount = 16;
        builder.Compression = BI_BITFIELDS;
        builder.Masks = masks;
        builder.Pixels = {0, 0, 0, 0};
        TDIB dib;
        // Green's mask is streamed to tell the failing case apart.
        EXPECT_THROW(LoadBytes(dib, builder.Build()), EInvalidGraphic) << masks[1];
    }
}

// ---- failures of the reader ----

struct TReadFailure {
    const char* Name;
    TBytes Bytes;
    // Unchanged and Empty load without error. Each other outcome names the exception the load must
    // throw.
    enum TOutcome { Unchanged, Empty, InvalidDIB, ReadError, BitCount, PixelFormat, CannotBeMade } Outcome;
    // Expected text, used only for the EInvalidGraphicOperation cases.
    std::string Message = "";
};

class DIBReadFailure : public testing::TestWithParam<TReadFailure> {};

// Loads each table file into a filled 2 × 2 picture. Only the Empty outcome may replace it, and
// failures must leave its size and pixels untouched.
TEST_P(DIBReadFailure, LeavesThePictureAsItWas) {
    const TReadFailure& c = GetParam();
    TDIB dib;
    FillPattern(dib, 2, 2, 24);
    const TBytes before = PixelBytes(dib);
    try {
        LoadBytes(dib, c.Bytes);
        // Reached only when no exception was thrown, which is right only for the two non-error
        // outcomes.
        EXPECT_TRUE(c.Outcome == TReadFailure::Unchanged || c.Outcome == TReadFailure::Empty)
            << "no error";
    } catch (const EInvalidGraphic& error) {
        EXPECT_EQ(c.Outcome, TReadFailure::InvalidDIB);
        EXPECT_EQ(error.Message(), "DIB is invalid");
    } catch (const EReadError& error) {
        EXPECT_EQ(c.Outcome, TReadFailure::ReadError);
        EXPECT_EQ(error.Message(), "Stream read error");
    } catch (const EInvalidGraphicOperation& error) {
        EXPECT_TRUE(c.Outcome == TReadFailure::BitCount || c.Outcome == TReadFailure::PixelFormat);
        EXPECT_EQ(error.Message(), c.Message);
    } catch (const EOutOfResources& error) {
        EXPECT_EQ(c.Outcome, TReadFailure::CannotBeMade);
        EXPECT_EQ(error.Message(), "DIB cannot be made");
    }
    // A file with a header but no pixels empties the picture, while an empty stream leaves it as
    // it was.
    if (c.Outcome == TReadFailure::Empty) {
        EXPECT_TRUE(dib.Empty());
    } else {
        EXPECT_EQ(dib.Width(), 2);
        EXPECT_EQ(PixelBytes(dib), before);
    }
}

// Truncates to the given length.
TBytes Cut(TBytes bytes, size_t length) {
    bytes.resize(length);
    return bytes;
}

// Applies the change to a copy of the builder and returns the built bytes.
TBytes With(TBitmapFileBuilder builder, const std::function<void(TBitmapFileBuilder&)>& change) {
    change(builder);
    return builder.Build();
}

// A 2 × 2 24-bit file: 6 bytes per row padded to 8, so 16 pixel bytes.
TBitmapFileBuilder TwoByTwo() {
    TBitmapFileBuilder builder;
    builder.Width = 2;
    builder.Height = 2;
    builder.Pixels = TBytes(16, 0x42);
    return builder;
}

// 54 header bytes plus 16 pixel bytes, 70 in all.
const TBytes ValidFile = TwoByTwo().Build();
// 54 + 256 × 4 table bytes + 8 pixel bytes = 1086.
const TBytes ValidPaletted = Build8BitFile(2, 2).Build();

INSTANTIATE_TEST_SUITE_P(
    Table, DIBReadFailure,
    testing::Values(
        TReadFailure{"EmptyStream", {}, TReadFailure::Unchanged},
        TReadFailure{"OneByte", Cut(ValidFile, 1), TReadFailure::InvalidDIB},
        TReadFailure{"ThirteenBytes", Cut(ValidFile, 13), TReadFailure::InvalidDIB},
        TReadFailure{"WrongSignature", With(TwoByTwo(), [](auto& b) { b.Signature[1] = 'A'; }),
                     TReadFailure::InvalidDIB},
        TReadFailure{"OnlyTheFileHeader", Cut(ValidFile, 14), TReadFailure::Empty},
        TReadFailure{"ThreeBytesOfHeaderSize", Cut(ValidFile, 17), TReadFailure::InvalidDIB},
        TReadFailure{"HeaderSize100", With(TwoByTwo(), [](auto& b) { b.HeaderSize = 100; }),
                     TReadFailure::InvalidDIB},
        TReadFailure{"HeaderSize0", With(TwoByTwo(), [](auto& b) { b.HeaderSize = 0; }),
                     TReadFailure::InvalidDIB},
        TReadFailure{"Compression4", With(TwoByTwo(), [](auto& b) { b.Compression = 4; }),
                     TReadFailure::InvalidDIB},
        TReadFailure{"BitCount2", With(TwoByTwo(), [](auto& b) { b.BitCount = 2; }),
                     TReadFailure::BitCount, "Bitcount in invalid (2)"},
        TReadFailure{"BitCount0", With(TwoByTwo(), [](auto& b) { b.BitCount = 0; }),
                     TReadFailure::BitCount, "Bitcount in invalid (0)"},
        TReadFailure{"MasksRefusedAt16Bits",
                     With(TwoByTwo(),
                          [](auto& b) {
                              // 8-8-8 masks reach outside a 16-bit pixel.
                              b.BitCount = 16;
                              b.Compression = BI_BITFIELDS;
                              b.Masks = {0xFF0000, 0xFF00, 0xFF};
                          }),
                     TReadFailure::InvalidDIB},
        TReadFailure{"MasksOverlappingAt24Bits",
                     With(TwoByTwo(),
                          [](auto& b) {
                              // The red mask 0xFFFF00 overlaps green's 0xFF00.
                              b.Compression = BI_BITFIELDS;
                              b.Masks = {0xFFFF00, 0xFF00, 0xFF};
                          }),
                     TReadFailure::InvalidDIB},
        TReadFailure{"MasksRefusedAt8Bits",
                     With(Build8BitFile(2, 2),
                          [](auto& b) {
                              // Masks at 8 bits fail as an invalid pixel format, not as an invalid
                              // file.
                              b.Compression = BI_BITFIELDS;
                              b.Masks = {0x7C00, 0x3E0, 0x1F};
                          }),
                     TReadFailure::PixelFormat, "PixelFormat in invalid"},
        TReadFailure{"EndsInInfoHeader", Cut(ValidFile, 30), TReadFailure::ReadError},
        TReadFailure{"EndsInMasks",
                     Cut(With(TwoByTwo(),
                              [](auto& b) {
                                  // Cutting at 60 keeps the 54 header bytes and half of the 12
                                  // mask bytes.
                                  b.BitCount = 32;
                                  b.Compression = BI_BITFIELDS;
                                  b.Masks = {0xFF0000, 0xFF00, 0xFF};
                              }),
                         60),
                     TReadFailure::ReadError},
        TReadFailure{"EndsInColourTable", Cut(ValidPaletted, 54 + 1023), TReadFailure::ReadError},
        TReadFailure{"EndsInPixels", Cut(ValidFile, ValidFile.size() - 1), TReadFailure::ReadError},
        TReadFailure{"EndsInTopDownPixels",
                     Cut(With(TwoByTwo(), [](auto& b) { b.Height = -2; }), ValidFile.size() - 9),
                     TReadFailure::ReadError},
        TReadFailure{"EndsInRunLengthData",
                     With(Build8BitFile(2, 2),
                          [](auto& b) {
                              b.Compression = BI_RLE8;
                              b.Pixels = {2, 1, 0, 1};
                              // ImageSize names 6 bytes of compressed data where only 4 follow.
                              b.ImageSize = 6;
                          }),
                     TReadFailure::ReadError},
        TReadFailure{"MoreThanOneGiB",
                     With(TwoByTwo(),
                          [](auto& b) {
                              // 16384 × 16385 × 4 = 1,073,807,360 bytes, just past 1 GiB
                              // (1,073,741,824), and the case expects EOutOfResources.
                              b.Width = 16384;
                              b.Height = 16385;
                              b.BitCount = 32;
                          }),
                     TReadFailure::CannotBeMade},
        TReadFailure{"RunLengthDataOfMoreThanOneGiB",
                     With(Build8BitFile(2, 2),
                          [](auto& b) {
                              b.Compression = BI_RLE8;
                              // 0x50000000 is 1,342,177,280 bytes of compressed data named in the
                              // header.
                              b.ImageSize = 0x50000000;
                          }),
                     TReadFailure::CannotBeMade},
        TReadFailure{"NegativeWidth", With(TwoByTwo(), [](auto& b) { b.Width = -2; }),
                     TReadFailure::InvalidDIB},
        TReadFailure{"RowBytesOverflow", With(TwoByTwo(), [](auto& b) { b.Width = 0x7FFFFFFF; }),
                     TReadFailure::InvalidDIB},
        TReadFailure{"ImageSizeOverflow",
                     With(TwoByTwo(),
                          [](auto& b) {
                              // 65536 pixels × 3 bytes = 196,608 per row, and 65536 such rows
                              // exceed 32 bits.
                              b.Width = 0x10000;
                              b.Height = 0x10000;
                          }),
                     TReadFailure::InvalidDIB},
        TReadFailure{"LowestHeight", With(TwoByTwo(), [](auto& b) { b.Height = INT32_MIN; }),
                     TReadFailure::InvalidDIB},
        TReadFailure{"RunLengthAt24Bits", With(TwoByTwo(), [](auto& b) { b.Compression = BI_RLE8; }),
                     TReadFailure::InvalidDIB},
        TReadFailure{"RunLengthAt1Bit",
                     With(TwoByTwo(),
                          [](auto& b) {
                              // Run-length coding at 1 bit, where neither variant applies.
                              b.BitCount = 1;
                              b.Colors = {MakeRGBQuad(0, 0, 0), MakeRGBQuad(9, 9, 9)};
                              b.Compression = BI_RLE4;
                          }),
                     TReadFailure::InvalidDIB},
        TReadFailure{"RunLengthWithoutColumns",
                     With(Build8BitFile(2, 2),
                          [](auto& b) {
                              b.Compression = BI_RLE8;
                              // Zero width with compressed data.
                              b.Width = 0;
                              b.Pixels = {2, 1, 0, 1};
                          }),
                     TReadFailure::InvalidDIB},
        TReadFailure{"RunLengthWithoutRows",
                     With(Build8BitFile(2, 2),
                          [](auto& b) {
                              b.Compression = BI_RLE8;
                              // Zero height with compressed data.
                              b.Height = 0;
                              b.Pixels = {2, 1, 0, 1};
                          }),
                     TReadFailure::InvalidDIB},
        TReadFailure{"RunLengthOfSizeZero",
                     With(Build8BitFile(2, 2),
                          [](auto& b) {
                              b.Compression = BI_RLE8;
                              // Run-length compression with no data bytes.
                              b.Pixels = {};
                          }),
                     TReadFailure::InvalidDIB}),
    [](const testing::TestParamInfo<TReadFailure>& info) { return std::string(info.param.Name); });

// An empty stream leaves an empty picture empty. A zero-width file clears a filled picture and
// releases its pixel memory.
TEST(DIBReader, EmptyStreamKeepsAnEmptyPictureAndAZeroSizedOneEmpties) {
    TDIB dib;
    LoadBytes(dib, {});
    EXPECT_TRUE(dib.Empty());
    FillPattern(dib, 2, 2, 24);
    LoadBytes(dib, With(TwoByTwo(), [](auto& b) {
                  b.Width = 0;
                  b.Pixels = {};
              }));
    EXPECT_TRUE(dib.Empty());
    EXPECT_EQ(dib.PixelData(), nullptr);
}

// ---- files ----

class DIBFiles : public testing::Test {
protected:
    void SetUp() override {
        // Named by process id and test name, then cleared and recreated, so FolderContents sees
        // only what the current test wrote.
        FFolder = fs::path(testing::TempDir()) /
                  ("dib-files-" + std::to_string(::getpid()) + "-" +
                   testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(FFolder);
        fs::create_directories(FFolder);
    }
    void TearDown() override { fs::remove_all(FFolder); }

    // Lists the plain names of everything in the folder, used to show no stray files remain.
    std::vector<std::string> FolderContents() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(FFolder))
            names.push_back(entry.path().filename().string());
        return names;
    }

    fs::path FFolder;
};

// Reads the whole file as bytes.
TBytes ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return TBytes(std::istreambuf_iterator<char>(in), {});
}

// SaveToFile writes exactly the bytes of a stream save and creates no other file. Saving again
// replaces the old content.
TEST_F(DIBFiles, SaveAndLoadByName) {
    TDIB dib;
    FillPattern(dib, 6, 5, 24);
    const std::string name = (FFolder / "strip.dib").string();
    dib.SaveToFile(name);
    EXPECT_EQ(ReadFile(name), SavedFile(dib));
    EXPECT_EQ(FolderContents(), std::vector<std::string>{"strip.dib"});
    TDIB read;
    read.LoadFromFile(name);
    EXPECT_EQ(PixelBytes(read), PixelBytes(dib));
    // Saving over an existing file replaces it.
    FillPattern(dib, 2, 2, 8);
    dib.SaveToFile(name);
    EXPECT_EQ(ReadFile(name), SavedFile(dib));
}

// A save that fails part-way must not cost the user the file that was there: the picture is
// written to a temporary file that replaces the target only when complete.
TEST_F(DIBFiles, FailedSaveKeepsTheExistingFileAndLeavesNoTemporaryFile) {
    const fs::path target = FFolder / "strip.dib";
    const TBytes old = {'o', 'l', 'd'};
    // A 3-byte file that the failed save must leave in place.
    std::ofstream(target, std::ios::binary).write(reinterpret_cast<const char*>(old.data()), 3);

    TDIB dib;
    // 200 × 3 = 600 bytes per row, already aligned, times 100 rows gives 60,000 pixel bytes.
    FillPattern(dib, 200, 100, 24);  // 60 KB, more than the limit below
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Exceeding the file-size limit raises SIGXFSZ, which ends the process by default, so it is
    // ignored while the limit applies.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 4096;  // writes past 4 KB fail (EFBIG) instead of stopping the process
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool failed = false;
    try {
        dib.SaveToFile(target.string());
    } catch (const EStreamError&) {
        failed = true;
    }
    // Both the limit and the signal handler are restored before the checks, so a failing check
    // cannot leave them changed for later tests.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_TRUE(failed);
    EXPECT_EQ(ReadFile(target), old);
    // Only the original name remains, so the temporary file was removed after the failure.
    EXPECT_EQ(FolderContents(), std::vector<std::string>{"strip.dib"});
}

// After DIBInitialize, TPicture opens a file ending in ".DIB" as a TDIB with the same content.
TEST_F(DIBFiles, PictureContainerOpensDIBFiles) {
    DIBInitialize();
    TDIB dib;
    FillPattern(dib, 3, 3, 8);
    const std::string name = (FFolder / "Picture.DIB").string();
    dib.SaveToFile(name);
    TPicture picture;
    picture.LoadFromFile(name);
    auto* loaded = dynamic_cast<TDIB*>(picture.Graphic());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(SavedFile(*loaded), SavedFile(dib));
}

// ---- clipboard, stored form data, registration ----

TEST(DIBClipboard, PayloadIsTheFileWithoutItsFileHeader) {
    // The clipboard payload is the saved file without its first 14 bytes, returned unlocked.
    // Reading it back reproduces the file.
    TDIB dib;
    FillPattern(dib, 5, 3, 8);
    const TBytes file = SavedFile(dib);
    // Baseline block count, used at the end to show the payload was the only block made and it has
    // been freed.
    const int blocks = LiveGlobalBlockCount();
    uint16_t format = 0;
    HGLOBAL data = 0;
    // A non-zero start value, so the check shows the save resets it to 0.
    HPALETTE palette = 77;
    dib.SaveToClipboardFormat(format, data, palette);
    EXPECT_EQ(format, CF_DIB);
    EXPECT_EQ(palette, 0u);
    ASSERT_NE(data, 0u);
    EXPECT_EQ(GlobalLockCount(data), 0);
    ASSERT_EQ(GlobalSize(data), file.size() - 14);
    const auto* bytes = static_cast<const uint8_t*>(GlobalLock(data));
    EXPECT_EQ(TBytes(bytes, bytes + GlobalSize(data)), TBytes(file.begin() + 14, file.end()));
    GlobalUnlock(data);

    TDIB read;
    read.LoadFromClipboardFormat(CF_DIB, data, 0);
    EXPECT_EQ(SavedFile(read), file);
    EXPECT_EQ(GlobalLockCount(data), 0);  // the stream unlocked the block
    // GlobalFree returns 0 on success. The caller, not the picture, frees the block.
    EXPECT_EQ(GlobalFree(data), 0u);      // the receiver owns it
    EXPECT_EQ(LiveGlobalBlockCount(), blocks);
}

TEST(DIBClipboard, ThroughTheClipboardIntoAPictureContainer) {
    DIBInitialize();
    TDIB dib;
    FillPattern(dib, 4, 2, 24);
    uint16_t format = 0;
    HGLOBAL data = 0;
    HPALETTE palette = 0;
    dib.SaveToClipboardFormat(format, data, palette);
    ASSERT_TRUE(OpenClipboard());
    // The block handed to SetClipboardData is not freed here, and EmptyClipboard runs only after
    // the picture has read it.
    EmptyClipboard();
    SetClipboardData(format, data);
    CloseClipboard();

    ASSERT_TRUE(OpenClipboard());
    TPicture picture;
    picture.LoadFromClipboardFormat(CF_DIB, GetClipboardData(CF_DIB), 0);
    EmptyClipboard();
    CloseClipboard();
    auto* pasted = dynamic_cast<TDIB*>(picture.Graphic());
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(SavedFile(*pasted), SavedFile(dib));
}

// TGlobalMemoryStream locks the block for its lifetime and reads the locked memory directly, not a
// copy. It refuses writes, and unlocks without freeing when it is destroyed.
TEST(DIBClipboard, GlobalMemoryStreamReadsInPlaceAndUnlocks) {
    // GHND gives a movable, zero-filled block of exactly 5 bytes.
    const HGLOBAL block = GlobalAlloc(GHND, 5);
    auto* memory = static_cast<uint8_t*>(GlobalLock(block));
    std::memcpy(memory, "hello", 5);
    GlobalUnlock(block);
    {
        TGlobalMemoryStream stream(block);
        EXPECT_EQ(GlobalLockCount(block), 1);
        EXPECT_EQ(stream.Size(), 5);
        EXPECT_EQ(stream.Memory(), memory);
        char text[6] = {};
        stream.ReadBuffer(text, 5);
        EXPECT_STREQ(text, "hello");
        EXPECT_THROW(stream.WriteBuffer("x", 1), EWriteError);  // it cannot grow
    }
    EXPECT_EQ(GlobalLockCount(block), 0);
    EXPECT_EQ(GlobalSize(block), 5u);  // not freed
    GlobalFree(block);
}

// Keeps each defined binary property's reader, writer and hasData flag by name, so the test can
// call them directly. A repeated name replaces the earlier entry.
class TRecordingFiler : public TFiler {
public:
    struct TProperty {
        std::function<void(TStream&)> Read, Write;
        bool HasData = false;
    };
    void DefineBinaryProperty(const std::string& name, std::function<void(TStream&)> readData,
                              std::function<void(TStream&)> writeData, bool hasData) override {
        Properties[name] = {std::move(readData), std::move(writeData), hasData};
    }
    std::map<std::string, TProperty> Properties;
};

// "Data" writes and reads the body, which is the file without its header. "DIB" has no writer and
// no data, and reads a whole file. Both reads reproduce the same picture.
TEST(DIBStoredData, DataIsTheBodyAndDIBIsAWholeFileThatIsOnlyRead) {
    TDIB dib;
    FillPattern(dib, 3, 2, 24);
    const TBytes file = SavedFile(dib);
    TRecordingFiler filer;
    dib.DefineProperties(filer);
    ASSERT_EQ(filer.Properties.count("Data"), 1u);
    ASSERT_EQ(filer.Properties.count("DIB"), 1u);
    const auto& data = filer.Properties["Data"];
    const auto& whole = filer.Properties["DIB"];
    EXPECT_TRUE(data.HasData);
    EXPECT_FALSE(whole.HasData);
    EXPECT_FALSE(static_cast<bool>(whole.Write));

    TMemoryStream body;
    data.Write(body);
    EXPECT_EQ(BytesOf(body), TBytes(file.begin() + 14, file.end()));

    TDIB fromData, fromFile;
    TRecordingFiler dataFiler, fileFiler;
    fromData.DefineProperties(dataFiler);
    fromFile.DefineProperties(fileFiler);
    body.SetPosition(0);
    // The body stream is rewound first, since writing left its position at the end.
    dataFiler.Properties["Data"].Read(body);
    fileFiler.Properties["DIB"].Read(*StreamOf(file));
    EXPECT_EQ(SavedFile(fromData), file);
    EXPECT_EQ(SavedFile(fromFile), file);
}

// Calling DIBInitialize twice leaves one "dib" entry. DIBFinalize removes the format, the
// clipboard support and the palette manager, releasing any cached palette, and the next TDIB
// restores the registration.
TEST(DIBRegistration, RegistersOnceAndFinalizeUndoesIt) {
    DIBInitialize();
    DIBInitialize();
    const TPictureFileFormat* format = TPicture::FindFileFormat("dib");
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->Description, "Device Independent Bitmap");
    EXPECT_EQ(format->ClassName, "TDIB");
    EXPECT_TRUE(TPicture::SupportsClipboardFormat(CF_DIB));
    int registered = 0;
    for (const TPictureFileFormat& each : TPicture::FileFormats())
        registered += each.Extension == "dib";
    EXPECT_EQ(registered, 1);

    {
        TDIB dib;
        dib.SetSize(2, 2, 8);
        // Asking for the palette of an 8-bit picture is what brings the palette manager into
        // existence.
        dib.Palette();
        EXPECT_TRUE(PaletteManagerExists());
    }
    const int palettes = LivePaletteCount();
    const TDIBColorTable black = {};
    // Acquires a palette for a 4-entry all-black table, which stays cached after the picture is
    // gone.
    PaletteManager().AcquirePalette(black, 4);  // a palette still cached at shutdown
    EXPECT_EQ(LivePaletteCount(), palettes + 1);
    DIBFinalize();
    EXPECT_EQ(TPicture::FindFileFormat("dib"), nullptr);
    EXPECT_FALSE(TPicture::SupportsClipboardFormat(CF_DIB));
    EXPECT_FALSE(PaletteManagerExists());
    // The palette count is back to its earlier value, so finalizing released the cached palette.
    EXPECT_EQ(LivePaletteCount(), palettes);

    // The next picture brings everything back.
    TDIB later;
    // Constructing a TDIB registered the format again.
    EXPECT_NE(TPicture::FindFileFormat("dib"), nullptr);
    EXPECT_TRUE(later.Empty());
}

}  // namespace
