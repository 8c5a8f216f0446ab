#pragma once
// The Windows bitmap file format: its header structs, compression codes and row size, making
// headers, and reading an info block into one description. Readers keep their own rules about
// which headers and formats they accept; the bytes go through here.
//
// A file is a 14-byte file header ("BM", sizes, where the pixels start), an info block (an
// info header, masks for bit-field pictures, a colour table) and the pixels, rows bottom-up
// unless the height is negative, each padded to 32 bits. All numbers are little-endian; this
// machine is little-endian too, so the structs below are copied byte for byte.
#include <cstdint>

class TStream;

struct TRGBQuad {
    uint8_t rgbBlue;
    uint8_t rgbGreen;
    uint8_t rgbRed;
    uint8_t rgbReserved;
};
static_assert(sizeof(TRGBQuad) == 4);

#pragma pack(push, 1)
// The 40-byte info header.
struct TBitmapInfoHeader {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};
struct TBitmapFileHeader {
    uint16_t bfType;
    uint32_t bfSize;
    uint16_t bfReserved1;
    uint16_t bfReserved2;
    uint32_t bfOffBits;
};
// The file header and info header that begin an uncompressed file, in file order.
struct TBitmapFileHeaders {
    TBitmapFileHeader File;
    TBitmapInfoHeader Info;
};
#pragma pack(pop)
static_assert(sizeof(TBitmapInfoHeader) == 40);
static_assert(sizeof(TBitmapFileHeader) == 14);
static_assert(sizeof(TBitmapFileHeaders) == 54);

constexpr uint16_t BitmapSignature = 0x4D42; // "BM"
constexpr uint32_t BitmapFileHeaderSize = sizeof(TBitmapFileHeader);
constexpr uint32_t CoreHeaderSize = 12; // the older header: 16-bit sizes, 3-byte colours
constexpr uint32_t InfoHeaderSize = sizeof(TBitmapInfoHeader);
constexpr uint32_t MaxInfoHeaderSize = 124; // the largest header of the format
constexpr uint32_t OS2InfoHeaderSize = 64;  // the 40-byte part, then fields of its own, no masks
constexpr uint32_t BitFieldMasksSize = 12;  // red, green, blue

constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_RLE8 = 1;
constexpr uint32_t BI_RLE4 = 2;
constexpr uint32_t BI_BITFIELDS = 3;

// Bytes per row for a width and bit count: whole 32-bit words, so every row starts on a
// 4-byte boundary. The caller keeps the arguments small enough not to overflow.
constexpr int64_t BitmapRowBytes(int64_t width, int64_t bitCount) {
    return (width * bitCount + 31) / 32 * 4;
}

// The 40-byte info header of uncompressed (BI_RGB) pixels; sizes are capped at 32 bits.
TBitmapInfoHeader MakeBitmapInfoHeader(int width, int height, int bitCount, int64_t imageSize,
                                       uint32_t compression = BI_RGB);
// The file header of a file whose pixels (imageSize bytes) start at pixelOffset.
TBitmapFileHeader MakeBitmapFileHeader(int64_t pixelOffset, int64_t imageSize);
// Both headers of an uncompressed file with bottom-up rows.
TBitmapFileHeaders MakeBitmapFileHeaders(int width, int height, int bitCount, int64_t pixelOffset,
                                         int64_t imageSize);

// What an info block says, in one form for every header size.
struct TBitmapInfo {
    uint32_t HeaderSize = 0;
    int64_t Width = 0;
    int64_t Height = 0; // negative: rows top-down
    int BitCount = 0;
    uint32_t Compression = BI_RGB;
    uint32_t ImageSize = 0;
    uint32_t ColorsUsed = 0;
    int ColorEntrySize = 4;        // 3 behind a core header
    bool HasMasks = false;         // Masks were read (bit-field pictures)
    uint32_t Masks[3] = {0, 0, 0}; // red, green, blue

    bool IsCoreHeader() const { return HeaderSize == CoreHeaderSize; }
    int64_t AbsHeight() const { return Height < 0 ? -Height : Height; }
};

// Whether a header of this size can be described: the core header or 40 to 124 bytes.
bool IsBitmapInfoHeaderSize(uint32_t headerSize);
// The header sizes that readers take: the core header (12), the info header (40), its later
// forms (52 and 56 with masks, 108 and 124 with colour space data too) and the OS/2 form (64).
// Only the 40-byte part and the masks are used; colour spaces and profiles are not.
bool IsAcceptedBitmapHeaderSize(uint32_t headerSize);
// Whether the compression names data a reader of this format can take (0 to 3; in the OS/2
// header 3 is a fax coding, not bit fields).
bool IsKnownBitmapCompression(const TBitmapInfo& info);

// Describes the header bytes header[0..headerSize) (IsBitmapInfoHeaderSize). Masks that lie
// inside a header larger than 40 bytes are taken when it says BI_BITFIELDS.
TBitmapInfo ParseBitmapInfoHeader(const uint8_t* header, uint32_t headerSize);
// Whether 12 bytes of masks follow the header in the block.
bool MasksFollowHeader(const TBitmapInfo& info);
// Reads an info header whose 4-byte size field the caller has already read (and checked with
// IsBitmapInfoHeaderSize), then the masks that follow it: the stream is left at the colour
// table. Short data raises EReadError.
TBitmapInfo ReadBitmapInfo(TStream& stream, uint32_t headerSize);

// ---- bit-field pixels ----

// Clears the mask bits that lie above a pixel of bitCount bits.
void CutMasksToPixel(uint32_t* masks, int bitCount);
// Whether masks can describe colours at this bit count: each channel keeps at least one bit
// inside the pixel and no two channels share a bit.
bool MasksDescribeColor(const uint32_t* masks, int bitCount);
// Whether the masks are the layout a pixel store keeps as it is: 5-5-5 or 5-6-5 at 16 bits,
// 8-8-8 (red highest) at 24 and 32 bits.
bool IsStandardMaskLayout(const uint32_t* masks, int bitCount);

// One colour channel of a 16-, 24- or 32-bit pixel: the run of set mask bits that starts at
// the lowest set bit (bits above a gap are not part of it).
struct TBitmapChannel {
    int Shift = 0;
    int Bits = 0;
    uint32_t Field = 0;

    TBitmapChannel() = default;
    explicit TBitmapChannel(uint32_t mask);

    // The channel of a pixel as an 8-bit intensity: a wide field keeps its top bits, a
    // narrow one repeats its bits downwards so that its largest value becomes 255.
    uint8_t Intensity(uint32_t pixel) const {
        const uint32_t value = (pixel >> Shift) & Field;
        if (Bits >= 8)
            return uint8_t(value >> (Bits - 8));
        uint32_t result = 0;
        for (int shift = 8 - Bits; shift > -Bits; shift -= Bits)
            result |= shift >= 0 ? value << shift : value >> -shift;
        return uint8_t(result);
    }
};

// Turns one row of width bit-field pixels (16, 24 or 32 bits, little-endian, laid out by the
// masks) into 4-byte pixels blue, green, red, 0.
void ExpandBitFieldRow(const uint8_t* source, int width, int bitCount, const uint32_t* masks,
                       uint8_t* quads);

// ---- where the pixels are ----

// The stream position of a file's pixels: fileStart plus the file header's offset. Valid
// offsets point past the headers (headersEnd, a stream position: the info header and the
// masks behind it) and not beyond the stream's end; -1 for any other.
int64_t PixelDataPosition(const TBitmapFileHeader& fileHeader, int64_t fileStart,
                          int64_t headersEnd, int64_t streamSize);
// How many of count colour entries of entrySize bytes, the first at tableStart, lie before the
// pixels at pixelsAt (a file may place its pixels inside the table it names: the rest of the
// table is then not there). A pixelsAt of -1 means the pixels follow the table.
uint32_t ColorEntriesBeforePixels(uint32_t count, int entrySize, int64_t tableStart,
                                  int64_t pixelsAt);
