// The raster is checked pixel by pixel: a tiny per-pixel model of nearest-pixel drawing (the
// mapping stated in Raster.h) against the row kernels and their fast paths, plus hand-worked
// values for the conversions the model cannot check by itself.
#include "platform/graphics/Raster.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Masks for 16-bit pixels, red in the highest field; they go to TSurface::Create and, for
// BI_BITFIELDS, into packed DIBs.
constexpr uint32_t Masks555[3] = {0x7C00, 0x3E0, 0x1F};
constexpr uint32_t Masks565[3] = {0xF800, 0x7E0, 0x1F};
// Swaps red and blue against the default 32-bit layout, so channel placement must follow the masks
// rather than a fixed byte order.
constexpr uint32_t MasksRGBX[3] = {0xFF, 0xFF00, 0xFF0000};  // red in the low byte
// Every destination starts filled with this colour, so pixels a drawing must leave alone can be
// told apart.
constexpr TColor Background = 0x123456;

// Raw pixel values, written the way the Windows layout stores them.
void SetRaw(TSurface& surface, int x, int y, uint32_t value) {
    // Writes index or packed values directly, bypassing the surface's colour conversion.
    uint8_t* row = surface.ScanLine(y);
    switch (surface.BitCount()) {
    // In 1-bit rows the leftmost pixel is the most significant bit; the mask clears only that bit,
    // so neighbouring pixels survive.
    case 1: row[x / 8] = uint8_t((row[x / 8] & ~(0x80 >> (x % 8))) | ((value & 1) << (7 - x % 8))); break;
    // In 4-bit rows the even pixel takes the high nibble and the odd pixel the low one.
    case 4: row[x / 2] = uint8_t(x % 2 ? (row[x / 2] & 0xF0) | (value & 0xF) : (row[x / 2] & 0x0F) | (value << 4)); break;
    case 8: row[x] = uint8_t(value); break;
    // memcpy takes the first 2, 3 or 4 bytes of value, which on a little-endian host are its low
    // bytes, stored low byte first.
    case 16: std::memcpy(row + 2 * x, &value, 2); break;
    case 24: std::memcpy(row + 3 * x, &value, 3); break;
    default: std::memcpy(row + 4 * x, &value, 4); break;
    }
}

uint32_t GetRaw(const TSurface& surface, int x, int y) {
    const uint8_t* row = surface.ScanLine(y);
    // Starts at zero so that, for 16 and 24 bits, the bytes memcpy does not fill stay clear.
    uint32_t value = 0;
    switch (surface.BitCount()) {
    case 1: return (row[x / 8] >> (7 - x % 8)) & 1;
    case 4: return x % 2 ? row[x / 2] & 0xF : row[x / 2] >> 4;
    case 8: return row[x];
    case 16: std::memcpy(&value, row + 2 * x, 2); return value;
    case 24: std::memcpy(&value, row + 3 * x, 3); return value;
    default: std::memcpy(&value, row + 4 * x, 4); return value;
    }
}

// Always returns 256 entries. The first count entries get colours computed from the index, with
// the arithmetic wrapping in uint8_t, and the rest stay black with a zero reserved byte.
std::vector<TRGBQuad> DistinctTable(int count) {
    std::vector<TRGBQuad> table(256, TRGBQuad{0, 0, 0, 0});
    for (int i = 0; i < count; ++i)
        table[size_t(i)] = {uint8_t(i * 37 + 11), uint8_t(i * 91 + 3), uint8_t(255 - i * 13), 0};
    return table;
}

// A pixel layout for parameterised tests: a bit depth plus masks, which are null for the default
// layout.
struct TSourceFormat {
    const char* Name;
    int BitCount;
    const uint32_t* Masks;
};

// A source surface with a different value in (nearly) every pixel.
std::unique_ptr<TSurface> MakeSource(const TSourceFormat& format, int width, int height) {
    // Only 1-, 4- and 8-bit surfaces get 2, 16 or 256 filled entries; direct-colour formats
    // receive an all-black table they do not use.
    const auto table = DistinctTable(format.BitCount <= 8 ? 1 << format.BitCount : 0);
    auto surface = TSurface::Create(width, height, format.BitCount, format.Masks, table.data(), 256);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            SetRaw(*surface, x, y, uint32_t(x * 2654435761u + y * 40503u + 7) >> 3);
    return surface;
}

std::unique_ptr<TSurface> MakeFilled(int width, int height, int bitCount, TColor color,
                                     const uint32_t* masks = nullptr) {
    const auto table = DistinctTable(bitCount <= 8 ? 1 << bitCount : 0);
    auto surface = TSurface::Create(width, height, bitCount, masks, table.data(), 256);
    // Unlike MakeSource, this goes through SetPixelColor, so each pixel stores the nearest colour
    // the format can show.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            surface->SetPixelColor(x, y, color);
    return surface;
}

// One drawing call: destination origin and size, then source origin and size, any of which may lie
// partly or wholly outside its surface.
struct TGeometry {
    const char* Name;
    int DstX, DstY, DstWidth, DstHeight, SrcX, SrcY, SrcWidth, SrcHeight;
};

// What nearest-pixel drawing must leave at (x, y) of the destination.
TColor ModelPixel(const TSurface& before, const TSurface& src, const TGeometry& g, int x, int y,
                  const TSurface& dst, TColor transparent = clNone) {
    // i and j are offsets inside the destination rectangle; outside that rectangle a pixel must
    // stay as it was.
    const int i = x - g.DstX, j = y - g.DstY;
    if (i < 0 || j < 0 || i >= g.DstWidth || j >= g.DstHeight)
        return before.PixelColor(x, y);
    // Source index = origin + floor(index × source size / destination size), computed in 64 bits.
    // For example, StretchDown maps i = 3 of 4 across 9 pixels to 27 / 4 = 6.
    const int sx = g.SrcX + int(int64_t(i) * g.SrcWidth / g.DstWidth);
    const int sy = g.SrcY + int(int64_t(j) * g.SrcHeight / g.DstHeight);
    // When the mapped source pixel lies outside the source surface, the destination pixel stays
    // unchanged instead of being clamped to the edge.
    if (sx < 0 || sy < 0 || sx >= src.Width() || sy >= src.Height())
        return before.PixelColor(x, y);
    const TColor color = src.PixelColor(sx, sy);
    if (color == transparent)
        return before.PixelColor(x, y);
    // The written colour is what the destination can represent, so the expectation also goes
    // through the destination's NearestColor.
    return dst.NearestColor(color);
}

void ExpectMatchesModel(const TSurface& before, const TSurface& src, const TGeometry& g,
                        const TSurface& dst, TColor transparent = clNone) {
    // Every mismatch is counted, but only the first five are reported in detail.
    int mismatches = 0;
    for (int y = 0; y < dst.Height(); ++y)
        for (int x = 0; x < dst.Width(); ++x) {
            const TColor expected = ModelPixel(before, src, g, x, y, dst, transparent);
            if (dst.PixelColor(x, y) != expected && ++mismatches <= 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << std::hex
                              << dst.PixelColor(x, y) << " instead of " << expected;
        }
    EXPECT_EQ(mismatches, 0);
}

// Each depth and mask layout appears once; RasterDestinationTest uses this list as both sources
// and destinations.
const TSourceFormat SourceFormats[] = {
    {"Indexed1", 1, nullptr},     {"Indexed4", 4, nullptr},   {"Indexed8", 8, nullptr},
    {"Bits16_555", 16, Masks555}, {"Bits16_565", 16, Masks565}, {"Bits24", 24, nullptr},
    {"Bits32", 32, nullptr},      {"Bits32_RGBX", 32, MasksRGBX},
};

// Source 9 x 7 onto a destination of 20 x 12.
const TGeometry Geometries[] = {
    {"OneToOne", 3, 2, 9, 7, 0, 0, 9, 7},
    {"OneToOnePart", 1, 1, 5, 4, 3, 2, 5, 4},
    {"StretchUp", 1, 1, 17, 10, 0, 0, 9, 7},
    {"StretchDown", 2, 2, 4, 3, 0, 0, 9, 7},
    {"StretchPart", 0, 0, 20, 12, 2, 1, 5, 4},
    {"ClipDstLeft", -3, 1, 9, 7, 0, 0, 9, 7},
    {"ClipDstTop", 1, -4, 9, 7, 0, 0, 9, 7},
    {"ClipDstRight", 15, 1, 9, 7, 0, 0, 9, 7},
    {"ClipDstBottom", 1, 8, 9, 7, 0, 0, 9, 7},
    {"ClipSrcLeft", 2, 2, 9, 7, -3, 0, 9, 7},
    {"ClipSrcTop", 2, 2, 9, 7, 0, -2, 9, 7},
    {"ClipSrcRight", 2, 2, 9, 7, 4, 0, 9, 7},
    {"ClipSrcBottom", 2, 2, 9, 7, 0, 3, 9, 7},
    {"StretchClipEverywhere", -5, -3, 30, 20, -2, -1, 12, 9},
    {"ShrinkClipEverywhere", -1, -1, 6, 5, -4, -3, 16, 12},
    {"EntirelyOutside", 25, 0, 9, 7, 0, 0, 9, 7},
    {"SourceOutside", 0, 0, 9, 7, 9, 0, 9, 7},
};

// Runs every source format against every geometry, 8 × 17 cases in all.
class RasterDrawTest : public ::testing::TestWithParam<std::tuple<TSourceFormat, TGeometry>> {};

TEST_P(RasterDrawTest, MatchesNearestPixelModelOn24Bits) {
    const auto& [format, geometry] = GetParam();
    auto src = MakeSource(format, 9, 7);
    auto dst = MakeFilled(20, 12, 24, Background);
    // An untouched copy, so the model knows what each pixel held before drawing.
    auto before = dst->Clone();
    ASSERT_TRUE(StretchSurface(*dst, geometry.DstX, geometry.DstY, geometry.DstWidth,
                               geometry.DstHeight, *src, geometry.SrcX, geometry.SrcY,
                               geometry.SrcWidth, geometry.SrcHeight, SRCCOPY));
    ExpectMatchesModel(*before, *src, geometry, *dst);
}

TEST_P(RasterDrawTest, LeavesOutTheTransparentColour) {
    const auto& [format, geometry] = GetParam();
    auto src = MakeSource(format, 9, 7);
    // The colour at (1, 1) becomes transparent, so every source pixel with that colour, not just
    // that one pixel, must be skipped.
    const TColor transparent = src->PixelColor(1, 1);
    auto dst = MakeFilled(20, 12, 24, Background);
    auto before = dst->Clone();
    ASSERT_TRUE(TransparentStretchSurface(*dst, geometry.DstX, geometry.DstY, geometry.DstWidth,
                                          geometry.DstHeight, *src, geometry.SrcX, geometry.SrcY,
                                          geometry.SrcWidth, geometry.SrcHeight, transparent));
    ExpectMatchesModel(*before, *src, geometry, *dst, transparent);
}

INSTANTIATE_TEST_SUITE_P(
    AllSourcesAndShapes, RasterDrawTest,
    ::testing::Combine(::testing::ValuesIn(SourceFormats), ::testing::ValuesIn(Geometries)),
    [](const auto& info) {
        // Names such as Indexed4_ClipSrcLeft join the format name and the geometry name.
        return std::string(std::get<0>(info.param).Name) + "_" + std::get<1>(info.param).Name;
    });

// The same model for every destination format: colours become what the destination can show.
class RasterDestinationTest : public ::testing::TestWithParam<std::tuple<TSourceFormat, TSourceFormat>> {};

TEST_P(RasterDestinationTest, ConvertsToTheDestinationFormat) {
    const auto& [srcFormat, dstFormat] = GetParam();
    auto src = MakeSource(srcFormat, 9, 7);
    auto dst = MakeFilled(20, 12, dstFormat.BitCount, Background, dstFormat.Masks);
    auto before = dst->Clone();
    // OneToOne, StretchUp and StretchClipEverywhere in turn. Each draws over the previous result,
    // so before is re-cloned after every step.
    for (const TGeometry& geometry : {Geometries[0], Geometries[2], Geometries[13]}) {
        SCOPED_TRACE(geometry.Name);
        ASSERT_TRUE(StretchSurface(*dst, geometry.DstX, geometry.DstY, geometry.DstWidth,
                                   geometry.DstHeight, *src, geometry.SrcX, geometry.SrcY,
                                   geometry.SrcWidth, geometry.SrcHeight, SRCCOPY));
        ExpectMatchesModel(*before, *src, geometry, *dst);
        before = dst->Clone();
    }
}

INSTANTIATE_TEST_SUITE_P(
    AllPairs, RasterDestinationTest,
    ::testing::Combine(::testing::ValuesIn(SourceFormats), ::testing::ValuesIn(SourceFormats)),
    [](const auto& info) {
        // Names such as Bits24_onto_Indexed1, with the source first.
        return std::string(std::get<0>(info.param).Name) + "_onto_" + std::get<1>(info.param).Name;
    });

TEST(Raster, StretchTakesSourcePixelAtIndexTimesRatio) {
    // 4 x 1 source onto 2 x 1 takes pixels 0 and 2; onto 8 x 1 each pixel twice.
    auto src = TSurface::Create(4, 1, 24);
    const TColor colors[] = {clRed, clLime, clBlue, clYellow};
    for (int x = 0; x < 4; ++x)
        src->SetPixelColor(x, 0, colors[x]);
    auto narrow = TSurface::Create(2, 1, 24);
    // At a ratio of 4/2, destination pixel 1 takes source 1 × 4 / 2 = 2, which is blue.
    StretchSurface(*narrow, 0, 0, 2, 1, *src, 0, 0, 4, 1, SRCCOPY);
    EXPECT_EQ(narrow->PixelColor(0, 0), clRed);
    EXPECT_EQ(narrow->PixelColor(1, 0), clBlue);
    auto wide = TSurface::Create(8, 1, 24);
    StretchSurface(*wide, 0, 0, 8, 1, *src, 0, 0, 4, 1, SRCCOPY);
    // Onto 8 pixels, destination x takes source x × 4 / 8 = x / 2.
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(wide->PixelColor(x, 0), colors[x / 2]) << x;
}

TEST(Raster, RowsAreBottomUpAndPadded) {
    auto surface = TSurface::Create(3, 2, 24);
    ASSERT_TRUE(surface);
    // 3 pixels × 3 bytes = 9, rounded up to a multiple of 4 gives 12.
    EXPECT_EQ(surface->RowBytes(), 12);
    surface->SetPixelColor(0, 0, RGBColor(1, 2, 3));  // the top row is the last in memory
    // The bytes are stored blue, green, red, so RGB (1, 2, 3) appears as 3, 2, 1 at the start of
    // the second stored row.
    EXPECT_EQ(surface->Bits()[12], 3);
    EXPECT_EQ(surface->Bits()[13], 2);
    EXPECT_EQ(surface->Bits()[14], 1);
}

TEST(Raster, ChannelsWidenByRepeatingTheirBits) {
    struct Case {
        const char* Name;
        int BitCount;
        const uint32_t* Masks;
        uint32_t Raw;
        TColor Expected;
    } cases[] = {
        {"555 red", 16, Masks555, 0x7C00, clRed},
        {"555 white", 16, Masks555, 0x7FFF, clWhite},
        {"555 one step", 16, Masks555, 0x0421, RGBColor(8, 8, 8)},
        {"555 mid", 16, Masks555, 0x10 << 10, RGBColor(0x84, 0, 0)},
        {"565 green", 16, Masks565, 0x07E0, clLime},
        {"565 green one", 16, Masks565, 0x0020, RGBColor(0, 4, 0)},
        {"32 default", 32, nullptr, 0xAA112233, RGBColor(0x11, 0x22, 0x33)},
        {"32 red low byte", 32, MasksRGBX, 0x000000FF, clRed},
        {"24", 24, nullptr, 0x00C08040, RGBColor(0xC0, 0x80, 0x40)},
    };
    // Each raw value goes into a 1 × 1 surface and is read back as a colour. An n-bit channel
    // widens to 8 bits by repeating its top bits: 5-bit 00001 becomes 00001000 (8), 5-bit 10000
    // becomes 10000100 (0x84), and 6-bit 1 becomes 4. The top byte of a default 32-bit pixel
    // (0xAA) is ignored.
    for (const Case& c : cases) {
        auto surface = TSurface::Create(1, 1, c.BitCount, c.Masks);
        SetRaw(*surface, 0, 0, c.Raw);
        EXPECT_EQ(surface->PixelColor(0, 0), c.Expected) << c.Name;
    }
}

TEST(Raster, WritesOnlyTheColourBitsOf32BitPixels) {
    // The source is created without a table; SetColorTable puts white at index 0. Both the
    // stretched and the 1:1 draw must store 0x00FFFFFF, leaving the top byte of the 32-bit pixel
    // zero.
    auto src = TSurface::Create(1, 1, 8);
    const TRGBQuad white{255, 255, 255, 0};
    src->SetColorTable(0, 1, &white);
    auto dst = TSurface::Create(2, 1, 32);
    StretchSurface(*dst, 0, 0, 2, 1, *src, 0, 0, 1, 1, SRCCOPY);  // stretched: the general path
    EXPECT_EQ(GetRaw(*dst, 0, 0), 0xFFFFFFu);
    StretchSurface(*dst, 1, 0, 1, 1, *src, 0, 0, 1, 1, SRCCOPY);  // 1:1: the table path
    EXPECT_EQ(GetRaw(*dst, 1, 0), 0xFFFFFFu);
}

TEST(Raster, RasterOperationsCombineDestinationValues) {
    const TColor source = RGBColor(0x33, 0x5F, 0x0A), dest = RGBColor(0x0F, 0x33, 0x55);
    // The expectations mask with 0xFFFFFF so that inverting never sets bits above the 24 colour
    // bits.
    struct Case {
        const char* Name;
        uint32_t Rop;
        TColor Expected;
    } cases[] = {
        {"SRCCOPY", SRCCOPY, source},
        {"SRCPAINT", SRCPAINT, source | dest},
        {"SRCAND", SRCAND, source & dest},
        {"SRCINVERT", SRCINVERT, source ^ dest},
        {"SRCERASE", SRCERASE, source & ~dest & 0xFFFFFF},
        {"NOTSRCCOPY", NOTSRCCOPY, ~source & 0xFFFFFF},
        {"NOTSRCERASE", NOTSRCERASE, ~(source | dest) & 0xFFFFFF},
        {"MERGEPAINT", MERGEPAINT, (~source | dest) & 0xFFFFFF},
        {"DSTINVERT", DSTINVERT, ~dest & 0xFFFFFF},
        {"BLACKNESS", BLACKNESS, clBlack},
        {"WHITENESS", WHITENESS, clWhite},
    };
    for (const Case& c : cases) {
        for (int dstBits : {24, 32}) {
            auto src = MakeFilled(3, 2, 24, source);
            auto dst = MakeFilled(3, 2, dstBits, dest);
            // 1:1 and stretched go through different loops.
            StretchSurface(*dst, 0, 0, 2, 2, *src, 0, 0, 2, 2, c.Rop);
            // Squeezes 2 source columns into 1 destination column, which takes the stretched loop;
            // columns 0 and 1 came from the 1:1 loop. The fills are uniform, so all three columns
            // expect the same value.
            StretchSurface(*dst, 2, 0, 1, 2, *src, 0, 0, 2, 2, c.Rop);
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(dst->PixelColor(x, 1), c.Expected) << c.Name << " " << dstBits << " x " << x;
            // After every operation, including inverting ones such as NOTSRCCOPY, the top byte of
            // a 32-bit pixel stays zero.
            if (dstBits == 32) {
                EXPECT_EQ(GetRaw(*dst, 0, 0) >> 24, 0u) << c.Name;
            }
        }
    }
}

TEST(Raster, RasterOperationsOnIndexedDestinationsWorkOnIndices) {
    const auto table = DistinctTable(256);
    auto dst = TSurface::Create(2, 1, 8, nullptr, table.data(), 256);
    auto src = TSurface::Create(2, 1, 8, nullptr, table.data(), 256);
    SetRaw(*dst, 0, 0, 0x0C);
    SetRaw(*dst, 1, 0, 0x0C);
    SetRaw(*src, 0, 0, 0x05);
    SetRaw(*src, 1, 0, 0x05);
    // On an 8-bit destination the operation combines indices, not colours: 0x0C | 0x05 = 0x0D and
    // 0x0C ^ 0x05 = 0x09.
    StretchSurface(*dst, 0, 0, 1, 1, *src, 0, 0, 1, 1, SRCPAINT);
    StretchSurface(*dst, 1, 0, 1, 1, *src, 0, 0, 1, 1, SRCINVERT);
    EXPECT_EQ(GetRaw(*dst, 0, 0), 0x0Du);
    EXPECT_EQ(GetRaw(*dst, 1, 0), 0x09u);
    // 9 pixels span two bytes of a 1-bit row, so WHITENESS must also reach the partly used second
    // byte. The surface serves as its own source because WHITENESS needs no source values.
    auto mono = TSurface::Create(9, 1, 1);
    StretchSurface(*mono, 0, 0, 9, 1, *mono, 0, 0, 9, 1, WHITENESS);
    for (int x = 0; x < 9; ++x)
        EXPECT_EQ(GetRaw(*mono, x, 0), 1u);
}

TEST(Raster, IndexedCopyBetweenEqualTablesKeepsIndices) {
    // Two entries of the same colour: a copy must not fold them into the first.
    std::vector<TRGBQuad> table(256, TRGBQuad{9, 9, 9, 0});
    auto src = TSurface::Create(4, 1, 8, nullptr, table.data(), 256);
    auto dst = TSurface::Create(4, 1, 8, nullptr, table.data(), 256);
    for (int x = 0; x < 4; ++x)
        SetRaw(*src, x, 0, uint32_t(x * 50));
    StretchSurface(*dst, 0, 0, 4, 1, *src, 0, 0, 4, 1, SRCCOPY);
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(GetRaw(*dst, x, 0), uint32_t(x * 50));
    // A stretched copy also keeps indices: destination pixel 7 takes source 7 × 4 / 8 = 3, whose
    // index is 150.
    auto wide = TSurface::Create(8, 1, 8, nullptr, table.data(), 256);
    StretchSurface(*wide, 0, 0, 8, 1, *src, 0, 0, 4, 1, SRCCOPY);
    EXPECT_EQ(GetRaw(*wide, 7, 0), 150u);
}

TEST(Raster, DrawingASurfaceOntoItselfReadsTheOriginal) {
    auto surface = MakeSource({"Bits24", 24, nullptr}, 6, 5);
    auto original = surface->Clone();
    // A one-pixel diagonal shift onto itself. If the copy read pixels it had already overwritten,
    // the shifted image would smear instead of matching the original.
    StretchSurface(*surface, 1, 1, 6, 5, *surface, 0, 0, 6, 5, SRCCOPY);
    for (int y = 1; y < 5; ++y)
        for (int x = 1; x < 6; ++x)
            EXPECT_EQ(surface->PixelColor(x, y), original->PixelColor(x - 1, y - 1));
}

TEST(Raster, DrawingBetweenViewsOfTheSameMemoryReadsTheOriginal) {
    auto surface = MakeSource({"Bits24", 24, nullptr}, 6, 5);
    auto original = surface->Clone();
    // A second surface over the same bits: the overlap can only be detected through the memory
    // addresses, not through object identity.
    auto view = TSurface::View(surface->Bits(), 6, 5, 24);
    StretchSurface(*view, 0, 1, 6, 5, *surface, 0, 0, 6, 5, SRCCOPY);  // one row down
    for (int y = 1; y < 5; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(surface->PixelColor(x, y), original->PixelColor(x, y - 1));
}

TEST(Raster, SizesBelowOneDrawNothing) {
    auto src = MakeFilled(2, 2, 24, clRed);
    auto dst = MakeFilled(2, 2, 24, clBlue);
    // A zero destination width and a negative source height both report success and draw nothing.
    EXPECT_TRUE(StretchSurface(*dst, 0, 0, 0, 2, *src, 0, 0, 2, 2, SRCCOPY));
    EXPECT_TRUE(StretchSurface(*dst, 0, 0, 2, 2, *src, 0, 0, 2, -1, SRCCOPY));
    EXPECT_EQ(dst->PixelColor(0, 0), clBlue);
}

TEST(Raster, ExtremeCoordinatesDoNotOverflow) {
    auto src = MakeFilled(2, 2, 24, clRed);
    auto dst = MakeFilled(2, 2, 24, clBlue);
    // Near INT_MAX, sums such as x + width overflow 32 bits. Each call below covers only
    // coordinates that miss the 2 × 2 destination, or that map to source pixels outside the
    // source, so it must succeed without drawing.
    const int big = 0x7FFFFFFF;
    EXPECT_TRUE(StretchSurface(*dst, -big, -big, big, big, *src, 0, 0, big, big, SRCCOPY));
    EXPECT_TRUE(StretchSurface(*dst, big, 0, big, 2, *src, -big, 0, big, 2, SRCCOPY));
    EXPECT_TRUE(StretchSurface(*dst, 0, 0, 2, 2, *src, -big - 1, -big - 1, big, big, SRCCOPY));
    EXPECT_EQ(dst->PixelColor(1, 1), clBlue);
}

TEST(Raster, DeviceContextsDrawTheirSurfaces) {
    auto src = MakeFilled(2, 2, 8, clRed);
    auto dst = MakeFilled(3, 3, 24, clBlue);
    auto srcDC = CreateMemoryDC();
    auto dstDC = CreateMemoryDC();
    // Fails while neither DC has a surface selected.
    EXPECT_FALSE(BitBlt(dstDC.get(), 0, 0, 2, 2, srcDC.get(), 0, 0, SRCCOPY));
    srcDC->SelectSurface(src.get());
    // A fresh DC has no earlier surface, so selecting one returns null.
    EXPECT_EQ(dstDC->SelectSurface(dst.get()), nullptr);
    ASSERT_TRUE(BitBlt(dstDC.get(), 1, 1, 2, 2, srcDC.get(), 0, 0, SRCCOPY));
    EXPECT_EQ(dst->PixelColor(2, 2), src->PixelColor(0, 0));
    EXPECT_EQ(dst->PixelColor(0, 0), clBlue);
    // The source is a single colour, so making that colour transparent leaves the whole
    // destination blue.
    ASSERT_TRUE(TransparentStretchBlt(dstDC.get(), 0, 0, 3, 3, srcDC.get(), 0, 0, 2, 2,
                                      src->PixelColor(0, 0)));
    EXPECT_EQ(dst->PixelColor(0, 0), clBlue);
    ASSERT_TRUE(TransparentStretchBlt(dstDC.get(), 0, 0, 3, 3, srcDC.get(), 0, 0, 2, 2, clNone));
    EXPECT_EQ(dst->PixelColor(0, 0), src->PixelColor(0, 0)) << "clNone leaves nothing out";
    // The DC starts in BLACKONWHITE mode, and the setter returns the mode it replaces.
    EXPECT_EQ(dstDC->SetStretchBltMode(COLORONCOLOR), BLACKONWHITE);
    EXPECT_EQ(dstDC->StretchBltMode(), COLORONCOLOR);
}

// ---- StretchDIBits ----

// A packed picture: info header, masks, colours, then the rows.
struct TPackedDIB {
    std::vector<uint8_t> Info;
    std::vector<uint8_t> Bits;
};

// Lays a surface out as StretchDIBits input: a 40-byte header, the three masks for BI_BITFIELDS,
// the colour table, then the rows. A negative biHeight marks top-down row order.
TPackedDIB PackSurface(const TSurface& surface, uint32_t compression, int colorsUsed, bool topDown) {
    TPackedDIB dib;
    TBitmapInfoHeader header{};
    header.biSize = 40;
    header.biWidth = surface.Width();
    header.biHeight = topDown ? -surface.Height() : surface.Height();
    header.biPlanes = 1;
    header.biBitCount = uint16_t(surface.BitCount());
    header.biCompression = compression;
    header.biClrUsed = uint32_t(colorsUsed);
    dib.Info.resize(40);
    std::memcpy(dib.Info.data(), &header, 40);
    if (compression == BI_BITFIELDS) {
        const uint32_t masks[3] = {surface.RedMask(), surface.GreenMask(), surface.BlueMask()};
        dib.Info.insert(dib.Info.end(), reinterpret_cast<const uint8_t*>(masks),
                        reinterpret_cast<const uint8_t*>(masks) + 12);
    }
    // colorsUsed 0 stands for the surface's full table, which is empty for direct-colour depths.
    const int colors = colorsUsed ? colorsUsed : surface.ColorCount();
    const auto* table = reinterpret_cast<const uint8_t*>(surface.ColorTable());
    dib.Info.insert(dib.Info.end(), table, table + 4 * colors);
    for (int k = 0; k < surface.Height(); ++k) {
        // ScanLine counts from the top, so a bottom-up DIB packs row Height − 1 first.
        const uint8_t* row = surface.ScanLine(topDown ? k : surface.Height() - 1 - k);
        dib.Bits.insert(dib.Bits.end(), row, row + surface.RowBytes());
    }
    return dib;
}

TEST(Raster, StretchDIBitsDrawsLikeTheSurfaceItDescribes) {
    struct Case {
        const char* Name;
        TSourceFormat Format;
        uint32_t Compression;
        int ColorsUsed;
        bool TopDown;
    } cases[] = {
        {"8 bits", {"", 8, nullptr}, BI_RGB, 0, false},
        {"8 bits, colours used given", {"", 8, nullptr}, BI_RGB, 256, false},
        {"4 bits", {"", 4, nullptr}, BI_RGB, 0, false},
        {"1 bit top-down", {"", 1, nullptr}, BI_RGB, 0, true},
        {"16 bits 565", {"", 16, Masks565}, BI_BITFIELDS, 0, false},
        {"16 bits plain", {"", 16, nullptr}, BI_RGB, 0, false},
        {"24 bits top-down", {"", 24, nullptr}, BI_RGB, 0, true},
        {"32 bits", {"", 32, nullptr}, BI_RGB, 0, false},
        {"32 bits RGBX", {"", 32, MasksRGBX}, BI_BITFIELDS, 0, false},
    };
    // Clips the destination on the left and the source at the top, while stretching 7 to 15
    // columns and 6 to 9 rows.
    const TGeometry geometry{"", -1, 2, 15, 9, 1, -1, 7, 6};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto src = MakeSource(c.Format, 9, 7);
        const TPackedDIB dib = PackSurface(*src, c.Compression, c.ColorsUsed, c.TopDown);
        auto dst = MakeFilled(20, 12, 24, Background);
        auto before = dst->Clone();
        auto dc = CreateMemoryDC();
        dc->SelectSurface(dst.get());
        const int rows = StretchDIBits(dc.get(), geometry.DstX, geometry.DstY, geometry.DstWidth,
                                       geometry.DstHeight, geometry.SrcX, geometry.SrcY,
                                       geometry.SrcWidth, geometry.SrcHeight, dib.Bits.data(),
                                       dib.Info.data(), DIB_RGB_COLORS, SRCCOPY);
        EXPECT_GT(rows, 0);
        ExpectMatchesModel(*before, *src, geometry, *dst);
    }
}

TEST(Raster, StretchDIBitsRefusesWhatItCannotDraw) {
    auto src = MakeSource({"", 8, nullptr}, 4, 4);
    TPackedDIB dib = PackSurface(*src, BI_RGB, 0, false);
    auto dst = TSurface::Create(4, 4, 24);
    auto dc = CreateMemoryDC();
    // Each refusal returns 0 and draws nothing, so the destination stays black as created.
    EXPECT_EQ(StretchDIBits(dc.get(), 0, 0, 4, 4, 0, 0, 4, 4, dib.Bits.data(), dib.Info.data(),
                            DIB_RGB_COLORS, SRCCOPY), 0) << "no surface";
    dc->SelectSurface(dst.get());
    // 1 as the colour-usage argument asks for palette indices, which is refused.
    EXPECT_EQ(StretchDIBits(dc.get(), 0, 0, 4, 4, 0, 0, 4, 4, dib.Bits.data(), dib.Info.data(), 1,
                            SRCCOPY), 0) << "palette indices";
    TBitmapInfoHeader header;
    std::memcpy(&header, dib.Info.data(), 40);
    header.biCompression = BI_RLE8;
    std::memcpy(dib.Info.data(), &header, 40);
    EXPECT_EQ(StretchDIBits(dc.get(), 0, 0, 4, 4, 0, 0, 4, 4, dib.Bits.data(), dib.Info.data(),
                            DIB_RGB_COLORS, SRCCOPY), 0) << "run-length data";
    header.biCompression = BI_RGB;
    // 2 bits per pixel is a depth the surface does not support, since Create also refuses it.
    header.biBitCount = 2;
    std::memcpy(dib.Info.data(), &header, 40);
    EXPECT_EQ(StretchDIBits(dc.get(), 0, 0, 4, 4, 0, 0, 4, 4, dib.Bits.data(), dib.Info.data(),
                            DIB_RGB_COLORS, SRCCOPY), 0) << "2 bits";
    EXPECT_EQ(dst->PixelColor(0, 0), clBlack);
}

// ---- fills, colours, shapes ----

TEST(Raster, FillRectClipsAndKeepsNeighbours) {
    for (int bitCount : {1, 4, 8, 16, 24, 32}) {
        SCOPED_TRACE(bitCount);
        // 13 pixels make the 1- and 4-bit rows end partway through a byte.
        auto surface = MakeFilled(13, 5, bitCount, clBlack);
        auto dc = CreateMemoryDC();
        dc->SelectSurface(surface.get());
        const TColor fill = surface->NearestColor(clWhite);
        // Left 3, top −2, right 50 and bottom 3 clip to columns 3–12 and rows 0–2; right and
        // bottom are exclusive.
        ASSERT_TRUE(FillRect(dc.get(), 3, -2, 50, 3, clWhite));
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 13; ++x)
                EXPECT_EQ(surface->PixelColor(x, y), x >= 3 && y < 3 ? fill : surface->NearestColor(clBlack))
                    << x << "," << y;
        // Right lies left of left, so the rectangle is empty, yet the call still reports success.
        EXPECT_TRUE(FillRect(dc.get(), 5, 5, 4, 9, clWhite));  // empty rectangle
    }
    EXPECT_FALSE(FillRect(nullptr, 0, 0, 1, 1, clWhite));
}

TEST(Raster, NearestColours) {
    auto dc = CreateMemoryDC();
    // Without a surface, the DC returns the colour unchanged.
    EXPECT_EQ(GetNearestColor(dc.get(), RGBColor(1, 2, 3)), RGBColor(1, 2, 3));
    auto s16 = TSurface::Create(1, 1, 16);
    dc->SelectSurface(s16.get());
    // The default 16-bit layout cuts each channel to 5 bits and widens it again: 0x0C → 1 → 0x08,
    // 0x80 → 16 → 0x84.
    EXPECT_EQ(GetNearestColor(dc.get(), RGBColor(0x0C, 0xFF, 0x80)), RGBColor(0x08, 0xFF, 0x84));
    // TRGBQuad is ordered blue, green, red, so entries 1 and 2 are both red 200; a tie resolves to
    // the lower index.
    const TRGBQuad table[3] = {{0, 0, 0, 0}, {0, 0, 200, 0}, {0, 0, 200, 0}};
    auto s8 = TSurface::Create(1, 1, 8, nullptr, table, 3);
    EXPECT_EQ(s8->NearestIndex(RGBColor(250, 10, 0)), 1);  // the first of equals
    EXPECT_EQ(s8->NearestColor(RGBColor(250, 10, 0)), RGBColor(200, 0, 0));
    // Direct-colour surfaces have no index and no table.
    EXPECT_EQ(s16->NearestIndex(clRed), -1);
    // Passing 3 entries still gives an 8-bit surface a table of 256.
    EXPECT_EQ(s8->ColorCount(), 256);
    EXPECT_EQ(s16->ColorCount(), 0);
    // Reading outside the surface yields clNone.
    EXPECT_EQ(s8->PixelColor(1, 0), clNone);
    EXPECT_EQ(s8->PixelColor(0, -1), clNone);
    s8->SetPixelColor(5, 5, clRed);  // outside: nothing happens
}

TEST(Raster, ColourTableUpdatesAreClipped) {
    auto s4 = TSurface::Create(1, 1, 4);
    const TRGBQuad colors[20] = {};
    // A 4-bit table holds 16 entries, so 20 entries starting at 10 are cut to 6, and a start of 16
    // stores none.
    EXPECT_EQ(s4->SetColorTable(10, 20, colors), 6);
    EXPECT_EQ(s4->SetColorTable(16, 1, colors), 0);
    EXPECT_EQ(TSurface::Create(1, 1, 24)->SetColorTable(0, 1, colors), 0);
}

TEST(Raster, RowBytesAndSurfaceLimits) {
    struct Case {
        int64_t Width, BitCount, Expected;
    } cases[] = {{1, 24, 4}, {5, 1, 4}, {33, 1, 8}, {3, 24, 12}, {0, 8, 0},
                 {-1, 8, -1}, {int64_t(1) << 40, 32, -1}, {0x7FFFFFFF, 32, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(SurfaceRowBytes(c.Width, c.BitCount), c.Expected) << c.Width << "x" << c.BitCount;
    EXPECT_FALSE(TSurface::Create(0, 1, 8));
    EXPECT_FALSE(TSurface::Create(1, 1, 2));
    // 32768 × 32768 bytes is exactly 1 GiB, and one row more exceeds the limit.
    EXPECT_FALSE(TSurface::Create(32768, 32769, 8)) << "over 1 GiB";
    EXPECT_FALSE(TSurface::Create(0x7FFFFFFF, 0x7FFFFFFF, 32));
    EXPECT_FALSE(TSurface::View(nullptr, 1, 1, 8));
    uint8_t memory[8] = {};
    auto view = TSurface::View(memory, 2, 2, 8);
    ASSERT_TRUE(view);
    // A 2 × 2 8-bit view has 4-byte rows over 8 bytes, so row y = 1 starts at offset 0.
    view->SetPixelColor(0, 1, clWhite);  // the bottom row comes first in memory
    EXPECT_EQ(memory[0], view->NearestIndex(clWhite));
}

} // namespace
