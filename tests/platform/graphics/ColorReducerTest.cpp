// The colour reducer: the bitmap file it delivers, the popularity palette and its nearest-colour
// mapping (checked against a plain search over the palette), every source layout, and grey.
#include "platform/graphics/ColorReducer.h"

#include "platform/core/Exceptions.h"
#include "platform/graphics/Bitmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <vector>

namespace {

using Key = uint32_t;  // red << 16 | green << 8 | blue

// Keys order by red, then green, then blue, and this is the colour value the tie-break tests
// compare.
constexpr Key KeyOf(int red, int green, int blue) { return Key(red << 16 | green << 8 | blue); }
int RedOf(Key key) { return int(key >> 16); }
int GreenOf(Key key) { return int(key >> 8 & 0xFF); }
int BlueOf(Key key) { return int(key & 0xFF); }

// A picture as colours, top row first.
struct TPicture {
    int Width = 0;
    int Height = 0;
    std::vector<Key> Colors;
    Key At(int x, int y) const { return Colors[size_t(y) * Width + x]; }
};

// Pixel memory holding a picture in one layout (bottom row first, rows padded to 4 bytes).
struct TSource {
    std::vector<uint8_t> Bits;
    std::vector<TRGBQuad> Table;
    // Rows points into this object's own Bits and Table, so it stays valid only while those
    // vectors do; a copied TSource would still point at the original's memory.
    TPixelRows Rows;
};

struct TLayout {
    const char* Name;
    int BitCount;
    // Red, green and blue masks for 16- and 32-bit layouts; all zero selects the default layout
    // for the bit count.
    uint32_t Masks[3];
};

// Writes the first 2 or 4 bytes of value's memory, which are its low bytes on a little-endian
// machine.
void Store(uint8_t* at, uint32_t value, int bytes) { std::memcpy(at, &value, size_t(bytes)); }

// Narrows or widens an 8-bit channel to the mask's bit width and shifts it into place. For 0x7C00
// (5 bits, shift 10), 255 becomes 31<<10. For 0x3FF00000 (10 bits, shift 20), 255 becomes
// 1020<<20, so widening fills with zeros. A zero mask packs nothing.
uint32_t Pack(uint32_t value, uint32_t mask) {
    if (mask == 0)
        return 0;
    const int shift = std::countr_zero(mask), bits = std::popcount(mask);
    return (bits >= 8 ? value << (bits - 8) : value >> (8 - bits)) << shift & mask;
}

TSource MakeSource(const TPicture& picture, const TLayout& layout) {
    TSource source;
    const int bits = layout.BitCount;
    // Rows are padded to a multiple of 4 bytes. Width 7 at 4 bits is 28 bits, giving (28+31)/32*4
    // = 4 bytes; at 24 bits it is 168 bits, giving 24 bytes for 21 bytes of pixels.
    const int rowBytes = (picture.Width * bits + 31) / 32 * 4;
    source.Bits.assign(size_t(rowBytes) * picture.Height, 0);
    std::map<Key, int> indexOf;
    // Indexed layouts get a 256-entry blue-green-red table with each distinct colour once, in
    // order of first appearance; unused entries stay zero.
    if (bits <= 8) {
        source.Table.assign(256, TRGBQuad{0, 0, 0, 0});
        for (Key color : picture.Colors)
            if (!indexOf.count(color)) {
                const int index = int(indexOf.size());
                indexOf[color] = index;
                source.Table[size_t(index)] = {uint8_t(BlueOf(color)), uint8_t(GreenOf(color)),
                                               uint8_t(RedOf(color)), 0};
            }
    }
    // Zero masks stand for the default 5-5-5 (16-bit) and 8-8-8 (32-bit) formats. Only the local
    // copy gets them filled in, for packing.
    const bool plain = !layout.Masks[0] && !layout.Masks[1] && !layout.Masks[2];
    uint32_t masks[3] = {layout.Masks[0], layout.Masks[1], layout.Masks[2]};
    if (plain && bits == 16)
        masks[0] = 0x7C00, masks[1] = 0x3E0, masks[2] = 0x1F;
    if (plain && bits == 32)
        masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    for (int y = 0; y < picture.Height; ++y) {
        // Stored rows run bottom row first, so picture row y lands at stored row Height-1-y.
        uint8_t* row = source.Bits.data() + size_t(picture.Height - 1 - y) * rowBytes;
        for (int x = 0; x < picture.Width; ++x) {
            const Key c = picture.At(x, y);
            switch (bits) {
            // 1-bit pixels fill each byte from its top bit (x=0 is bit 7), and 4-bit pixels put
            // even x in the high nibble. These layouts expect at most 2 or 16 distinct colours.
            case 1: row[x / 8] |= uint8_t(indexOf[c] << (7 - x % 8)); break;
            case 4: row[x / 2] |= uint8_t(x % 2 ? indexOf[c] : indexOf[c] << 4); break;
            case 8: row[x] = uint8_t(indexOf[c]); break;
            case 24:
                row[3 * x] = uint8_t(BlueOf(c));
                row[3 * x + 1] = uint8_t(GreenOf(c));
                row[3 * x + 2] = uint8_t(RedOf(c));
                break;
            // 16- and 32-bit pixels pack each channel into its mask and store the result in 2 or 4
            // bytes.
            default:
                Store(row + x * bits / 8,
                      Pack(uint32_t(RedOf(c)), masks[0]) | Pack(uint32_t(GreenOf(c)), masks[1]) |
                          Pack(uint32_t(BlueOf(c)), masks[2]),
                      bits / 8);
            }
        }
    }
    source.Rows.Bits = source.Bits.data();
    source.Rows.Width = picture.Width;
    source.Rows.Height = picture.Height;
    source.Rows.BitCount = bits;
    source.Rows.RowBytes = rowBytes;
    // Rows keeps the layout's masks as given, zeros included, so the reducer itself has to supply
    // the default formats.
    std::memcpy(source.Rows.Masks, layout.Masks, sizeof layout.Masks);
    source.Rows.Colors = source.Table.empty() ? nullptr : source.Table.data();
    return source;
}

// What the reducer delivered, read back from the bitmap file.
struct TReduced {
    TBitmapFileHeader File{};
    TBitmapInfoHeader Info{};
    std::vector<Key> Palette;  // all 256 entries of the table
    std::vector<uint8_t> Indices;  // top row first
    std::vector<uint8_t> Padding;  // every padding byte of every row
    int64_t StreamSize = 0;
    int64_t StreamPosition = -1;
    // Indices holds exactly biWidth bytes per row, because ReadBack sets the padding aside.
    Key ColorAt(int x, int y) const { return Palette[Indices[size_t(y) * Info.biWidth + x]]; }
};

// Reads the stream memory as a fixed bitmap file layout: a 14-byte file header, a 40-byte info
// header at offset 14, a 256-entry table at offset 54, then 8-bit rows from bfOffBits, bottom
// first and padded to 4 bytes (width 5 pads to 8). Size and position are recorded so tests can
// check where the reducer left the stream.
TReduced ReadBack(TMemoryStream& stream) {
    TReduced out;
    out.StreamSize = stream.Size();
    out.StreamPosition = stream.Position();
    const uint8_t* memory = stream.Memory();
    std::memcpy(&out.File, memory, sizeof out.File);
    std::memcpy(&out.Info, memory + 14, sizeof out.Info);
    for (int i = 0; i < 256; ++i) {
        const uint8_t* q = memory + 54 + 4 * i;
        out.Palette.push_back(KeyOf(q[2], q[1], q[0]));
    }
    const int width = out.Info.biWidth, height = out.Info.biHeight;
    const int rowBytes = (width + 3) / 4 * 4;
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = memory + out.File.bfOffBits + size_t(height - 1 - y) * rowBytes;
        out.Indices.insert(out.Indices.end(), row, row + width);
        out.Padding.insert(out.Padding.end(), row + width, row + rowBytes);
    }
    return out;
}

TReduced Reduce(const TPicture& picture, TReductionMethod method = rmPopularity,
                const TLayout& layout = {"24", 24, {0, 0, 0}}) {
    const TSource source = MakeSource(picture, layout);
    std::unique_ptr<TMemoryStream> stream = TColorReducer(method).Reduce(source.Rows);
    return ReadBack(*stream);
}

int Distance(Key a, Key b) {
    const int dr = RedOf(a) - RedOf(b), dg = GreenOf(a) - GreenOf(b), db = BlueOf(a) - BlueOf(b);
    return dr * dr + dg * dg + db * db;
}

// The first entry of the smallest distance, by looking at every entry.
int PlainNearest(const std::vector<Key>& palette, size_t used, Key color) {
    // The strict < keeps the earliest entry on ties, and the reducer's indices must follow the
    // same rule.
    int best = 0, bestDistance = Distance(palette[0], color);
    for (size_t i = 1; i < used; ++i)
        if (const int distance = Distance(palette[i], color); distance < bestDistance)
            best = int(i), bestDistance = distance;
    return best;
}

TPicture RandomPicture(int width, int height, unsigned seed) {
    TPicture picture{width, height, {}};
    std::mt19937 random(seed);
    // Clustered colours make popularity meaningful; the spread makes many more than 256.
    for (int i = 0; i < width * height; ++i) {
        // base takes 40 values from 0 to 234 in steps of 6, and each channel adds 0 to 15 on top,
        // so the clusters overlap and yield far more than 256 distinct colours.
        const int base = int(random() % 40) * 6;
        picture.Colors.push_back(KeyOf(base + int(random() % 16), base / 2 + int(random() % 16),
                                       255 - base - int(random() % 16)));
    }
    return picture;
}

// A 5x3 picture of 15 distinct reds fits the palette exactly. The file is 54 header bytes, 1024
// table bytes and 3 rows of 8 bytes (5 pixels padded), 1102 in all, and the stream comes back
// rewound to 0.
TEST(ColorReducer, DeliversAnEightBitBitmapFile) {
    TPicture picture{5, 3, {}};
    for (int i = 0; i < 15; ++i)
        picture.Colors.push_back(KeyOf(i * 10, 0, 0));
    const TSource source = MakeSource(picture, {"24", 24, {0, 0, 0}});
    std::unique_ptr<TMemoryStream> stream = TColorReducer().Reduce(source.Rows);
    const TReduced out = ReadBack(*stream);
    EXPECT_EQ(out.StreamPosition, 0);
    // Unary plus turns each header field into a plain value, so EXPECT_EQ does not take a
    // reference to the field itself.
    EXPECT_EQ(+out.File.bfType, 0x4D42);
    EXPECT_EQ(+out.File.bfOffBits, 54u + 1024u);
    EXPECT_EQ(+out.File.bfSize, 54u + 1024u + 8u * 3u);
    EXPECT_EQ(out.StreamSize, 54 + 1024 + 8 * 3);
    EXPECT_EQ(+out.Info.biSize, 40u);
    EXPECT_EQ(+out.Info.biWidth, 5);
    EXPECT_EQ(+out.Info.biHeight, 3);
    EXPECT_EQ(+out.Info.biPlanes, 1);
    EXPECT_EQ(+out.Info.biBitCount, 8);
    EXPECT_EQ(+out.Info.biCompression, BI_RGB);
    EXPECT_EQ(+out.Info.biSizeImage, 24u);
    for (uint8_t pad : out.Padding)
        EXPECT_EQ(pad, 0);
    // Table entries beyond the 15 colours in use are 0; the reserved bytes are 0.
    for (int i = 15; i < 256; ++i)
        EXPECT_EQ(out.Palette[size_t(i)], 0u);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(stream->Memory()[54 + 4 * i + 3], 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(out.ColorAt(x, y), picture.At(x, y));
}

TEST(ColorReducer, FewColoursStayExactMostFrequentFirst) {
    // Counts: blue 6, red 3, green 3, white 1. Equal counts: the lower key first (green).
    const Key red = KeyOf(255, 0, 0), green = KeyOf(0, 255, 0), blue = KeyOf(0, 0, 255),
              white = KeyOf(255, 255, 255);
    const TPicture picture{13, 1, {red, blue, green, blue, red, blue, green, blue, white, red,
                                   blue, green, blue}};
    const TReduced out = Reduce(picture);
    EXPECT_EQ(std::vector<Key>(out.Palette.begin(), out.Palette.begin() + 4),
              (std::vector<Key>{blue, green, red, white}));
    for (int x = 0; x < 13; ++x)
        EXPECT_EQ(out.ColorAt(x, 0), picture.At(x, 0));
}

TEST(ColorReducer, EqualCountsAreBrokenByTheLowerColourValue) {
    // 300 colours, each once: the palette is the 256 lowest values in ascending order.
    TPicture picture{300, 1, {}};
    // Colours go in with descending i, so the picture's order differs from the ascending order the
    // palette must have.
    for (int i = 299; i >= 0; --i)
        picture.Colors.push_back(KeyOf(i % 7 * 30, i, 5));
    std::vector<Key> sorted = picture.Colors;
    std::sort(sorted.begin(), sorted.end());
    const TReduced out = Reduce(picture);
    EXPECT_EQ(out.Palette, std::vector<Key>(sorted.begin(), sorted.begin() + 256));
}

TEST(ColorReducer, ManyColoursTakeThe256MostFrequentAndTheNearestOfThem) {
    const TPicture picture = RandomPicture(200, 150, 3);
    std::map<Key, int> counts;
    for (Key c : picture.Colors)
        ++counts[c];
    ASSERT_GT(counts.size(), 256u);
    // Negated counts sort the most frequent first, and ties fall to the lower key; the first 256
    // form the expected palette.
    std::vector<std::pair<int, Key>> byCount;
    for (const auto& [key, count] : counts)
        byCount.push_back({-count, key});
    std::sort(byCount.begin(), byCount.end());
    std::vector<Key> expected;
    for (int i = 0; i < 256; ++i)
        expected.push_back(byCount[size_t(i)].second);

    const TReduced out = Reduce(picture);
    ASSERT_EQ(out.Palette, expected);
    int wrong = 0;
    for (int y = 0; y < picture.Height; ++y)
        for (int x = 0; x < picture.Width; ++x)
            wrong += out.Indices[size_t(y) * picture.Width + x] !=
                     PlainNearest(out.Palette, 256, picture.At(x, y));
    EXPECT_EQ(wrong, 0);
}

TEST(ColorReducer, NearestSearchIsExactAcrossTheWholeCube) {
    // 256 palette colours that each appear twice, then every 7th level of the cube once: the
    // single colours sit in every cell, on and off its edges.
    TPicture picture{0, 1, {}};
    std::mt19937 random(11);
    std::vector<Key> palette;
    for (int i = 0; i < 256; ++i)
        palette.push_back(random() & 0xFFFFFF);
    for (int round = 0; round < 2; ++round)
        picture.Colors.insert(picture.Colors.end(), palette.begin(), palette.end());
    for (int r = 0; r < 256; r += 7)
        for (int g = 0; g < 256; g += 7)
            for (int b = 0; b < 256; b += 7)
                picture.Colors.push_back(KeyOf(r, g, b));
    picture.Width = int(picture.Colors.size());
    const TReduced out = Reduce(picture);
    int wrong = 0;
    for (int x = 0; x < picture.Width; ++x)
        wrong += out.Indices[size_t(x)] != PlainNearest(out.Palette, 256, picture.At(x, 0));
    EXPECT_EQ(wrong, 0);
}

// 16 colours that every layout holds exactly: red and blue on 5-bit levels (widened by
// repeating their bits), green black or full (6-bit levels differ from 5-bit ones).
TPicture LayoutPicture() {
    const int levels[] = {0, 8, 66, 132, 173, 255};  // 5-bit 0, 1, 8, 16, 21, 31
    std::vector<Key> colors;
    for (int i = 0; i < 16; ++i)
        colors.push_back(KeyOf(levels[i % 6], i / 3 % 2 ? 255 : 0, levels[(i * 5 + 1) % 6]));
    TPicture picture{7, 5, {}};
    for (int i = 0; i < 35; ++i)
        picture.Colors.push_back(colors[size_t(i * 7 % 16)]);
    return picture;
}

// Rgb555 and Rgb32 use the default masks, while the masked entries move the channels, reverse
// their order or use 10-bit fields.
const TLayout Layouts[] = {
    {"Indexed4", 4, {0, 0, 0}},
    {"Indexed8", 8, {0, 0, 0}},
    {"Rgb555", 16, {0, 0, 0}},
    {"Rgb565", 16, {0xF800, 0x07E0, 0x001F}},
    {"Bgr555Masks", 16, {0x001F, 0x03E0, 0x7C00}},
    {"Rgb24", 24, {0, 0, 0}},
    {"Rgb32", 32, {0, 0, 0}},
    {"Bgr32Masks", 32, {0x0000FF, 0x00FF00, 0xFF0000}},
    {"Rgb101010", 32, {0x3FF00000, 0x000FFC00, 0x000003FF}},
};

class ColorReducerLayouts : public testing::TestWithParam<TLayout> {};

// For both methods, each layout must give the same palette and indices as the 24-bit source of the
// same picture.
TEST_P(ColorReducerLayouts, EveryLayoutGivesTheSameColours) {
    const TPicture picture = LayoutPicture();
    for (TReductionMethod method : {rmPopularity, rmGrey}) {
        const TReduced fromLayout = Reduce(picture, method, GetParam());
        const TReduced from24 = Reduce(picture, method);
        EXPECT_EQ(fromLayout.Palette, from24.Palette);
        EXPECT_EQ(fromLayout.Indices, from24.Indices);
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, ColorReducerLayouts, testing::ValuesIn(Layouts),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(ColorReducer, OneBitSourceKeepsItsTwoColours) {
    // 1 and 2 only mark which of two colours a pixel gets; they are replaced below.
    const TPicture picture{9, 2, {1, 2, 2, 1, 1, 2, 1, 1, 2, 2, 2, 1, 2, 1, 1, 1, 2, 2}};
    TPicture colored = picture;
    for (Key& c : colored.Colors)
        c = c == 1 ? KeyOf(10, 20, 30) : KeyOf(200, 100, 50);
    const TReduced out = Reduce(colored, rmPopularity, {"Indexed1", 1, {0, 0, 0}});
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 9; ++x)
            EXPECT_EQ(out.ColorAt(x, y), colored.At(x, y));
}

TEST(ColorReducer, GreyMapsEveryPixelToItsGreyLevel) {
    const TPicture picture{6, 1, {KeyOf(0, 0, 0), KeyOf(255, 255, 255), KeyOf(255, 0, 0),
                                  KeyOf(0, 255, 0), KeyOf(0, 0, 255), KeyOf(100, 100, 100)}};
    const TReduced out = Reduce(picture, rmGrey);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(out.Palette[size_t(i)], KeyOf(i, i, i));
    // Black maps to 0, white to 255 and grey 100 to 100; pure red, green and blue are expected at
    // 77, 149 and 29.
    EXPECT_EQ(out.Indices, (std::vector<uint8_t>{0, 255, 77, 149, 29, 100}));
}

TEST(ColorReducer, EmptyOrMalformedPixelsAreRefused) {
    const std::vector<uint8_t> bits(64, 0);
    const TRGBQuad table[256] = {};
    // Each case breaks one precondition: no bits, zero width, zero height, a bit count of 2, a row
    // stride too short (4 pixels at 24 bits need 12 bytes and 8 are given), or an 8-bit source
    // without a table.
    struct TBad {
        const char* Name;
        TPixelRows Rows;
    } cases[] = {
        {"NoBits", {nullptr, 4, 4, 24, 12, {0, 0, 0}, nullptr}},
        {"ZeroWidth", {bits.data(), 0, 4, 24, 12, {0, 0, 0}, nullptr}},
        {"ZeroHeight", {bits.data(), 4, 0, 24, 12, {0, 0, 0}, nullptr}},
        {"BitCount2", {bits.data(), 4, 4, 2, 4, {0, 0, 0}, table}},
        {"RowsTooShort", {bits.data(), 4, 4, 24, 8, {0, 0, 0}, nullptr}},
        {"IndexedWithoutTable", {bits.data(), 4, 4, 8, 4, {0, 0, 0}, nullptr}},
    };
    for (const TBad& bad : cases) {
        SCOPED_TRACE(bad.Name);
        EXPECT_THROW(TColorReducer().Reduce(bad.Rows), EInvalidGraphicOperation);
    }
}

// ---- through the platform bitmap ----

// Colours every pixel format holds exactly.
const TColor Corners[8] = {clBlack, clRed, clLime, clBlue, clYellow, clFuchsia, clAqua, clWhite};

// Spreads the eight colours over the grid, for example (1,0) gives index 3, clBlue, and (0,1)
// gives 5, clFuchsia.
TColor CornerAt(int x, int y) { return Corners[(x * 3 + y * 5) % 8]; }

struct TBitmapForm {
    const char* Name;
    TPixelFormat Format;
    bool DeviceForm;  // switched to the device-dependent form afterwards
};

const TBitmapForm BitmapForms[] = {
    {"Bits16", pf16bit, false},         {"Bits24", pf24bit, false},
    {"Bits32", pf32bit, false},         {"Device", pf32bit, true},
    {"DeviceFromIndexed8", pf8bit, true},
};

class ColorReducerBitmaps : public testing::TestWithParam<TBitmapForm> {};

TEST_P(ColorReducerBitmaps, ReducedStreamReadsBackAsAnEightBitBitmapOfTheSameColours) {
    const TBitmapForm& form = GetParam();
    TBitmap bitmap;
    bitmap.SetPixelFormat(form.Format);
    bitmap.SetSize(11, 6);
    TSurface* surface = bitmap.PrepareForWriting();
    // The 8-bit surface gets the eight colours as its first table entries before any pixel is
    // written.
    if (form.Format == pf8bit) {
        TRGBQuad table[8];
        for (int i = 0; i < 8; ++i)
            table[i] = {GetBValue(Corners[i]), GetGValue(Corners[i]), GetRValue(Corners[i]), 0};
        surface->SetColorTable(0, 8, table);
    }
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 11; ++x)
            surface->SetPixelColor(x, y, CornerAt(x, y));
    // The switch to the device-dependent form comes after the pixels are written, so the reducer
    // reads the converted bitmap.
    if (form.DeviceForm)
        bitmap.SetHandleType(bmDDB);

    // The stream is loaded without rewinding, which relies on the reducer handing it back at
    // position 0.
    std::unique_ptr<TMemoryStream> stream = TColorReducer().Reduce(bitmap);
    TBitmap reduced;
    reduced.LoadFromStream(*stream);
    EXPECT_EQ(reduced.PixelFormat(), pf8bit);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 11; ++x)
            ASSERT_EQ(reduced.Pixel(x, y), CornerAt(x, y)) << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Forms, ColorReducerBitmaps, testing::ValuesIn(BitmapForms),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(ColorReducer, EmptyBitmapIsRefused) {
    TBitmap empty;
    EXPECT_THROW(TColorReducer().Reduce(empty), EInvalidGraphicOperation);
    EXPECT_THROW(TColorReducer(rmGrey).Reduce(empty), EInvalidGraphicOperation);
}

}  // namespace
