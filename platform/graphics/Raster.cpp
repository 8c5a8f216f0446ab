/*
 * Holds pixel rasters in the bitmap file formats and draws them onto each other with GDI-style
 * calls. The formats are 1, 4 and 8 bits through a colour table, and 16, 24 and 32 bits through
 * channel masks. TSurface owns or merely views the pixel bytes and answers pixel and colour
 * queries; TDeviceContext carries a selected surface so that the drawing calls can reach it.
 * StretchBlt, BitBlt, TransparentStretchBlt and StretchDIBits all end in Blit. Blit clips both
 * axes with ClipAxis, maps each destination pixel to its nearest source pixel and picks the
 * cheapest row kernel for the pair of formats. StretchSurfaces reads through a clone when source
 * and destination memory overlap.
 */
#include "platform/graphics/Raster.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <utility>

namespace {

// Inside the raster a colour is held as 0x00RRGGBB: blue in the low byte, the byte order of
// 24- and 32-bit pixels, so that those formats need no shuffling.
using TRGB = uint32_t;

// TColor keeps red in the low byte; this swaps bytes 0 and 2 and keeps green, so 0x00336699
// becomes 0x00996633. Any high byte is dropped, which is why callers here pass the result of
// ColorToRGB.
TRGB ColorToPixelRGB(TColor color) {
    return ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
}
TColor PixelRGBToColor(TRGB rgb) { return ColorToPixelRGB(rgb); }  // the swap is its own inverse
// Reads a colour-table entry into the same 0x00RRGGBB layout used for pixels.
TRGB QuadToRGB(const TRGBQuad& quad) {
    return quad.rgbBlue | (uint32_t(quad.rgbGreen) << 8) | (uint32_t(quad.rgbRed) << 16);
}

// Masks used when a 16- or 32-bit surface is given none: 5-5-5 for 16 bits and 8-8-8 for 32 bits,
// with red highest.
constexpr uint32_t DefaultMasks16[3] = {0x7C00, 0x3E0, 0x1F};
constexpr uint32_t DefaultMasks32[3] = {0xFF0000, 0xFF00, 0xFF};

bool IsIndexed(int bitCount) { return bitCount <= 8; }
// The only bit depths CheckShape accepts.
bool IsValidBitCount(int bitCount) {
    return bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 || bitCount == 24 ||
           bitCount == 32;
}

// One colour channel of a 16- or 32-bit pixel, read as the bitmap file format reads it.
struct TChannel : TBitmapChannel {
    using TBitmapChannel::TBitmapChannel;

    uint8_t Decode(uint32_t pixel) const { return Intensity(pixel); }

    // Scales an 8-bit intensity to the channel's width and moves it into place. A 5-bit channel
    // turns 255 into 255 >> 3 = 31, a 10-bit one into 255 << 2 = 1020, and a channel with no bits
    // contributes nothing.
    uint32_t Encode(uint8_t intensity) const {
        if (Bits == 0)
            return 0;
        const uint32_t value =
            Bits <= 8 ? uint32_t(intensity) >> (8 - Bits) : uint32_t(intensity) << (Bits - 8);
        return value << Shift;
    }
};

// Turns the pixels of a 16-, 24- or 32-bit format into colours and back.
struct TPixelCodec {
    TChannel Red, Green, Blue;
    bool Plain888;  // red, green, blue in bytes 2, 1, 0: no channel arithmetic needed

    TPixelCodec(int bitCount, const uint32_t* masks)
        : Red(masks[0]), Green(masks[1]), Blue(masks[2]), Plain888(IsPlain888(bitCount, masks)) {}

    // 24-bit pixels always have this layout whatever masks are given; 32-bit ones have it only
    // with the default masks. The fourth byte of a 32-bit pixel is then ignored on decode and
    // written as 0 on encode.
    static bool IsPlain888(int bitCount, const uint32_t* masks) {
        return bitCount == 24 || (bitCount == 32 && masks[0] == DefaultMasks32[0] &&
                                  masks[1] == DefaultMasks32[1] && masks[2] == DefaultMasks32[2]);
    }

    // Each channel is expanded to 8 bits by its Decode and placed at bytes 2, 1 and 0 of the
    // result.
    TRGB Decode(uint32_t pixel) const {
        if (Plain888)
            return pixel & 0xFFFFFF;
        return (uint32_t(Red.Decode(pixel)) << 16) | (uint32_t(Green.Decode(pixel)) << 8) |
               Blue.Decode(pixel);
    }
    uint32_t Encode(TRGB rgb) const {
        if (Plain888)
            return rgb & 0xFFFFFF;
        return Red.Encode(uint8_t(rgb >> 16)) | Green.Encode(uint8_t(rgb >> 8)) |
               Blue.Encode(uint8_t(rgb));
    }
};

// Uses the squared distance in RGB, which is at most 3 * 255 * 255 and fits an int. Ties keep the
// lower index, an exact match stops the search early, and a count of 0 returns 0.
int NearestIndexIn(const TRGBQuad* colors, int count, TRGB rgb) {
    const int red = int(rgb >> 16) & 0xFF, green = int(rgb >> 8) & 0xFF, blue = int(rgb) & 0xFF;
    int best = 0;
    int bestDistance = std::numeric_limits<int>::max();
    for (int i = 0; i < count; ++i) {
        const int dr = colors[i].rgbRed - red, dg = colors[i].rgbGreen - green,
                  db = colors[i].rgbBlue - blue;
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
            if (distance == 0)
                break;
        }
    }
    return best;
}

// Remembers recent nearest-entry look-ups: deep-colour pictures repeat colours a lot, and a
// full table search per pixel would dominate drawing onto an indexed surface.
class TNearestIndexCache {
public:
    TNearestIndexCache(const TRGBQuad* colors, int count) : FColors(colors), FCount(count) {}
    uint32_t Find(TRGB rgb) {
        // The slot is direct-mapped: the hash folds bits 11 and up and 17 and up into the low ten
        // bits, and a collision simply replaces the slot's entry. Used stops an empty slot, whose
        // Key starts at 0, from answering for black.
        Slot& slot = FSlots[(rgb ^ (rgb >> 11) ^ (rgb >> 17)) & (SlotCount - 1)];
        if (!slot.Used || slot.Key != rgb) {
            slot.Key = rgb;
            slot.Index = uint32_t(NearestIndexIn(FColors, FCount, rgb));
            slot.Used = true;
        }
        return slot.Index;
    }

private:
    struct Slot {
        TRGB Key = 0;
        uint32_t Index = 0;
        bool Used = false;
    };
    // Must stay a power of two, because the slot is chosen by masking with SlotCount - 1.
    static constexpr size_t SlotCount = 1024;
    const TRGBQuad* FColors;
    int FCount;
    Slot FSlots[SlotCount];
};

// ---- raw pixel values ----

inline uint32_t ReadRaw(const uint8_t* row, int x, int bitCount) {
    // Bits within a byte run from the most significant end: in a 1-bit row, pixel 10 is bit 5 of
    // byte 1, and in a 4-bit row an even x takes the high nibble. 16- and 32-bit values go through
    // memcpy in host byte order, so rows need no particular alignment.
    switch (bitCount) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF;
    case 8: return row[x];
    case 16: {
        uint16_t value;
        std::memcpy(&value, row + 2 * x, 2);
        return value;
    }
    case 24: {
        const uint8_t* p = row + 3 * x;
        return p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
    }
    // Any bit count not listed above is read as 32 bits.
    default: {
        uint32_t value;
        std::memcpy(&value, row + 4 * size_t(x), 4);
        return value;
    }
    }
}

inline void WriteRaw(uint8_t* row, int x, int bitCount, uint32_t value) {
    // Only the bits of pixel x change: other pixels sharing the byte are kept by masking, and
    // value bits above the pixel width are dropped.
    switch (bitCount) {
    case 1: {
        const int shift = 7 - (x & 7);
        row[x >> 3] = uint8_t((row[x >> 3] & ~(1 << shift)) | ((value & 1) << shift));
        break;
    }
    case 4: {
        const int shift = (x & 1) ? 0 : 4;
        row[x >> 1] = uint8_t((row[x >> 1] & ~(0xF << shift)) | ((value & 0xF) << shift));
        break;
    }
    case 8: row[x] = uint8_t(value); break;
    case 16: {
        const auto word = uint16_t(value);
        std::memcpy(row + 2 * x, &word, 2);
        break;
    }
    case 24: {
        uint8_t* p = row + 3 * x;
        p[0] = uint8_t(value);
        p[1] = uint8_t(value >> 8);
        p[2] = uint8_t(value >> 16);
        break;
    }
    default: std::memcpy(row + 4 * size_t(x), &value, 4); break;
    }
}

// The bits of a pixel value that carry colour: the index bits, or the union of the masks.
uint32_t ValueMask(int bitCount, const uint32_t* masks) {
    // For 4 bits this gives 0xF, and for 16 bits with 5-5-5 masks it gives 0x7FFF. StoreRowOf
    // masks raster-operation results with it, so inverted bits outside the colour bits are never
    // stored.
    if (IsIndexed(bitCount))
        return (1u << bitCount) - 1;
    if (bitCount == 24)
        return 0xFFFFFF;
    const uint32_t all = masks[0] | masks[1] | masks[2];
    return bitCount == 16 ? all & 0xFFFF : all;
}

// A raster operation on source and destination pixel values. The named codes take the short
// road; any other code is evaluated from its truth table (with an all-zero pattern).
inline uint32_t ApplyRop(uint32_t rop, uint32_t source, uint32_t dest) {
    switch (rop) {
    case SRCCOPY: return source;
    case SRCPAINT: return source | dest;
    case SRCAND: return source & dest;
    case SRCINVERT: return source ^ dest;
    case SRCERASE: return source & ~dest;
    case NOTSRCCOPY: return ~source;
    case NOTSRCERASE: return ~(source | dest);
    case MERGEPAINT: return ~source | dest;
    case DSTINVERT: return ~dest;
    case BLACKNESS: return 0;
    case WHITENESS: return ~0u;
    default: break;
    }
    // Bits 16 to 23 of a ROP code are its truth table. Bit index (P << 2) | (S << 1) | D gives the
    // result for that input combination, and each set bit adds the AND of the matching, possibly
    // inverted, operands. With pattern 0, only indices 0 to 3 can add anything.
    const uint32_t code = (rop >> 16) & 0xFF;
    const uint32_t pattern = 0;
    uint32_t result = 0;
    for (int index = 0; index < 8; ++index) {
        if (((code >> index) & 1) == 0)
            continue;
        const uint32_t p = (index & 4) ? pattern : ~pattern;
        const uint32_t s = (index & 2) ? source : ~source;
        const uint32_t d = (index & 1) ? dest : ~dest;
        result |= p & s & d;
    }
    return result;
}

// ---- the view of a surface that the blit works on ----

struct TPlane {
    uint8_t* Top = nullptr;  // the top row
    ptrdiff_t Step = 0;      // bytes from one row to the row below it
    int Width = 0, Height = 0, BitCount = 0;
    uint32_t Masks[3] = {0, 0, 0};
    // Colors points at ColorCount entries and is only consulted for indexed planes.
    const TRGBQuad* Colors = nullptr;
    int ColorCount = 0;

    uint8_t* Row(int y) const { return Top + ptrdiff_t(y) * Step; }
};

TPlane PlaneOf(const TSurface& surface) {
    TPlane plane;
    // With the negative step, row y lies y rows below ScanLine(0) toward lower addresses.
    // StretchDIBits overrides Top and Step for top-down data.
    plane.Top = surface.ScanLine(0);
    plane.Step = -ptrdiff_t(surface.RowBytes());
    plane.Width = surface.Width();
    plane.Height = surface.Height();
    plane.BitCount = surface.BitCount();
    plane.Masks[0] = surface.RedMask();
    plane.Masks[1] = surface.GreenMask();
    plane.Masks[2] = surface.BlueMask();
    plane.Colors = surface.ColorTable();
    plane.ColorCount = surface.ColorCount();
    return plane;
}

bool SameMasks(const TPlane& a, const TPlane& b) {
    return a.Masks[0] == b.Masks[0] && a.Masks[1] == b.Masks[1] && a.Masks[2] == b.Masks[2];
}

// Compares ColorCount entries of both tables bytewise; tables with different counts never match.
bool SameTables(const TPlane& a, const TPlane& b) {
    return a.ColorCount == b.ColorCount &&
           std::memcmp(a.Colors, b.Colors, sizeof(TRGBQuad) * size_t(a.ColorCount)) == 0;
}

// The destination span [First, Last) of one axis whose pixels lie inside the destination and
// whose nearest source pixels (src + i * srcSize / dstSize) lie inside the source.
struct TAxis {
    int64_t First = 0, Last = 0;
    int64_t DstPos = 0, SrcPos = 0, DstSize = 1, SrcSize = 1;

    int64_t Count() const { return Last - First; }
    // Integer division truncates toward the lower source pixel, so 3 source pixels stretched over
    // 7 map i = 0 to 6 onto 0, 0, 0, 1, 1, 2, 2.
    int64_t SourceAt(int64_t i) const { return SrcPos + i * SrcSize / DstSize; }
};

TAxis ClipAxis(int64_t dstPos, int64_t dstSize, int dstLimit, int64_t srcPos, int64_t srcSize,
               int srcLimit) {
    // Example: dstPos -2, dstSize 10, dstLimit 5, srcPos 0, srcSize 10, srcLimit 8. Then first = 2
    // and last = min(10, 7) = 7; room 8 allows (80 - 1) / 10 + 1 = 8, so i runs from 2 to 6.
    TAxis axis{0, 0, dstPos, srcPos, dstSize, srcSize};
    // These first two bounds keep dstPos + i inside the destination, from 0 up to dstLimit.
    int64_t first = std::max<int64_t>(0, -dstPos);
    int64_t last = std::min<int64_t>(dstSize, int64_t(dstLimit) - dstPos);
    if (srcPos < 0)  // smallest i with i * srcSize / dstSize >= -srcPos
        first = std::max(first, (-srcPos * dstSize + srcSize - 1) / srcSize);
    const int64_t room = int64_t(srcLimit) - srcPos;  // source pixels from srcPos to the edge
    // A source position at or past the edge leaves nothing to draw.
    if (room <= 0)
        last = first;
    else  // largest i with i * srcSize < room * dstSize, plus one
        last = std::min(last, (room * dstSize - 1) / srcSize + 1);
    axis.First = first;
    // Last never falls below First, so Count is never negative.
    axis.Last = std::max(first, last);
    return axis;
}

// ---- row kernels ----

// Source pixel values of one row: contiguous from start, or at the listed columns.
void FetchRaw(const TPlane& src, const uint8_t* row, int start, const int* columns, int count,
              uint32_t* out) {
    // The bit count is switched on once per row: each macro case calls ReadRaw with a fixed bit
    // count inside its loop.
    switch (src.BitCount) {
#define VELCOR_FETCH(bits)                                                                         \
    case bits:                                                                                     \
        if (columns)                                                                               \
            for (int i = 0; i < count; ++i)                                                        \
                out[i] = ReadRaw(row, columns[i], bits);                                           \
        else                                                                                       \
            for (int i = 0; i < count; ++i)                                                        \
                out[i] = ReadRaw(row, start + i, bits);                                            \
        break;
        VELCOR_FETCH(1)
        VELCOR_FETCH(4)
        VELCOR_FETCH(8)
        VELCOR_FETCH(16)
        VELCOR_FETCH(24)
        VELCOR_FETCH(32)
#undef VELCOR_FETCH
    }
}

template <int Bits>
void StoreRowOf(uint8_t* row, int start, int count, const uint32_t* values, const uint8_t* skip,
                uint32_t rop, uint32_t valueMask) {
    // Plain copies without a transparent colour skip both the per-pixel flag test and the read of
    // the destination.
    if (rop == SRCCOPY && !skip) {
        for (int i = 0; i < count; ++i)
            WriteRaw(row, start + i, Bits, values[i]);
        return;
    }
    for (int i = 0; i < count; ++i) {
        // Left-out pixels keep whatever the destination already held.
        if (skip && skip[i])
            continue;
        uint32_t value = values[i];
        // Other raster operations read the current destination value and keep only its colour
        // bits. DSTINVERT on the 4-bit pixel 0x3, for example, stores 0xC rather than 0xFFFFFFFC.
        if (rop != SRCCOPY)
            value = ApplyRop(rop, value, ReadRaw(row, start + i, Bits)) & valueMask;
        WriteRaw(row, start + i, Bits, value);
    }
}

void StoreRow(int bitCount, uint8_t* row, int start, int count, const uint32_t* values,
              const uint8_t* skip, uint32_t rop, uint32_t valueMask) {
    switch (bitCount) {
    case 1: StoreRowOf<1>(row, start, count, values, skip, rop, valueMask); break;
    case 4: StoreRowOf<4>(row, start, count, values, skip, rop, valueMask); break;
    case 8: StoreRowOf<8>(row, start, count, values, skip, rop, valueMask); break;
    case 16: StoreRowOf<16>(row, start, count, values, skip, rop, valueMask); break;
    case 24: StoreRowOf<24>(row, start, count, values, skip, rop, valueMask); break;
    default: StoreRowOf<32>(row, start, count, values, skip, rop, valueMask); break;
    }
}

// Indexed rows onto 24 or 32 bits go through a per-blit table of destination values: one
// table load and one store per pixel, no per-pixel format decisions. Rows of 1 and 4 bits, and
// stretched rows, are first gathered into one index byte per destination pixel.
template <int SrcBits>
void GatherIndices(const uint8_t* srcRow, int srcX, const int* columns, int count, uint8_t* out) {
    // Stretched rows read each listed column separately; only unscaled rows use the byte-wise
    // unpacking below.
    if (columns) {
        for (int i = 0; i < count; ++i)
            out[i] = uint8_t(ReadRaw(srcRow, columns[i], SrcBits));
        return;
    }
    int i = 0;
    if constexpr (SrcBits == 4) {
        // An odd start column begins in the low nibble of its byte, so that pixel is taken alone,
        // and whole bytes then give two indices each, high nibble first. With srcX 3 and count 6:
        // the low nibble of byte 1, then bytes 2 and 3, then the last pixel through the tail loop.
        if (srcX % 2 == 1 && count > 0)
            out[i++] = srcRow[srcX / 2] & 0xF;
        const uint8_t* s = srcRow + (srcX + i) / 2;
        for (; i + 2 <= count; i += 2, ++s) {
            out[i] = *s >> 4;
            out[i + 1] = *s & 0xF;
        }
    } else if constexpr (SrcBits == 1) {
        // Pixels up to the next byte boundary are read singly, then each whole byte gives eight
        // indices, most significant bit first; the tail loop reads whatever remains.
        for (; i < count && (srcX + i) % 8 != 0; ++i)
            out[i] = uint8_t(ReadRaw(srcRow, srcX + i, 1));
        const uint8_t* s = srcRow + (srcX + i) / 8;
        for (; i + 8 <= count; i += 8, ++s)
            for (int bit = 0; bit < 8; ++bit)
                out[i + bit] = (*s >> (7 - bit)) & 1;
    }
    // The tail loop, and for 8-bit sources the whole row.
    for (; i < count; ++i)
        out[i] = uint8_t(ReadRaw(srcRow, srcX + i, SrcBits));
}

void GatherIndexRow(int srcBits, const uint8_t* srcRow, int srcX, const int* columns, int count,
                    uint8_t* out) {
    switch (srcBits) {
    case 1: GatherIndices<1>(srcRow, srcX, columns, count, out); break;
    case 4: GatherIndices<4>(srcRow, srcX, columns, count, out); break;
    default: GatherIndices<8>(srcRow, srcX, columns, count, out); break;
    }
}

void IndicesTo24(const uint8_t* indices, uint8_t* dst, int count, const uint32_t* table) {
    int i = 0;
    // Four pixels make three 32-bit words.
    for (; i + 4 <= count; i += 4, dst += 12) {
        const uint32_t a = table[indices[i]], b = table[indices[i + 1]],
                       c = table[indices[i + 2]], d = table[indices[i + 3]];
        // Each table value holds its three destination bytes in bytes 0 to 2, with byte 3 zero
        // from the 24-bit encoding. w0 is a's three bytes plus b's low byte, w1 is b's upper two
        // plus c's lower two, and w2 is c's top byte plus d's three.
        const uint32_t w0 = a | (b << 24), w1 = (b >> 8) | (c << 16), w2 = (c >> 16) | (d << 8);
        std::memcpy(dst, &w0, 4);
        std::memcpy(dst + 4, &w1, 4);
        std::memcpy(dst + 8, &w2, 4);
    }
    for (; i < count; ++i, dst += 3) {
        const uint32_t value = table[indices[i]];
        dst[0] = uint8_t(value);
        dst[1] = uint8_t(value >> 8);
        dst[2] = uint8_t(value >> 16);
    }
}

// Each entry is copied whole, so a 32-bit destination receives all four bytes of the encoded
// value.
void IndicesTo32(const uint8_t* indices, uint8_t* dst, int count, const uint32_t* table) {
    for (int i = 0; i < count; ++i)
        std::memcpy(dst + 4 * size_t(i), &table[indices[i]], 4);
}

// Rows of 24 bits or 32 bits with the standard masks onto either: bytes are moved, nothing is
// decoded. The fourth byte of a 32-bit destination is written as 0.
void PlainRow(int srcBits, const uint8_t* srcRow, int srcX, const int* columns, int count,
              int dstBits, uint8_t* dst) {
    // Only the three colour bytes are moved, so 24 to 32, 32 to 24 and same-size copies share this
    // loop; the fourth byte of a 32-bit source is dropped.
    const size_t srcStep = size_t(srcBits / 8), dstStep = size_t(dstBits / 8);
    for (int i = 0; i < count; ++i) {
        const uint8_t* p = srcRow + size_t(columns ? columns[i] : srcX + i) * srcStep;
        uint8_t* q = dst + size_t(i) * dstStep;
        q[0] = p[0];
        q[1] = p[1];
        q[2] = p[2];
        if (dstStep == 4)
            q[3] = 0;
    }
}

// ---- the blit ----

// Draws src onto dst, scaled by nearest pixel and clipped to both planes. Returns the number
// of destination rows touched.
int Blit(const TPlane& dst, int64_t dstX, int64_t dstY, int64_t dstWidth, int64_t dstHeight,
         const TPlane& src, int64_t srcX, int64_t srcY, int64_t srcWidth, int64_t srcHeight,
         uint32_t rop, std::optional<TRGB> transparent) {
    // An empty or negative size on either side draws nothing and returns 0.
    if (dstWidth < 1 || dstHeight < 1 || srcWidth < 1 || srcHeight < 1)
        return 0;
    const TAxis xs = ClipAxis(dstX, dstWidth, dst.Width, srcX, srcWidth, src.Width);
    const TAxis ys = ClipAxis(dstY, dstHeight, dst.Height, srcY, srcHeight, src.Height);
    if (xs.Count() <= 0 || ys.Count() <= 0)
        return 0;

    // ClipAxis keeps the span inside the destination, so the count never exceeds dst.Width and
    // fits an int.
    const int count = int(xs.Count());
    const int dstStart = int(dstX + xs.First);
    // Only equal widths take the contiguous column paths; heights may still differ, since rows
    // always go through ys.SourceAt.
    const bool oneToOne = srcWidth == dstWidth;
    const int srcStart = int(xs.SourceAt(xs.First));
    std::vector<int> columns;
    // columns[i] holds the source column for destination pixel dstStart + i; it is computed once
    // per blit and reused for every row.
    if (!oneToOne) {
        columns.resize(size_t(count));
        for (int i = 0; i < count; ++i)
            columns[size_t(i)] = int(xs.SourceAt(xs.First + i));
    }
    const bool srcIndexed = IsIndexed(src.BitCount);
    const bool dstIndexed = IsIndexed(dst.BitCount);
    const bool plainCopy = rop == SRCCOPY && !transparent;
    // When a picture is stretched upwards, several destination rows come from one source row;
    // a plain copy then repeats the row already drawn (the span is whole bytes from 8 bits on).
    const bool repeatRows = plainCopy && dst.BitCount >= 8;
    // These are the byte offset and length of the drawn span within a row, exact only from 8 bits
    // up. For 24 bits, a dstStart of 5 and a count of 4 give offset 15 and length 12.
    const size_t spanOffset = size_t(int64_t(dstStart) * dst.BitCount / 8);
    const size_t spanBytes = size_t(int64_t(count) * dst.BitCount / 8);
    // Walks the destination rows in order and remembers the last source row drawn, so that repeats
    // of that row can be copied instead of redrawn.
    auto forEachRow = [&](auto&& drawRow) {
        int64_t previousSource = -1;
        uint8_t* previousRow = nullptr;
        for (int64_t j = ys.First; j < ys.Last; ++j) {
            const int64_t sourceY = ys.SourceAt(j);
            uint8_t* dstRow = dst.Row(int(dstY + j));
            // Checking only the previous row is enough, because SourceAt never decreases as j
            // grows, so repeats of a source row are always consecutive.
            if (repeatRows && sourceY == previousSource)
                std::memcpy(dstRow + spanOffset, previousRow + spanOffset, spanBytes);
            else
                drawRow(src.Row(int(sourceY)), dstRow);
            previousSource = sourceY;
            previousRow = dstRow;
        }
    };
    // Same format, same colours: the rows are copied as they are.
    if (plainCopy && oneToOne && src.BitCount == dst.BitCount && src.BitCount >= 8 &&
        (src.BitCount == 24 || (srcIndexed ? SameTables(src, dst) : SameMasks(src, dst)))) {
        const size_t bytesPerPixel = size_t(src.BitCount / 8);
        forEachRow([&](const uint8_t* srcRow, uint8_t* dstRow) {
            std::memcpy(dstRow + size_t(dstStart) * bytesPerPixel,
                        srcRow + size_t(srcStart) * bytesPerPixel, size_t(count) * bytesPerPixel);
        });
        return int(ys.Count());
    }

    // Indexed sources: one destination value (and one left-out flag) per table entry.
    uint32_t indexValues[256] = {};
    uint8_t indexSkipped[256] = {};
    // Masked destinations get one codec for the whole blit; indexed destinations are served by
    // table look-ups instead.
    std::optional<TPixelCodec> dstCodec;
    if (!dstIndexed)
        dstCodec.emplace(dst.BitCount, dst.Masks);
    if (srcIndexed) {
        // Indices carry over unchanged when both sides are indexed, the destination has at least
        // as many entries and the source's entries match the first entries of the destination's
        // table. Otherwise each entry is mapped to its nearest destination index or encoded in the
        // destination's format.
        const bool keepIndices = dstIndexed && src.BitCount <= dst.BitCount &&
                                 std::memcmp(src.Colors, dst.Colors,
                                             sizeof(TRGBQuad) * size_t(src.ColorCount)) == 0;
        for (int i = 0; i < src.ColorCount; ++i) {
            const TRGB rgb = QuadToRGB(src.Colors[i]);
            // Transparency is decided per table entry: every entry equal to the transparent colour
            // is flagged, and pixels are then tested by index alone.
            indexSkipped[i] = transparent && rgb == *transparent;
            if (keepIndices)
                indexValues[i] = uint32_t(i);
            else if (dstIndexed)
                indexValues[i] = uint32_t(NearestIndexIn(dst.Colors, dst.ColorCount, rgb));
            else
                indexValues[i] = dstCodec->Encode(rgb);
        }
        // Other destinations, raster operations or a transparent colour fall through to the
        // general path below, which still uses indexValues and indexSkipped.
        if (plainCopy && (dst.BitCount == 24 || dst.BitCount == 32)) {
            std::vector<uint8_t> gathered;
            // Only unstretched 8-bit rows already hold one index byte per pixel and are read in
            // place; the gather buffer is sized once and reused for every row.
            const bool direct = src.BitCount == 8 && oneToOne;
            if (!direct)
                gathered.resize(size_t(count));
            const int* cols = oneToOne ? nullptr : columns.data();
            forEachRow([&](const uint8_t* srcRow, uint8_t* dstRow) {
                // In the direct case srcStart is a byte offset into the row; otherwise indices is
                // replaced by the gathered buffer.
                const uint8_t* indices = srcRow + srcStart;
                if (!direct) {
                    GatherIndexRow(src.BitCount, srcRow, srcStart, cols, count, gathered.data());
                    indices = gathered.data();
                }
                if (dst.BitCount == 24)
                    IndicesTo24(indices, dstRow + spanOffset, count, indexValues);
                else
                    IndicesTo32(indices, dstRow + spanOffset, count, indexValues);
            });
            return int(ys.Count());
        }
    }

    // It is built for indexed sources too, where Plain888 is false, so the byte-moving path below
    // is skipped for them.
    const TPixelCodec srcCodec(src.BitCount, src.Masks);
    // Both sides hold red, green and blue in bytes 2, 1 and 0, so the copy moves bytes. This
    // covers the 24/32-bit pairs that the row copy above rejected because the bit counts or the
    // widths differ.
    if (plainCopy && srcCodec.Plain888 && dstCodec && dstCodec->Plain888) {
        const int* cols = oneToOne ? nullptr : columns.data();
        forEachRow([&](const uint8_t* srcRow, uint8_t* dstRow) {
            PlainRow(src.BitCount, srcRow, srcStart, cols, count, dst.BitCount, dstRow + spanOffset);
        });
        return int(ys.Count());
    }

    // Everything else: fetch the row's source values, convert them, store them.
    std::optional<TNearestIndexCache> nearest;
    // Only this pairing searches the palette per pixel; indexed sources were already mapped per
    // table entry above.
    if (dstIndexed && !srcIndexed)
        nearest.emplace(dst.Colors, dst.ColorCount);
    const uint32_t dstValueMask = ValueMask(dst.BitCount, dst.Masks);
    std::vector<uint32_t> raw(static_cast<size_t>(count)), values(static_cast<size_t>(count));
    // The flag buffer exists only with a transparent colour; a null skip makes StoreRow write
    // every pixel.
    std::vector<uint8_t> skipped(transparent ? size_t(count) : 0);
    uint8_t* skip = transparent ? skipped.data() : nullptr;
    forEachRow([&](const uint8_t* srcRow, uint8_t* dstRow) {
        FetchRaw(src, srcRow, srcStart, oneToOne ? nullptr : columns.data(), count, raw.data());
        if (srcIndexed) {
            for (int i = 0; i < count; ++i)
                values[size_t(i)] = indexValues[raw[size_t(i)]];
            if (skip)
                for (int i = 0; i < count; ++i)
                    skip[i] = indexSkipped[raw[size_t(i)]];
        } else {
            for (int i = 0; i < count; ++i) {
                // Masked sources are decoded to 0x00RRGGBB first, so the transparent colour is
                // compared as a colour, whatever the source's masks.
                const TRGB rgb = srcCodec.Decode(raw[size_t(i)]);
                if (skip)
                    skip[i] = rgb == *transparent;
                // Indexed destinations take the nearest palette index; masked ones take the
                // destination encoding.
                values[size_t(i)] = nearest ? nearest->Find(rgb) : dstCodec->Encode(rgb);
            }
        }
        // The destination's bit count chooses the store kernel, and the value mask keeps
        // raster-operation results within the pixel's colour bits.
        StoreRow(dst.BitCount, dstRow, dstStart, count, values.data(), skip, rop, dstValueMask);
    });
    return int(ys.Count());
}

bool StretchSurfaces(TSurface& dst, int dstX, int dstY, int dstWidth, int dstHeight,
                     const TSurface& src, int srcX, int srcY, int srcWidth, int srcHeight,
                     uint32_t rop, std::optional<TRGB> transparent) {
    // Drawing a surface onto itself (or onto a view of the same memory) reads from a copy, so
    // that rows are not read after they were overwritten.
    std::unique_ptr<TSurface> copy;
    const TSurface* source = &src;
    const uint8_t* srcEnd = src.Bits() + src.ImageSize();
    const uint8_t* dstEnd = dst.Bits() + dst.ImageSize();
    // The half-open byte ranges [Bits, Bits + ImageSize) overlap exactly when each one starts
    // before the other ends.
    if (src.Bits() < dstEnd && dst.Bits() < srcEnd) {
        copy = src.Clone();
        // A failed clone reports failure without drawing anything.
        if (!copy)
            return false;
        source = copy.get();
    }
    // Blit's row count is not passed on, so true means only that the blit ran, including when
    // clipping left nothing to draw.
    Blit(PlaneOf(dst), dstX, dstY, dstWidth, dstHeight, PlaneOf(*source), srcX, srcY, srcWidth,
         srcHeight, rop, transparent);
    return true;
}

} // namespace

// ---- TSurface ----

int64_t SurfaceRowBytes(int64_t width, int64_t bitCount) {
    // Rejects widths above 2^40 and bit counts outside 0 to 64 before calling BitmapRowBytes, then
    // any row too long for int32; -1 marks every rejection.
    if (width < 0 || bitCount < 0 || bitCount > 64 || width > (int64_t(1) << 40))
        return -1;
    const int64_t rowBytes = BitmapRowBytes(width, bitCount);
    return rowBytes > std::numeric_limits<int32_t>::max() ? -1 : rowBytes;
}

namespace {
// Checks the shape of a surface; gives its bytes per row.
bool CheckShape(int width, int height, int bitCount, int& rowBytes) {
    if (width < 1 || height < 1 || !IsValidBitCount(bitCount))
        return false;
    const int64_t bytes = SurfaceRowBytes(width, bitCount);
    // Dividing MaxSurfaceBytes by the height, rather than multiplying rowBytes by it, keeps this
    // check from overflowing.
    if (bytes < 0 || bytes > MaxSurfaceBytes / height)
        return false;
    rowBytes = int(bytes);
    return true;
}
} // namespace

// The cleared flag chooses calloc, which zeroes the pixels, over malloc, which leaves them
// undefined; Create and CreateForOverwrite differ only in this flag.
std::unique_ptr<TSurface> TSurface::MakeOwned(int width, int height, int bitCount,
                                              const uint32_t* masks, const TRGBQuad* colors,
                                              int colorCount, bool cleared) {
    int rowBytes = 0;
    if (!CheckShape(width, height, bitCount, rowBytes))
        return nullptr;
    // This product cannot overflow, because CheckShape already bounded rowBytes * height by
    // MaxSurfaceBytes.
    const size_t bytes = size_t(rowBytes) * size_t(height);
    auto surface = std::make_unique<TSurface>(TKey());
    surface->FOwned.reset(
        static_cast<uint8_t*>(cleared ? std::calloc(bytes, 1) : std::malloc(bytes)));
    // On allocation failure the half-built surface is released by its unique_ptr and null is
    // returned.
    if (!surface->FOwned)
        return nullptr;
    surface->FBits = surface->FOwned.get();
    surface->Init(width, height, bitCount, rowBytes, masks, colors, colorCount);
    return surface;
}

std::unique_ptr<TSurface> TSurface::Create(int width, int height, int bitCount,
                                           const uint32_t* masks, const TRGBQuad* colors,
                                           int colorCount) {
    return MakeOwned(width, height, bitCount, masks, colors, colorCount, true);
}

std::unique_ptr<TSurface> TSurface::CreateForOverwrite(int width, int height, int bitCount,
                                                       const uint32_t* masks,
                                                       const TRGBQuad* colors, int colorCount) {
    return MakeOwned(width, height, bitCount, masks, colors, colorCount, false);
}

// bits is stored only in FBits and never in FOwned, so the surface borrows the memory; the caller
// keeps it alive and at least RowBytes * height bytes long.
std::unique_ptr<TSurface> TSurface::View(uint8_t* bits, int width, int height, int bitCount,
                                         const uint32_t* masks, const TRGBQuad* colors,
                                         int colorCount) {
    int rowBytes = 0;
    if (bits == nullptr || !CheckShape(width, height, bitCount, rowBytes))
        return nullptr;
    auto surface = std::make_unique<TSurface>(TKey());
    surface->FBits = bits;
    surface->Init(width, height, bitCount, rowBytes, masks, colors, colorCount);
    return surface;
}

void TSurface::Init(int width, int height, int bitCount, int rowBytes, const uint32_t* masks,
                    const TRGBQuad* colors, int colorCount) {
    FWidth = width;
    FHeight = height;
    FBitCount = bitCount;
    FRowBytes = rowBytes;
    // Masks passed for 24-bit or indexed surfaces are ignored; 16- and 32-bit surfaces given no
    // masks get the defaults.
    const uint32_t* chosen = bitCount == 16 ? DefaultMasks16 : DefaultMasks32;
    if (masks && (bitCount == 16 || bitCount == 32))
        chosen = masks;
    if (!IsIndexed(bitCount))
        std::copy_n(chosen, 3, FMasks);
    // At most 256 entries are copied and a negative count copies none. The rest of the table is
    // zeroed, so entries beyond colorCount read as black.
    const int copied = colors ? std::clamp(colorCount, 0, 256) : 0;
    std::copy_n(colors, copied, FColors);
    std::fill(FColors + copied, FColors + 256, TRGBQuad{});
}

TSurface::~TSurface() = default;

// Passes all 256 table entries and the masks so that the clone has the same format; the pixels are
// copied over the zeroed buffer that Create returns.
std::unique_ptr<TSurface> TSurface::Clone() const {
    const uint32_t masks[3] = {FMasks[0], FMasks[1], FMasks[2]};
    auto copy = Create(FWidth, FHeight, FBitCount, masks, FColors, 256);
    if (copy)
        std::memcpy(copy->FBits, FBits, size_t(ImageSize()));
    return copy;
}

// Gives the full table size for the bit depth (2, 16 or 256), not the number of entries supplied,
// and 0 for masked formats.
int TSurface::ColorCount() const { return IsIndexed(FBitCount) ? 1 << FBitCount : 0; }

// Copies only the entries that fit: start 250 and count 10 on an 8-bit surface set and return 6.
// Masked surfaces return 0, since their ColorCount is 0.
int TSurface::SetColorTable(int start, int count, const TRGBQuad* colors) {
    if (colors == nullptr || start < 0 || count <= 0 || start >= ColorCount())
        return 0;
    const int set = std::min(count, ColorCount() - start);
    std::copy_n(colors, set, FColors + start);
    return set;
}

// clNone marks coordinates outside the surface.
TColor TSurface::PixelColor(int x, int y) const {
    if (x < 0 || y < 0 || x >= FWidth || y >= FHeight)
        return clNone;
    const uint32_t raw = ReadRaw(ScanLine(y), x, FBitCount);
    if (IsIndexed(FBitCount))
        return PixelRGBToColor(QuadToRGB(FColors[raw]));
    return PixelRGBToColor(TPixelCodec(FBitCount, FMasks).Decode(raw));
}

void TSurface::SetPixelColor(int x, int y, TColor color) {
    if (x < 0 || y < 0 || x >= FWidth || y >= FHeight)
        return;
    // Indexed surfaces store the nearest table index, so the colour read back may differ from the
    // one written.
    const TRGB rgb = ColorToPixelRGB(ColorToRGB(color));
    const uint32_t value = IsIndexed(FBitCount)
                               ? uint32_t(NearestIndexIn(FColors, ColorCount(), rgb))
                               : TPixelCodec(FBitCount, FMasks).Encode(rgb);
    WriteRaw(ScanLine(y), x, FBitCount, value);
}

// Returns -1 for masked surfaces, which have no colour table.
int TSurface::NearestIndex(TColor color) const {
    if (!IsIndexed(FBitCount))
        return -1;
    return NearestIndexIn(FColors, ColorCount(), ColorToPixelRGB(ColorToRGB(color)));
}

TColor TSurface::NearestColor(TColor color) const {
    const TRGB rgb = ColorToPixelRGB(ColorToRGB(color));
    if (IsIndexed(FBitCount))
        return PixelRGBToColor(QuadToRGB(FColors[NearestIndexIn(FColors, ColorCount(), rgb)]));
    const TPixelCodec codec(FBitCount, FMasks);
    // The round trip through the surface's encoding gives the colour a pixel would actually show;
    // with 5-bit channels, Encode drops the low three bits of each channel before Decode expands
    // it again.
    return PixelRGBToColor(codec.Decode(codec.Encode(rgb)));
}

// ---- TDeviceContext ----

TSurface* TDeviceContext::SelectSurface(TSurface* surface) {
    return std::exchange(FSurface, surface);
}

// The second argument is accepted and ignored.
HPALETTE TDeviceContext::SelectPalette(HPALETTE palette, bool) {
    return std::exchange(FPalette, palette);
}

// Returns PaletteSize of the selected palette without touching the surface.
int TDeviceContext::RealizePalette() { return PaletteSize(FPalette); }

// The mode is stored and returned, but Blit scales by nearest pixel whatever the mode.
int TDeviceContext::SetStretchBltMode(int mode) { return std::exchange(FStretchMode, mode); }

std::unique_ptr<TDeviceContext> CreateMemoryDC() { return std::make_unique<TDeviceContext>(); }

// ---- drawing ----

bool StretchSurface(TSurface& dst, int dstX, int dstY, int dstWidth, int dstHeight,
                    const TSurface& src, int srcX, int srcY, int srcWidth, int srcHeight,
                    uint32_t rop) {
    return StretchSurfaces(dst, dstX, dstY, dstWidth, dstHeight, src, srcX, srcY, srcWidth,
                           srcHeight, rop, std::nullopt);
}

bool TransparentStretchSurface(TSurface& dst, int dstX, int dstY, int dstWidth, int dstHeight,
                               const TSurface& src, int srcX, int srcY, int srcWidth,
                               int srcHeight, TColor transparentColor) {
    // clNone turns transparency off, so the call then behaves as a plain SRCCOPY stretch.
    std::optional<TRGB> leftOut;
    if (transparentColor != clNone)
        leftOut = ColorToPixelRGB(ColorToRGB(transparentColor));
    return StretchSurfaces(dst, dstX, dstY, dstWidth, dstHeight, src, srcX, srcY, srcWidth,
                           srcHeight, SRCCOPY, leftOut);
}

bool StretchBlt(HDC dst, int dstX, int dstY, int dstWidth, int dstHeight, HDC src, int srcX,
                int srcY, int srcWidth, int srcHeight, uint32_t rop) {
    // A missing context, or no selected surface on either side, fails without drawing.
    if (!dst || !src || !dst->Surface() || !src->Surface())
        return false;
    return StretchSurface(*dst->Surface(), dstX, dstY, dstWidth, dstHeight, *src->Surface(), srcX,
                          srcY, srcWidth, srcHeight, rop);
}

bool BitBlt(HDC dst, int dstX, int dstY, int width, int height, HDC src, int srcX, int srcY,
            uint32_t rop) {
    // Both sides have the same size, so Blit takes its unscaled paths.
    return StretchBlt(dst, dstX, dstY, width, height, src, srcX, srcY, width, height, rop);
}

bool TransparentStretchBlt(HDC dst, int dstX, int dstY, int dstWidth, int dstHeight, HDC src,
                           int srcX, int srcY, int srcWidth, int srcHeight,
                           TColor transparentColor) {
    if (!dst || !src || !dst->Surface() || !src->Surface())
        return false;
    return TransparentStretchSurface(*dst->Surface(), dstX, dstY, dstWidth, dstHeight,
                                     *src->Surface(), srcX, srcY, srcWidth, srcHeight,
                                     transparentColor);
}

int StretchDIBits(HDC dst, int dstX, int dstY, int dstWidth, int dstHeight, int srcX, int srcY,
                  int srcWidth, int srcHeight, const void* bits, const void* info, uint32_t usage,
                  uint32_t rop) {
    // Only DIB_RGB_COLORS usage is handled; the info block is read as a header, optionally
    // followed by masks and then a colour table.
    if (!dst || !dst->Surface() || !bits || !info || usage != DIB_RGB_COLORS)
        return 0;
    TBitmapInfoHeader header;
    // The header is copied out rather than cast, so the info block needs no particular alignment.
    std::memcpy(&header, info, sizeof header);
    const int bitCount = header.biBitCount;
    const bool bitFields = header.biCompression == BI_BITFIELDS;
    // Accepts only uncompressed data, or bit fields on 16 or 32 bits. The smallest int32 height is
    // rejected because its negation would overflow.
    if (header.biSize < sizeof header || (header.biCompression != BI_RGB && !bitFields) ||
        (bitFields && bitCount != 16 && bitCount != 32) ||
        header.biHeight == std::numeric_limits<int32_t>::min())
        return 0;

    const auto* infoBytes = static_cast<const uint8_t*>(info);
    uint32_t masks[3] = {0, 0, 0};
    if (bitFields)  // right after a 40-byte header, and at the same place inside larger ones
        std::memcpy(masks, infoBytes + sizeof header, sizeof masks);
    TRGBQuad colors[256] = {};
    int colorCount = 0;
    if (IsIndexed(bitCount)) {
        const uint32_t full = 1u << bitCount;
        // A biClrUsed of 0 means a full table, and larger values are capped, so an 8-bit DIB with
        // biClrUsed 300 reads 256 entries.
        colorCount = int(header.biClrUsed == 0 ? full : std::min(header.biClrUsed, full));
        // With bit fields on a 40-byte header, the three masks sit between the header and the
        // table and shift the table by 12 bytes.
        const size_t colorOffset =
            header.biSize + (bitFields && header.biSize == sizeof header ? sizeof masks : 0);
        std::memcpy(colors, infoBytes + colorOffset, sizeof(TRGBQuad) * size_t(colorCount));
    }

    // A negative height marks rows stored top to bottom. The view is built with the positive
    // height, then the plane is pointed at the first row in memory with a positive step.
    const bool topDown = header.biHeight < 0;
    const int height = topDown ? -header.biHeight : header.biHeight;
    auto view = TSurface::View(static_cast<uint8_t*>(const_cast<void*>(bits)), header.biWidth,
                               height, bitCount, bitFields ? masks : nullptr, colors, colorCount);
    if (!view)
        return 0;
    TPlane source = PlaneOf(*view);
    if (topDown) {
        source.Top = view->Bits();
        source.Step = view->RowBytes();
    }
    // Returns the number of destination rows drawn, 0 when clipping leaves nothing.
    return Blit(PlaneOf(*dst->Surface()), dstX, dstY, dstWidth, dstHeight, source, srcX, srcY,
                srcWidth, srcHeight, rop, std::nullopt);
}

bool FillRect(HDC dc, int left, int top, int right, int bottom, TColor color) {
    if (!dc || !dc->Surface())
        return false;
    TSurface& surface = *dc->Surface();
    // The rectangle is half-open, [left, right) by [top, bottom), and clipped to the surface; a
    // rectangle that clips to nothing still counts as success.
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, surface.Width());
    bottom = std::min(bottom, surface.Height());
    if (left >= right || top >= bottom)
        return true;
    const TRGB rgb = ColorToPixelRGB(ColorToRGB(color));
    const int bitCount = surface.BitCount();
    const uint32_t masks[3] = {surface.RedMask(), surface.GreenMask(), surface.BlueMask()};
    // The pixel value is computed once: the nearest table index for indexed surfaces, otherwise
    // the masked encoding.
    const uint32_t value = IsIndexed(bitCount)
                               ? uint32_t(surface.NearestIndex(PixelRGBToColor(rgb)))
                               : TPixelCodec(bitCount, masks).Encode(rgb);
    // One row is filled, the others copy it.
    uint8_t* first = surface.ScanLine(top);
    // The row's byte span is rounded outwards. 4-bit pixels 3 to 6 cover bits 12 to 28, which is
    // bytes 1 to 4 and not byte-aligned.
    const int64_t firstBit = int64_t(left) * bitCount, endBit = int64_t(right) * bitCount;
    const size_t byteStart = size_t(firstBit / 8), byteEnd = size_t((endBit + 7) / 8);
    const bool byteAligned = firstBit % 8 == 0 && endBit % 8 == 0;
    if (bitCount >= 8) {
        // Whole-byte pixels: one pixel, then the filled part copied onto the rest, doubling.
        WriteRaw(first, left, bitCount, value);
        const size_t total = byteEnd - byteStart;
        // Each memcpy copies the filled prefix onto the bytes after it, never more than the
        // prefix, so source and target never overlap. A 24-bit span of 5 pixels (15 bytes) grows
        // from 3 to 6, 12 and then 15 bytes.
        for (size_t filled = size_t(bitCount / 8); filled < total; filled *= 2)
            std::memcpy(first + byteStart + filled, first + byteStart,
                        std::min(filled, total - filled));
    } else {
        for (int x = left; x < right; ++x)
            WriteRaw(first, x, bitCount, value);
    }
    for (int y = top + 1; y < bottom; ++y) {
        uint8_t* row = surface.ScanLine(y);
        // Byte-aligned spans, which include every span of 8 bits or more, are copied whole from
        // the first row. Sub-byte spans whose end bytes share pixels outside the rectangle are
        // written pixel by pixel.
        if (byteAligned)
            std::memcpy(row + byteStart, first + byteStart, byteEnd - byteStart);
        else
            for (int x = left; x < right; ++x)
                WriteRaw(row, x, bitCount, value);
    }
    return true;
}

// Without a context or selected surface, the colour is returned unchanged.
TColor GetNearestColor(HDC dc, TColor color) {
    if (!dc || !dc->Surface())
        return color;
    return dc->Surface()->NearestColor(color);
}
