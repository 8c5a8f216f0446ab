/*
 * Exercises TBitmap from file bytes to drawing. Bitmaps are loaded from files made by
 * TBitmapFileBuilder in every supported layout, saved and reloaded, and checked to refuse bad or
 * oversized files without changing the existing picture. Further tests cover the device form,
 * monochrome, resizing, transparency, assignment, palettes, the clipboard and pixel-format
 * changes. Most tests start from a ReadCases row turned into a builder by BuilderFor: pixel (x, y)
 * holds entry (x + 2y) modulo the row's value list, so the expected colour of any pixel is
 * computed the same way. Saved output is captured by SavedBytes and read field by field at fixed
 * file offsets.
 */
#include "platform/graphics/Bitmap.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Stream.h"
#include "platform/system/Clipboard.h"
#include "platform/graphics/BitmapFileBuilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A stream over built bytes.
class TBytesStream : public TMemoryStream {
public:
    // Rewinds after writing so that LoadFromStream reads from the first byte.
    explicit TBytesStream(const std::vector<uint8_t>& bytes) {
        WriteBuffer(bytes.data(), int64_t(bytes.size()));
        SetPosition(0);
    }
};

// Returns every byte that SaveToStream wrote; an empty bitmap gives an empty vector.
std::vector<uint8_t> SavedBytes(TBitmap& bitmap) {
    TMemoryStream stream;
    bitmap.SaveToStream(stream);
    return {stream.Memory(), stream.Memory() + stream.Size()};
}

// Copying through memcpy avoids an unaligned read straight from the byte vector.
uint32_t Field32(const std::vector<uint8_t>& bytes, size_t offset) {
    uint32_t value;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

void Load(TBitmap& bitmap, const std::vector<uint8_t>& bytes) {
    TBytesStream stream(bytes);
    bitmap.LoadFromStream(stream);
}

// Puts the channels in the colour table's blue, green, red, reserved order.
TRGBQuad QuadOf(TColor color) { return {GetBValue(color), GetGValue(color), GetRValue(color), 0}; }

// Five distinct colours for the indexed cases; the last is not a named colour, so a swapped
// channel would show.
const TColor Palette5[5] = {clRed, clLime, clBlue, clWhite, RGBColor(10, 20, 30)};

// ---- reading every kind of file ----

struct TReadCase {
    const char* Name;
    uint32_t HeaderSize;
    uint16_t BitCount;
    uint32_t Compression;
    std::vector<uint32_t> Masks;
    bool TopDown;
    uint32_t ColorsUsed;
    int TableSize;                  // entries written
    std::vector<uint32_t> Raw;      // pixel values used, cycled over the picture
    std::vector<TColor> Expected;   // their colours
};

// Each row describes one layout: Raw holds the values the builder writes and Expected the colour
// each should read as, matched by index. Without masks, 16 bits are read as 5-5-5, so 0x7C00 is
// red. Bits32Plain sets the top byte of red and still expects clRed. In Header56FieldsScattered
// the last value puts 0x12 in the red mask's top byte, 0x34 in green's bits 4 to 11 and 0x56 in
// blue's bits 16 to 23, which reads as RGB(0x12, 0x34, 0x56).
const TReadCase ReadCases[] = {
    {"Indexed1", 40, 1, BI_RGB, {}, false, 0, 2, {0, 1}, {clRed, clLime}},
    {"Indexed4", 40, 4, BI_RGB, {}, false, 0, 16, {0, 1, 2, 3, 4}, {Palette5, Palette5 + 5}},
    {"Indexed8", 40, 8, BI_RGB, {}, false, 0, 256, {0, 1, 2, 3, 4}, {Palette5, Palette5 + 5}},
    {"Indexed8ColorsUsed5", 40, 8, BI_RGB, {}, false, 5, 5, {0, 1, 2, 3, 4}, {Palette5, Palette5 + 5}},
    {"Indexed8TopDown", 40, 8, BI_RGB, {}, true, 0, 256, {0, 1, 2, 3, 4}, {Palette5, Palette5 + 5}},
    {"Core8", 12, 8, BI_RGB, {}, false, 0, 256, {0, 1, 2, 3, 4}, {Palette5, Palette5 + 5}},
    {"Core24", 12, 24, BI_RGB, {}, false, 0, 0, {0xFF0000, 0x00FF00, 0x0000FF}, {clRed, clLime, clBlue}},
    {"Bits16Plain555", 40, 16, BI_RGB, {}, false, 0, 0, {0x7C00, 0x03E0, 0x001F, 0x7FFF, 0},
     {clRed, clLime, clBlue, clWhite, clBlack}},
    {"Bits16Fields565", 40, 16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, false, 0, 0,
     {0xF800, 0x07E0, 0x001F, 0xFFFF, 0}, {clRed, clLime, clBlue, clWhite, clBlack}},
    {"Bits24", 40, 24, BI_RGB, {}, false, 0, 0, {0xFF0000, 0x00FF00, 0x0000FF, 0x0A141E},
     {clRed, clLime, clBlue, RGBColor(10, 20, 30)}},
    {"Bits24TopDown", 40, 24, BI_RGB, {}, true, 0, 0, {0xFF0000, 0x00FF00, 0x0000FF},
     {clRed, clLime, clBlue}},
    {"Bits32Plain", 40, 32, BI_RGB, {}, false, 0, 0, {0xFFFF0000, 0x0000FF00, 0x000000FF},
     {clRed, clLime, clBlue}},
    {"Bits32FieldsRGBX", 40, 32, BI_BITFIELDS, {0xFF, 0xFF00, 0xFF0000}, false, 0, 0,
     {0x0000FF, 0x00FF00, 0xFF0000}, {clRed, clLime, clBlue}},
    {"Header124Fields", 124, 32, BI_BITFIELDS, {0xFF, 0xFF00, 0xFF0000}, false, 0, 0,
     {0x0000FF, 0x00FF00, 0xFF0000}, {clRed, clLime, clBlue}},
    {"Header108Plain24", 108, 24, BI_RGB, {}, false, 0, 0, {0xFF0000, 0x0000FF}, {clRed, clBlue}},
    {"Bits16FieldsBGR565", 40, 16, BI_BITFIELDS, {0x001F, 0x07E0, 0xF800}, false, 0, 0,
     {0x001F, 0x07E0, 0xF800, 0xFFFF}, {clRed, clLime, clBlue, clWhite}},
    {"Header52FieldsBGR565", 52, 16, BI_BITFIELDS, {0x001F, 0x07E0, 0xF800}, false, 0, 0,
     {0x001F, 0x07E0, 0xF800}, {clRed, clLime, clBlue}},
    {"Header56FieldsScattered", 56, 32, BI_BITFIELDS, {0xFF000000, 0x00000FF0, 0x00FF0000}, false,
     0, 0, {0xFF000000, 0x00000FF0, 0x00FF0000, 0x12000000 | (0x34 << 4) | (0x56 << 16)},
     {clRed, clLime, clBlue, RGBColor(0x12, 0x34, 0x56)}},
    {"Header64Plain8", 64, 8, BI_RGB, {}, false, 0, 256, {0, 1, 2, 3, 4}, {Palette5, Palette5 + 5}},
};

// Table entries past the expected colours get the filler {1, 2, 3, 0}; for example, Indexed4
// writes five Palette5 entries and eleven fillers.
TBitmapFileBuilder BuilderFor(const TReadCase& c, int width = 5, int height = 3) {
    TBitmapFileBuilder builder;
    builder.HeaderSize = c.HeaderSize;
    builder.Width = width;
    builder.Height = c.TopDown ? -height : height;
    builder.BitCount = c.BitCount;
    builder.Compression = c.Compression;
    builder.Masks = c.Masks;
    builder.ColorsUsed = c.ColorsUsed;
    for (int i = 0; i < c.TableSize; ++i)
        builder.Colors.push_back(i < int(c.Expected.size()) ? QuadOf(c.Expected[size_t(i)]) : TRGBQuad{1, 2, 3, 0});
    // The lambda keeps its own copy of Raw, so the builder does not depend on the case after it is
    // returned.
    const auto raw = c.Raw;
    // With five values, pixel (4, 2) gets raw[8 % 5] = raw[3]; y counts from the top, as the
    // builder's Pixel expects.
    builder.Pixel = [raw](int x, int y) { return raw[size_t(x + 2 * y) % raw.size()]; };
    return builder;
}

class BitmapReadTest : public ::testing::TestWithParam<TReadCase> {};

TEST_P(BitmapReadTest, ReadsEveryPixel) {
    const TReadCase& c = GetParam();
    TBitmap bitmap;
    Load(bitmap, BuilderFor(c).Build());
    // Asserted so that the pixel loop below never reads outside a wrongly sized picture.
    ASSERT_EQ(bitmap.Width(), 5);
    ASSERT_EQ(bitmap.Height(), 3);
    EXPECT_EQ(bitmap.HandleType(), bmDIB);
    // The loaded surface keeps the file's own depth rather than a widened one.
    EXPECT_EQ(bitmap.Surface()->BitCount(), c.BitCount);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(bitmap.Pixel(x, y), c.Expected[size_t(x + 2 * y) % c.Expected.size()])
                << x << "," << y;
}

// Reloading the saved bytes must give the same format and pixels, and saving that copy again must
// repeat the same bytes exactly.
TEST_P(BitmapReadTest, WritesWhatItReadsBack) {
    const TReadCase& c = GetParam();
    TBitmap bitmap;
    Load(bitmap, BuilderFor(c).Build());
    const std::vector<uint8_t> saved = SavedBytes(bitmap);
    TBitmap again;
    Load(again, saved);
    EXPECT_EQ(again.PixelFormat(), bitmap.PixelFormat());
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(again.Pixel(x, y), bitmap.Pixel(x, y)) << x << "," << y;
    EXPECT_EQ(SavedBytes(again), saved);
    EXPECT_TRUE(bitmap.Equals(&again));
}

INSTANTIATE_TEST_SUITE_P(AllKinds, BitmapReadTest, ::testing::ValuesIn(ReadCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Saving uses a 40-byte info header after the 14-byte file header, so pixels start at 54 plus the
// table: 2 x 4 = 8 bytes for 1 bit (62), 64 for 4 bits (118), 1024 for 8 bits (1078), and 12 bytes
// of masks for 15 and 16 bits (66). The device form is written as 32 bits.
TEST(Bitmap, WritesTheDocumentedLayout) {
    struct Case {
        const char* Name;
        TPixelFormat Format;
        uint32_t OffBits, Compression, BitCount;
    } cases[] = {
        {"1 bit", pf1bit, 62, BI_RGB, 1},         {"4 bits", pf4bit, 118, BI_RGB, 4},
        {"8 bits", pf8bit, 1078, BI_RGB, 8},      {"15 bits", pf15bit, 66, BI_BITFIELDS, 16},
        {"16 bits", pf16bit, 66, BI_BITFIELDS, 16}, {"24 bits", pf24bit, 54, BI_RGB, 24},
        {"32 bits", pf32bit, 54, BI_RGB, 32},     {"device", pfDevice, 54, BI_RGB, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TBitmap bitmap;
        bitmap.SetPixelFormat(c.Format);
        bitmap.SetSize(3, 2);
        const auto bytes = SavedBytes(bitmap);
        // Width 3 at 24 bits is 72 bits, rounded up to 3 words, which is 12 bytes.
        const uint32_t rowBytes = (3 * c.BitCount + 31) / 32 * 4;
        ASSERT_EQ(bytes.size(), c.OffBits + rowBytes * 2);
        EXPECT_EQ(bytes[0], 'B');
        EXPECT_EQ(bytes[1], 'M');
        // File offsets: 2 file size, 10 pixel offset, 14 header size, 28 bit count, 30
        // compression, 34 image size, 46 colours used; 0 colours used means a full table.
        EXPECT_EQ(Field32(bytes, 2), bytes.size());
        EXPECT_EQ(Field32(bytes, 10), c.OffBits);
        EXPECT_EQ(Field32(bytes, 14), 40u);
        EXPECT_EQ(bytes[28], c.BitCount);
        EXPECT_EQ(Field32(bytes, 30), c.Compression);
        EXPECT_EQ(Field32(bytes, 34), rowBytes * 2);
        EXPECT_EQ(Field32(bytes, 46), 0u) << "colours used";
    }
    TBitmap bitmap;
    bitmap.SetPixelFormat(pf16bit);
    bitmap.SetSize(1, 1);
    const auto bytes = SavedBytes(bitmap);
    // For 16 bits, the 5-6-5 masks follow the 54 header bytes directly.
    EXPECT_EQ(Field32(bytes, 54), 0xF800u);
    EXPECT_EQ(Field32(bytes, 58), 0x7E0u);
    EXPECT_EQ(Field32(bytes, 62), 0x1Fu);
    TBitmap empty;
    EXPECT_TRUE(SavedBytes(empty).empty());
}

TEST(Bitmap, HonoursAPixelOffsetPastTheTableAndRefusesANonsensicalOne) {
    // ReadCases[2] is Indexed8, with a full 256-entry table.
    TReadCase c = ReadCases[2];
    TBitmapFileBuilder builder = BuilderFor(c);
    // Because OffBits is left at -1, the builder points the pixel offset past these six bytes, so
    // the reader must seek to it instead of reading pixels right after the table.
    builder.Gap = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    TBitmap bitmap;
    Load(bitmap, builder.Build());
    EXPECT_EQ(bitmap.Pixel(0, 0), clRed);
    // Pixel (4, 2) holds index (4 + 4) % 5 = 3, which is white.
    EXPECT_EQ(bitmap.Pixel(4, 2), Palette5[(4 + 4) % 5]);
    builder.Gap.clear();
    // Inside the file headers, inside the info header, past the end of the file.
    const std::vector<uint8_t> file = builder.Build();
    // 0 and 20 lie inside the file and info headers, file.size() + 1 and 0x7FFFFFFF lie past the
    // end; each must be refused as invalid rather than cause a read error.
    for (int64_t offBits : {int64_t(0), int64_t(20), int64_t(file.size() + 1), int64_t(0x7FFFFFFF)}) {
        builder.OffBits = offBits;
        TBitmap other;
        TBytesStream stream(builder.Build());
        try {
            other.LoadFromStream(stream);
            ADD_FAILURE() << offBits << " loaded";
        } catch (const EInvalidGraphic& error) {
            EXPECT_EQ(error.Message(), "Bitmap image is not valid") << offBits;
        }
    }
}

// ---- refusing bad files ----

TEST(Bitmap, RefusesBadFiles) {
    // Each case changes a 2 x 2, 24-bit, 40-byte-header default builder. The "colour table cut"
    // file holds only 10 entries while its offset claims a full 1024-byte table, so the table read
    // runs out. 20000 x 20000 x 3 = 1.2e9 bytes is over 1 GiB and cannot be made, while 16000 x
    // 16000 x 4 = 1.024e9 is under 1 GiB, so memory is allowed and the missing pixels give the
    // read error.
    struct Case {
        const char* Name;
        std::function<void(TBitmapFileBuilder&)> Change;
        const char* Expected;  // message; "" for the stream's read error
    } cases[] = {
        {"signature", [](auto& b) { b.Signature = 0x4D43; }, "Bitmap image is not valid"},
        {"header size", [](auto& b) { b.HeaderSize = 100; }, "Bitmap image is not valid"},
        {"2 bits", [](auto& b) { b.BitCount = 2; }, "Bitmap image is not valid"},
        {"run-length", [](auto& b) { b.Compression = BI_RLE8, b.BitCount = 8; }, "Bitmap image is not valid"},
        {"fields on 24 bits", [](auto& b) { b.Compression = BI_BITFIELDS, b.Masks = {1, 2, 4}; }, "Bitmap image is not valid"},
        {"negative width", [](auto& b) { b.Width = -4; }, "Bitmap image is not valid"},
        {"masks overlap", [](auto& b) { b.BitCount = 16, b.Compression = BI_BITFIELDS, b.Masks = {0xF800, 0xFFE0, 0x1F}; }, "Bitmap image is not valid"},
        {"mask empty", [](auto& b) { b.BitCount = 32, b.Compression = BI_BITFIELDS, b.Masks = {0xFF0000, 0, 0xFF}; }, "Bitmap image is not valid"},
        {"mask outside the pixel", [](auto& b) { b.BitCount = 16, b.Compression = BI_BITFIELDS, b.Masks = {0xF800, 0x7E0, 0x10000}; }, "Bitmap image is not valid"},
        {"OS/2 fax coding", [](auto& b) { b.HeaderSize = 64, b.BitCount = 16, b.Compression = BI_BITFIELDS; }, "Bitmap image is not valid"},
        {"too many colours", [](auto& b) { b.BitCount = 8, b.ColorsUsed = 257; }, "Bitmap image is not valid"},
        {"core 32 bits", [](auto& b) { b.HeaderSize = 12, b.BitCount = 32; }, "Bitmap image is not valid"},
        {"pixels cut", [](auto& b) { b.CutBytes = 1; }, ""},
        {"colour table cut", [](auto& b) { b.BitCount = 8, b.Colors.resize(10), b.OffBits = 54 + 1024; }, ""},
        {"over 1 GiB", [](auto& b) { b.Width = 20000, b.Height = 20000, b.CutBytes = 20000 * 20000 * 3; }, "Bitmap cannot be made"},
        {"largest sizes", [](auto& b) { b.Width = 0x7FFFFFFF, b.Height = -0x7FFFFFFF, b.BitCount = 32, b.CutBytes = 0; }, "Bitmap cannot be made"},
        {"just under 1 GiB, missing", [](auto& b) { b.Width = 16000, b.Height = 16000, b.BitCount = 32, b.CutBytes = 16000 * 16000 * 4; }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TBitmapFileBuilder builder;
        builder.Width = 2;
        builder.Height = 2;
        c.Change(builder);
        // Huge pictures are described, not built: only their headers are made.
        if (builder.Width < 0 || int64_t(builder.Width) * std::abs(int64_t(builder.Height)) > 1000000)
            builder.Pixel = nullptr;
        std::vector<uint8_t> bytes;
        if (builder.Pixel) {
            bytes = builder.Build();
        } else {
            // Builds a 1 x 1 file and then writes the real width and height into it, so the file
            // claims a huge picture but holds a single pixel.
            TBitmapFileBuilder header = builder;
            header.Width = 1, header.Height = 1, header.CutBytes = 0;
            header.Pixel = [](int, int) { return 0u; };
            bytes = header.Build();
            // Offsets 18 and 22 are biWidth and biHeight, 14 bytes of file header plus 4 and 8
            // into the info header.
            std::memcpy(bytes.data() + 18, &builder.Width, 4);
            std::memcpy(bytes.data() + 22, &builder.Height, 4);
        }
        TBitmap bitmap;
        // A known 1 x 1 red picture, which must survive each failed load.
        bitmap.SetSize(1, 1);
        bitmap.Canvas().Brush.Color = clRed;
        bitmap.Canvas().FillRect(Rect(0, 0, 1, 1));
        TBytesStream stream(bytes);
        try {
            bitmap.LoadFromStream(stream);
            ADD_FAILURE() << "no error";
        } catch (const EReadError& error) {
            // A read error is right only for cases that expect ""; otherwise the message is
            // printed.
            EXPECT_STREQ(c.Expected, "") << error.Message();
            EXPECT_EQ(error.Message(), "Stream read error");
        } catch (const EInvalidGraphic& error) {
            EXPECT_EQ(error.Message(), c.Expected);
        } catch (const EOutOfResources& error) {
            EXPECT_EQ(error.Message(), c.Expected);
        }
        EXPECT_EQ(bitmap.Width(), 1) << "unchanged after a failed read";
        EXPECT_EQ(bitmap.Pixel(0, 0), clRed);
    }
}

TEST(Bitmap, ZeroSizedFilesGiveEmptyBitmaps) {
    // As a frame of width or height 0 is built: header and colour table, no pixels.
    for (auto [width, height] : {std::pair{0, 3}, std::pair{4, 0}, std::pair{0, 0}}) {
        // ReadCases[1] keeps its header and colour table, while the zero size leaves no pixel
        // bytes.
        TBitmapFileBuilder builder = BuilderFor(ReadCases[1]);
        builder.Width = width;
        builder.Height = height;
        TBitmap bitmap;
        // Starts from 2 x 2, so the load must replace a size that already exists.
        bitmap.SetSize(2, 2);
        Load(bitmap, builder.Build());
        EXPECT_TRUE(bitmap.Empty());
        // The given width and height are kept even though there is no surface and saving writes
        // nothing.
        EXPECT_EQ(bitmap.Width(), width);
        EXPECT_EQ(bitmap.Height(), height);
        EXPECT_EQ(bitmap.Surface(), nullptr);
        EXPECT_TRUE(SavedBytes(bitmap).empty());
    }
}

TEST(Bitmap, ShortStreamsFailWithTheReadError) {
    const std::vector<uint8_t> whole = BuilderFor(ReadCases[2]).Build();
    // The cuts fall inside the file header (5), at its end (14), inside the info header (30),
    // before the table (54), inside the 1024-byte table (500) and one byte before the end.
    for (size_t length : {size_t(0), size_t(5), size_t(14), size_t(30), size_t(54), size_t(500), whole.size() - 1}) {
        TBitmap bitmap;
        EXPECT_THROW(Load(bitmap, std::vector<uint8_t>(whole.begin(), whole.begin() + long(length))),
                     EReadError) << length;
    }
}

// ---- the device-dependent form ----

TEST(Bitmap, DeviceFormKeepsIndexedPixelsUntilTheCanvasDraws) {
    TBitmap bitmap;
    // Loads the 8-bit indexed picture; the reference copy keeps the DIB form for comparison.
    Load(bitmap, BuilderFor(ReadCases[2]).Build());
    TBitmap reference;
    reference.Assign(&bitmap);

    // Switching to bmDDB reports pfDevice, and Describe reports 32 bits and no section, while the
    // surface itself stays 8 bits.
    bitmap.SetHandleType(bmDDB);
    EXPECT_EQ(bitmap.PixelFormat(), pfDevice);
    EXPECT_EQ(bitmap.Surface()->BitCount(), 8) << "still compact";
    const TBitmapDescription description = bitmap.Describe();
    EXPECT_FALSE(description.IsSection);
    EXPECT_EQ(description.BitsPerPixel, 32);
    EXPECT_EQ(description.Width, 5);

    // Drawing from either form gives the same colours.
    auto fromDevice = TSurface::Create(5, 3, 24);
    auto fromDIB = TSurface::Create(5, 3, 24);
    // Each source is drawn through its own memory DC onto a separate 24-bit target.
    for (const auto& [source, target] : {std::pair{&bitmap, fromDevice.get()}, std::pair{&reference, fromDIB.get()}}) {
        TCanvas canvas;
        auto dc = CreateMemoryDC();
        dc->SelectSurface(target);
        canvas.SetHandle(dc.get());
        canvas.Draw(0, 0, source);
    }
    // The two drawn results must match byte for byte.
    EXPECT_EQ(std::memcmp(fromDevice->Bits(), fromDIB->Bits(), size_t(fromDIB->ImageSize())), 0);

    // Written at 32 bits without widening the bitmap itself.
    EXPECT_EQ(SavedBytes(bitmap)[28], 32);
    // Saving wrote 32 bits but left the surface at 8.
    EXPECT_EQ(bitmap.Surface()->BitCount(), 8);

    // Drawing through the canvas widens the surface to 32 bits; every pixel other than the filled
    // one keeps its old colour.
    bitmap.Canvas().Brush.Color = clYellow;
    bitmap.Canvas().FillRect(Rect(0, 0, 1, 1));
    EXPECT_EQ(bitmap.Surface()->BitCount(), 32) << "widened by drawing";
    EXPECT_EQ(bitmap.Pixel(0, 0), clYellow);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            if (x || y) {
                EXPECT_EQ(bitmap.Pixel(x, y), reference.Pixel(x, y));
            }
}

TEST(Bitmap, MonochromeBitmaps) {
    TBitmap bitmap;
    // ReadCases[0] is 1 bit with a red and lime table, and a 1-bit picture reports monochrome
    // anyway.
    Load(bitmap, BuilderFor(ReadCases[0]).Build());
    EXPECT_TRUE(bitmap.Monochrome());
    bitmap.SetHandleType(bmDDB);
    EXPECT_EQ(bitmap.Describe().BitsPerPixel, 1);
    // The surface is widened to 32 bits while the DDB form is kept; pixel (1, 0) is index 1, which
    // is lime.
    bitmap.SetMonochrome(false);
    EXPECT_FALSE(bitmap.Monochrome());
    EXPECT_EQ(bitmap.HandleType(), bmDDB);
    EXPECT_EQ(bitmap.Surface()->BitCount(), 32);
    EXPECT_EQ(bitmap.Pixel(1, 0), clLime);

    TBitmap colour;
    // ReadCases[7] is 16-bit 5-5-5: pixel (3, 0) is white and (2, 0) is blue.
    Load(colour, BuilderFor(ReadCases[7]).Build());
    colour.SetMonochrome(true);
    EXPECT_TRUE(colour.Monochrome());
    EXPECT_EQ(colour.PixelFormat(), pf1bit);
    EXPECT_EQ(colour.Pixel(3, 0), clWhite);  // white stays white
    EXPECT_EQ(colour.Pixel(2, 0), clBlack);  // blue is nearer black
}

// ---- size ----

TEST(Bitmap, ResizingKeepsPixelsAndFillsNewAreaWithTheBrush) {
    TBitmap bitmap;
    // Pixel (4, 2) holds Expected[8 % 4], which is red; after the resize, the new columns 5 and 6
    // and row 3 take the fuchsia brush.
    Load(bitmap, BuilderFor(ReadCases[9]).Build());  // 5 x 3, 24 bits
    const TColor corner = bitmap.Pixel(4, 2);
    bitmap.Canvas().Brush.Color = clFuchsia;
    bitmap.SetWidth(7);
    bitmap.SetHeight(4);
    ASSERT_EQ(bitmap.Width(), 7);
    ASSERT_EQ(bitmap.Height(), 4);
    EXPECT_EQ(bitmap.Pixel(4, 2), corner);
    EXPECT_EQ(bitmap.Pixel(5, 0), clFuchsia);
    EXPECT_EQ(bitmap.Pixel(0, 3), clFuchsia);
    EXPECT_EQ(bitmap.PixelFormat(), pf24bit);
    // Shrinking keeps the top-left pixels: (1, 1) is index 3, which is RGB(10, 20, 30), and (2, 0)
    // is now outside, so it reads clNone.
    bitmap.SetSize(2, 2);
    EXPECT_EQ(bitmap.Pixel(1, 1), RGBColor(10, 20, 30));
    EXPECT_EQ(bitmap.Pixel(0, 0), clRed);
    EXPECT_EQ(bitmap.Pixel(2, 0), clNone);

    // A zero width drops the surface entirely.
    bitmap.SetWidth(0);
    EXPECT_TRUE(bitmap.Empty());
    EXPECT_EQ(bitmap.Surface(), nullptr);
}

TEST(Bitmap, ASizeThatCannotBeMadeChangesNothing) {
    TBitmap bitmap;
    bitmap.SetSize(2, 2);
    try {
        // 40000 x 40000 x 3 bytes is too large, so the old 2 x 2 surface must remain.
        bitmap.SetSize(40000, 40000);  // 4.8 GB at 24 bits
        ADD_FAILURE() << "no error";
    } catch (const EOutOfResources& error) {
        EXPECT_EQ(error.Message(), "Bitmap cannot be made");
    }
    EXPECT_EQ(bitmap.Width(), 2);
    EXPECT_EQ(bitmap.Height(), 2);
    EXPECT_EQ(bitmap.Surface()->Width(), 2);
}

TEST(Bitmap, WidthAndHeightCanBeSetOneAfterTheOther) {
    TBitmap bitmap;
    bitmap.Canvas().Brush.Color = clFuchsia;
    // A width alone makes no picture; once the height is set, a 3 x 2 surface is filled with the
    // brush, and x = 3 lies outside it.
    bitmap.SetWidth(3);
    EXPECT_TRUE(bitmap.Empty());
    bitmap.SetHeight(2);
    ASSERT_FALSE(bitmap.Empty());
    EXPECT_EQ(bitmap.Pixel(2, 1), clFuchsia);
    EXPECT_EQ(bitmap.Pixel(3, 1), clNone);
}

TEST(Bitmap, ResizingAnIndexedBitmapKeepsItsTable) {
    TBitmap bitmap;
    // ReadCases[1] is 4 bits; pixel (4, 1) is index (4 + 2) % 5 = 1, which is lime, and the blue
    // fill for the new column is drawn while the surface stays at 4 bits.
    Load(bitmap, BuilderFor(ReadCases[1]).Build());  // 4 bits
    bitmap.Canvas().Brush.Color = clBlue;
    bitmap.SetWidth(6);
    EXPECT_EQ(bitmap.Surface()->BitCount(), 4);
    EXPECT_EQ(bitmap.Pixel(4, 1), Palette5[(4 + 2) % 5]);
    EXPECT_EQ(bitmap.Pixel(5, 1), clBlue);
}

// ---- transparency ----

TEST(Bitmap, TransparentColourAndTransparentDrawing) {
    TBitmap bitmap;
    // In automatic mode the transparent colour is the bottom-left pixel, (0, 2), whose index is 4,
    // giving RGB(10, 20, 30).
    Load(bitmap, BuilderFor(ReadCases[2]).Build());
    EXPECT_EQ(bitmap.TransparentMode(), tmAuto);
    EXPECT_EQ(bitmap.TransparentColor(), bitmap.Pixel(0, 2)) << "bottom-left";
    bitmap.SetTransparentColor(clLime);
    EXPECT_EQ(bitmap.TransparentMode(), tmFixed);
    EXPECT_EQ(bitmap.TransparentColor(), clLime);

    bitmap.SetTransparent(true);
    auto target = TSurface::Create(5, 3, 24);
    auto dc = CreateMemoryDC();
    dc->SelectSurface(target.get());
    // A grey background shows through wherever a lime pixel is skipped.
    FillRect(dc.get(), 0, 0, 5, 3, clGray);
    TCanvas canvas;
    canvas.SetHandle(dc.get());
    canvas.Draw(0, 0, &bitmap);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(target->PixelColor(x, y), bitmap.Pixel(x, y) == clLime ? clGray : bitmap.Pixel(x, y));

    // clDefault switches back to automatic mode; an empty bitmap has no transparent colour and
    // reports clNone.
    bitmap.SetTransparentColor(clDefault);
    EXPECT_EQ(bitmap.TransparentMode(), tmAuto);
    EXPECT_EQ(TBitmap().TransparentColor(), clNone);
}

// ---- copies, palettes, clipboard ----

class TOtherGraphic : public TGraphic {
public:
    // A minimal graphic of another class, whose name must appear in the error message from Assign.
    std::string ClassName() const override { return "TOtherGraphic"; }
    bool GetEmpty() override { return false; }
    int GetWidth() override { return 1; }
    int GetHeight() override { return 1; }
    void SetWidth(int) override {}
    void SetHeight(int) override {}
    void Draw(TCanvas&, const TRect&) override {}
    void LoadFromStream(TStream&) override {}
    void SaveToStream(TStream&) override {}
};

TEST(Bitmap, AssignCopiesAndEmpties) {
    TBitmap source;
    Load(source, BuilderFor(ReadCases[2]).Build());
    source.SetTransparentColor(clBlue);
    TBitmap copy;
    // The copy takes the transparent colour and the 8-bit format; filling it yellow must leave the
    // source red.
    copy.Assign(&source);
    EXPECT_EQ(copy.TransparentColor(), clBlue);
    EXPECT_EQ(copy.PixelFormat(), pf8bit);
    copy.Canvas().Brush.Color = clYellow;
    copy.Canvas().FillRect(Rect(0, 0, 5, 3));
    EXPECT_EQ(source.Pixel(0, 0), clRed) << "copies do not share pixels";
    // Assigning null empties the bitmap instead of raising an error.
    copy.Assign(nullptr);
    EXPECT_TRUE(copy.Empty());
    EXPECT_EQ(copy.Width(), 0);

    TOtherGraphic other;
    try {
        copy.Assign(&other);
        ADD_FAILURE() << "no error";
    } catch (const EConvertError& error) {
        EXPECT_EQ(error.Message(), "Cannot assign a TOtherGraphic to a TBitmap");
    }
}

TEST(Bitmap, PaletteIsOwnedAndFollowsTheTable) {
    // Counting live palettes before and after the scope shows that every palette the bitmaps made
    // is freed.
    const int before = LivePaletteCount();
    {
        TBitmap bitmap;
        Load(bitmap, BuilderFor(ReadCases[1]).Build());
        const HPALETTE palette = bitmap.GetPalette();
        ASSERT_NE(palette, 0u);
        EXPECT_EQ(bitmap.GetPalette(), palette);
        EXPECT_EQ(PaletteSize(palette), 16);
        TPaletteEntry entry;
        // Entry 2 of the ReadCases[1] table is blue.
        GetPaletteEntries(palette, 2, 1, &entry);
        EXPECT_EQ(entry.peBlue, 255);

        const TPaletteEntry grey[2] = {{50, 50, 50, 0}, {60, 60, 60, 0}};
        const HPALETTE mine = CreatePalette(grey, 2);
        // SetPalette copies the caller's colours: the caller's handle keeps 2 entries and can be
        // deleted, index 0 becomes grey 50, and the bitmap's own palette still has 16 entries.
        bitmap.SetPalette(mine);
        EXPECT_EQ(PaletteSize(mine), 2) << "the handle stays the caller's";
        DeletePalette(mine);
        EXPECT_TRUE(bitmap.PaletteModified());
        EXPECT_EQ(bitmap.Pixel(0, 0), RGBColor(50, 50, 50));
        EXPECT_EQ(PaletteSize(bitmap.GetPalette()), 16);

        TBitmap deep;
        Load(deep, BuilderFor(ReadCases[9]).Build());
        // A 24-bit picture has no palette and returns 0.
        EXPECT_EQ(deep.GetPalette(), 0u);
    }
    EXPECT_EQ(LivePaletteCount(), before);
}

TEST(Bitmap, DescribesSections) {
    TBitmap bitmap;
    // A loaded 16-bit 5-6-5 bitmap is described as a section with a 40-byte header and its masks;
    // an empty bitmap is described as no section.
    Load(bitmap, BuilderFor(ReadCases[8]).Build());  // 16 bits 5-6-5
    const TBitmapDescription description = bitmap.Describe();
    EXPECT_TRUE(description.IsSection);
    EXPECT_EQ(description.BitsPerPixel, 16);
    EXPECT_EQ(description.Header.biSize, 40u);
    EXPECT_EQ(description.Header.biCompression, BI_BITFIELDS);
    EXPECT_EQ(description.Masks[0], 0xF800u);
    EXPECT_EQ(description.Masks[1], 0x7E0u);
    EXPECT_EQ(bitmap.PixelFormat(), pf16bit);
    EXPECT_FALSE(TBitmap().Describe().IsSection);
}

TEST(Bitmap, ClipboardRoundTrip) {
    TBitmap bitmap;
    Load(bitmap, BuilderFor(ReadCases[1]).Build());
    uint16_t format = 0;
    HGLOBAL data = 0;
    // Starts at 1 so that the check below shows the palette output really gets written as 0.
    HPALETTE palette = 1;
    bitmap.SaveToClipboardFormat(format, data, palette);
    EXPECT_EQ(format, CF_BITMAP);
    EXPECT_EQ(palette, 0u);
    ASSERT_NE(data, 0u);
    const auto file = SavedBytes(bitmap);
    // The clipboard data is the saved file without its 14-byte file header.
    ASSERT_EQ(GlobalSize(data), file.size() - 14) << "a packed picture: the file without its header";
    EXPECT_EQ(std::memcmp(GlobalLock(data), file.data() + 14, file.size() - 14), 0);
    GlobalUnlock(data);

    TBitmap pasted;
    pasted.LoadFromClipboardFormat(format, data, 0);
    // Loading must leave the memory unlocked, and it must rebuild the same file bytes.
    EXPECT_EQ(GlobalLockCount(data), 0);
    EXPECT_EQ(SavedBytes(pasted), file);
    GlobalFree(data);

    // An unknown format and CF_DIB with no data are both refused as invalid.
    EXPECT_THROW(pasted.LoadFromClipboardFormat(0xC123, 0, 0), EInvalidGraphic);
    EXPECT_THROW(pasted.LoadFromClipboardFormat(CF_DIB, 0, 0), EInvalidGraphic);
}

TEST(Bitmap, PixelFormatConversions) {
    TBitmap bitmap;
    Load(bitmap, BuilderFor(ReadCases[9]).Build());  // 24 bits
    // Going from 24 bits to 8 bits uses a default table that holds red; the later formats keep
    // lime at (1, 0) and blue at (2, 0), and pfDevice switches to the DDB form.
    bitmap.SetPixelFormat(pf8bit);
    EXPECT_EQ(bitmap.Surface()->BitCount(), 8);
    EXPECT_EQ(bitmap.Pixel(0, 0), clRed) << "in the default table";
    bitmap.SetPixelFormat(pf32bit);
    EXPECT_EQ(bitmap.PixelFormat(), pf32bit);
    EXPECT_EQ(bitmap.Pixel(1, 0), clLime);
    bitmap.SetPixelFormat(pf15bit);
    EXPECT_EQ(bitmap.PixelFormat(), pf15bit);
    EXPECT_EQ(bitmap.Pixel(2, 0), clBlue);
    bitmap.SetPixelFormat(pfDevice);
    EXPECT_EQ(bitmap.HandleType(), bmDDB);
}

TEST(Bitmap, DrawingThroughTheCanvasSignalsAChange) {
    TBitmap bitmap;
    bitmap.SetSize(2, 2);
    int changes = 0;
    bitmap.OnChange = [&](TPersistent*) { ++changes; };
    // Clears the flag after SetSize, so the one FillRect must give exactly one change and set
    // Modified again.
    bitmap.SetModified(false);
    bitmap.Canvas().FillRect(Rect(0, 0, 1, 1));
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(bitmap.Modified());
}

} // namespace
