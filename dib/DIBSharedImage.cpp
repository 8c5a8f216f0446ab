/*
 * Holds the shared pixel store of a DIB: the info block (header, masks for 16 and 32 bits, colour
 * table) kept in FInfo, and the pixels, either a zeroed plain block or a surface selected into a
 * memory device context. Setup checks format and size, resets the store, writes the info block and
 * only then allocates the pixels. CopyFrom builds a private store from another and decodes
 * run-length data on the way. A change of colour table is only marked; PaletteHandle fetches the
 * new palette from the cache on its next call. EmptyImage makes one shared empty store on first
 * use, and FreeEmptyImage drops it.
 */
#include "dib/DIBSharedImage.h"

#include "dib/DIB.h"
#include "dib/PaletteManager.h"
#include "platform/core/Exceptions.h"

#include <cstring>

namespace {

constexpr int32_t HeaderBytes = int32_t(InfoHeaderSize);
constexpr int32_t MasksBytes = int32_t(BitFieldMasksSize);

TSharedRef<TDIBSharedImage> GEmptyImage;

// Only 16- and 32-bit stores carry three masks after the header and are written as BI_BITFIELDS;
// the others carry a colour table instead.
bool HasMasks(int32_t bitCount) { return bitCount == 16 || bitCount == 32; }

}  // namespace

void RaiseDIBCannotBeMade() { RaiseOutOfResources(FormatText("%s cannot be made", "DIB")); }

TDIBSharedImage::TDIBSharedImage() {
    TDIBColorTable grey;
    MakeGreyColorTable(grey);
    FPixelFormat = MakePixelFormat(8, 8, 8);
    SetColorTable(grey);
}

TDIBSharedImage::~TDIBSharedImage() { FreeResources(); }

void TDIBSharedImage::FreeResources() {
    if (FBitmap) {
        // The device context gets its original surface back before this store's surface is
        // released.
        FDC->SelectSurface(FOldBitmap);
        FBitmap.reset();
    }
    FPlainBlock.reset();
    FPixels = nullptr;
    FTopRow = nullptr;
    // Once the cache is gone (shutdown) its palettes are deleted already.
    if (FPalette != 0 && PaletteManagerExists())
        PaletteManager().ReleasePalette(FPalette);
    FPalette = 0;
    FDC.reset();
    FOldBitmap = nullptr;
    FInfo.clear();
}

// Leaves the same state as a new store. FImageSize is zeroed before SetColorTable, so the grey
// table is not copied into FInfo, which FreeResources has already cleared.
void TDIBSharedImage::Reset() {
    FreeResources();
    FBitCount = 0;
    FInfoSize = 0;
    FColorOffset = 0;
    FCompressed = false;
    FHeight = 0;
    FPlainMemory = true;
    FRowStep = 0;
    FColorCount = 0;
    FPixelFormat = MakePixelFormat(8, 8, 8);
    FImageSize = 0;
    FWidth = 0;
    FRowBytes = 0;
    TDIBColorTable grey;
    MakeGreyColorTable(grey);
    SetColorTable(grey);
}

// Bit counts 1, 4, 8, 24 and 32 accept only the 8-8-8 masks, and 16 accepts 5-5-5 or 5-6-5; any
// other bit count is refused.
void TDIBSharedImage::CheckFormat(int32_t bitCount, const TDIBPixelFormat& pixelFormat) {
    switch (bitCount) {
    case 1:
    case 4:
    case 8:
    case 24:
    case 32:
        if (!pixelFormat.SameMasks(MakePixelFormat(8, 8, 8)))
            RaiseInvalidGraphicOperation("PixelFormat in invalid");
        break;
    case 16:
        if (!pixelFormat.SameMasks(MakePixelFormat(5, 5, 5)) &&
            !pixelFormat.SameMasks(MakePixelFormat(5, 6, 5)))
            RaiseInvalidGraphicOperation("PixelFormat in invalid");
        break;
    default:
        RaiseInvalidGraphicOperation(FormatText("Bitcount in invalid (%d)", bitCount));
    }
}

// Computed in 64 bits, so a large width times a large height cannot wrap before it is compared
// with MaxSurfaceBytes.
void TDIBSharedImage::CheckSize(int64_t width, int64_t height, int32_t bitCount) {
    // Refused before anything is allocated, so a few bytes of header cannot ask for more.
    const int64_t rowBytes = BitmapRowBytes(width, bitCount);
    if (width < 0 || height < 0 || rowBytes > MaxSurfaceBytes ||
        rowBytes * height > MaxSurfaceBytes)
        RaiseDIBCannotBeMade();
}

void TDIBSharedImage::Setup(int32_t width, int32_t height, int32_t bitCount,
                            const TDIBPixelFormat& pixelFormat, const TRGBQuad* colorTable,
                            bool plainMemory, bool compressed) {
    Reset();
    CheckFormat(bitCount, pixelFormat);
    CheckSize(width, height, bitCount);
    if (compressed && bitCount != 4 && bitCount != 8)
        RaiseInvalidGraphic("DIB is invalid");

    FBitCount = bitCount;
    FHeight = height;
    FWidth = width;
    FRowBytes = int32_t(BitmapRowBytes(width, bitCount));
    // Rows are stored bottom row first, so going from one row to the row below it moves back in
    // memory by FRowBytes.
    FRowStep = -FRowBytes;
    FImageSize = FRowBytes * height;
    FPixelFormat = pixelFormat;
    // For example, 4 bits gives 16 entries and 8 bits gives 256, while 16, 24 and 32 bits get no
    // table.
    FColorCount = bitCount <= 8 ? 1 << bitCount : 0;

    // For example, 8 bits gives HeaderBytes + 1024 and 16 bits gives HeaderBytes + MasksBytes.
    FInfoSize = HeaderBytes + (HasMasks(bitCount) ? MasksBytes : 0) + 4 * FColorCount;
    FInfo.assign(size_t(FInfoSize), 0);
    FColorOffset = HasMasks(bitCount) ? HeaderBytes + MasksBytes : HeaderBytes;
    FCompressed = compressed;
    WriteInfoHeader();
    std::memcpy(FColorTable, colorTable, sizeof(FColorTable));
    std::memcpy(FInfo.data() + FColorOffset, FColorTable, sizeof(TRGBQuad) * size_t(FColorCount));
    // A compressed store always counts as plain memory.
    FPlainMemory = plainMemory || FCompressed;

    // No pixel memory is made here for an empty store or a compressed one; the reader allocates
    // the compressed block itself.
    if (!compressed && FImageSize > 0) {
        if (FPlainMemory) {
            FPlainBlock.reset(static_cast<uint8_t*>(std::calloc(size_t(FImageSize), 1)));
            if (!FPlainBlock)
                RaiseOutOfMemory();
            FPixels = FPlainBlock.get();
        } else {
            const uint32_t masks[3] = {uint32_t(FPixelFormat.RedMask),
                                       uint32_t(FPixelFormat.GreenMask),
                                       uint32_t(FPixelFormat.BlueMask)};
            FDC = CreateMemoryDC();
            FBitmap = TSurface::Create(width, height, bitCount, HasMasks(bitCount) ? masks : nullptr,
                                       FColorTable, FColorCount);
            if (!FDC || !FBitmap)
                RaiseDIBCannotBeMade();
            FPixels = FBitmap->Bits();
            FOldBitmap = FDC->SelectSurface(FBitmap.get());
        }
    }
    // The top row is the last one in memory, and it is null when the store has no pixels.
    FTopRow = FPixels ? FPixels + int64_t(FHeight - 1) * FRowBytes : nullptr;
}

void TDIBSharedImage::WriteInfoHeader() {
    uint32_t compression = BI_RGB;
    if (HasMasks(FBitCount))
        compression = BI_BITFIELDS;
    else if (FCompressed)
        compression = FBitCount == 4 ? BI_RLE4 : BI_RLE8;
    const TBitmapInfoHeader header =
        MakeBitmapInfoHeader(FWidth, FHeight, FBitCount, FImageSize, compression);
    std::memcpy(FInfo.data(), &header, sizeof(header));
    if (HasMasks(FBitCount)) {
        const int32_t masks[3] = {FPixelFormat.RedMask, FPixelFormat.GreenMask,
                                  FPixelFormat.BlueMask};
        std::memcpy(FInfo.data() + HeaderBytes, masks, sizeof(masks));
    }
}

uint32_t TDIBSharedImage::HeaderCompression() const {
    if (FInfo.size() < sizeof(TBitmapInfoHeader))
        return BI_RGB;
    TBitmapInfoHeader header;
    std::memcpy(&header, FInfo.data(), sizeof(header));
    return header.biCompression;
}

// An empty source yields an empty store of the requested memory kind. A compressed source is
// decoded, so the copy always holds uncompressed pixels.
void TDIBSharedImage::CopyFrom(const TDIBSharedImage& source, bool plainMemory) {
    if (!source.FCompressed && source.FImageSize == 0) {
        Reset();
        FPlainMemory = plainMemory;
        return;
    }
    Setup(source.FWidth, source.FHeight, source.FBitCount, source.FPixelFormat,
          source.FColorTable, plainMemory, false);
    if (source.FCompressed) {
        ExpandRunLengthData(source);
    } else {
        // Drawing still pending on a device-backed source is flushed before its memory is read.
        GdiFlush();
        std::memcpy(FPixels, source.FPixels, size_t(FImageSize));
    }
}

void TDIBSharedImage::ExpandRunLengthData(const TDIBSharedImage& source) {
    // A source without a pixel block gives the decoder zero bytes to read.
    const size_t dataSize = source.FPixels ? size_t(source.FImageSize) : 0;
    if (source.HeaderCompression() == BI_RLE4)
        DecodeRLE4(source.FPixels, dataSize, FPixels, FWidth, FHeight, FRowBytes);
    else
        DecodeRLE8(source.FPixels, dataSize, FPixels, FWidth, FHeight, FRowBytes);
}

// All 256 entries are copied and the palette is marked as stale. Only a store with pixels and a
// colour table also updates its surface and its info block.
void TDIBSharedImage::SetColorTable(const TRGBQuad* table) {
    std::memcpy(FColorTable, table, sizeof(FColorTable));
    FColorTableChanged = true;
    if (FImageSize != 0 && FColorCount > 0) {
        if (FBitmap)
            FBitmap->SetColorTable(0, 256, FColorTable);
        std::memcpy(FInfo.data() + FColorOffset, FColorTable,
                    sizeof(TRGBQuad) * size_t(FColorCount));
    }
}

// Stores above 8 bits have no palette. Otherwise the cached palette is swapped for a new one only
// after the colour table has changed.
HPALETTE TDIBSharedImage::PaletteHandle() {
    if (FColorCount <= 0)
        return 0;
    if (FColorTableChanged) {
        FColorTableChanged = false;
        PaletteManager().ReleasePalette(FPalette);
        FPalette = PaletteManager().AcquirePalette(FColorTable, FColorCount);
    }
    return FPalette;
}

TDIBSharedImage* EmptyImage() {
    if (!GEmptyImage) {
        // Asking for the empty store also registers the format.
        DIBInitialize();
        GEmptyImage = TSharedRef<TDIBSharedImage>::Make();
    }
    return GEmptyImage.Get();
}

void FreeEmptyImage() { GEmptyImage.Reset(); }
