// TDIB: sizing, copy-on-write, the drawing surface, row access, palettes, copying other
// pictures in and drawing onto other surfaces.
#include "dib/DIB.h"

#include "platform/core/Exceptions.h"
#include "platform/graphics/Picture.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// Runs a clean-up when the scope ends, also when an exception passes.
template <class Action>
class TScopeExit {
public:
    explicit TScopeExit(Action action) : FAction(std::move(action)) {}
    ~TScopeExit() { FAction(); }
    TScopeExit(const TScopeExit&) = delete;
    TScopeExit& operator=(const TScopeExit&) = delete;

private:
    Action FAction;
};

using TStoreRef = TSharedRef<TDIBSharedImage>;

}  // namespace

TDIB::TDIB() {
    DIBInitialize();
    UseImage(EmptyImage());
}

TDIB::~TDIB() {
    // Gives back the store first; the empty store is not asked for, so that pictures that
    // outlive the unit's shutdown do not bring it back.
    if (FCanvas)
        FCanvas->SetHandle(nullptr);
    FImage.Reset();
    FCanvas.reset();
}

void TDIB::UseImage(TDIBSharedImage* image) {
    if (image == FImage.Get())
        return;
    // The canvas lets go of the old store's context before that store can die.
    if (FCanvas)
        FCanvas->SetHandle(nullptr);
    FImage = TStoreRef(image);
    if (FCanvas)
        FCanvas->SetHandle(FImage->DC());

    std::memcpy(FColorTable, FImage->ColorTable(), sizeof(FColorTable));
    FPixelFormat = FImage->PixelFormat();
    FCurrentFormat = FImage->PixelFormat();
    FBitCount = FImage->BitCount();
    FHeight = FImage->Height();
    FRowStep = FImage->RowStep();
    FPixels = FImage->Pixels();
    FImageSize = FImage->ImageSize();
    FTopRow = FImage->TopRow();
    FWidth = FImage->Width();
    FRowBytes = FImage->RowBytes();
}

void TDIB::SetSize(int32_t width, int32_t height, int32_t bitCount) {
    if (width == FWidth && height == FHeight && bitCount == FBitCount &&
        FCurrentFormat.SameMasks(FPixelFormat))
        return;
    if (width < 1 || height < 1) {
        MakeEmpty();
        return;
    }
    // A device store stays a device store, so only the first canvas request converts.
    TStoreRef store = TStoreRef::Make();
    store->Setup(width, height, bitCount, FPixelFormat, FColorTable, FImage->PlainMemory(), false);
    UseImage(store.Get());
    SetPaletteModified(true);
}

void TDIB::MakeEmpty() { UseImage(EmptyImage()); }

void TDIB::SetWidth(int value) {
    if (value <= 0)
        MakeEmpty();
    else if (GetEmpty())
        SetSize(value, std::max(FHeight, 1), 8);
    else
        SetSize(value, FHeight, FBitCount);
}

void TDIB::SetHeight(int value) {
    if (value <= 0)
        MakeEmpty();
    else if (GetEmpty())
        SetSize(std::max(FWidth, 1), value, 8);
    else
        SetSize(FWidth, value, FBitCount);
}

void TDIB::Unshare(bool keepPlain) {
    TDIBSharedImage& current = *FImage;
    if (current.RefCount() == 1 && !current.Compressed() && (keepPlain || !current.PlainMemory()))
        return;
    TStoreRef store = TStoreRef::Make();
    store->CopyFrom(current, current.PlainMemory() && keepPlain);
    UseImage(store.Get());
}

void TDIB::ToDeviceStore() {
    if (!FImage->PlainMemory())
        return;
    TStoreRef store = TStoreRef::Make();
    store->CopyFrom(*FImage, false);
    UseImage(store.Get());
}

void TDIB::CanvasChanging(TPersistent*) { Unshare(false); }

TCanvas& TDIB::Canvas() {
    if (FCanvas) {
        // Reading the handle runs CanvasChanging first, which makes the store private and
        // device-backed and re-points the canvas.
        FCanvas->Handle();
        return *FCanvas;
    }
    ToDeviceStore();
    auto canvas = std::make_unique<TCanvas>();
    canvas->SetHandle(FImage->DC());
    canvas->OnChanging = [this](TPersistent* sender) { CanvasChanging(sender); };
    FCanvas = std::move(canvas);
    return *FCanvas;
}

uint8_t* TDIB::PixelData() {
    Unshare(true);
    GdiFlush();
    return FPixels;
}

uint8_t* TDIB::RowAt(int32_t index) {
    Unshare(true);
    if (index < 0 || index >= FHeight)
        RaiseInvalidGraphicOperation(
            FormatText("Index of the scanning line exceeded the range. (%d)", index));
    GdiFlush();
    return FTopRow + int64_t(index) * FRowStep;
}

bool TDIB::HasAlpha() {
    if (FBitCount != 32)
        return false;
    for (int32_t y = 0; y < FHeight; ++y) {
        const uint8_t* row = RowAt(y);
        for (int32_t x = 0; x < FWidth; ++x)
            if (row[4 * x + 3] != 0)
                return true;
    }
    return false;
}

HPALETTE TDIB::GetPalette() { return FImage->PaletteHandle(); }

void TDIB::ApplyColorTable() {
    if (std::memcmp(FColorTable, FImage->ColorTable(), sizeof(FColorTable)) == 0)
        return;
    // Unshare may switch stores, which reloads FColorTable from the store: keep the new one.
    TDIBColorTable wanted;
    std::memcpy(wanted, FColorTable, sizeof(wanted));
    Unshare(true);
    std::memcpy(FColorTable, wanted, sizeof(FColorTable));
    FImage->SetColorTable(FColorTable);
    SetPaletteModified(true);
}

void TDIB::SetColorTableFromPalette(HPALETTE palette) {
    // Entries the palette does not have stay zero.
    TPaletteEntry entries[256] = {};
    GetPaletteEntries(palette, 0, 256, entries);
    for (int i = 0; i < 256; ++i)
        FColorTable[i] = MakeRGBQuad(entries[i].peRed, entries[i].peGreen, entries[i].peBlue);
}

void TDIB::SetPalette(HPALETTE palette) {
    SetColorTableFromPalette(palette);
    DeletePalette(palette);
    ApplyColorTable();
}

void TDIB::Assign(TPersistent* source) {
    if (source == nullptr) {
        MakeEmpty();
    } else if (auto* dib = dynamic_cast<TDIB*>(source)) {
        if (dib != this)
            UseImage(dib->FImage.Get());
    } else if (auto* graphic = dynamic_cast<TGraphic*>(source)) {
        AssignGraphic(*graphic);
    } else if (auto* picture = dynamic_cast<TPicture*>(source)) {
        if (picture->Graphic())
            AssignGraphic(*picture->Graphic());
        else
            MakeEmpty();
    } else {
        TGraphic::Assign(source);
    }
}

void TDIB::AssignGraphic(TGraphic& graphic) {
    if (auto* bitmap = dynamic_cast<TBitmap*>(&graphic)) {
        AssignBitmap(*bitmap);
        return;
    }
    const int width = graphic.Width();
    const int height = graphic.Height();
    // An empty picture has nothing to draw, and an empty TDIB's canvas cannot draw.
    if (width < 1 || height < 1) {
        MakeEmpty();
        SetTransparent(graphic.Transparent());
        return;
    }
    // Drawn into a cleared 32-bit picture first: a graphic that leaves some fourth byte set
    // keeps its alpha; every other graphic ends as a 24-bit picture.
    for (const int32_t bitCount : {32, 24}) {
        SetSize(width, height, bitCount);
        if (uint8_t* pixels = PixelData())
            std::memset(pixels, 0, size_t(FImageSize));
        Canvas().Draw(0, 0, &graphic);
        SetTransparent(graphic.Transparent());
        if (HasAlpha())
            return;
    }
}

void TDIB::AssignBitmap(TBitmap& bitmap) {
    SetColorTableFromPalette(bitmap.Palette());
    ApplyColorTable();

    const TBitmapDescription description = bitmap.Describe();
    if (!description.IsSection && description.BitsPerPixel == 0)
        return;  // no bitmap behind the handle
    const int bits = description.BitsPerPixel;
    if (!description.IsSection)
        FPixelFormat = bits == 16 ? MakePixelFormat(5, 5, 5) : MakePixelFormat(8, 8, 8);
    else if (bits > 8 && bits < 24)
        FPixelFormat = PixelFormatFromMasks(description.Masks[0], description.Masks[1],
                                            description.Masks[2]);
    else
        FPixelFormat = MakePixelFormat(8, 8, 8);

    SetSize(description.Width, description.Height, bits);
    if (uint8_t* pixels = PixelData())
        std::memset(pixels, 0, size_t(FImageSize));
    Canvas().Draw(0, 0, &bitmap);
}

void TDIB::Draw(TCanvas& canvas, const TRect& rect) {
    if (FImageSize <= 0)
        return;
    HDC dc = canvas.Handle();
    // The destination's handle may have switched this picture's store (drawing onto itself).
    const bool paletted = ColorCount() > 0;
    HPALETTE oldPalette = 0;
    if (paletted) {
        oldPalette = dc->SelectPalette(GetPalette(), false);
        dc->RealizePalette();
    }
    const int oldMode = dc->SetStretchBltMode(COLORONCOLOR);
    TScopeExit restore([&] {
        dc->SetStretchBltMode(oldMode);
        if (paletted)
            dc->SelectPalette(oldPalette, false);
    });
    GdiFlush();
    if (FImage->PlainMemory()) {
        // Run-length data is expanded into a temporary copy for the transfer; the picture
        // keeps its compressed store.
        TStoreRef source(FImage.Get());
        if (source->Compressed()) {
            TStoreRef expanded = TStoreRef::Make();
            expanded->CopyFrom(*source, true);
            source = expanded;
        }
        StretchDIBits(dc, rect.Left, rect.Top, rect.Width(), rect.Height(), 0, 0, FWidth, FHeight,
                      source->Pixels(), source->Info(), DIB_RGB_COLORS, canvas.CopyMode);
    } else {
        StretchBlt(dc, rect.Left, rect.Top, rect.Width(), rect.Height(), FImage->DC(), 0, 0,
                   FWidth, FHeight, canvas.CopyMode);
    }
}
