#pragma once
// TDIBSharedImage: the reference-counted pixel store that TDIB pictures share.
//
// A store holds the info block exactly as a file holds it after the file header (info
// header, masks for 16 and 32 bits, the colours in use), a full 256-entry colour table, the
// pixel format and the pixel memory, rows bottom-up. It comes in three kinds:
//   device store      pixel memory in a surface selected into a memory device context, so
//                     that a canvas can draw into it;
//   plain store       zero-filled pixel memory of its own, read and written directly and
//                     blitted from, never drawn into;
//   compressed store  a plain store whose memory holds 4- or 8-bit run-length data as read
//                     from a file, expanded when the pixels are first needed.
// A store is set up once and then only read (apart from its colour table); a new size or
// format always means a new store.
#include "dib/DIBPixelFormat.h"
#include "platform/core/SharedImage.h"
#include "platform/graphics/BitmapFile.h"
#include "platform/graphics/Palette.h"
#include "platform/graphics/Raster.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

class TDIB;
class TStream;

// Pixel memory owned by a plain store: zero-filled, and lazily so for large blocks.
struct TFreeDeleter {
    void operator()(uint8_t* memory) const { std::free(memory); }
};
using TPlainMemory = std::unique_ptr<uint8_t, TFreeDeleter>;

class TDIBSharedImage : public TSharedImage {
public:
    // The empty store: plain, grey colour table, 8-8-8 format.
    TDIBSharedImage();

    // Makes the store a picture of this size and format. plainMemory chooses a plain store
    // over a device store; compressed says that the caller supplies 4- or 8-bit run-length
    // data, so no pixel memory is made. Fails with EInvalidGraphicOperation for a refused bit
    // count or format and EOutOfResources "DIB cannot be made" for more than 1 GiB of pixels.
    void Setup(int32_t width, int32_t height, int32_t bitCount, const TDIBPixelFormat& pixelFormat,
               const TRGBQuad* colorTable, bool plainMemory, bool compressed);
    // On a new store: an uncompressed private copy of source (run-length data is expanded).
    void CopyFrom(const TDIBSharedImage& source, bool plainMemory);
    void SetColorTable(const TRGBQuad* table);
    // The logical palette of a 1-, 4- or 8-bit store (owned by the palette cache), else 0.
    HPALETTE PaletteHandle();
    // Fills a new store from an info header onwards (the body of a ".dib" file). fileHeader,
    // when given, is the header of the file that starts at stream position fileStart: its data
    // offset places the pixels. Without it the pixels follow the colour table.
    void ReadFromStream(TStream& stream, bool plainMemory,
                        const TBitmapFileHeader* fileHeader = nullptr, int64_t fileStart = 0);

    // The checks of Setup without its effects: the bit count against the format's masks
    // (EInvalidGraphicOperation), and the pixel memory's size against what one picture may
    // take (EOutOfResources "DIB cannot be made").
    static void CheckFormat(int32_t bitCount, const TDIBPixelFormat& pixelFormat);
    static void CheckSize(int64_t width, int64_t height, int32_t bitCount);

    int32_t BitCount() const { return FBitCount; }
    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    int32_t RowBytes() const { return FRowBytes; }
    int32_t RowStep() const { return FRowStep; }
    int32_t ImageSize() const { return FImageSize; }
    int32_t ColorCount() const { return FColorCount; }
    int32_t InfoSize() const { return FInfoSize; }
    int32_t ColorOffset() const { return FColorOffset; }
    const uint8_t* Info() const { return FInfo.data(); }
    const TRGBQuad* ColorTable() const { return FColorTable; }
    const TDIBPixelFormat& PixelFormat() const { return FPixelFormat; }
    uint8_t* Pixels() const { return FPixels; }
    uint8_t* TopRow() const { return FTopRow; }
    bool Compressed() const { return FCompressed; }
    bool PlainMemory() const { return FPlainMemory; }
    bool ColorTableChanged() const { return FColorTableChanged; }
    HDC DC() const { return FDC.get(); }
    // The compression named by the info header (0 to 3).
    uint32_t HeaderCompression() const;

protected:
    ~TDIBSharedImage() override;
    void FreeHandle() override {}

private:
    friend class TDIB;
    void Reset();
    void FreeResources();
    void WriteInfoHeader();
    void ExpandRunLengthData(const TDIBSharedImage& source);
    void ReadBitFieldRows(TStream& stream, const TBitmapInfo& fields);

    int32_t FBitCount = 0;
    std::vector<uint8_t> FInfo;
    int32_t FInfoSize = 0;
    bool FColorTableChanged = false;
    TDIBColorTable FColorTable = {};
    int32_t FColorOffset = 0;
    bool FCompressed = false;
    std::unique_ptr<TDeviceContext> FDC;
    std::unique_ptr<TSurface> FBitmap;
    int32_t FHeight = 0;
    bool FPlainMemory = true;
    int32_t FRowStep = 0;
    TSurface* FOldBitmap = nullptr;
    HPALETTE FPalette = 0;
    int32_t FColorCount = 0;
    uint8_t* FPixels = nullptr;
    TDIBPixelFormat FPixelFormat;
    int32_t FImageSize = 0;
    uint8_t* FTopRow = nullptr;
    int32_t FWidth = 0;
    int32_t FRowBytes = 0;
    TPlainMemory FPlainBlock;  // the pixel memory of a plain or compressed store
};

// EOutOfResources "DIB cannot be made".
[[noreturn]] void RaiseDIBCannotBeMade();

// The store every empty picture refers to; the program holds one reference of its own, so
// it outlives every picture that uses it. Made on first request.
TDIBSharedImage* EmptyImage();
// Gives back the program's reference (at shutdown); the store dies with its last holder.
void FreeEmptyImage();

// Expand 8- and 4-bit run-length data into bottom-up pixel memory of width x height pixels
// and rowBytes bytes per row. Nothing is read past the data or written outside the memory:
// pixels that would leave a row are dropped, and decoding stops at the end of the data or
// once the cursor has left the top of the picture.
void DecodeRLE8(const uint8_t* data, size_t dataSize, uint8_t* pixels, int32_t width,
                int32_t height, int32_t rowBytes);
void DecodeRLE4(const uint8_t* data, size_t dataSize, uint8_t* pixels, int32_t width,
                int32_t height, int32_t rowBytes);
