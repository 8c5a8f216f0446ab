// The reader of a DIB body: from the info header on, into a fresh store.
//
// Accepted: the 40-byte info header and the older 12-byte core header (3-byte colour
// entries), top-down pictures (negative height), bit-field masks with any bit count,
// compression 0 for 16 bits (5-5-5) and 32 bits (8-8-8), a colours-used count (at most 256
// entries are read), and 8- and 4-bit run-length data, which is kept compressed until the
// pixels are needed. The colour table and the pixels follow the header directly.
#include "dib/DIBSharedImage.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Stream.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

constexpr uint32_t CoreHeaderSize = 12;
constexpr uint32_t InfoHeaderSize = 40;
constexpr int64_t Int32Max = std::numeric_limits<int32_t>::max();

[[noreturn]] void RaiseInvalidDIB() { RaiseInvalidGraphic("DIB is invalid"); }

uint16_t Little16(const uint8_t* bytes) { return uint16_t(bytes[0] | (bytes[1] << 8)); }
uint32_t Little32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) |
           (uint32_t(bytes[3]) << 24);
}

// What the header says, in one form for both header kinds.
struct THeaderFields {
    int64_t Width = 0;
    int64_t Height = 0;  // negative: rows top-down
    int32_t BitCount = 0;
    uint32_t Compression = BI_RGB;
    uint32_t ImageSize = 0;
    uint32_t ColorsUsed = 0;
    bool CoreHeader = false;
};

THeaderFields ReadHeader(TStream& stream, uint32_t headerSize) {
    THeaderFields fields;
    if (headerSize == CoreHeaderSize) {
        uint8_t core[8];
        stream.ReadBuffer(core, sizeof(core));
        fields.Width = Little16(core);
        fields.Height = Little16(core + 2);
        fields.BitCount = Little16(core + 6);
        fields.CoreHeader = true;
    } else if (headerSize == InfoHeaderSize) {
        TBitmapInfoHeader header;
        header.biSize = headerSize;
        stream.ReadBuffer(reinterpret_cast<uint8_t*>(&header) + 4, sizeof(header) - 4);
        fields.Width = header.biWidth;
        fields.Height = header.biHeight;
        fields.BitCount = header.biBitCount;
        fields.Compression = header.biCompression;
        fields.ImageSize = header.biSizeImage;
        fields.ColorsUsed = header.biClrUsed;
    } else {
        RaiseInvalidDIB();
    }
    return fields;
}

void ReadColorTable(TStream& stream, const THeaderFields& fields, TDIBColorTable& table) {
    uint32_t count = fields.ColorsUsed;
    if (count == 0 && fields.BitCount <= 8)
        count = uint32_t(1) << fields.BitCount;
    if (count > 256)
        count = 256;
    std::memset(table, 0, sizeof(table));
    if (fields.CoreHeader) {
        uint8_t triples[256 * 3];
        stream.ReadBuffer(triples, count * 3);
        for (uint32_t i = 0; i < count; ++i)
            table[i] = MakeRGBQuad(triples[3 * i + 2], triples[3 * i + 1], triples[3 * i]);
    } else {
        stream.ReadBuffer(table, count * 4);
    }
}

// The refusals that the checks of Setup do not make: sizes a file cannot sensibly hold.
void CheckGeometry(const THeaderFields& fields, bool runLength) {
    const int64_t height = fields.Height < 0 ? -fields.Height : fields.Height;
    if (fields.Width < 0 || height > Int32Max)
        RaiseInvalidDIB();
    const int64_t rowBytes = DIBRowBytes(fields.Width, fields.BitCount);
    if (rowBytes > Int32Max || rowBytes * height > Int32Max)
        RaiseInvalidDIB();
    if (runLength) {
        if (fields.BitCount != 4 && fields.BitCount != 8)
            RaiseInvalidDIB();
        if (fields.ImageSize == 0 || fields.ImageSize > Int32Max)
            RaiseInvalidDIB();
        if (fields.ImageSize > MaxSurfaceBytes)
            RaiseDIBCannotBeMade();
    }
}

// A stream that cannot hold the pixels fails now, as its read would, but before the pixel
// memory is made: a few bytes of header never cost a large allocation.
void CheckAvailable(TStream& stream, int64_t needed) {
    const int64_t position = stream.Position();
    const int64_t size = stream.Size();
    if (size >= position && size - position < needed)
        RaiseReadError();
}

}  // namespace

void TDIBSharedImage::ReadFromStream(TStream& stream, bool plainMemory) {
    uint8_t sizeBytes[4];
    int64_t got = 0;
    while (got < 4) {
        const int64_t n = stream.Read(sizeBytes + got, 4 - got);
        if (n <= 0)
            break;
        got += n;
    }
    if (got == 0) {
        Reset();
        return;
    }
    if (got < 4)
        RaiseInvalidDIB();

    const THeaderFields fields = ReadHeader(stream, Little32(sizeBytes));
    TDIBPixelFormat format;
    if (fields.Compression == BI_BITFIELDS) {
        uint8_t masks[12];
        stream.ReadBuffer(masks, sizeof(masks));
        format = PixelFormatFromMasks(Little32(masks), Little32(masks + 4), Little32(masks + 8));
    } else {
        format = fields.BitCount == 16 ? MakePixelFormat(5, 5, 5) : MakePixelFormat(8, 8, 8);
    }
    TDIBColorTable table;
    ReadColorTable(stream, fields, table);

    CheckFormat(fields.BitCount, format);
    if (fields.Compression > BI_BITFIELDS)
        RaiseInvalidDIB();
    const bool runLength = fields.Compression == BI_RLE8 || fields.Compression == BI_RLE4;
    CheckGeometry(fields, runLength);
    const int32_t width = int32_t(fields.Width);
    const int32_t height = int32_t(fields.Height < 0 ? -fields.Height : fields.Height);
    CheckSize(width, height, fields.BitCount);
    CheckAvailable(stream, runLength ? int64_t(fields.ImageSize)
                                     : DIBRowBytes(width, fields.BitCount) * height);

    Setup(width, height, fields.BitCount, format, table, plainMemory, runLength);
    if (runLength) {
        // The run-length variant follows the bit count, whichever one the header named.
        FImageSize = int32_t(fields.ImageSize);
        FPlainBlock.reset(static_cast<uint8_t*>(std::calloc(size_t(FImageSize), 1)));
        if (!FPlainBlock)
            RaiseOutOfMemory();
        FPixels = FPlainBlock.get();
        const uint32_t imageSize = fields.ImageSize;
        std::memcpy(FInfo.data() + offsetof(TBitmapInfoHeader, biSizeImage), &imageSize,
                    sizeof(imageSize));
        stream.ReadBuffer(FPixels, FImageSize);
    } else if (fields.Height >= 0) {
        stream.ReadBuffer(FPixels, FImageSize);
    } else if (FImageSize > 0) {
        for (int32_t k = 0; k < height; ++k)
            stream.ReadBuffer(FTopRow + int64_t(k) * FRowStep, FRowBytes);
    }
}
