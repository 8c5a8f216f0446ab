/*
 * Converts pixel rows of 1 to 32 bits into an in-memory 8-bit indexed bitmap file with a 256-entry
 * colour table. The bitmap and surface overloads funnel into Reduce on TPixelRows. That overload
 * checks the layout, builds a TKeyReader that turns any row into 24-bit colour keys, and then
 * picks grey levels or a popularity palette by FMethod. The popularity path reads every pixel once
 * to count colours with a radix sort and keeps up to 256 of the most frequent. It then reads every
 * row again and maps each key to its nearest entry through TNearestFinder. TIndexedBitmapFile lays
 * out the headers, palette and rows in one stream, which is returned rewound to its start.
 */
#include "platform/graphics/ColorReducer.h"

#include "platform/core/Exceptions.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/BitmapFile.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Colours are handled as keys: red << 16 | green << 8 | blue.
constexpr uint32_t KeyOf(uint32_t red, uint32_t green, uint32_t blue) {
    return red << 16 | green << 8 | blue;
}
constexpr int RedOf(uint32_t key) { return int(key >> 16); }
constexpr int GreenOf(uint32_t key) { return int(key >> 8 & 0xFF); }
constexpr int BlueOf(uint32_t key) { return int(key & 0xFF); }

constexpr int PaletteSize = 256;
// Pixels start after 54 bytes of headers and a full 1024-byte table, at offset 1078, even when the
// palette has fewer than 256 entries.
constexpr int HeadersSize = int(sizeof(TBitmapFileHeaders));
constexpr int OutputBitsOffset = HeadersSize + PaletteSize * int(sizeof(TRGBQuad));

[[noreturn]] void RaiseCannotReduce() {
    RaiseInvalidGraphicOperation("Cannot reduce the colors of an empty or invalid bitmap");
}

// One colour channel of a masked pixel, widened to 8 bits: narrower channels repeat their
// bits (5-bit 31 becomes 255), wider ones keep their top 8 bits.
class TChannel {
public:
    // A zero mask leaves FBits at 0, so the channel always reads 0. Otherwise only the run of ones
    // from the lowest set bit counts, so 0x7C00 gives shift 10 and 5 bits.
    explicit TChannel(uint32_t mask) {
        if (mask == 0)
            return;
        FShift = std::countr_zero(mask);
        FBits = std::min(std::countr_one(mask >> FShift), 32);
        FMask = FBits >= 32 ? 0xFFFFFFFFu : (1u << FBits) - 1;
    }
    uint32_t operator()(uint32_t pixel) const {
        if (FBits == 0)
            return 0;
        const uint32_t value = (pixel >> FShift) & FMask;
        if (FBits >= 8)
            return value >> (FBits - 8);
        // Replicates the value downwards: 5-bit 31 gives 31 << 3 = 248, then 31 >> 2 = 7, together
        // 255. The loop stops after the step at or below bit 0.
        uint32_t out = 0;
        for (int at = 8 - FBits;; at -= FBits) {
            out |= at >= 0 ? value << at : value >> -at;
            if (at <= 0)
                break;
        }
        return out & 0xFF;
    }

private:
    int FShift = 0;
    int FBits = 0;
    uint32_t FMask = 0;
};

// Reads rows of any supported layout as colour keys.
class TKeyReader {
public:
    explicit TKeyReader(const TPixelRows& pixels) : FPixels(pixels) {
        switch (pixels.BitCount) {
        case 1:
        case 4:
        case 8:
            // Reads all 2, 16 or 256 entries of Colors, so the table must be that long even when
            // the picture uses fewer colours.
            for (int i = 0; i < (1 << pixels.BitCount); ++i) {
                const TRGBQuad& c = pixels.Colors[i];
                FTable[size_t(i)] = KeyOf(c.rgbRed, c.rgbGreen, c.rgbBlue);
            }
            break;
        case 16: {
            // All-zero masks stand for 5-5-5: red in bits 10 to 14, green in 5 to 9, blue in 0 to
            // 4.
            const bool plain = !pixels.Masks[0] && !pixels.Masks[1] && !pixels.Masks[2];
            const TChannel red(plain ? 0x7C00 : pixels.Masks[0]);
            const TChannel green(plain ? 0x03E0 : pixels.Masks[1]);
            const TChannel blue(plain ? 0x001F : pixels.Masks[2]);
            FTable.resize(65536);
            for (uint32_t p = 0; p < 65536; ++p)
                FTable[p] = KeyOf(red(p), green(p), blue(p));
            break;
        }
        case 32:
            // Zero masks or the standard 8-8-8 masks let rows be read straight as the bytes blue,
            // green, red, ignoring the fourth byte. Any other masks go through the three channels.
            FPlain32 = (!pixels.Masks[0] && !pixels.Masks[1] && !pixels.Masks[2]) ||
                       (pixels.Masks[0] == 0xFF0000 && pixels.Masks[1] == 0xFF00 &&
                        pixels.Masks[2] == 0xFF);
            FRed = TChannel(pixels.Masks[0]);
            FGreen = TChannel(pixels.Masks[1]);
            FBlue = TChannel(pixels.Masks[2]);
            break;
        default:
            break;
        }
    }

    // The keys of memory row y (0: the bottom row).
    void ReadRow(int y, uint32_t* keys) const {
        const uint8_t* row = FPixels.Bits + int64_t(y) * FPixels.RowBytes;
        const int width = FPixels.Width;
        switch (FPixels.BitCount) {
        case 1:
            for (int x = 0; x < width; ++x)
                keys[x] = FTable[(row[x >> 3] >> (7 - (x & 7))) & 1];
            break;
        case 4:
            for (int x = 0; x < width; ++x)
                keys[x] = FTable[(x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4)];
            break;
        case 8:
            for (int x = 0; x < width; ++x)
                keys[x] = FTable[row[x]];
            break;
        case 16:
            for (int x = 0; x < width; ++x)
                keys[x] = FTable[uint32_t(row[2 * x]) | uint32_t(row[2 * x + 1]) << 8];
            break;
        case 24:
            for (int x = 0; x < width; ++x, row += 3)
                keys[x] = KeyOf(row[2], row[1], row[0]);
            break;
        case 32:
            if (FPlain32) {
                for (int x = 0; x < width; ++x, row += 4)
                    keys[x] = KeyOf(row[2], row[1], row[0]);
            } else {
                for (int x = 0; x < width; ++x, row += 4) {
                    uint32_t p;
                    std::memcpy(&p, row, 4);
                    keys[x] = KeyOf(FRed(p), FGreen(p), FBlue(p));
                }
            }
            break;
        }
    }

private:
    // Refers to the caller's rows, so a reader is usable only while those rows live.
    const TPixelRows& FPixels;
    std::vector<uint32_t> FTable = std::vector<uint32_t>(256);
    bool FPlain32 = false;
    TChannel FRed{0}, FGreen{0}, FBlue{0};
};

void CheckLayout(const TPixelRows& pixels) {
    const int bits = pixels.BitCount;
    if (pixels.Bits == nullptr || pixels.Width < 1 || pixels.Height < 1)
        RaiseCannotReduce();
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        RaiseCannotReduce();
    if (bits <= 8 && pixels.Colors == nullptr)
        RaiseCannotReduce();
    // Each row must hold width times bits, rounded up to whole bytes: width 10 at 4 bits needs (40
    // + 7) / 8 = 5 bytes.
    if (int64_t(pixels.RowBytes) < (int64_t(pixels.Width) * bits + 7) / 8)
        RaiseCannotReduce();
}

struct TColorCount {
    uint32_t Key;
    uint32_t Count;
};

// Sorts the keys (24 bits) by two passes of a 12-bit radix sort: linear in the pixel count,
// unlike counting through a map, and the 4096 counters stay in the first-level cache.
void RadixSort(std::vector<uint32_t>& keys) {
    constexpr int DigitBits = 12;
    constexpr uint32_t DigitMask = (1u << DigitBits) - 1;
    std::vector<uint32_t> other(keys.size());
    std::vector<size_t> start(size_t(1) << DigitBits);
    // Two passes of 12 bits cover the 24-bit keys, low digit first.
    for (int shift = 0; shift < 24; shift += DigitBits) {
        std::fill(start.begin(), start.end(), 0);
        for (uint32_t key : keys)
            ++start[key >> shift & DigitMask];
        size_t total = 0;
        // Turns the counts into start offsets: counts 3, 0, 2 become 0, 3, 3.
        for (size_t& at : start)
            total += std::exchange(at, total);
        for (uint32_t key : keys)
            other[start[key >> shift & DigitMask]++] = key;
        // Each pass is stable, so after the high-digit pass, keys with equal high digits keep
        // their low-digit order and the whole vector is sorted. The swap leaves each pass's result
        // in keys.
        keys.swap(other);
    }
}

std::vector<TColorCount> CountColors(const TPixelRows& pixels, const TKeyReader& reader) {
    std::vector<uint32_t> keys(size_t(pixels.Width) * size_t(pixels.Height));
    for (int y = 0; y < pixels.Height; ++y)
        reader.ReadRow(y, keys.data() + size_t(y) * size_t(pixels.Width));
    RadixSort(keys);
    std::vector<TColorCount> counts;
    // Sorting puts equal colours side by side, so each run becomes one count.
    for (size_t i = 0; i < keys.size();) {
        size_t j = i + 1;
        while (j < keys.size() && keys[j] == keys[i])
            ++j;
        counts.push_back({keys[i], uint32_t(std::min<size_t>(j - i, UINT32_MAX))});
        i = j;
    }
    return counts;
}

// The most frequent colours, most frequent first; equal counts in ascending key order.
std::vector<uint32_t> PopularColors(std::vector<TColorCount> counts) {
    const auto before = [](const TColorCount& a, const TColorCount& b) {
        return a.Count != b.Count ? a.Count > b.Count : a.Key < b.Key;
    };
    // A picture of at least one pixel gives at least one entry. Fewer than 256 colours leave a
    // shorter palette, and the missing table entries stay zero in the file.
    const size_t size = std::min<size_t>(counts.size(), PaletteSize);
    // Only the first size places are put in order. The key tie-break fixes both the chosen set and
    // its order for given counts.
    std::partial_sort(counts.begin(), counts.begin() + long(size), counts.end(), before);
    std::vector<uint32_t> palette(size);
    for (size_t i = 0; i < size; ++i)
        palette[i] = counts[i].Key;
    return palette;
}

// Finds the nearest palette entry of a colour. The colour cube is cut into 32 x 32 x 32
// cells; each cell keeps, once asked for, the entries that can be nearest to some colour in
// it (those not farther from the cell than the farthest corner of the best-placed entry), so
// a search looks at a handful of entries. A small cache of recent answers catches the many
// repeated colours of real pictures.
class TNearestFinder {
public:
    // Every cell starts Unknown and every cache slot starts empty. The finder refers to the
    // palette, which must outlive it and hold at most 256 entries to fit the 8-bit indices.
    explicit TNearestFinder(const std::vector<uint32_t>& palette)
        : FPalette(palette), FCellFirst(CellCount, Unknown), FCellCount(CellCount),
          FCache(size_t(1) << CacheBits, CacheSlot{EmptyKey, 0}) {}

    uint8_t Find(uint32_t key) {
        // Multiplies the key by a large odd constant and keeps the top 14 bits to pick one of
        // 16384 slots. A different key found there is replaced.
        CacheSlot& slot = FCache[(key * 2654435761u) >> (32 - CacheBits)];
        if (slot.Key != key) {
            slot.Key = key;
            slot.Index = Search(key);
        }
        return slot.Index;
    }

private:
    static constexpr int CellShift = 3;  // 8 levels of a channel per cell
    static constexpr int CellsPerAxis = 256 >> CellShift;
    static constexpr int CellCount = CellsPerAxis * CellsPerAxis * CellsPerAxis;
    static constexpr uint32_t Unknown = UINT32_MAX;
    static constexpr uint32_t EmptyKey = UINT32_MAX;
    static constexpr int CacheBits = 14;

    struct CacheSlot {
        uint32_t Key;
        uint8_t Index;
    };

    uint8_t Search(uint32_t key) {
        const int red = RedOf(key), green = GreenOf(key), blue = BlueOf(key);
        // Red 200, green 17, blue 255 fall in cell 25 * 1024 + 2 * 32 + 31 = 25695.
        const int cell = (red >> CellShift) * CellsPerAxis * CellsPerAxis +
                         (green >> CellShift) * CellsPerAxis + (blue >> CellShift);
        if (FCellFirst[size_t(cell)] == Unknown)
            FillCell(cell);
        const uint32_t first = FCellFirst[size_t(cell)];
        const uint32_t* candidate = FCandidates.data() + first;
        const uint32_t* const end = candidate + FCellCount[size_t(cell)];
        // Distance and entry in one number: the smallest is the nearest entry and, of equals,
        // the earlier one; no branch to mispredict.
        uint32_t best = UINT32_MAX;
        for (; candidate != end; ++candidate) {
            const uint32_t c = *candidate;  // colour << 8 | entry
            const int dr = int(c >> 24) - red, dg = int(c >> 16 & 0xFF) - green,
                      db = int(c >> 8 & 0xFF) - blue;
            // The squared distance is at most 3 * 255 * 255 = 195075, which is under 2^24, so
            // shifting it left by 8 leaves room for the entry index in the low byte.
            best = std::min(best, uint32_t(dr * dr + dg * dg + db * db) << 8 | (c & 0xFF));
        }
        return uint8_t(best);
    }

    static int AxisDistance(int value, int low, int high) {
        return value < low ? low - value : value > high ? value - high : 0;
    }
    static int AxisFarthest(int value, int low, int high) {
        return std::max(std::abs(value - low), std::abs(value - high));
    }

    void FillCell(int cell) {
        // Recovers the cell's lowest corner; the cell spans that corner plus 0 to 7 on each axis.
        const int lowRed = (cell / (CellsPerAxis * CellsPerAxis)) << CellShift;
        const int lowGreen = (cell / CellsPerAxis % CellsPerAxis) << CellShift;
        const int lowBlue = (cell % CellsPerAxis) << CellShift;
        const int span = (1 << CellShift) - 1;
        std::vector<int>& nearest = FNearestDistance;
        int bound = INT32_MAX;
        for (size_t i = 0; i < FPalette.size(); ++i) {
            const uint32_t c = FPalette[i];
            int near = 0, far = 0, d;
            // near is the squared distance from the entry to the closest point of the cell, and
            // far is the squared distance to its farthest corner. For cell 0 and entry (10, 0, 0),
            // near is 9 and far is 100 + 49 + 49 = 198.
            d = AxisDistance(RedOf(c), lowRed, lowRed + span), near += d * d;
            d = AxisDistance(GreenOf(c), lowGreen, lowGreen + span), near += d * d;
            d = AxisDistance(BlueOf(c), lowBlue, lowBlue + span), near += d * d;
            d = AxisFarthest(RedOf(c), lowRed, lowRed + span), far += d * d;
            d = AxisFarthest(GreenOf(c), lowGreen, lowGreen + span), far += d * d;
            d = AxisFarthest(BlueOf(c), lowBlue, lowBlue + span), far += d * d;
            nearest[i] = near;
            // bound is the smallest far, so some entry lies within bound of every colour in the
            // cell. An entry whose near exceeds bound can never win there, and the entry that sets
            // bound always passes.
            bound = std::min(bound, far);
        }
        // Cells store an offset into FCandidates rather than a pointer, since later push_back
        // calls may move the storage.
        FCellFirst[size_t(cell)] = uint32_t(FCandidates.size());
        for (size_t i = 0; i < FPalette.size(); ++i)
            if (nearest[i] <= bound)
                FCandidates.push_back(FPalette[i] << 8 | uint32_t(i));
        FCellCount[size_t(cell)] = uint32_t(FCandidates.size()) - FCellFirst[size_t(cell)];
    }

    const std::vector<uint32_t>& FPalette;
    std::vector<uint32_t> FCellFirst;
    std::vector<uint32_t> FCellCount;
    std::vector<uint32_t> FCandidates;  // per cell: colour << 8 | entry, in entry order
    std::vector<int> FNearestDistance = std::vector<int>(PaletteSize);
    std::vector<CacheSlot> FCache;
};

// Grey level of a colour; the weights add up to 256.
inline uint8_t GreyOf(uint32_t key) {
    // Adding 128 rounds the result: white gives (255 * 256 + 128) >> 8 = 255.
    return uint8_t((RedOf(key) * 77 + GreenOf(key) * 150 + BlueOf(key) * 29 + 128) >> 8);
}

// The output bitmap file: headers and palette written, rows filled by the caller.
class TIndexedBitmapFile {
public:
    TIndexedBitmapFile(int width, int height, const std::vector<uint32_t>& palette)
        : FRowBytes(BitmapRowBytes(width, 8)), FStream(std::make_unique<TMemoryStream>()) {
        // Rows hold 8-bit indices padded to 4 bytes, so width 10 gives 12 bytes per row.
        const int64_t imageSize = FRowBytes * height;
        FStream->SetSize(OutputBitsOffset + imageSize);
        uint8_t* memory = FStream->Memory();
        // Zeroes the headers and the whole table first, so entries beyond a short palette read as
        // black. The pixel area is left to Row.
        std::memset(memory, 0, size_t(OutputBitsOffset));
        const TBitmapFileHeaders headers =
            MakeBitmapFileHeaders(width, height, 8, OutputBitsOffset, imageSize);
        std::memcpy(memory, &headers, sizeof headers);
        auto* table = reinterpret_cast<TRGBQuad*>(memory + HeadersSize);
        for (size_t i = 0; i < palette.size(); ++i)
            table[i] = TRGBQuad{uint8_t(BlueOf(palette[i])), uint8_t(GreenOf(palette[i])),
                                uint8_t(RedOf(palette[i])), 0};
    }

    // Memory row y (0: the bottom row), padding included and zeroed.
    uint8_t* Row(int y) {
        // Output row y matches input row y, so the picture keeps its row order. Each row is
        // cleared only when it is fetched through Row.
        uint8_t* row = FStream->Memory() + OutputBitsOffset + int64_t(y) * FRowBytes;
        std::memset(row, 0, size_t(FRowBytes));
        return row;
    }

    std::unique_ptr<TMemoryStream> Finish() {
        // Rewinds so the caller reads from the headers. The file then holds no stream, so Row must
        // not be called afterwards.
        FStream->SetPosition(0);
        return std::move(FStream);
    }

private:
    int64_t FRowBytes;
    std::unique_ptr<TMemoryStream> FStream;
};

std::unique_ptr<TMemoryStream> ReduceToGrey(const TPixelRows& pixels, const TKeyReader& reader) {
    // Entry n is grey level n, so each pixel's index is its grey level and no search is needed.
    std::vector<uint32_t> palette(PaletteSize);
    for (uint32_t level = 0; level < PaletteSize; ++level)
        palette[level] = KeyOf(level, level, level);
    TIndexedBitmapFile file(pixels.Width, pixels.Height, palette);
    std::vector<uint32_t> keys(size_t(pixels.Width));
    for (int y = 0; y < pixels.Height; ++y) {
        reader.ReadRow(y, keys.data());
        uint8_t* out = file.Row(y);
        for (int x = 0; x < pixels.Width; ++x)
            out[x] = GreyOf(keys[size_t(x)]);
    }
    return file.Finish();
}

std::unique_ptr<TMemoryStream> ReduceByPopularity(const TPixelRows& pixels,
                                                  const TKeyReader& reader) {
    // This is the first read of every row, used for counting; the loop below reads each row again.
    // A picture of 256 colours or fewer maps exactly, since each colour is its own entry at
    // distance 0.
    const std::vector<uint32_t> palette = PopularColors(CountColors(pixels, reader));
    TIndexedBitmapFile file(pixels.Width, pixels.Height, palette);
    TNearestFinder finder(palette);
    std::vector<uint32_t> keys(size_t(pixels.Width));
    for (int y = 0; y < pixels.Height; ++y) {
        reader.ReadRow(y, keys.data());
        uint8_t* out = file.Row(y);
        for (int x = 0; x < pixels.Width; ++x)
            out[x] = finder.Find(keys[size_t(x)]);
    }
    return file.Finish();
}

}  // namespace

std::unique_ptr<TMemoryStream> TColorReducer::Reduce(const TPixelRows& pixels) const {
    CheckLayout(pixels);
    // Built only after CheckLayout, so the reader's table setup sees a layout that passed the
    // checks.
    const TKeyReader reader(pixels);
    return FMethod == rmGrey ? ReduceToGrey(pixels, reader) : ReduceByPopularity(pixels, reader);
}

std::unique_ptr<TMemoryStream> TColorReducer::Reduce(const TSurface& surface) const {
    TPixelRows pixels;
    pixels.Bits = surface.Bits();
    pixels.Width = surface.Width();
    pixels.Height = surface.Height();
    pixels.BitCount = surface.BitCount();
    pixels.RowBytes = surface.RowBytes();
    pixels.Masks[0] = surface.RedMask();
    pixels.Masks[1] = surface.GreenMask();
    pixels.Masks[2] = surface.BlueMask();
    pixels.Colors = surface.ColorTable();
    return Reduce(pixels);
}

std::unique_ptr<TMemoryStream> TColorReducer::Reduce(const TBitmap& bitmap) const {
    const TSurface* surface = bitmap.Surface();
    // A bitmap without a surface fails with the same error as empty pixels.
    if (surface == nullptr)
        RaiseCannotReduce();
    return Reduce(*surface);
}
