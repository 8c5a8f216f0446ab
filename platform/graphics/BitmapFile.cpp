#include "platform/graphics/BitmapFile.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Stream.h"

#include <algorithm>
#include <cstring>

namespace {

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

bool IsBitmapInfoHeaderSize(uint32_t headerSize) {
    return headerSize == CoreHeaderSize ||
           (headerSize >= InfoHeaderSize && headerSize <= MaxInfoHeaderSize);
}

TBitmapInfo ParseBitmapInfoHeader(const uint8_t* header, uint32_t headerSize) {
    TBitmapInfo info;
    info.HeaderSize = headerSize;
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
    // The larger headers carry the masks right behind the 40-byte part.
    if (info.Compression == BI_BITFIELDS && headerSize >= InfoHeaderSize + BitFieldMasksSize)
        ReadMasks(header + InfoHeaderSize, info);
    return info;
}

bool MasksFollowHeader(const TBitmapInfo& info) {
    return info.Compression == BI_BITFIELDS && info.HeaderSize == InfoHeaderSize;
}

TBitmapInfo ReadBitmapInfo(TStream& stream, uint32_t headerSize) {
    if (!IsBitmapInfoHeaderSize(headerSize))
        RaiseInvalidGraphic("Bitmap header is not valid");
    uint8_t header[MaxInfoHeaderSize];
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
