// TDIB: sizing, copy-on-write, the canvas, row access, palettes, copying other pictures in
// and drawing onto other surfaces.
#include "DIBTestSupport.h"

#include "platform/core/Exceptions.h"
#include "platform/graphics/Picture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// A default picture reports zero size, bit count and image size, shares the common empty store,
// and has no pixel buffer. The second Empty check shows that asking for PixelData on an empty
// picture returns null and leaves the picture empty.
TEST(DIBSurface, NewPictureIsEmpty) {
    TDIB dib;
    EXPECT_EQ(dib.Width(), 0);
    EXPECT_EQ(dib.Height(), 0);
    EXPECT_EQ(dib.BitCount(), 0);
    EXPECT_EQ(dib.ImageSize(), 0);
    EXPECT_TRUE(dib.Empty());
    EXPECT_EQ(&dib.Image(), EmptyImage());
    EXPECT_EQ(dib.PixelData(), nullptr);
    EXPECT_TRUE(dib.Empty());
}

TEST(DIBSurface, SizeBelowOneEmpties) {
    // Each pair has a width or a height below one. The picture is sized to 4 x 4 first, so each
    // case replaces a real store with the shared empty one.
    for (const auto& [width, height] : {std::pair{0, 10}, {10, 0}, {-3, 4}}) {
        TDIB dib;
        dib.SetSize(4, 4, 24);
        dib.SetSize(width, height, 24);
        EXPECT_TRUE(dib.Empty());
        EXPECT_EQ(&dib.Image(), EmptyImage());
    }
}

TEST(DIBSurface, GeometryOfA24BitPicture) {
    TDIB dib;
    dib.SetSize(12, 5, 24);
    // 12 pixels of 3 bytes make 36 bytes, already a multiple of 4, so there is no padding. 36 x 5
    // rows gives 180 bytes. The negative step means rows are stored bottom-up: the top row (row 0)
    // starts at 4 x 36 = 144, and row 4 starts at the buffer's beginning.
    EXPECT_EQ(dib.RowBytes(), 36);
    EXPECT_EQ(dib.RowStep(), -36);
    EXPECT_EQ(dib.ImageSize(), 180);
    uint8_t* pixels = dib.PixelData();
    EXPECT_EQ(dib.RowAt(0), dib.TopRow());
    EXPECT_EQ(dib.RowAt(0), pixels + 144);
    EXPECT_EQ(dib.RowAt(4), pixels);
    EXPECT_TRUE(dib.Image().PlainMemory());  // the first SetSize of a new picture is plain
}

TEST(DIBSurface, SetSizeKeepsOrReplacesTheStore) {
    TDIB dib;
    dib.SetSize(3, 3, 24);
    dib.PixelData()[0] = 42;
    const TDIBSharedImage* store = &dib.Image();
    // Sizing again to the same width, height and bit count keeps the store and its bytes.
    dib.SetSize(3, 3, 24);
    EXPECT_EQ(&dib.Image(), store);
    EXPECT_EQ(dib.PixelData()[0], 42);

    // Each tuple differs from the size before it in width, height or bit count, so every step
    // makes a new store.
    for (const auto& [width, height, bits] : {std::tuple{4, 3, 24}, {4, 4, 24}, {4, 4, 8}}) {
        const TDIBSharedImage* before = &dib.Image();
        dib.SetSize(width, height, bits);
        EXPECT_NE(&dib.Image(), before);
        EXPECT_EQ(dib.PixelData()[0], 0);  // the old pixels are not carried over
    }
}

// Once Canvas has turned the store into a device store, later sizes also get device stores with a
// device context.
TEST(DIBSurface, SetSizeAfterCanvasMakesDeviceStores) {
    TDIB dib;
    dib.SetSize(2, 2, 24);
    dib.Canvas();
    EXPECT_FALSE(dib.Image().PlainMemory());
    dib.SetSize(5, 5, 24);
    EXPECT_FALSE(dib.Image().PlainMemory());
    EXPECT_NE(dib.Image().DC(), nullptr);
}

// A 16-bit size is refused while the picture's pixel format is 8-8-8. The message text is compared
// exactly as the code throws it.
TEST(DIBSurface, FailedSetSizeKeepsThePicture) {
    TDIB dib;
    try {
        dib.SetSize(4, 4, 16);  // the picture's format is 8-8-8
        ADD_FAILURE();
    } catch (const EInvalidGraphicOperation& error) {
        EXPECT_EQ(error.Message(), "PixelFormat in invalid");
    }
    EXPECT_TRUE(dib.Empty());

    FillPattern(dib, 3, 2, 24);
    const TBytes before = PixelBytes(dib);
    // An unsupported bit count gives EInvalidGraphicOperation. 20000 x 20000 x 4 bytes (1.6e9)
    // gives EOutOfResources. Both failures leave the width and every pixel byte as they were.
    EXPECT_THROW(dib.SetSize(3, 2, 7), EInvalidGraphicOperation);
    EXPECT_THROW(dib.SetSize(20000, 20000, 32), EOutOfResources);
    EXPECT_EQ(dib.Width(), 3);
    EXPECT_EQ(PixelBytes(dib), before);
}

// On an empty picture, SetWidth and SetHeight fill in the missing side as 1, use 8 bits and
// install a grey colour table. A side below one empties the picture.
TEST(DIBSurface, SetWidthAndHeight) {
    TDIB dib;
    dib.SetWidth(10);
    EXPECT_EQ(dib.Width(), 10);
    EXPECT_EQ(dib.Height(), 1);
    EXPECT_EQ(dib.BitCount(), 8);
    TDIBColorTable grey;
    MakeGreyColorTable(grey);
    EXPECT_EQ(std::memcmp(dib.ColorTable(), grey, sizeof(grey)), 0);
    dib.SetHeight(3);
    EXPECT_EQ(dib.Height(), 3);
    EXPECT_EQ(dib.Width(), 10);
    dib.SetHeight(0);
    EXPECT_TRUE(dib.Empty());
    dib.SetHeight(2);
    EXPECT_EQ(dib.Width(), 1);
    EXPECT_EQ(dib.BitCount(), 8);
    dib.SetWidth(-1);
    EXPECT_TRUE(dib.Empty());
}

TEST(DIBSurface, RowAtOutOfRange) {
    TDIB dib;
    dib.SetSize(2, 3, 24);
    // -1 and 3 lie just outside the rows 0..2 of a 3-row picture. The message carries the
    // offending index.
    for (const int index : {-1, 3}) {
        try {
            dib.RowAt(index);
            ADD_FAILURE();
        } catch (const EInvalidGraphicOperation& error) {
            EXPECT_EQ(error.Message(),
                      FormatText("Index of the scanning line exceeded the range. (%d)", index));
        }
    }
    // An empty picture has no valid row, so even row 0 throws.
    TDIB empty;
    EXPECT_THROW(empty.RowAt(0), EInvalidGraphicOperation);
}

// The first change after Assign gives the changed picture its own copy; the source keeps
// its pixels.
struct TFirstChange {
    // The name becomes the test's suffix through the generator at the end of
    // INSTANTIATE_TEST_SUITE_P.
    const char* Name;
    // Makes the first write on the picture that received Assign.
    std::function<void(TDIB&)> Change;
};

class DIBCopyOnWrite : public testing::TestWithParam<TFirstChange> {};

// After Assign, both pictures point at one store with a reference count of 2. After the first
// change, b has its own store, a's count drops back to 1, and a's bytes are untouched.
TEST_P(DIBCopyOnWrite, FirstChangeCopies) {
    TDIB a;
    FillPattern(a, 4, 3, 24);
    const TBytes pixelsOfA = PixelBytes(a);
    TDIB b;
    b.Assign(&a);
    EXPECT_EQ(b.TopRow(), a.TopRow());  // shared: no pixel copied
    EXPECT_EQ(&b.Image(), &a.Image());
    EXPECT_EQ(a.Image().RefCount(), 2);

    GetParam().Change(b);
    EXPECT_NE(&b.Image(), &a.Image());
    EXPECT_NE(b.TopRow(), a.TopRow());
    EXPECT_EQ(a.Image().RefCount(), 1);
    EXPECT_EQ(PixelBytes(a), pixelsOfA);
}

// Four first writes are tried: the raw pixel pointer, a row pointer, canvas drawing, and replacing
// the palette. XOR with 0xFF is used so that the written byte surely differs.
INSTANTIATE_TEST_SUITE_P(
    Changes, DIBCopyOnWrite,
    testing::Values(
        TFirstChange{"PixelData", [](TDIB& dib) { dib.PixelData()[0] ^= 0xFF; }},
        TFirstChange{"RowAt", [](TDIB& dib) { dib.RowAt(1)[0] ^= 0xFF; }},
        TFirstChange{"CanvasFill",
                     [](TDIB& dib) {
                         dib.Canvas().Brush.Color = clRed;
                         dib.Canvas().FillRect(Rect(0, 0, 2, 2));
                     }},
        TFirstChange{"Palette",
                     [](TDIB& dib) {
                         TPaletteEntry entry{1, 2, 3, 0};
                         dib.SetPalette(CreatePalette(&entry, 1));
                     }}),
    [](const testing::TestParamInfo<TFirstChange>& info) { return std::string(info.param.Name); });

// Here a's store is already a device store when it is shared. b's canvas must copy it, blue fill
// included, before drawing, which is why b's pixel (1, 1) is still blue.
TEST(DIBSurface, CanvasOfASharedDeviceStoreCopiesBeforeDrawing) {
    TDIB a;
    a.SetSize(2, 2, 24);
    a.Canvas().Brush.Color = clBlue;
    a.Canvas().FillRect(Rect(0, 0, 2, 2));
    TDIB b;
    b.Assign(&a);
    b.Canvas().Brush.Color = clLime;
    b.Canvas().FillRect(Rect(0, 0, 1, 1));
    EXPECT_EQ(a.Canvas().Pixel(0, 0), clBlue);
    EXPECT_EQ(b.Canvas().Pixel(0, 0), clLime);
    EXPECT_EQ(b.Canvas().Pixel(1, 1), clBlue);
}

// Assigning a picture to itself must neither raise the reference count nor swap the store.
TEST(DIBSurface, AssignItselfChangesNothing) {
    TDIB a;
    FillPattern(a, 2, 2, 24);
    const TDIBSharedImage* store = &a.Image();
    a.Assign(&a);
    EXPECT_EQ(&a.Image(), store);
    EXPECT_EQ(store->RefCount(), 1);
}

// Turning the store into a device store keeps every pixel byte. The canvas draws through the
// store's own device context.
TEST(DIBSurface, FirstCanvasConvertsToADeviceStoreWithTheSameBytes) {
    TDIB dib;
    FillPattern(dib, 5, 3, 24);
    const TBytes before = PixelBytes(dib);
    EXPECT_TRUE(dib.Image().PlainMemory());
    TCanvas& canvas = dib.Canvas();
    EXPECT_FALSE(dib.Image().PlainMemory());
    EXPECT_EQ(canvas.Handle(), dib.Image().DC());
    EXPECT_EQ(PixelBytes(dib), before);
    // Later requests give the same canvas and keep the store.
    const TDIBSharedImage* store = &dib.Image();
    // A second Canvas call returns the same object and does not convert or copy again.
    EXPECT_EQ(&dib.Canvas(), &canvas);
    EXPECT_EQ(&dib.Image(), store);
}

TEST(DIBSurface, CanvasDrawsIntoThePixels) {
    TDIB dib;
    dib.SetSize(3, 2, 24);
    dib.Canvas().Brush.Color = RGBColor(10, 20, 30);
    dib.Canvas().FillRect(Rect(0, 0, 3, 2));
    const uint8_t* top = dib.RowAt(0);
    EXPECT_EQ(top[0], 30);  // blue, green, red
    EXPECT_EQ(top[1], 20);
    EXPECT_EQ(top[2], 10);
    // 3 pixels x 3 bytes use 9 bytes of a row padded to 12. Byte 9 is padding, so it stays 0 even
    // though the fill covers the full width.
    EXPECT_EQ(top[9], 0);  // padding untouched
}

// The canvas of an empty picture has no handle, and drawing on it throws. After MakeEmpty, even
// asking for the canvas throws, and SetSize makes it usable again.
TEST(DIBSurface, EmptyPictureCanvasRefusesDrawing) {
    TDIB dib;
    TCanvas& canvas = dib.Canvas();
    EXPECT_FALSE(canvas.HandleAllocated());
    try {
        canvas.FillRect(Rect(0, 0, 1, 1));
        ADD_FAILURE();
    } catch (const EInvalidOperation& error) {
        EXPECT_EQ(error.Message(), "Canvas does not allow drawing");
    }
    // After emptying a sized picture the canvas cannot draw either.
    TDIB sized;
    sized.SetSize(2, 2, 24);
    sized.Canvas();
    sized.MakeEmpty();
    EXPECT_THROW(sized.Canvas(), EInvalidOperation);
    // Sizing again brings the context back.
    sized.SetSize(2, 2, 24);
    EXPECT_NO_THROW(sized.Canvas().FillRect(Rect(0, 0, 1, 1)));
}

TEST(DIBSurface, HasAlpha) {
    TDIB dib;
    dib.SetSize(3, 2, 24);
    // In 24 bits, byte 3 is the blue of the second pixel, not an alpha byte, so it does not count
    // as alpha.
    dib.PixelData()[3] = 0xFF;
    EXPECT_FALSE(dib.HasAlpha());
    dib.SetSize(3, 2, 32);
    // A freshly sized 32-bit picture has every alpha byte at 0.
    EXPECT_FALSE(dib.HasAlpha());
    // Offset 4 x 2 + 3 = 11 is the alpha byte of pixel 2 in row 1. One nonzero alpha byte is
    // enough for HasAlpha.
    dib.RowAt(1)[4 * 2 + 3] = 1;
    EXPECT_TRUE(dib.HasAlpha());
}

// A 4-bit picture has 16 table entries. SetPalette copies the two given colours, zeroes the other
// 14, and deletes the handle it was given, so the live palette count returns to the baseline.
TEST(DIBSurface, SetPaletteTakesTheEntriesAndDeletesThePalette) {
    const int baseline = LivePaletteCount();
    TDIB dib;
    dib.SetSize(4, 1, 4);
    TPaletteEntry entries[2] = {{255, 0, 0, 0}, {0, 0, 255, 0}};
    dib.SetPalette(CreatePalette(entries, 2));
    EXPECT_EQ(LivePaletteCount(), baseline);
    EXPECT_EQ(dib.ColorTable()[0].rgbRed, 255);
    EXPECT_EQ(dib.ColorTable()[1].rgbBlue, 255);
    EXPECT_EQ(dib.ColorTable()[2].rgbRed, 0);  // entries the palette lacks are zero
    EXPECT_EQ(dib.Image().ColorTable()[1].rgbBlue, 255);
    EXPECT_TRUE(dib.PaletteModified());
    // The palette handed out is the cache's: made from the new table, freed with the picture.
    const HPALETTE palette = dib.Palette();
    TPaletteEntry first{};
    GetPaletteEntries(palette, 0, 1, &first);
    EXPECT_EQ(first.peRed, 255);
    EXPECT_EQ(PaletteSize(palette), 16);
    dib.MakeEmpty();
    EXPECT_EQ(LivePaletteCount(), baseline);
}

// Both an empty picture container and nullptr empty the picture rather than failing.
TEST(DIBSurface, AssignNothingOrAnEmptyPictureContainerEmpties) {
    TDIB dib;
    FillPattern(dib, 2, 2, 24);
    TPicture picture;
    dib.Assign(&picture);
    EXPECT_TRUE(dib.Empty());
    FillPattern(dib, 2, 2, 24);
    dib.Assign(nullptr);
    EXPECT_TRUE(dib.Empty());
}

// A canvas is not a graphic the picture can take, so Assign throws EConvertError and the pixel
// bytes stay as they were.
TEST(DIBSurface, AssignOfSomethingElseFailsAndKeepsThePicture) {
    TDIB dib;
    FillPattern(dib, 2, 2, 24);
    const TBytes before = PixelBytes(dib);
    TCanvas canvas;
    EXPECT_THROW(dib.Assign(&canvas), EConvertError);
    EXPECT_EQ(PixelBytes(dib), before);
}

std::unique_ptr<TBitmap> MakeBitmap(TPixelFormat format, int width, int height) {
    // The pixel format is set before the size, so the size is allocated in that format.
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(format);
    bitmap->SetSize(width, height);
    return bitmap;
}

TEST(DIBSurface, AssignAPalettedBitmap) {
    TBitmap bitmap;
    bitmap.SetPixelFormat(pf8bit);
    bitmap.SetSize(3, 2);
    // Palette index 1 is red 200 and index 2 is blue 200. The whole bitmap is filled with index 1,
    // then the bottom-right pixel (x 2, y 1) with index 2. The copy keeps the indices and the
    // table.
    TPaletteEntry entries[3] = {{0, 0, 0, 0}, {200, 0, 0, 0}, {0, 0, 200, 0}};
    bitmap.SetPalette(CreatePalette(entries, 3));
    bitmap.Canvas().Brush.Color = RGBColor(200, 0, 0);
    bitmap.Canvas().FillRect(Rect(0, 0, 3, 2));
    bitmap.Canvas().Brush.Color = RGBColor(0, 0, 200);
    bitmap.Canvas().FillRect(Rect(2, 1, 3, 2));

    TDIB dib;
    dib.Assign(&bitmap);
    EXPECT_EQ(dib.Width(), 3);
    EXPECT_EQ(dib.Height(), 2);
    EXPECT_EQ(dib.BitCount(), 8);
    EXPECT_EQ(dib.ColorTable()[1].rgbRed, 200);
    EXPECT_EQ(dib.RowAt(0)[0], 1);
    EXPECT_EQ(dib.RowAt(1)[2], 2);
}

// A 15-bit bitmap gives the 5-5-5 format and a 16-bit one gives 5-6-5, on both the picture and its
// store. The white fill makes the first byte nonzero. Once that format is set, the 16-bit size
// refused on an 8-8-8 picture is accepted.
TEST(DIBSurface, AssignA16BitBitmapTakesItsFormat) {
    for (const auto& [format, expected] :
         {std::pair{pf15bit, MakePixelFormat(5, 5, 5)}, {pf16bit, MakePixelFormat(5, 6, 5)}}) {
        auto bitmap = MakeBitmap(format, 2, 2);
        bitmap->Canvas().Brush.Color = clWhite;
        bitmap->Canvas().FillRect(Rect(0, 0, 2, 2));
        TDIB dib;
        dib.Assign(bitmap.get());
        EXPECT_EQ(dib.BitCount(), 16);
        EXPECT_EQ(dib.PixelFormat(), expected);
        EXPECT_EQ(dib.Image().PixelFormat(), expected);
        EXPECT_NE(dib.RowAt(0)[0], 0);
        // With that format, 16-bit sizes are accepted.
        EXPECT_NO_THROW(dib.SetSize(5, 5, 16));
    }
}

// A device-dependent bitmap is copied as 32 bits. Bytes run blue, green, red, so byte 0 holds 3
// and byte 2 holds 1.
TEST(DIBSurface, AssignADeviceDependentBitmapGives32Bits) {
    auto bitmap = MakeBitmap(pf24bit, 2, 1);
    bitmap->SetHandleType(bmDDB);
    bitmap->Canvas().Brush.Color = RGBColor(1, 2, 3);
    bitmap->Canvas().FillRect(Rect(0, 0, 2, 1));
    TDIB dib;
    dib.Assign(bitmap.get());
    EXPECT_EQ(dib.BitCount(), 32);
    EXPECT_EQ(dib.RowAt(0)[0], 3);
    EXPECT_EQ(dib.RowAt(0)[2], 1);
}

TEST(DIBSurface, AssignAnotherGraphicDrawsIt) {
    // A TDIB inside a picture container is copied by drawing: 24 bits, as it has no alpha.
    auto inner = std::make_unique<TDIB>();
    // Rows are stored bottom-up, so byte 0 is the bottom-left pixel. In the 2-row copy, that pixel
    // appears in row 1.
    inner->SetSize(2, 2, 8);
    inner->PixelData()[0] = 255;  // bottom-left pixel: grey 255
    TPicture picture;
    picture.SetGraphic(std::move(inner));
    TDIB dib;
    dib.Assign(&picture);
    EXPECT_EQ(dib.BitCount(), 24);
    EXPECT_EQ(dib.RowAt(1)[0], 255);
    EXPECT_EQ(dib.RowAt(0)[0], 0);
}

// Draws a picture onto a 32-bit bitmap and reads the colours back.
TColor DrawnColor(TDIB& dib, int x, int y, uint32_t copyMode = SRCCOPY) {
    auto target = MakeBitmap(pf32bit, dib.Width(), dib.Height());
    // CopyMode is set before Draw so that the raster operation applies to this copy.
    target->Canvas().CopyMode = copyMode;
    target->Canvas().Draw(0, 0, &dib);
    return target->Pixel(x, y);
}

TEST(DIBSurface, DrawFromPlainDeviceAndSharedStores) {
    TDIB plain;
    plain.SetSize(2, 2, 24);
    uint8_t* top = plain.RowAt(0);
    top[3] = 0x30;  // pixel (1, 0): blue, green, red
    top[4] = 0x20;
    top[5] = 0x10;
    EXPECT_EQ(DrawnColor(plain, 1, 0), RGBColor(0x10, 0x20, 0x30));
    // NOTSRCCOPY inverts each channel: 0x10 becomes 0xEF, 0x20 becomes 0xDF and 0x30 becomes 0xCF.
    EXPECT_EQ(DrawnColor(plain, 1, 0, NOTSRCCOPY), RGBColor(0xEF, 0xDF, 0xCF));

    // The same pixels, drawn this time from a store that Canvas turned into a device store.
    TDIB device;
    device.Assign(&plain);
    device.Canvas();  // converts to a device store
    EXPECT_FALSE(device.Image().PlainMemory());
    EXPECT_EQ(DrawnColor(device, 1, 0), RGBColor(0x10, 0x20, 0x30));
    // Pixel (0, 1) was never written, so it draws as black.
    EXPECT_EQ(DrawnColor(device, 0, 1), clBlack);
}

// Index 1 is drawn through the colour table as red 9, green 99, blue 199.
TEST(DIBSurface, DrawOfAPalettedPictureUsesItsColours) {
    TDIB dib;
    dib.SetSize(2, 1, 8);
    TPaletteEntry entries[2] = {{0, 0, 0, 0}, {9, 99, 199, 0}};
    dib.SetPalette(CreatePalette(entries, 2));
    dib.RowAt(0)[1] = 1;
    EXPECT_EQ(DrawnColor(dib, 1, 0), RGBColor(9, 99, 199));
}

// Drawing an empty picture leaves the target's red fill in place.
TEST(DIBSurface, DrawOfAnEmptyPicturePaintsNothing) {
    TDIB empty;
    auto target = MakeBitmap(pf24bit, 2, 2);
    target->Canvas().Brush.Color = clRed;
    target->Canvas().FillRect(Rect(0, 0, 2, 2));
    empty.Draw(target->Canvas(), Rect(0, 0, 2, 2));
    EXPECT_EQ(target->Pixel(0, 0), clRed);
}

// A 24-bit picture has no colour table. Drawing it selects no palette into the target's context,
// creates no palette, and restores the stretch mode afterwards.
TEST(DIBSurface, DrawOf24BitsSelectsNoPalette) {
    const int baseline = LivePaletteCount();
    TDIB dib;
    dib.SetSize(2, 2, 24);
    TDIB target;
    target.SetSize(2, 2, 24);
    TCanvas& canvas = target.Canvas();
    dib.Draw(canvas, Rect(0, 0, 2, 2));
    EXPECT_EQ(canvas.Handle()->Palette(), 0u);
    EXPECT_EQ(canvas.Handle()->StretchBltMode(), BLACKONWHITE);  // restored
    EXPECT_EQ(LivePaletteCount(), baseline);
}

// a.Palette() creates one palette. b shares a's store, so the count rises by only one, and the
// palette is freed once both pictures are gone.
TEST(DIBSurface, StoresAreFreedWithTheirLastPicture) {
    const int palettes = LivePaletteCount();
    {
        TDIB a;
        a.SetSize(4, 4, 8);
        a.Palette();
        TDIB b;
        b.Assign(&a);
        EXPECT_EQ(LivePaletteCount(), palettes + 1);
    }
    EXPECT_EQ(LivePaletteCount(), palettes);
}

}  // namespace
