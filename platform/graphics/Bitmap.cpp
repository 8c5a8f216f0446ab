/*
 * Implements TBitmap: a picture kept as one owned TSurface, together with the size asked for, a
 * form (device-independent or device-dependent) and a cached palette. Loading runs from
 * LoadFromStream or LoadFromClipboardFormat through ReadDIB (header, checks, colour table, pixels)
 * and TakeLoaded into ReplaceSurface. Every surface swap goes through ReplaceSurface, which keeps
 * the size, palette cache, memory context and canvas handle in step. Saving writes a packed DIB,
 * after a file header for streams, and works from a 32-bit copy of a device-dependent bitmap.
 * Drawing through the canvas first calls PrepareForWriting, which widens a device-dependent
 * bitmap's compact pixels and drops the palette.
 */
#include "platform/graphics/Bitmap.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Stream.h"
#include "platform/system/Clipboard.h"
#include "platform/system/GlobalMemory.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// The 5-5-5 16-bit channel masks. PixelFormat reports them as pf15bit, and MasksOf gives them to
// new pf15bit surfaces.
constexpr uint32_t DefaultMasks16[3] = {0x7C00, 0x3E0, 0x1F};
// The 5-6-5 16-bit channel masks, reported as pf16bit.
constexpr uint32_t Masks565[3] = {0xF800, 0x7E0, 0x1F};
// A 32-bit surface with exactly these masks counts as pf32bit and is written as BI_RGB. Any other
// masks make it pfCustom and BI_BITFIELDS.
constexpr uint32_t DefaultMasks32[3] = {0xFF0000, 0xFF00, 0xFF};

[[noreturn]] void RaiseInvalidBitmap() { RaiseInvalidGraphic("Bitmap image is not valid"); }
[[noreturn]] void RaiseCannotMake() { RaiseOutOfResources("Bitmap cannot be made"); }

// True only when all three masks match, in red, green, blue order.
bool HasMasks(const TSurface& surface, const uint32_t* masks) {
    return surface.RedMask() == masks[0] && surface.GreenMask() == masks[1] &&
           surface.BlueMask() == masks[2];
}

// Callers give red first, but the result is stored in colour-table order (blue, green, red) with
// the reserved byte 0.
TRGBQuad Quad(uint8_t red, uint8_t green, uint8_t blue) { return {blue, green, red, 0}; }

// The colour table a paletted bitmap gets when it is made without one: black and white; the
// sixteen standard colours; those sixteen, a 6x6x6 colour cube and a grey ramp.
void DefaultColorTable(int bitCount, TRGBQuad* table) {
    static const TRGBQuad standard[16] = {
        Quad(0, 0, 0),       Quad(128, 0, 0),   Quad(0, 128, 0),   Quad(128, 128, 0),
        Quad(0, 0, 128),     Quad(128, 0, 128), Quad(0, 128, 128), Quad(192, 192, 192),
        Quad(128, 128, 128), Quad(255, 0, 0),   Quad(0, 255, 0),   Quad(255, 255, 0),
        Quad(0, 0, 255),     Quad(255, 0, 255), Quad(0, 255, 255), Quad(255, 255, 255)};
    // The table must hold 256 entries. All of them are cleared first, so the unused tail of a 1-
    // or 4-bit table is black.
    std::fill_n(table, 256, TRGBQuad{0, 0, 0, 0});
    if (bitCount == 1) {
        table[1] = Quad(255, 255, 255);
        return;
    }
    // Every bit count other than 1 gets the sixteen standard colours in entries 0 to 15. Only 8
    // bits goes on past here.
    std::copy_n(standard, 16, table);
    if (bitCount != 8)
        return;
    int index = 16;
    // Entries 16 to 231 hold the 216 cube colours, with each channel at 0, 51, ..., 255. Blue
    // changes fastest, so entry 17 is red 0, green 0, blue 51.
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                table[index++] = Quad(uint8_t(r * 51), uint8_t(g * 51), uint8_t(b * 51));
    // The last 24 entries, 232 to 255, form a grey ramp. With integer division i * 255 / 25 gives
    // 10, 20, ..., 244 as i runs from 1 to 24.
    for (int i = 1; index < 256; ++i)
        table[index++] = Quad(uint8_t(i * 255 / 25), uint8_t(i * 255 / 25), uint8_t(i * 255 / 25));
}

// Both 16-bit layouts share 16 bits. pfDevice, pf32bit and pfCustom all fall through to 32.
int BitCountOf(TPixelFormat format) {
    switch (format) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    case pf15bit:
    case pf16bit: return 16;
    case pf24bit: return 24;
    default: return 32;
    }
}

// Masks are given only for the two 16-bit formats; every other format gets null.
const uint32_t* MasksOf(TPixelFormat format) {
    return format == pf16bit ? Masks565 : format == pf15bit ? DefaultMasks16 : nullptr;
}

// ---- reading ----

struct TDIBLayout {
    int Width = 0;
    int Height = 0;  // negative: rows top-down
    int BitCount = 0;
    uint32_t Compression = BI_RGB;
    uint32_t ColorsUsed = 0;
    // The channel masks as the header, or the block after it, gave them. They are only passed on
    // for BI_BITFIELDS.
    uint32_t Masks[3] = {0, 0, 0};
    // Bytes per colour-table entry: ParseBitmapInfoHeader sets 3 for the core header.
    int ColorEntrySize = 4;
};

// The header size is read first because it selects the header layout. Only the sizes
// IsAcceptedBitmapHeaderSize lists get past this point.
TDIBLayout ReadInfoHeader(TStream& stream) {
    uint32_t headerSize = 0;
    stream.ReadBuffer(&headerSize, 4);
    if (!IsAcceptedBitmapHeaderSize(headerSize))
        RaiseInvalidBitmap();
    const TBitmapInfo info = ReadBitmapInfo(stream, headerSize);
    // Core headers claiming 16 or 32 bits are refused, as is any compression that
    // IsKnownBitmapCompression rejects.
    if ((info.IsCoreHeader() && (info.BitCount == 16 || info.BitCount == 32)) ||
        !IsKnownBitmapCompression(info))
        RaiseInvalidBitmap();
    TDIBLayout layout;
    layout.Width = int(info.Width);
    layout.Height = int(info.Height);
    layout.BitCount = info.BitCount;
    layout.Compression = info.Compression;
    layout.ColorsUsed = info.ColorsUsed;
    layout.ColorEntrySize = info.ColorEntrySize;
    std::copy_n(info.Masks, 3, layout.Masks);
    return layout;
}

void CheckLayout(const TDIBLayout& layout) {
    const int bits = layout.BitCount;
    const bool validBits = bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 ||
                           bits == 32;
    const bool validCompression =
        layout.Compression == BI_RGB ||
        (layout.Compression == BI_BITFIELDS && (bits == 16 || bits == 32));
    // The colour count allowed is 2^bits for paletted data (16 at 4 bits) and 256 otherwise. This
    // keeps every table within ReadDIB's 256-entry buffers.
    const uint32_t maxColors = bits <= 8 ? 1u << bits : 256;
    // The most negative height is refused because ReadDIB takes std::abs of the height, which
    // would overflow for that value.
    if (!validBits || !validCompression || layout.Width < 0 ||
        layout.Height == std::numeric_limits<int32_t>::min() || layout.ColorsUsed > maxColors)
        RaiseInvalidBitmap();
    // With bit fields, each channel mask must be nonzero within the pixel and no two masks may
    // overlap.
    if (layout.Compression == BI_BITFIELDS && !MasksDescribeColor(layout.Masks, bits))
        RaiseInvalidBitmap();
}

// A bitmap as read: no surface when the width or height is 0 (an empty picture).
struct TLoadedDIB {
    int Width = 0;
    int Height = 0;
    int BitCount = 0;
    std::unique_ptr<TSurface> Surface;
};

// Reads a device-independent bitmap from its info header on. fileHeader is the header of a
// file that starts at fileStart, or null for a packed bitmap, whose pixels follow its colours.
TLoadedDIB ReadDIB(TStream& stream, const TBitmapFileHeader* fileHeader, int64_t fileStart) {
    TDIBLayout layout = ReadInfoHeader(stream);
    CheckLayout(layout);
    // The surface keeps only the mask bits a pixel has.
    CutMasksToPixel(layout.Masks, layout.BitCount);
    // The end of the header and any mask block. PixelDataPosition refuses a pixel offset that lies
    // before it.
    const int64_t headersEnd = stream.Position();
    TLoadedDIB loaded;
    loaded.Width = layout.Width;
    // A negative height marks top-down rows; the stored height is always the positive size.
    loaded.Height = std::abs(layout.Height);
    loaded.BitCount = layout.BitCount;
    const int height = loaded.Height;
    const int64_t rowBytes = SurfaceRowBytes(layout.Width, layout.BitCount);
    // Refused before anything is allocated; the division keeps the product from overflowing.
    if (rowBytes < 0 || (height > 0 && rowBytes > MaxSurfaceBytes / height))
        RaiseCannotMake();
    const int64_t imageBytes = rowBytes * height;

    // ColorsUsed 0 at 8 bits or fewer means a full table of 2^bits entries. Above 8 bits it stays
    // 0, so a table is read only if the header names one.
    int colorCount = int(layout.ColorsUsed);
    if (colorCount == 0 && layout.BitCount <= 8)
        colorCount = 1 << layout.BitCount;
    // The table ends where the file places the pixels; the place itself is checked once the
    // table is read, so that a file cut short in its table fails as short data.
    const int64_t namedPixelsAt = fileHeader ? fileStart + fileHeader->bfOffBits : -1;
    // With a file header, entries reaching past the pixel offset are left unread. For example, 256
    // four-byte entries with 64 bytes before the pixels gives 16.
    const int tableEntries = int(ColorEntriesBeforePixels(
        uint32_t(colorCount), layout.ColorEntrySize, stream.Position(), namedPixelsAt));
    // Zero-initialised, so entries the file does not supply stay black.
    TRGBQuad colors[256] = {};
    uint8_t entries[256 * 4];
    stream.ReadBuffer(entries, int64_t(tableEntries) * layout.ColorEntrySize);
    int64_t pixelsAt = -1;
    if (fileHeader) {
        // The offset counts from fileStart. A result of -1 (an offset inside the headers or past
        // the end of the stream) makes the file invalid.
        pixelsAt = PixelDataPosition(*fileHeader, fileStart, headersEnd, stream.Size());
        if (pixelsAt < 0)
            RaiseInvalidBitmap();
    }
    // Core-header entries have 3 bytes, so their reserved byte is set to 0.
    for (int i = 0; i < tableEntries; ++i) {
        const uint8_t* entry = entries + i * layout.ColorEntrySize;
        colors[i] = {entry[0], entry[1], entry[2], layout.ColorEntrySize == 4 ? entry[3] : uint8_t(0)};
    }
    if (imageBytes == 0)  // a width or height of 0: an empty picture, nothing more to read
        return loaded;

    // A packed bitmap has no offset, so its pixels are read from right after the table.
    if (pixelsAt >= 0)
        stream.SetPosition(pixelsAt);
    // A few bytes of header must not make us allocate a large picture that is not there.
    if (stream.Size() - stream.Position() < imageBytes)
        RaiseReadError();

    // Every byte of the surface is read from the stream below.
    auto surface = TSurface::CreateForOverwrite(
        layout.Width, height, layout.BitCount,
        layout.Compression == BI_BITFIELDS ? layout.Masks : nullptr, colors,
        layout.BitCount <= 8 ? colorCount : 0);
    // A failed allocation is reported like an oversized picture, as EOutOfResources.
    if (!surface)
        RaiseCannotMake();
    // Bottom-up data is read straight into Bits() in one piece. Top-down data goes row by row,
    // with file row y read into ScanLine(y).
    if (layout.Height > 0) {
        stream.ReadBuffer(surface->Bits(), imageBytes);
    } else {
        for (int y = 0; y < height; ++y)
            stream.ReadBuffer(surface->ScanLine(y), rowBytes);
    }
    loaded.Surface = std::move(surface);
    return loaded;
}

// ---- writing ----

// The info header, masks, colour table and pixels (a packed DIB). Returns nothing; the file
// header's offsets follow from InfoBlockSize.
bool UsesBitFields(const TSurface& surface) {
    // A 16-bit surface always carries masks. A 32-bit one carries them only when they differ from
    // the default; 1, 4, 8 and 24 bits are BI_RGB.
    return surface.BitCount() == 16 ||
           (surface.BitCount() == 32 && !HasMasks(surface, DefaultMasks32));
}

// The bytes between the file header and the pixels: the info header, the mask block when bit
// fields are used, and 4 bytes per colour entry. For example, 8 bits with 256 colours adds 1024
// bytes for the table.
uint32_t InfoBlockSize(const TSurface& surface) {
    return InfoHeaderSize + (UsesBitFields(surface) ? BitFieldMasksSize : 0) +
           4 * uint32_t(surface.ColorCount());
}

// The 40-byte info header that describes the surface's pixels.
TBitmapInfoHeader InfoHeaderOf(const TSurface& surface) {
    return MakeBitmapInfoHeader(surface.Width(), surface.Height(), surface.BitCount(),
                                surface.ImageSize(),
                                UsesBitFields(surface) ? BI_BITFIELDS : BI_RGB);
}

// Writes in the same order and sizes that InfoBlockSize counts, so the pixel offset in the file
// header lands on the pixels.
void WritePackedDIB(TStream& stream, const TSurface& surface) {
    const TBitmapInfoHeader header = InfoHeaderOf(surface);
    stream.WriteBuffer(&header, sizeof header);
    if (UsesBitFields(surface)) {
        const uint32_t masks[3] = {surface.RedMask(), surface.GreenMask(), surface.BlueMask()};
        stream.WriteBuffer(masks, sizeof masks);
    }
    // A surface without a colour table has ColorCount 0 and writes no entries.
    stream.WriteBuffer(surface.ColorTable(), int64_t(surface.ColorCount()) * 4);
    stream.WriteBuffer(surface.Bits(), surface.ImageSize());
}

} // namespace

// ---- the bitmap's canvas ----

// Draws into the bitmap's surface: the context is made on demand, and every drawing first
// makes the bitmap writable (a device-dependent bitmap gets its 32-bit pixels).
class TBitmap::TBitmapCanvas : public TCanvas {
public:
    explicit TBitmapCanvas(TBitmap& bitmap) : FBitmap(bitmap) {}

    // The bitmap is widened and its palette dropped before the base class starts the change, so
    // the drawing lands on the widened pixels.
    void Changing() override {
        FBitmap.PrepareForWriting();
        TCanvas::Changing();
    }
    void Changed() override {
        TCanvas::Changed();
        // Runs after the base notification, so the bitmap reports a change only once the drawing
        // is finished.
        FBitmap.Changed(&FBitmap);
    }

protected:
    // No handle is made while the bitmap is empty. The memory context is made once and kept in the
    // bitmap, so ReplaceSurface can select a new surface into it.
    void CreateHandle() override {
        if (!FBitmap.FSurface)
            return;
        if (!FBitmap.FDC)
            FBitmap.FDC = CreateMemoryDC();
        FBitmap.FDC->SelectSurface(FBitmap.FSurface.get());
        SetHandle(FBitmap.FDC.get());
    }

private:
    TBitmap& FBitmap;
};

// ---- TBitmap ----

TBitmap::TBitmap() = default;

// Only the cached palette needs releasing by hand; the surface, context and canvas go with their
// unique_ptrs.
TBitmap::~TBitmap() { FreePalette(); }

// A null surface leaves FWidth and FHeight as they are, so callers can keep the size asked for.
// The palette cache is dropped because the colour table may differ, and the canvas has no handle
// while the bitmap is empty.
void TBitmap::ReplaceSurface(std::unique_ptr<TSurface> surface) {
    FSurface = std::move(surface);
    if (FSurface) {
        FWidth = FSurface->Width();
        FHeight = FSurface->Height();
    }
    FreePalette();
    if (FDC)
        FDC->SelectSurface(FSurface.get());
    if (FCanvas)
        FCanvas->SetHandle(FSurface && FDC ? FDC.get() : nullptr);
}

// The handle is deleted only if one was made. Clearing FPaletteValid makes GetPalette build a new
// one.
void TBitmap::FreePalette() {
    if (FPalette)
        DeletePalette(FPalette);
    FPalette = 0;
    FPaletteValid = false;
}

std::unique_ptr<TSurface> TBitmap::MakeSurface(int width, int height, TPixelFormat format) const {
    const int bitCount = BitCountOf(format);
    TRGBQuad colors[256];
    // DefaultColorTable fills 256 entries, hence the 256-entry array and the count passed on.
    DefaultColorTable(bitCount, colors);
    auto surface = TSurface::Create(width, height, bitCount, MasksOf(format), colors, 256);
    if (!surface)
        RaiseCannotMake();
    return surface;
}

// Only device-dependent bitmaps widen, and never 32-bit or 1-bit ones. A 1-bit bitmap stays
// monochrome, which matches the 1 or 32 bits that Describe reports.
void TBitmap::Widen() {
    if (FHandleType != bmDDB || !FSurface || FSurface->BitCount() == 32 ||
        FSurface->BitCount() == 1)
        return;
    ReplaceSurface(WidenedCopy());
}

// Needs a surface. The copy has the same size at 32 bits, and StretchSurface at an unchanged size
// converts each pixel into it.
std::unique_ptr<TSurface> TBitmap::WidenedCopy() const {
    auto wide = TSurface::Create(FSurface->Width(), FSurface->Height(), 32);
    if (!wide)
        RaiseCannotMake();
    StretchSurface(*wide, 0, 0, wide->Width(), wide->Height(), *FSurface, 0, 0, FSurface->Width(),
                   FSurface->Height(), SRCCOPY);
    return wide;
}

// Returns null for an empty bitmap.
TSurface* TBitmap::PrepareForWriting() {
    Widen();
    // The caller may change the colour table; the palette is made again when asked for.
    FreePalette();
    return FSurface.get();
}

void TBitmap::Assign(TPersistent* source) {
    if (source == nullptr) {
        ReplaceSurface(nullptr);
        // ReplaceSurface keeps the old size for a null surface, so the size is cleared here.
        FWidth = FHeight = 0;
        Changed(this);
        return;
    }
    auto* other = dynamic_cast<TBitmap*>(source);
    if (!other) {
        TGraphic::Assign(source);
        return;
    }
    // Assigning a bitmap to itself changes nothing and raises no Changed.
    if (other == this)
        return;
    // The copy is made before any field changes, so a failed Clone leaves this bitmap as it was.
    std::unique_ptr<TSurface> copy;
    if (other->FSurface) {
        copy = other->FSurface->Clone();
        if (!copy)
            RaiseCannotMake();
    }
    FHandleType = other->FHandleType;
    FEmptyFormat = other->FEmptyFormat;
    FTransparentColor = other->FTransparentColor;
    FTransparentMode = other->FTransparentMode;
    ReplaceSurface(std::move(copy));
    // The size is copied after ReplaceSurface so that an empty source passes on its recorded size
    // as well.
    FWidth = other->FWidth;
    FHeight = other->FHeight;
    Changed(this);
}

// Empty means no surface, even when a size is recorded.
bool TBitmap::GetEmpty() { return !FSurface; }
int TBitmap::GetWidth() { return FWidth; }
int TBitmap::GetHeight() { return FHeight; }
void TBitmap::SetWidth(int value) { SetSize(value, FHeight); }
void TBitmap::SetHeight(int value) { SetSize(FWidth, value); }

void TBitmap::SetSize(int width, int height) {
    // Negative sizes count as 0.
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == FWidth && height == FHeight)
        return;
    // Going empty stores the current format so that growing again restores it; a device-dependent
    // bitmap stores pf32bit. For example, SetWidth(10) then SetHeight(5) on a 0 x 0 bitmap first
    // records 10 x 0 and stays empty, then makes a 10 x 5 surface.
    if (width < 1 || height < 1) {
        if (FSurface) {
            FEmptyFormat = PixelFormat() == pfDevice ? pf32bit : PixelFormat();
            ReplaceSurface(nullptr);
        }
        FWidth = width;
        FHeight = height;
        Changed(this);
        return;
    }
    // New area shows the brush colour exactly, so a device-dependent bitmap widens first.
    Widen();
    std::unique_ptr<TSurface> surface;
    // The new surface keeps the old one's bit count, masks and colour table.
    if (FSurface) {
        const uint32_t masks[3] = {FSurface->RedMask(), FSurface->GreenMask(),
                                   FSurface->BlueMask()};
        surface = TSurface::Create(width, height, FSurface->BitCount(), masks,
                                   FSurface->ColorTable(), 256);
        if (!surface)
            RaiseCannotMake();
    } else {
        // An empty bitmap is made in the stored format, or at 32 bits when it is device-dependent.
        surface = MakeSurface(width, height, FHandleType == bmDDB ? pf32bit : FEmptyFormat);
    }
    // Canvas() makes the canvas if there is none. A brush colour of clNone skips the fill.
    const TColor fill = Canvas().Brush.Color;
    if (fill != clNone) {
        TDeviceContext dc;
        dc.SelectSurface(surface.get());
        ::FillRect(&dc, 0, 0, width, height, fill);
    }
    // The old pixels are copied at their own size to the top-left, not scaled.
    if (FSurface)
        StretchSurface(*surface, 0, 0, FSurface->Width(), FSurface->Height(), *FSurface, 0, 0,
                       FSurface->Width(), FSurface->Height(), SRCCOPY);
    ReplaceSurface(std::move(surface));  // also records the new size
    Changed(this);
}

// Only bitmaps with a colour table have a palette. It is built once and reused until FreePalette
// clears it.
HPALETTE TBitmap::GetPalette() {
    if (!FSurface || FSurface->ColorCount() == 0)
        return 0;
    if (!FPaletteValid) {
        TPaletteEntry entries[256];
        const int count = FSurface->ColorCount();
        for (int i = 0; i < count; ++i) {
            const TRGBQuad& quad = FSurface->ColorTable()[i];
            entries[i] = {quad.rgbRed, quad.rgbGreen, quad.rgbBlue, 0};
        }
        // The bitmap owns this handle; FreePalette deletes it.
        FPalette = CreatePalette(entries, count);
        FPaletteValid = true;
    }
    return FPalette;
}

void TBitmap::SetPalette(HPALETTE palette) {
    if (!FSurface || FSurface->ColorCount() == 0)
        return;
    TPaletteEntry entries[256];
    // At most ColorCount entries are asked for, so a larger palette is cut. Entries from count
    // upward keep their old colours.
    const int count = GetPaletteEntries(palette, 0, FSurface->ColorCount(), entries);
    if (count == 0)
        return;
    TRGBQuad colors[256];
    for (int i = 0; i < count; ++i)
        colors[i] = Quad(entries[i].peRed, entries[i].peGreen, entries[i].peBlue);
    FSurface->SetColorTable(0, count, colors);
    // The cached palette no longer matches the table.
    FreePalette();
    SetPaletteModified(true);
    Changed(this);
}

void TBitmap::Draw(TCanvas& canvas, const TRect& rect) {
    if (!FSurface)
        return;
    HDC dc = canvas.Handle();
    // Nothing is drawn when the canvas's context has no surface to draw on.
    if (!dc->Surface() || !FSurface)
        return;
    const TSurface& source = *FSurface;
    if (Transparent())
        TransparentStretchSurface(*dc->Surface(), rect.Left, rect.Top, rect.Width(), rect.Height(),
                                  source, 0, 0, source.Width(), source.Height(),
                                  TransparentColor());
    else
        StretchSurface(*dc->Surface(), rect.Left, rect.Top, rect.Width(), rect.Height(), source, 0,
                       0, source.Width(), source.Height(), canvas.CopyMode);
}

// Loaded bitmaps are always device-independent. FEmptyFormat follows the bit count (16 maps to
// pf15bit), so an empty load grows later in the file's format. The size is set after
// ReplaceSurface, which does not set it for a null surface.
void TBitmap::TakeLoaded(int width, int height, int bitCount, std::unique_ptr<TSurface> surface) {
    FHandleType = bmDIB;
    FEmptyFormat = bitCount == 1 ? pf1bit : bitCount == 4 ? pf4bit : bitCount == 8 ? pf8bit
                 : bitCount == 16 ? pf15bit : bitCount == 24 ? pf24bit : pf32bit;
    ReplaceSurface(std::move(surface));
    FWidth = width;
    FHeight = height;
    Changed(this);
}

void TBitmap::LoadFromStream(TStream& stream) {
    // bfOffBits counts from the file header, so its position is kept.
    const int64_t start = stream.Position();
    TBitmapFileHeader fileHeader;
    stream.ReadBuffer(&fileHeader, sizeof fileHeader);
    if (fileHeader.bfType != BitmapSignature)
        RaiseInvalidBitmap();
    TLoadedDIB loaded = ReadDIB(stream, &fileHeader, start);
    TakeLoaded(loaded.Width, loaded.Height, loaded.BitCount, std::move(loaded.Surface));
}

void TBitmap::LoadFromSurface(int width, int height, int bitCount,
                              std::unique_ptr<TSurface> surface) {
    TakeLoaded(width, height, bitCount, std::move(surface));
}

void TBitmap::SaveToStream(TStream& stream) {
    if (!FSurface)
        return;
    std::unique_ptr<TSurface> widened;
    // The widened copy is used only for writing; the bitmap itself keeps its compact pixels.
    if (FHandleType == bmDDB && FSurface->BitCount() != 32 && FSurface->BitCount() != 1)
        widened = WidenedCopy();
    const TSurface& surface = widened ? *widened : *FSurface;
    const uint32_t infoSize = InfoBlockSize(surface);
    // The pixel offset is the file header plus InfoBlockSize, which is exactly what WritePackedDIB
    // then writes before the pixels.
    const TBitmapFileHeader fileHeader =
        MakeBitmapFileHeader(BitmapFileHeaderSize + infoSize, surface.ImageSize());
    stream.WriteBuffer(&fileHeader, sizeof fileHeader);
    WritePackedDIB(stream, surface);
}

void TBitmap::LoadFromClipboardFormat(uint16_t format, HGLOBAL data, HPALETTE palette) {
    // Both formats are read as a packed DIB from the memory block.
    if (format != CF_BITMAP && format != CF_DIB) {
        TGraphic::LoadFromClipboardFormat(format, data, palette);
        return;
    }
    TGlobalLock lock(data);
    // A block that cannot be locked is treated as bad data. The lock lasts until ReadDIB has
    // finished.
    if (!lock.Memory())
        RaiseInvalidBitmap();
    // The stream is bounded by GlobalSize, so ReadDIB's size check refuses pixels beyond the
    // block.
    TBorrowedMemoryStream stream(lock.Memory(), int64_t(GlobalSize(data)));
    // With no file header, the full colour table is read and the pixels follow it directly.
    TLoadedDIB loaded = ReadDIB(stream, nullptr, 0);
    TakeLoaded(loaded.Width, loaded.Height, loaded.BitCount, std::move(loaded.Surface));
}

void TBitmap::SaveToClipboardFormat(uint16_t& format, HGLOBAL& data, HPALETTE& palette) {
    // The outputs are cleared first, so an empty bitmap returns format 0 and no block.
    format = 0;
    data = 0;
    palette = 0;  // the packed picture carries its colour table
    if (!FSurface)
        return;
    std::unique_ptr<TSurface> widened;
    if (FHandleType == bmDDB && FSurface->BitCount() != 32 && FSurface->BitCount() != 1)
        widened = WidenedCopy();
    TMemoryStream packed;
    WritePackedDIB(packed, widened ? *widened : *FSurface);
    // GHND gives movable, zeroed memory. The handle goes back to the caller in data.
    const HGLOBAL block = GlobalAlloc(GHND, size_t(packed.Size()));
    if (!block)
        RaiseOutOfMemory();
    {
        // The lock ends with this block, before the handle is handed out.
        TGlobalLock lock(block);
        std::memcpy(lock.Memory(), packed.Memory(), size_t(packed.Size()));
    }
    format = CF_BITMAP;
    data = block;
}

TCanvas& TBitmap::Canvas() {
    // Made on first use and kept for the bitmap's lifetime.
    if (!FCanvas)
        FCanvas = std::make_unique<TBitmapCanvas>(*this);
    return *FCanvas;
}

void TBitmap::SetHandleType(TBitmapHandleType type) {
    // Setting the same type does nothing and raises no Changed.
    if (type == FHandleType)
        return;
    // The pixels stay as they are: a device-dependent bitmap widens on its first drawing, and
    // one that is made device-independent keeps whatever format it has by then.
    FHandleType = type;
    FreePalette();
    Changed(this);
}

// A device-dependent bitmap always reports pfDevice, whatever its surface holds. An empty one
// reports the format it would be made in, and 16- and 32-bit surfaces are told apart by their
// masks.
TPixelFormat TBitmap::PixelFormat() const {
    if (FHandleType == bmDDB)
        return pfDevice;
    if (!FSurface)
        return FEmptyFormat;
    switch (FSurface->BitCount()) {
    case 1: return pf1bit;
    case 4: return pf4bit;
    case 8: return pf8bit;
    case 16:
        return HasMasks(*FSurface, DefaultMasks16) ? pf15bit
               : HasMasks(*FSurface, Masks565)     ? pf16bit
                                                   : pfCustom;
    case 24: return pf24bit;
    default: return HasMasks(*FSurface, DefaultMasks32) ? pf32bit : pfCustom;
    }
}

void TBitmap::SetPixelFormat(TPixelFormat format) {
    // pfCustom is ignored. pfDevice only switches the form and leaves the pixels untouched.
    if (format == pfCustom)
        return;
    if (format == pfDevice) {
        SetHandleType(bmDDB);
        return;
    }
    if (format == PixelFormat())
        return;
    // An empty bitmap only records the format, without raising Changed.
    if (!FSurface) {
        FEmptyFormat = format;
        FHandleType = bmDIB;
        return;
    }
    std::unique_ptr<TSurface> converted = MakeSurface(FSurface->Width(), FSurface->Height(), format);
    // A paletted picture that fits keeps its colours.
    if (FSurface->ColorCount() > 0 && FSurface->ColorCount() <= converted->ColorCount())
        converted->SetColorTable(0, FSurface->ColorCount(), FSurface->ColorTable());
    // The same-size stretch converts every pixel into the new format.
    StretchSurface(*converted, 0, 0, converted->Width(), converted->Height(), *FSurface, 0, 0,
                   FSurface->Width(), FSurface->Height(), SRCCOPY);
    // The result is always device-independent, even when converting from the device-dependent
    // form.
    FHandleType = bmDIB;
    ReplaceSurface(std::move(converted));
    Changed(this);
}

bool TBitmap::Monochrome() const {
    return FSurface ? FSurface->BitCount() == 1 : FEmptyFormat == pf1bit;
}

// Clearing goes through WidenedCopy directly, because Widen skips 1-bit surfaces.
void TBitmap::SetMonochrome(bool value) {
    if (value == Monochrome())
        return;
    if (value) {
        SetPixelFormat(pf1bit);
        return;
    }
    if (!FSurface) {
        // When this bitmap later grows, SetSize makes it at 32 bits, because it picks pf32bit for
        // bmDDB.
        FEmptyFormat = pf24bit;
        FHandleType = bmDDB;
        return;
    }
    FHandleType = bmDDB;
    ReplaceSurface(WidenedCopy());
    Changed(this);
}

TColor TBitmap::TransparentColor() {
    if (FTransparentMode == tmFixed)
        return FTransparentColor;
    // In tmAuto the colour is read from the pixel at x 0 of the last row; an empty bitmap gives
    // clNone.
    return FSurface ? FSurface->PixelColor(0, FSurface->Height() - 1) : clNone;
}

void TBitmap::SetTransparentColor(TColor color) {
    // clDefault is still stored, but TransparentColor returns the stored colour only in tmFixed.
    FTransparentMode = color == clDefault ? tmAuto : tmFixed;
    FTransparentColor = color;
    Changed(this);
}

TBitmapDescription TBitmap::Describe() const {
    TBitmapDescription description;
    // An empty bitmap gets a description with every field at its default.
    if (!FSurface)
        return description;
    const TSurface& surface = *FSurface;
    description.Width = surface.Width();
    description.Height = surface.Height();
    if (FHandleType == bmDDB) {
        // A device-dependent bitmap reports 1 or 32 bits, matching what Widen leaves, and no
        // section header.
        description.BitsPerPixel = surface.BitCount() == 1 ? 1 : 32;
        return description;
    }
    description.IsSection = true;
    description.BitsPerPixel = surface.BitCount();
    // The header is built the same way SaveToStream writes it.
    description.Header = InfoHeaderOf(surface);
    description.Masks[0] = surface.RedMask();
    description.Masks[1] = surface.GreenMask();
    description.Masks[2] = surface.BlueMask();
    return description;
}

TColor TBitmap::Pixel(int x, int y) const { return FSurface ? FSurface->PixelColor(x, y) : clNone; }
