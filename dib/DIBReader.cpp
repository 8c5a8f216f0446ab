// The reader of a DIB body: from the info header on, into a fresh store.
//
// Accepted: the 40-byte info header and the older 12-byte core header (3-byte colour
// entries), top-down pictures (negative height), bit-field masks with any bit count,
// compression 0 for 16 bits (5-5-5) and 32 bits (8-8-8), a colours-used count (at most 256
// entries are read), and 8- and 4-bit run-length data, which is kept compressed until the
// pixels are needed. The colour table and the pixels follow the header directly.
#include "dib/DIBSharedImage.h"

#include "platform/core/ByteOrder.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Stream.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

constexpr int64_t Int32Max = std::numeric_limits<int32_t>::max();

[[noreturn]] void RaiseInvalidDIB() { RaiseInvalidGraphic("DIB is invalid"); }

// Only the 40-byte info header and the core header are read.
TBitmapInfo ReadHeader(TStream& stream, uint32_t headerSize) {
    if (headerSize != CoreHeaderSize && headerSize != InfoHeaderSize)
        RaiseInvalidDIB();
    return ReadBitmapInfo(stream, headerSize);
}

void ReadColorTable(TStream& stream, const TBitmapInfo& fields, TDIBColorTable& table) {
    uint32_t count = fields.ColorsUsed;
    if (count == 0 && fields.BitCount <= 8)
        count = uint32_t(1) << fields.BitCount;
    if (count > 256)
        count = 256;
    std::memset(table, 0, sizeof(table));
    if (fields.IsCoreHeader()) {
        uint8_t triples[256 * 3];
        stream.ReadBuffer(triples, count * 3);
        for (uint32_t i = 0; i < count; ++i)
            table[i] = MakeRGBQuad(triples[3 * i + 2], triples[3 * i + 1], triples[3 * i]);
    } else {
        stream.ReadBuffer(table, count * 4);
    }
}

// The refusals that the checks of Setup do not make: sizes a file cannot sensibly hold.
void CheckGeometry(const TBitmapInfo& fields, bool runLength) {
    const int64_t height = fields.Height < 0 ? -fields.Height : fields.Height;
    if (fields.Width < 0 || height > Int32Max)
        RaiseInvalidDIB();
    const int64_t rowBytes = BitmapRowBytes(fields.Width, fields.BitCount);
    if (rowBytes > Int32Max || rowBytes * height > Int32Max)
        RaiseInvalidDIB();
    if (runLength) {
        // Run-length data for a picture without pixels would leave a store that is not
        // empty until it is expanded, and empty after.
        if ((fields.BitCount != 4 && fields.BitCount != 8) || fields.Width == 0 || height == 0)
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

    const TBitmapInfo fields = ReadHeader(stream, LoadLE32(sizeBytes));
    TDIBPixelFormat format;
    if (fields.HasMasks) {
        format = PixelFormatFromMasks(fields.Masks[0], fields.Masks[1], fields.Masks[2]);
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
                                     : BitmapRowBytes(width, fields.BitCount) * height);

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
