#pragma once
// The DIB unit: device-independent bitmap pictures (TDIB), their shared pixel stores and
// palette cache, and the ".dib" file format (the Windows bitmap file).
//
// A TDIB owns no pixels: it holds one counted reference to a TDIBSharedImage. Assigning one
// picture to another shares the store; the first change on either side copies it
// (copy-on-write), so the other keeps its pixels. Width, height and row addresses are cached
// in the picture and read without a call.
#include "dib/DIBPixelFormat.h"
#include "dib/DIBSharedImage.h"
#include "dib/GlobalMemoryStream.h"
#include "dib/PaletteManager.h"
#include "platform/core/SharedImage.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Graphic.h"

#include <cstdint>
#include <memory>

class TFiler;
class TStream;

class TDIB : public TGraphic {
public:
    TDIB();
    ~TDIB() override;

    std::string ClassName() const override { return "TDIB"; }

    // Shares another TDIB's store; copies any other picture, or a TPicture's graphic; null
    // empties the picture.
    void Assign(TPersistent* source) override;

    // A new store of that size and format (the format is PixelFormat()); the same size, bit
    // count and format keep the store and its pixels; a size below 1 empties the picture.
    // On failure the picture keeps its store.
    void SetSize(int32_t width, int32_t height, int32_t bitCount);
    void MakeEmpty();

    bool GetEmpty() override { return FImageSize == 0; }
    int GetWidth() override { return FWidth; }
    int GetHeight() override { return FHeight; }
    void SetWidth(int value) override;
    void SetHeight(int value) override;
    // The store's palette (owned by the palette cache), 0 above 8 bits.
    HPALETTE GetPalette() override;
    // Takes the palette's entries as the colour table and deletes the palette.
    void SetPalette(HPALETTE palette) override;

    // Paints the picture stretched into the rectangle with the canvas's CopyMode.
    void Draw(TCanvas& canvas, const TRect& rect) override;

    // The whole ".dib" file; an empty picture writes nothing. A store still holding
    // run-length data from a file is written back compressed.
    void SaveToStream(TStream& stream) override;
    // A whole ".dib" file (or a JPEG stream). Bad data: EInvalidGraphic "DIB is invalid";
    // a short stream: EReadError. A failed read leaves the picture as it was.
    void LoadFromStream(TStream& stream) override;
    // The body without the file header: info block and pixel data.
    void ReadData(TStream& stream) override;
    void WriteData(TStream& stream) override;
    // CF_DIB: the body in a movable global block that the receiver owns.
    void SaveToClipboardFormat(uint16_t& format, HGLOBAL& data, HPALETTE& palette) override;
    void LoadFromClipboardFormat(uint16_t format, HGLOBAL data, HPALETTE palette) override;
    // The base's "Data", plus "DIB" (a whole file, only read).
    void DefineProperties(TFiler& filer) override;

    // The drawing surface. Drawing makes the store private and device-backed first; an empty
    // picture's canvas has no device context and refuses drawing.
    TCanvas& Canvas();
    // The pixel memory, bottom row first (null when empty); the store is made private first.
    uint8_t* PixelData();
    // Row index (0 = top); out of range: EInvalidGraphicOperation. The store is made private.
    uint8_t* RowAt(int32_t index);
    // A 32-bit picture with some non-zero fourth byte.
    bool HasAlpha();

    int32_t BitCount() const { return FBitCount; }
    int32_t RowBytes() const { return FRowBytes; }
    int32_t RowStep() const { return FRowStep; }
    int32_t ImageSize() const { return FImageSize; }
    uint8_t* TopRow() const { return FTopRow; }
    const TDIBPixelFormat& PixelFormat() const { return FPixelFormat; }
    const TRGBQuad* ColorTable() const { return FColorTable; }
    int32_t ColorCount() const { return FImage->ColorCount(); }
    int32_t InfoSize() const { return FImage->InfoSize(); }
    // The current store (read only; for inspection).
    const TDIBSharedImage& Image() const { return *FImage; }

private:
    void UseImage(TDIBSharedImage* image);
    void Unshare(bool keepPlain);
    void ToDeviceStore();
    void CanvasChanging(TPersistent* sender);
    void ApplyColorTable();
    void AssignGraphic(TGraphic& graphic);
    void AssignBitmap(TBitmap& bitmap);
    void SetColorTableFromPalette(HPALETTE palette);
    bool LoadJPEG(TStream& stream, int64_t start);
    // Reads a body into a new store and switches to it; fileHeader as for ReadFromStream.
    void ReadBody(TStream& stream, const TBitmapFileHeader* fileHeader, int64_t fileStart);

    std::unique_ptr<TCanvas> FCanvas;
    TSharedRef<TDIBSharedImage> FImage;
    int32_t FBitCount = 0;
    int32_t FHeight = 0;
    int32_t FRowStep = 0;
    TDIBPixelFormat FCurrentFormat;
    uint8_t* FPixels = nullptr;
    int32_t FImageSize = 0;
    uint8_t* FTopRow = nullptr;
    int32_t FWidth = 0;
    int32_t FRowBytes = 0;
    TDIBColorTable FColorTable = {};
    TDIBPixelFormat FPixelFormat;
};

// Registers TDIB with TPicture for the extension "dib" ("Device Independent Bitmap") and the
// clipboard format CF_DIB. Idempotent; the first picture or store calls it as well.
void DIBInitialize();
// Unregisters TDIB, then frees the shared empty store and the palette cache. Also runs at
// exit. Pictures still alive keep their stores.
void DIBFinalize();
