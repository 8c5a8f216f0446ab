/*
 * Builds and reads the headers of Windows bitmap files and works out where their parts lie. For
 * writing, it fills a file header and an info header, capping sizes at 32 bits. For reading, it
 * checks a header size the caller has already read, parses the core or info layout and takes
 * bit-field masks from inside a larger header or from the block after a 40-byte one. The mask
 * helpers trim masks to the pixel width, check that they describe separate channels and split
 * pixels into blue, green and red bytes.
 */
#include "platform/graphics/BitmapFile.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Stream.h"

#include <algorithm>
#include <cstring>

namespace {

// Sizes beyond 32 bits saturate instead of wrapping: 5 GiB becomes UINT32_MAX.
uint32_t Capped32(int64_t value) {
    return uint32_t(std::min<int64_t>(value, UINT32_MAX));
}

void ReadMasks(const uint8_t* bytes, TBitmapInfo& info) {
    std::memcpy(info.Masks, bytes, sizeof info.Masks);
    info.HasMasks = true;
}

} // namespace

TBitmapInfoHeader MakeBitmapInfoHeader(int width, int height, int bitCount, int64_t imageSize,
                                       uint32_t compression) {
    TBitmapInfoHeader header{};
    header.biSize = InfoHeaderSize;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = uint16_t(bitCount);
    header.biCompression = compression;
    header.biSizeImage = Capped32(imageSize);
    return header;
}

TBitmapFileHeader MakeBitmapFileHeader(int64_t pixelOffset, int64_t imageSize) {
    TBitmapFileHeader header{};
    header.bfType = BitmapSignature;
    header.bfSize = Capped32(pixelOffset + imageSize);
    header.bfOffBits = uint32_t(pixelOffset);
    return header;
}

TBitmapFileHeaders MakeBitmapFileHeaders(int width, int height, int bitCount, int64_t pixelOffset,
                                         int64_t imageSize) {
    return {MakeBitmapFileHeader(pixelOffset, imageSize),
            MakeBitmapInfoHeader(width, height, bitCount, imageSize)};
}

// Wider than IsAcceptedBitmapHeaderSize: any size from the info header up to the largest passes,
// which is enough for ReadBitmapInfo's buffer to hold it.
bool IsBitmapInfoHeaderSize(uint32_t headerSize) {
    return headerSize == CoreHeaderSize ||
           (headerSize >= InfoHeaderSize && headerSize <= MaxInfoHeaderSize);
}

bool IsAcceptedBitmapHeaderSize(uint32_t headerSize) {
    switch (headerSize) {
    case CoreHeaderSize:
    case InfoHeaderSize:
    case 52:
    case 56:
    case OS2InfoHeaderSize:
    case 108:
    case MaxInfoHeaderSize:
        return true;
    default:
        return false;
    }
}

bool IsKnownBitmapCompression(const TBitmapInfo& info) {
    // For the OS/2 header size, bit fields and higher codes are refused.
    if (info.HeaderSize == OS2InfoHeaderSize)
        return info.Compression < BI_BITFIELDS;
    return info.Compression <= BI_BITFIELDS;
}

TBitmapInfo ParseBitmapInfoHeader(const uint8_t* header, uint32_t headerSize) {
    TBitmapInfo info;
    info.HeaderSize = headerSize;
    // The core header holds unsigned 16-bit width and height, so they are never negative. Its
    // colour entries are 3 bytes.
    if (headerSize == CoreHeaderSize) {
        uint16_t core[4]; // width, height, planes, bit count
        std::memcpy(core, header + 4, sizeof core);
        info.Width = core[0];
        info.Height = core[1];
        info.BitCount = core[3];
        info.ColorEntrySize = 3;
        return info;
    }
    TBitmapInfoHeader fields;
    std::memcpy(&fields, header, sizeof fields);
    info.Width = fields.biWidth;
    info.Height = fields.biHeight;
    info.BitCount = fields.biBitCount;
    info.Compression = fields.biCompression;
    info.ImageSize = fields.biSizeImage;
    info.ColorsUsed = fields.biClrUsed;
    // The larger headers carry the masks right behind the 40-byte part; the OS/2 header has
    // other fields there.
    if (info.Compression == BI_BITFIELDS && headerSize >= InfoHeaderSize + BitFieldMasksSize &&
        headerSize != OS2InfoHeaderSize)
        ReadMasks(header + InfoHeaderSize, info);
    return info;
}

// Only a 40-byte header keeps its masks in a separate block; larger headers carry them inside.
bool MasksFollowHeader(const TBitmapInfo& info) {
    return info.Compression == BI_BITFIELDS && info.HeaderSize == InfoHeaderSize;
}

TBitmapInfo ReadBitmapInfo(TStream& stream, uint32_t headerSize) {
    if (!IsBitmapInfoHeaderSize(headerSize))
        RaiseInvalidGraphic("Bitmap header is not valid");
    uint8_t header[MaxInfoHeaderSize];
    // The size the caller already read is put back at the front, so the parser sees the whole
    // header.
    std::memcpy(header, &headerSize, 4);
    stream.ReadBuffer(header + 4, headerSize - 4);
    TBitmapInfo info = ParseBitmapInfoHeader(header, headerSize);
    if (MasksFollowHeader(info)) {
        uint8_t masks[BitFieldMasksSize];
        stream.ReadBuffer(masks, sizeof masks);
        ReadMasks(masks, info);
    }
    return info;
}

namespace {

uint32_t PixelBitsMask(int bitCount) {
    // 32 bits is handled apart because shifting a 32-bit value by 32 is undefined. For example, 16
    // bits gives 0xFFFF.
    return bitCount >= 32 ? UINT32_MAX : (uint32_t(1) << bitCount) - 1;
}

} // namespace

void CutMasksToPixel(uint32_t* masks, int bitCount) {
    for (int i = 0; i < 3; ++i)
        masks[i] &= PixelBitsMask(bitCount);
}

// For example, 16 bits with 0xF800, 0x7E0 and 0x1F passes. A red mask of 0xFF0000 at 16 bits trims
// to 0 and fails.
bool MasksDescribeColor(const uint32_t* masks, int bitCount) {
    if (bitCount != 16 && bitCount != 24 && bitCount != 32)
        return false;
    const uint32_t inside = PixelBitsMask(bitCount);
    const uint32_t red = masks[0] & inside, green = masks[1] & inside, blue = masks[2] & inside;
    return red != 0 && green != 0 && blue != 0 && (red & green) == 0 && (red & blue) == 0 &&
           (green & blue) == 0;
}

bool IsStandardMaskLayout(const uint32_t* masks, int bitCount) {
    auto are = [masks](uint32_t red, uint32_t green, uint32_t blue) {
        return masks[0] == red && masks[1] == green && masks[2] == blue;
    };
    if (bitCount == 16)
        return are(0x7C00, 0x3E0, 0x1F) || are(0xF800, 0x7E0, 0x1F);
    return (bitCount == 24 || bitCount == 32) && are(0xFF0000, 0xFF00, 0xFF);
}

// Shift is the lowest set bit and Bits the run of set bits from there: 0x7E0 gives Shift 5, Bits 6
// and Field 0x3F. A zero mask leaves the defaults.
TBitmapChannel::TBitmapChannel(uint32_t mask) {
    if (mask == 0)
        return;
    while (((mask >> Shift) & 1) == 0)
        ++Shift;
    while (Shift + Bits < 32 && ((mask >> (Shift + Bits)) & 1) != 0)
        ++Bits;
    Field = Bits >= 32 ? UINT32_MAX : (uint32_t(1) << Bits) - 1;
}

void ExpandBitFieldRow(const uint8_t* source, int width, int bitCount, const uint32_t* masks,
                       uint8_t* quads) {
    uint32_t inside[3] = {masks[0], masks[1], masks[2]};
    CutMasksToPixel(inside, bitCount);
    const TBitmapChannel red(inside[0]), green(inside[1]), blue(inside[2]);
    const int pixelBytes = bitCount / 8;
    for (int x = 0; x < width; ++x, source += pixelBytes, quads += 4) {
        uint32_t pixel = 0;
        // Pixel bytes are little-endian; a 24-bit pixel takes three.
        for (int i = 0; i < pixelBytes; ++i)
            pixel |= uint32_t(source[i]) << (8 * i);
        quads[0] = blue.Intensity(pixel);
        quads[1] = green.Intensity(pixel);
        quads[2] = red.Intensity(pixel);
        quads[3] = 0;
    }
}

int64_t PixelDataPosition(const TBitmapFileHeader& fileHeader, int64_t fileStart,
                          int64_t headersEnd, int64_t streamSize) {
    const int64_t position = fileStart + int64_t(fileHeader.bfOffBits);
    // Returns -1 when the offset points into the headers or past the end of the stream.
    if (position < headersEnd || position > streamSize)
        return -1;
    return position;
}

uint32_t ColorEntriesBeforePixels(uint32_t count, int entrySize, int64_t tableStart,
                                  int64_t pixelsAt) {
    if (pixelsAt < 0)
        return count;
    // Only whole entries before the pixels count: 256 four-byte entries with 64 bytes of room
    // gives 16, and a negative gap gives 0.
    const int64_t room = std::max<int64_t>(pixelsAt - tableStart, 0) / entrySize;
    return uint32_t(std::min<int64_t>(count, room));
}
