#pragma once
// TBitmap: the platform bitmap, a picture held in a TSurface.
//
// A bitmap is either device-independent (bmDIB: its pixel format is what it was made or read
// with) or in the display's device-dependent form (bmDDB), which is 32 bits per pixel. The
// switch to bmDDB keeps a paletted bitmap's compact memory and only reports 32 bits: the
// pixels are widened when the bitmap's canvas first draws into it, so decoded frames stay at
// one byte per pixel. Drawing from either form gives the same colours.
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Graphic.h"
#include "platform/graphics/Raster.h"

#include <memory>

enum TBitmapHandleType { bmDIB, bmDDB };
enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };
enum TTransparentMode { tmAuto, tmFixed };

// What the platform tells of a bitmap handle: a device-dependent bitmap gives its basic
// description; a device-independent section adds its info header and channel masks.
struct TBitmapDescription {
    bool IsSection = false;
    int Width = 0;
    int Height = 0;
    int BitsPerPixel = 0;
    TBitmapInfoHeader Header{};
    uint32_t Masks[3] = {0, 0, 0};
};

class TBitmap : public TGraphic {
public:
    TBitmap();
    ~TBitmap() override;

    std::string ClassName() const override { return "TBitmap"; }

    // A bitmap takes another bitmap (a copy of its image, palette, form and transparent
    // colour) or null (it becomes empty); other sources are asked to AssignTo the bitmap.
    void Assign(TPersistent* source) override;

    bool GetEmpty() override;
    int GetWidth() override;
    int GetHeight() override;
    // Changing the size keeps the old pixels at the top-left and fills new area with the
    // canvas's brush colour. A size below 1 in either direction leaves the bitmap empty; the
    // width and height asked for are still reported, so that they can be set one at a time.
    void SetWidth(int value) override;
    void SetHeight(int value) override;
    void SetSize(int width, int height);
    // The palette made from the colour table of a 1-, 4- or 8-bit bitmap, owned by the bitmap;
    // 0 for other bitmaps.
    HPALETTE GetPalette() override;
    // Takes the palette's entries as the colour table (the handle stays the caller's).
    void SetPalette(HPALETTE palette) override;

    // Stretched into the rectangle; with Transparent set, pixels of TransparentColor are left out.
    void Draw(TCanvas& canvas, const TRect& rect) override;

    // Reads a Windows bitmap file: 40-, 108- or 124-byte or 12-byte info headers; 1, 4, 8, 16,
    // 24, 32 bits; BI_RGB or BI_BITFIELDS; bottom-up or top-down. A width or height of 0 gives
    // an empty bitmap. Bad data:
    // EInvalidGraphic "Bitmap image is not valid"; a picture of more than 1 GiB:
    // EOutOfResources "Bitmap cannot be made"; a short stream: EReadError.
    void LoadFromStream(TStream& stream) override;
    // Takes pixels made elsewhere as LoadFromStream takes the pixels it reads: the bitmap
    // becomes device-independent in the surface's format, or, for a null surface, empty with
    // the size and bit count given (a width or height of 0).
    void LoadFromSurface(int width, int height, int bitCount, std::unique_ptr<TSurface> surface);
    // Writes a Windows bitmap file with a 40-byte header: 1/4/8 bits with all 2^bits colour
    // entries and colours used 0; 16 bits as BI_BITFIELDS with masks; 24 and 32 bits BI_RGB.
    // A device-dependent bitmap is written at 32 bits. An empty bitmap writes nothing.
    void SaveToStream(TStream& stream) override;
    void LoadFromClipboardFormat(uint16_t format, HGLOBAL data, HPALETTE palette) override;
    void SaveToClipboardFormat(uint16_t& format, HGLOBAL& data, HPALETTE& palette) override;

    TCanvas& Canvas();

    TBitmapHandleType HandleType() const { return FHandleType; }
    void SetHandleType(TBitmapHandleType type);
    TPixelFormat PixelFormat() const;
    // Converts the pixels to the format (pfDevice: the device-dependent form).
    void SetPixelFormat(TPixelFormat format);
    // A 1-bit bitmap is monochrome; setting it converts to 1 bit black and white, clearing it
    // converts a monochrome bitmap to the device-dependent form.
    bool Monochrome() const;
    void SetMonochrome(bool value);

    // tmAuto: the colour of the bottom-left pixel; tmFixed: the colour set.
    TColor TransparentColor();
    void SetTransparentColor(TColor color);  // sets tmFixed; clDefault returns to tmAuto
    TTransparentMode TransparentMode() const { return FTransparentMode; }
    void SetTransparentMode(TTransparentMode mode) { FTransparentMode = mode; }

    // The platform's description of the bitmap's handle (GetObject).
    TBitmapDescription Describe() const;
    // The pixels (null while empty). Reading them is always allowed; write only through
    // Canvas, or after calling PrepareForWriting.
    const TSurface* Surface() const { return FSurface.get(); }
    TSurface* PrepareForWriting();
    TColor Pixel(int x, int y) const;  // clNone outside or when empty

private:
    class TBitmapCanvas;
    void ReplaceSurface(std::unique_ptr<TSurface> surface);
    void Widen();  // materialises the 32-bit pixels of a device-dependent bitmap
    void FreePalette();
    // Takes what was read: the size as the file gives it, and pixels unless it is 0.
    void TakeLoaded(int width, int height, int bitCount, std::unique_ptr<TSurface> surface);
    // A new surface of the format the bitmap would have at that size.
    std::unique_ptr<TSurface> MakeSurface(int width, int height, TPixelFormat format) const;
    // The surface as it is written: a device-dependent bitmap at 32 bits.
    std::unique_ptr<TSurface> WidenedCopy() const;

    std::unique_ptr<TSurface> FSurface;
    // The size asked for; kept while the bitmap is empty, so that width and height can be set
    // one after the other.
    int FWidth = 0;
    int FHeight = 0;
    // The format a bitmap made from empty gets.
    TPixelFormat FEmptyFormat = pf24bit;
    std::unique_ptr<TDeviceContext> FDC;
    std::unique_ptr<TBitmapCanvas> FCanvas;
    TBitmapHandleType FHandleType = bmDIB;
    TTransparentMode FTransparentMode = tmAuto;
    TColor FTransparentColor = clDefault;
    HPALETTE FPalette = 0;
    bool FPaletteValid = false;
};
