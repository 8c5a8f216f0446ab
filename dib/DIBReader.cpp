// The reader of a DIB body: from the info header on, into a fresh store.
//
// Accepted: the 40-byte info header, its later forms (52, 56, 108 and 124 bytes; only the
// 40-byte part and the masks are used), the OS/2 64-byte header and the older 12-byte core
// header (3-byte colour entries), top-down pictures (negative height), bit-field masks with any
// bit count, compression 0 for 16 bits (5-5-5) and 32 bits (8-8-8), a colours-used count (at
// most 256 entries are read), and 8- and 4-bit run-length data, which is kept compressed until
// the pixels are needed. Masks other than the standard ones of 16, 24 and 32 bits are turned
// into 32-bit blue, green, red pixels as they are read. The pixels follow the colour table,
// unless a file header places them.
#include "dib/DIBSharedImage.h"

#include "platform/core/ByteOrder.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Stream.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr int64_t Int32Max = std::numeric_limits<int32_t>::max();

[[noreturn]] void RaiseInvalidDIB() { RaiseInvalidGraphic("DIB is invalid"); }

TBitmapInfo ReadHeader(TStream& stream, uint32_t headerSize) {
    if (!IsAcceptedBitmapHeaderSize(headerSize))
        RaiseInvalidDIB();
    return ReadBitmapInfo(stream, headerSize);
}

// Reads the colour table, no further than where the pixels start (pixelsAt, or -1).
void ReadColorTable(TStream& stream, const TBitmapInfo& fields, int64_t pixelsAt,
                    TDIBColorTable& table) {
    uint32_t count = fields.ColorsUsed;
    if (count == 0 && fields.BitCount <= 8)
        count = uint32_t(1) << fields.BitCount;
    if (count > 256)
        count = 256;
    count = ColorEntriesBeforePixels(count, fields.ColorEntrySize, stream.Position(), pixelsAt);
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

// Whether the pixels have masks that the store cannot keep as they are, so that they are
// turned into 32-bit pixels on reading. Masks that cannot describe colours are refused.
bool NeedsBitFieldExpansion(const TBitmapInfo& fields) {
    const int bits = fields.BitCount;
    if (!fields.HasMasks || (bits != 16 && bits != 24 && bits != 32))
        return false;
    if (!MasksDescribeColor(fields.Masks, bits))
        RaiseInvalidDIB();
    return !IsStandardMaskLayout(fields.Masks, bits);
}

}  // namespace

void TDIBSharedImage::ReadBitFieldRows(TStream& stream, const TBitmapInfo& fields) {
    std::vector<uint8_t> row(size_t(BitmapRowBytes(FWidth, fields.BitCount)));
    for (int32_t k = 0; k < FHeight; ++k) {
        stream.ReadBuffer(row.data(), int64_t(row.size()));
        // The rows of the file come bottom row first, unless the height is negative.
        uint8_t* target =
            fields.Height >= 0 ? FPixels + int64_t(k) * FRowBytes : FTopRow + int64_t(k) * FRowStep;
        ExpandBitFieldRow(row.data(), FWidth, fields.BitCount, fields.Masks, target);
    }
}

void TDIBSharedImage::ReadFromStream(TStream& stream, bool plainMemory,
                                     const TBitmapFileHeader* fileHeader, int64_t fileStart) {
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
    const int64_t headersEnd = stream.Position();
    const bool expand = NeedsBitFieldExpansion(fields);
    // Expanded pixels are kept as 32-bit blue, green, red.
    const int32_t bitCount = expand ? 32 : fields.BitCount;
    TDIBPixelFormat format;
    if (fields.HasMasks && !expand) {
        format = PixelFormatFromMasks(fields.Masks[0], fields.Masks[1], fields.Masks[2]);
    } else {
        format = bitCount == 16 ? MakePixelFormat(5, 5, 5) : MakePixelFormat(8, 8, 8);
    }
    // A file cut short in its colour table fails there, as any short data does; an offset
    // that places the pixels inside the headers or past the file's end is refused after.
    TDIBColorTable table;
    ReadColorTable(stream, fields, fileHeader ? fileStart + fileHeader->bfOffBits : -1, table);
    int64_t pixelsAt = -1;
    if (fileHeader) {
        pixelsAt = PixelDataPosition(*fileHeader, fileStart, headersEnd, stream.Size());
        if (pixelsAt < 0)
            RaiseInvalidDIB();
    }

    CheckFormat(bitCount, format);
    if (!IsKnownBitmapCompression(fields))
        RaiseInvalidDIB();
    const bool runLength = fields.Compression == BI_RLE8 || fields.Compression == BI_RLE4;
    CheckGeometry(fields, runLength);
    const int32_t width = int32_t(fields.Width);
    const int32_t height = int32_t(fields.Height < 0 ? -fields.Height : fields.Height);
    CheckSize(width, height, bitCount);
    if (pixelsAt >= 0)
        stream.SetPosition(pixelsAt);
    CheckAvailable(stream, runLength ? int64_t(fields.ImageSize)
                                     : BitmapRowBytes(width, fields.BitCount) * height);

    Setup(width, height, bitCount, format, table, plainMemory, runLength);
    if (expand) {
        ReadBitFieldRows(stream, fields);
    } else if (runLength) {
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
