// The picture model, frame bitmaps, the picture's view of its current frame and copying.
#include "gif/GIFTestSupport.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Palette.h"

#include <algorithm>
#include <cstring>

namespace {

// Four pixels, one of each index 0 to 3, for pictures with four-colour tables.
const std::vector<uint8_t> TwoByTwo{0, 1, 2, 3};

// Counts the decodings of a picture's frames (each starts with psStarting) and can abort one.
struct TDecodeCounter {
    // Installs itself as the picture's OnProgress handler and captures this, so it must outlive
    // every decoding it watches. Each callback also checks that no redraw is asked for and that
    // the rectangle is empty. Starts counts from 1, so the default abortAt of -1 never aborts.
    explicit TDecodeCounter(TGraphic& picture, int abortAt = -1) : FAbortAt(abortAt) {
        picture.OnProgress = [this](TPersistent* sender, TProgressStage stage, uint8_t percent,
                                    bool redrawNow, const TRect& rect, const std::string&) {
            Sender = sender;
            EXPECT_FALSE(redrawNow);
            EXPECT_EQ(rect, Rect(0, 0, 0, 0));
            Stages.push_back(stage);
            Percents.push_back(percent);
            // With abortAt 3, the third decoding to start raises the abort inside the callback,
            // before that frame is decoded.
            if (stage == psStarting && ++Starts == FAbortAt)
                RaiseAbort();
        };
    }
    int Starts = 0;
    std::vector<TProgressStage> Stages;
    std::vector<int> Percents;
    TPersistent* Sender = nullptr;

  private:
    int FAbortAt;
};

// Five frames of 2 x 2; frame noColorsAt (if any) has neither a global nor a local table.
TBytes FiveFrames(int noColorsAt = -1) {
    TGIFBuilder builder;
    builder.Header().Screen(4, 4, noColorsAt >= 0 ? 0 : 4);
    for (int i = 0; i < 5; ++i)
        builder.Frame(2, 2, TwoByTwo, 2, i == noColorsAt || noColorsAt < 0 ? 0 : 4);
    return builder.Trailer().Bytes();
}

// ---- the model ----

void ExpectEmptyDefaults(TGIFImage& picture) {
    // An empty picture has no current frame (-1), and a LoopCount of 1 while Loops is false.
    EXPECT_EQ(picture.FrameCount(), 0);
    EXPECT_EQ(picture.CurrentIndex(), -1);
    EXPECT_EQ(picture.FormatVersion(), fvUnknown);
    EXPECT_FALSE(picture.Loops());
    EXPECT_EQ(picture.LoopCount(), 1);
    EXPECT_EQ(picture.ScreenBackground(), clNone);
    EXPECT_EQ(picture.LogicalWidth(), 0);
    EXPECT_EQ(picture.LogicalHeight(), 0);
    EXPECT_FALSE(picture.Damaged());
}

TEST(GIFModel, NewAndClearedPicturesAreEmpty) {
    TGIFImage picture;
    ExpectEmptyDefaults(picture);
    TChangeCounter changes(picture);
    picture.Clear();
    // Clear notifies a change on every call, even with nothing to clear.
    EXPECT_EQ(changes.Count, 1); // also when it was empty already
    Load(picture, TGIFBuilder()
                      .Header()
                      .Screen(30, 20, 4, 1)
                      .Loop(5)
                      .Frame(2, 2, TwoByTwo)
                      .Frame(2, 2, TwoByTwo)
                      .Bytes());
    EXPECT_EQ(picture.LogicalWidth(), 30);
    picture.Clear();
    ExpectEmptyDefaults(picture);
    // The three changes are the first Clear, the load and the second Clear.
    EXPECT_EQ(changes.Count, 3);
}

TEST(GIFModel, SizeCannotBeChanged) {
    TGIFImage picture;
    Load(picture, CountingGIF(3, 2, 4));
    // Every value is refused, including one equal to the current width of 3 and one that is out of
    // range, and the width stays unchanged.
    for (int value : {0, 2, 3, -1, 100000}) {
        EXPECT_EQ(MessageOf<EInvalidGraphicOperation>([&] { picture.SetWidth(value); }),
                  "Cannot change the Size of a GIF image");
        EXPECT_EQ(MessageOf<EInvalidGraphicOperation>([&] { picture.SetHeight(value); }),
                  "Cannot change the Size of a GIF image");
    }
    EXPECT_EQ(picture.Width(), 3);
}

TEST(GIFModel, ColorBitsOfPowersOfTwo) {
    for (int bits = 1; bits <= 8; ++bits)
        EXPECT_EQ(ColorBitsOf(1 << bits), bits);
    // Only powers of two from 2 to 256 are accepted; 1 and 512 are powers of two but out of range.
    for (int count : {0, 1, 3, 6, 255, 512, -2})
        EXPECT_EQ(MessageOf<EInvalidGraphicOperation>([&] { ColorBitsOf(count); }),
                  "Wrong number of colors; must be a power of 2");
}

TEST(GIFModel, FrameAtOutsideTheListIsTheListIndexError) {
    TGIFImage picture;
    Load(picture, CountingGIF(2, 2, 4));
    EXPECT_THROW(picture.FrameAt(1), EListError);
    EXPECT_THROW(picture.FrameAt(-1), EListError);
}

TEST(GIFModel, TablesAreTheGIF89aLabelsAndVersions) {
    EXPECT_EQ(ExtensionLabels[ekGraphicControl], 0xF9);
    EXPECT_EQ(ExtensionLabels[ekPlainText], 0x01);
    EXPECT_EQ(ExtensionLabels[ekApplication], 0xFF);
    EXPECT_EQ(ExtensionLabels[ekComment], 0xFE);
    EXPECT_STREQ(GIFVersionTexts[fvUnknown], "");
    EXPECT_STREQ(GIFVersionTexts[fv87a], "87a");
    EXPECT_STREQ(GIFVersionTexts[fv89a], "89a");
}

TEST(GIFModel, ExtensionAssignCopiesKindFixedPartAndLines) {
    TExtension source(ekApplication);
    source.FFixedPart[0] = 11;
    source.FSubBlocks = std::make_unique<TStringList>(TStringList{"a", "b"});
    TExtension copy;
    // Assign copies the kind, the fixed bytes and the sub-block lines; the copy's lines compare
    // equal to the source's.
    copy.Assign(&source);
    EXPECT_EQ(copy.FBlockKind, ekApplication);
    EXPECT_EQ(copy.FFixedPart, source.FFixedPart);
    ASSERT_NE(copy.FSubBlocks, nullptr);
    EXPECT_EQ(*copy.FSubBlocks, (TStringList{"a", "b"}));

    // A source without sub-blocks leaves the lines alone.
    TExtension graphicControl(ekGraphicControl);
    // The graphic control source has no sub-blocks, so only the kind changes and the earlier lines
    // stay.
    copy.Assign(&graphicControl);
    EXPECT_EQ(copy.FBlockKind, ekGraphicControl);
    EXPECT_EQ(*copy.FSubBlocks, (TStringList{"a", "b"}));

    TGIFImage picture;
    // Assigning from anything that is not an extension throws EConvertError.
    EXPECT_THROW(copy.Assign(&picture), EConvertError);
}

TEST(GIFModel, ExtensionListHelpers) {
    std::unique_ptr<TExtensionList> list;
    // A null list has no extension of any kind.
    EXPECT_EQ(LastExtensionOfKind(list.get(), ekComment), nullptr);
    DisposeExtensions(list); // a null list does nothing
    list = std::make_unique<TExtensionList>();
    list->push_back(std::make_unique<TExtension>(ekComment));
    list->push_back(std::make_unique<TExtension>(ekGraphicControl));
    list->push_back(std::make_unique<TExtension>(ekComment));
    // With two comments in the list, the later one at index 2 is returned.
    EXPECT_EQ(LastExtensionOfKind(list.get(), ekComment), (*list)[2].get());
    EXPECT_EQ(LastExtensionOfKind(list.get(), ekPlainText), nullptr);
    DisposeExtensions(list);
    // DisposeExtensions frees the list and leaves the pointer null.
    EXPECT_EQ(list, nullptr);
}

TEST(GIFModel, FrameCommentIsMadeWhenMissing) {
    TGIFFrame frame(nullptr);
    EXPECT_EQ(frame.ExtensionList(), nullptr);
    // Asking a frame without extensions for its comment creates the list with one comment
    // extension in it.
    frame.FrameComment().push_back("note");
    ASSERT_NE(frame.ExtensionList(), nullptr);
    ASSERT_EQ(frame.ExtensionList()->size(), 1u);
    EXPECT_EQ(frame.FrameComment(), (TStringList{"note"}));
}

// ---- frame bitmaps ----

struct TColorTableCase {
    int Colors;
    int Bits;
};

// Parameterised on table size and the expected bitmap depth: a 2-colour table gives 1 bit, 4 to 16
// colours give 4 bits, and 32 to 256 give 8 bits.
class FrameBitmap : public testing::TestWithParam<TColorTableCase> {};

TEST_P(FrameBitmap, HasTheBitsAndPaletteOfItsColors) {
    const TColorTableCase& c = GetParam();
    const int width = 19, height = 3;
    TGIFImage picture;
    Load(picture, CountingGIF(width, height, c.Colors));
    TBitmap& bitmap = picture.FrameAt(0).AsBitmap();
    ASSERT_FALSE(bitmap.Empty());
    EXPECT_EQ(bitmap.Width(), width);
    EXPECT_EQ(bitmap.Height(), height);
    const TSurface* surface = bitmap.Surface();
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->BitCount(), c.Bits);
    ASSERT_EQ(surface->ColorCount(), 1 << c.Bits);
    for (int i = 0; i < surface->ColorCount(); ++i) {
        const TRGBQuad& entry = surface->ColorTable()[i];
        // Entries past the GIF table are grey. For example, with 8 colours at 4 bits, entries 0 to
        // 7 are test colours and entries 8 to 15 are RGB 128, 128, 128.
        const TColor expected = i < c.Colors ? TestColor(i) : RGBColor(128, 128, 128);
        EXPECT_EQ(RGBColor(entry.rgbRed, entry.rgbGreen, entry.rgbBlue), expected) << i;
    }
    // 1-bit frames stay DIBs while deeper ones become DDBs.
    EXPECT_EQ(bitmap.HandleType(), c.Bits == 1 ? bmDIB : bmDDB);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            EXPECT_EQ(bitmap.Pixel(x, y), TestColor((y * width + x) % c.Colors));
    EXPECT_EQ(PaletteSize(picture.Palette()), 1 << c.Bits);
}

// AsBitmap makes the bitmap without going through the bitmap stream; it must be the bitmap
// that loading the stream gives: size, form, pixel bytes and the whole colour table.
TEST_P(FrameBitmap, IsTheBitmapItsStreamLoads) {
    const TColorTableCase& c = GetParam();
    TGIFImage picture;
    Load(picture, CountingGIF(19, 3, c.Colors));
    TMemoryStream stream;
    picture.FrameAt(0).BuildBitmapStream(stream);
    TBitmap loaded;
    loaded.LoadFromStream(stream);
    // The loaded bitmap is switched to the handle type AsBitmap uses, DDB for all but monochrome,
    // so the handle types can be compared.
    if (!loaded.Monochrome())
        loaded.SetHandleType(bmDDB);

    TBitmap& bitmap = picture.FrameAt(0).AsBitmap();
    EXPECT_EQ(bitmap.Width(), loaded.Width());
    EXPECT_EQ(bitmap.Height(), loaded.Height());
    EXPECT_EQ(bitmap.HandleType(), loaded.HandleType());
    EXPECT_EQ(bitmap.PixelFormat(), loaded.PixelFormat());
    const TSurface* made = bitmap.Surface();
    const TSurface* read = loaded.Surface();
    ASSERT_NE(made, nullptr);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(made->BitCount(), read->BitCount());
    ASSERT_EQ(made->ImageSize(), read->ImageSize());
    EXPECT_EQ(TBytes(made->Bits(), made->Bits() + made->ImageSize()),
              TBytes(read->Bits(), read->Bits() + read->ImageSize()));
    EXPECT_EQ(made->ColorCount(), read->ColorCount());
    // The comparison runs over 256 entries whatever the colour count, so the grey fill past the
    // table must match as well.
    EXPECT_EQ(std::memcmp(made->ColorTable(), read->ColorTable(), 256 * sizeof(TRGBQuad)), 0);
}

INSTANTIATE_TEST_SUITE_P(Colors, FrameBitmap,
                         testing::Values(TColorTableCase{2, 1}, TColorTableCase{4, 4},
                                         TColorTableCase{8, 4}, TColorTableCase{16, 4},
                                         TColorTableCase{32, 8}, TColorTableCase{64, 8},
                                         TColorTableCase{128, 8}, TColorTableCase{256, 8}),
                         [](const auto& info) { return std::to_string(info.param.Colors); });

// Frames one after the other with tables of the same size but other colours, a full table
// and a smaller one: each bitmap and each bitmap stream has its own frame's colours, and grey
// where its table ends.
TEST(FrameBitmap, HasItsOwnFramesColorsWhateverFrameCameBefore) {
    std::vector<TRGB> reversed = TestColors(4);
    std::reverse(reversed.begin(), reversed.end());
    std::vector<TRGB> full = TestColors(256);
    for (TRGB& c : full)
        c.B = uint8_t(c.B + 1);
    const std::vector<uint8_t> pixels{0, 1, 2, 3};
    const TBytes data = ImageData(2, EncodeLZW(pixels, 2));
    // Pixel data for a frame with a 256-colour local table needs minimum code size 8.
    const TBytes wide = ImageData(8, EncodeLZW(pixels, 8));
    TGIFImage picture;
    Load(picture, TGIFBuilder()
                      .Start(2, 2, 4)
                      .Frame(2, 2, pixels)
                      .Raw({0x2C, 0, 0, 0, 0, 2, 0, 2, 0, 0x81})
                      .Colors(reversed)
                      .Raw(data)
                      .Frame(2, 2, pixels)
                      .Raw({0x2C, 0, 0, 0, 0, 2, 0, 2, 0, 0x87})
                      .Colors(full)
                      .Raw(wide)
                      .Frame(2, 2, pixels)
                      .Trailer()
                      .Bytes());
    ASSERT_EQ(picture.FrameCount(), 5);
    const std::vector<std::vector<TRGB>> expected{TestColors(4), reversed, TestColors(4), full,
                                                  TestColors(4)};
    // The first pass makes every bitmap; the second builds every stream after all the bitmaps
    // exist, so neither path may take colours left over from another frame.
    for (int pass = 0; pass < 2; ++pass) {
        for (int index = 0; index < picture.FrameCount(); ++index) {
            const TRGBQuad* table = nullptr;
            TMemoryStream stream;
            TBitmap loaded;
            if (pass == 0) {
                table = picture.FrameAt(index).AsBitmap().Surface()->ColorTable();
            } else {
                picture.FrameAt(index).BuildBitmapStream(stream);
                loaded.LoadFromStream(stream);
                table = loaded.Surface()->ColorTable();
            }
            const std::vector<TRGB>& colors = expected[size_t(index)];
            // Four-colour frames become 4-bit bitmaps with 16 entries, and the 256-colour frame
            // has 256.
            const int entries = colors.size() == 4 ? 16 : 256;
            for (int i = 0; i < entries; ++i) {
                const TRGB want = i < int(colors.size()) ? colors[size_t(i)] : TRGB{128, 128, 128};
                EXPECT_EQ(RGBColor(table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue),
                          RGBColor(want.R, want.G, want.B))
                    << "pass " << pass << " frame " << index << " entry " << i;
            }
        }
    }
}

TEST(FrameBitmapStream, IsAWindowsBitmapFile) {
    TGIFImage picture;
    Load(picture,
         TGIFBuilder().Start(3, 2, 8).Frame(3, 2, {1, 2, 3, 4, 5, 6}, 3).Trailer().Bytes());
    TMemoryStream stream;
    picture.FrameAt(0).BuildBitmapStream(stream);
    // The stream is left at position 0, ready to be loaded.
    EXPECT_EQ(stream.Position(), 0);
    const uint8_t* m = stream.Memory();
    auto u32 = [&](int at) {
        uint32_t v;
        std::memcpy(&v, m + at, 4);
        return v;
    };
    auto u16 = [&](int at) {
        uint16_t v;
        std::memcpy(&v, m + at, 2);
        return v;
    };
    // Eight colours give 4 bits per pixel. A row of 3 pixels takes 12 bits, rounded up to a
    // multiple of 4 bytes, so 4 bytes per row and 8 for both rows; the table is 16 entries of 4
    // bytes.
    const uint32_t tableBytes = 4 * 16, imageBytes = 4 * 2;
    ASSERT_EQ(stream.Size(), 54 + tableBytes + imageBytes);
    // The checks cover the 14-byte file header ("BM", file size, reserved zero and pixel offset)
    // and then the 40-byte info header: width 3, a positive height 2 for bottom-up rows, 1 plane,
    // 4 bits, no compression, image size, and four zero fields.
    EXPECT_EQ(u16(0), 0x4D42);
    EXPECT_EQ(u32(2), 54 + tableBytes + imageBytes);
    EXPECT_EQ(u32(6), 0u);
    EXPECT_EQ(u32(10), 54 + tableBytes);
    EXPECT_EQ(u32(14), 40u);
    EXPECT_EQ(u32(18), 3u);
    EXPECT_EQ(u32(22), 2u);
    EXPECT_EQ(u16(26), 1);
    EXPECT_EQ(u16(28), 4);
    EXPECT_EQ(u32(30), 0u);
    EXPECT_EQ(u32(34), imageBytes);
    for (int at : {38, 42, 46, 50})
        EXPECT_EQ(u32(at), 0u);
    // Entry 5: blue, green, red, 0; entry 8 on: grey 128 with 0x80 in all four bytes.
    EXPECT_EQ(u32(54 + 4 * 5), uint32_t(35 | 250 << 8 | 5 << 16));
    EXPECT_EQ(u32(54 + 4 * 8), 0x80808080u);
    // Bottom row first: 4 5 6, then 1 2 3.
    const TBytes pixels(m + 54 + tableBytes, m + stream.Size());
    // Two 4-bit pixels are packed per byte with the first in the high nibble: 4, 5 gives 0x45, 6
    // and padding give 0x60, then two padding bytes.
    EXPECT_EQ(pixels, (TBytes{0x45, 0x60, 0, 0, 0x12, 0x30, 0, 0}));
}

TEST(FrameBitmapStream, HugeFrameCannotBeMade) {
    // 65535 x 65535 pixels at 8 bits: 4 GiB, refused before anything is allocated.
    TGIFImage picture;
    const TBytes bytes =
        TGIFBuilder().Start(1, 1, 256).Image(0, 0, 65535, 65535).Raw({8, 2, 0, 1, 0}).Bytes();
    EXPECT_EQ(MessageOf<EOutOfResources>([&] { Load(picture, bytes); }), "Bitmap cannot be made");
    // The frame that failed is not kept.
    EXPECT_EQ(picture.FrameCount(), 0);
}

TEST(FrameBitmap, IsMadeOnceAndHeld) {
    TGIFImage picture;
    Load(picture, TGIFBuilder().Start(2, 2).Frame(2, 2, TwoByTwo).Frame(2, 2, TwoByTwo).Bytes());
    // The counter is attached after the load, so it only sees decodings of frame 1, not the
    // decoding of frame 0 done while loading.
    TDecodeCounter decodes(picture);
    TGIFFrame& frame = picture.FrameAt(1);
    TBitmap* first = &frame.AsBitmap();
    TBitmap* second = &frame.AsBitmap();
    // The second call returns the bitmap already held, without decoding again.
    EXPECT_EQ(first, second);
    EXPECT_EQ(decodes.Starts, 1);
    // Progress is reported with the picture as sender, not the frame.
    EXPECT_EQ(decodes.Sender, &picture);
    EXPECT_EQ(decodes.Stages.front(), psStarting);
    EXPECT_EQ(decodes.Stages.back(), psEnding);
    EXPECT_EQ(decodes.Percents.back(), 100);
    EXPECT_GT(std::count(decodes.Stages.begin(), decodes.Stages.end(), psRunning), 0);
}

TEST(FrameBitmap, InterlacedFrameGivesTheSameBitmapAsSequential) {
    const int width = 5, height = 11;
    // Pixel values are i * 13 % 16, all within the 16-colour table.
    std::vector<uint8_t> picture(width * height), stored;
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = uint8_t(i * 13 % 16);
    // Rows are stored in interlaced order; with 11 rows that is 0, 8, then 4, then 2, 6, 10, then
    // 1, 3, 5, 7, 9.
    for (int row : InterlacedRowOrder(height))
        stored.insert(stored.end(), picture.begin() + row * width,
                      picture.begin() + (row + 1) * width);
    TGIFImage sequential, interlaced;
    Load(sequential,
         TGIFBuilder().Start(width, height, 16).Frame(width, height, picture, 4).Bytes());
    Load(interlaced,
         TGIFBuilder().Start(width, height, 16).Frame(width, height, stored, 4, 0, true).Bytes());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            EXPECT_EQ(interlaced.CurrentBitmap().Pixel(x, y),
                      sequential.CurrentBitmap().Pixel(x, y));
}

TEST(FrameBitmap, DamagedFrameShowsWhatWasDecoded) {
    std::vector<uint8_t> indices(100, 3);
    TBytes payload = EncodeLZW(indices, 2);
    // Keeping only 3 bytes of the LZW data ends the stream long before the 100 pixels are filled.
    payload.resize(3);
    TGIFImage picture;
    Load(picture,
         TGIFBuilder().Start(10, 10).Image(0, 0, 10, 10).Raw(ImageData(2, payload)).Bytes());
    TGIFFrame& frame = picture.FrameAt(0);
    EXPECT_TRUE(frame.Damaged());
    EXPECT_EQ(frame.AsBitmap().Pixel(0, 0), TestColor(3));
    // Pixel (0, 0) was reached and has index 3; pixel (9, 9) was never reached and shows index 0.
    EXPECT_EQ(frame.AsBitmap().Pixel(9, 9), TestColor(0));
}

TEST(FrameBitmap, FrameWithoutColorsFailsAndStaysEmpty) {
    // Neither the screen nor the frame has a colour table.
    const TBytes bytes = TGIFBuilder().Header().Screen(2, 2).Frame(2, 2, TwoByTwo).Bytes();
    TGIFImage picture;
    TByteStream stream(bytes);
    picture.ReadStream(int64_t(bytes.size()), stream, false);
    TGIFFrame& frame = picture.FrameAt(0);
    // The failure is not remembered: a second call throws again, and each time the frame is left
    // holding an empty bitmap object.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(MessageOf<EInvalidGraphicOperation>([&] { frame.AsBitmap(); }),
                  "Wrong number of colors; must be a power of 2");
        ASSERT_NE(frame.FrameBitmap(), nullptr);
        EXPECT_TRUE(frame.FrameBitmap()->Empty());
    }
}

TEST(FrameBitmap, ZeroSizedFrameIsEmptyAndBuiltAgainEachTime) {
    TGIFImage picture;
    Load(picture, TGIFBuilder().Start(0, 0).Frame(0, 0, {}).Bytes());
    ASSERT_EQ(picture.FrameCount(), 1);
    TDecodeCounter decodes(picture);
    EXPECT_TRUE(picture.FrameAt(0).AsBitmap().Empty());
    EXPECT_TRUE(picture.FrameAt(0).AsBitmap().Empty());
    // An empty result is not held, so each AsBitmap call decodes again, giving two starts for two
    // calls.
    EXPECT_EQ(decodes.Starts, 2);
    EXPECT_EQ(picture.FrameAt(0).FrameWidth(), 0);
}

TEST(FrameBitmap, FrameSizeIsTheFramesOwnAndLogicalSizeFollowsPlacement) {
    TGIFImage picture;
    Load(picture, TGIFBuilder()
                      .Start(100, 100)
                      .Frame(30, 40, std::vector<uint8_t>(1200, 1), 2, 0, false, 10, 20)
                      .Bytes());
    TGIFFrame& frame = picture.FrameAt(0);
    EXPECT_EQ(frame.FrameWidth(), 30);
    EXPECT_EQ(frame.FrameHeight(), 40);
    // Width is the current frame's size, while LogicalWidth stays at the screen's 100 until
    // UpdateLogicalSize is called.
    EXPECT_EQ(picture.Width(), 30);
    EXPECT_EQ(picture.LogicalWidth(), 100);
    picture.UpdateLogicalSize();
    // The logical size becomes placement plus frame size: 10 + 30 = 40 wide and 20 + 40 = 60 high.
    EXPECT_EQ(picture.LogicalWidth(), 40);
    EXPECT_EQ(picture.LogicalHeight(), 60);
}

// ---- the picture's view ----

TEST(GIFView, LoadedPictureShowsFrameZero) {
    TGIFImage picture;
    Load(picture, TGIFBuilder()
                      .Start(50, 50)
                      .GraphicControl(0, 2)
                      .Frame(3, 4, std::vector<uint8_t>(12, 1))
                      .Frame(5, 5, std::vector<uint8_t>(25, 1))
                      .Bytes());
    // The picture's size is frame 0's 3 x 4, not the 50 x 50 screen.
    EXPECT_EQ(picture.Width(), 3);
    EXPECT_EQ(picture.Height(), 4);
    // After the graphic control block, the picture reports TestColor(2) as its BackColor and
    // counts as transparent until SetTransparent(false).
    EXPECT_EQ(picture.BackColor(), TestColor(2));
    EXPECT_FALSE(picture.Empty());
    EXPECT_TRUE(picture.Transparent());
    EXPECT_NE(picture.Palette(), 0u);
    picture.SetTransparent(false);
    EXPECT_FALSE(picture.Transparent());
}

TEST(GIFView, EmptyPictureHasNoSizeColorOrPaletteAndDrawsNothing) {
    TGIFImage picture;
    EXPECT_EQ(picture.Width(), 0);
    EXPECT_EQ(picture.Height(), 0);
    EXPECT_EQ(picture.BackColor(), clNone);
    EXPECT_EQ(picture.Palette(), 0u);
    EXPECT_TRUE(picture.Empty());
    EXPECT_FALSE(picture.Transparent());
    EXPECT_EQ(picture.FrameCount(), 0);
    TBitmap target;
    target.SetSize(4, 4);
    target.Canvas().Brush.Color = clWhite;
    target.Canvas().FillRect(Rect(0, 0, 4, 4));
    // Neither StretchDraw nor Draw of an empty picture touches the white target.
    target.Canvas().StretchDraw(Rect(0, 0, 4, 4), &picture);
    picture.Draw(target.Canvas(), Rect(0, 0, 4, 4));
    EXPECT_EQ(target.Pixel(2, 2), clWhite);
}

// The 2 x 2 frame is drawn stretched to 4 x 4, so each source pixel covers 2 x 2 target pixels.
// Target (2, 0) comes from source (1, 0) and (0, 3) from source (0, 1), both index 1, which the
// graphic control block marks as the transparent index, so the white shows through.
TEST(GIFView, DrawLeavesTransparentPixelsOut) {
    TGIFImage picture;
    Load(picture, TGIFBuilder().Start(2, 2).GraphicControl(0, 1).Frame(2, 2, {0, 1, 1, 2}).Bytes());
    TBitmap target;
    target.SetSize(4, 4);
    target.Canvas().Brush.Color = clWhite;
    target.Canvas().FillRect(Rect(0, 0, 4, 4));
    picture.Draw(target.Canvas(), Rect(0, 0, 4, 4));
    EXPECT_EQ(target.Pixel(0, 0), TestColor(0));
    EXPECT_EQ(target.Pixel(2, 0), clWhite);
    EXPECT_EQ(target.Pixel(0, 3), clWhite);
    EXPECT_EQ(target.Pixel(3, 3), TestColor(2));
    // Without the Transparent flag the frame is drawn opaque.
    picture.SetTransparent(false);
    picture.Draw(target.Canvas(), Rect(0, 0, 4, 4));
    // Drawing opaque again paints index 1 over the white.
    EXPECT_EQ(target.Pixel(2, 0), TestColor(1));
    // The frame's own bitmap keeps its settings.
    EXPECT_FALSE(picture.FrameAt(0).AsBitmap().Transparent());
}

TEST(GIFView, DecodeAllAbortedAtFrameThreeKeepsTheFramesBefore) {
    TGIFImage picture;
    Load(picture, FiveFrames());
    // Frame 0 was decoded by the load; DecodeAll decodes 1, 2 and starts 3.
    TDecodeCounter decodes(picture, 3);
    picture.DecodeAll();
    // The abort at the third start stops frame 3; it and every later frame are dropped, and the
    // picture is marked damaged.
    EXPECT_EQ(picture.FrameCount(), 3);
    EXPECT_TRUE(picture.Damaged());
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(picture.FrameAt(i).AsBitmap().Empty());
}

TEST(GIFView, DecodeAllErrorPropagatesAndKeepsAllFrames) {
    TGIFImage picture;
    Load(picture, FiveFrames(3));
    // Frame 3 has no colour table, so its error leaves DecodeAll. Unlike an abort, no frame is
    // dropped and the picture is not damaged.
    EXPECT_EQ(MessageOf<EInvalidGraphicOperation>([&] { picture.DecodeAll(); }),
              "Wrong number of colors; must be a power of 2");
    EXPECT_EQ(picture.FrameCount(), 5);
    EXPECT_FALSE(picture.Damaged());
    EXPECT_FALSE(picture.FrameAt(2).FrameBitmap()->Empty());
    EXPECT_TRUE(picture.FrameAt(3).FrameBitmap()->Empty());
    // Frame 2 was decoded, frame 3 holds the empty bitmap its failure left, and frame 4 was never
    // reached.
    EXPECT_EQ(picture.FrameAt(4).FrameBitmap(), nullptr);
}

TEST(GIFView, CurrentBitmapOfAnEmptyPictureMakesOneEmptyFrame) {
    TGIFImage picture;
    TChangeCounter changes(picture);
    // Asking an empty picture for its bitmap adds one empty frame, makes it current, sets version
    // 87a and notifies one change.
    TBitmap& bitmap = picture.CurrentBitmap();
    EXPECT_TRUE(bitmap.Empty());
    EXPECT_EQ(picture.FrameCount(), 1);
    EXPECT_EQ(picture.CurrentIndex(), 0);
    EXPECT_EQ(picture.FormatVersion(), fv87a);
    EXPECT_EQ(changes.Count, 1);
    // The frame now holds a bitmap object, if an empty one, so the picture no longer counts
    // as empty.
    EXPECT_FALSE(picture.Empty());
    EXPECT_EQ(picture.Width(), 0);
}

// ---- copying ----

TEST(GIFAssign, PictureToPictureSharesDataAndCopiesSettings) {
    TGIFImage source;
    Load(source, TGIFBuilder()
                     .Header("GIF87a")
                     .Screen(20, 10, 4)
                     .Loop(7)
                     .Frame(2, 2, TwoByTwo)
                     .Frame(3, 3, std::vector<uint8_t>(9, 2), 2, 8)
                     .Bytes());
    TGIFImage copy;
    TChangeCounter changes(copy);
    // Picture assignment shares the source's picture data, so its reference count is 2, and it
    // notifies one change.
    copy.Assign(&source);
    EXPECT_EQ(changes.Count, 1);
    EXPECT_TRUE(copy.Equals(&source));
    EXPECT_TRUE(source.Equals(&copy));
    EXPECT_EQ(source.PictureData().RefCount(), 2);
    EXPECT_EQ(copy.FrameCount(), 2);
    EXPECT_EQ(copy.CurrentIndex(), 0);
    EXPECT_EQ(copy.LogicalWidth(), 20);
    EXPECT_EQ(copy.LogicalHeight(), 10);
    EXPECT_TRUE(copy.Loops());
    EXPECT_EQ(copy.LoopCount(), 7);
    EXPECT_EQ(copy.FormatVersion(), fv87a);
    EXPECT_TRUE(copy.FrameAt(1).LocalColors());
    EXPECT_FALSE(copy.FrameAt(0).LocalColors());
    // Frames share their decoded data, but each picture makes its own bitmap.
    EXPECT_EQ(&copy.FrameAt(1).FrameData(), &source.FrameAt(1).FrameData());
    EXPECT_NE(&copy.FrameAt(0).AsBitmap(), &source.FrameAt(0).AsBitmap());
    EXPECT_EQ(copy.FrameAt(1).AsBitmap().Pixel(1, 1), TestColor(2));

    // Assigning a picture to itself changes nothing.
    copy.Assign(&copy);
    EXPECT_EQ(changes.Count, 1);
    EXPECT_EQ(copy.FrameCount(), 2);

    TGIFImage other;
    EXPECT_FALSE(copy.Equals(&other));
    source.Clear();
    EXPECT_EQ(copy.FrameCount(), 2); // the shared data lives on
    // Clearing the source only releases its reference; the copy keeps the data, which it now holds
    // alone.
    EXPECT_EQ(copy.PictureData().RefCount(), 1);
}

TEST(GIFAssign, FrameIntoAnotherPictureOwnsItsColors) {
    TGIFImage source, target;
    Load(source, TGIFBuilder().Start(2, 2).Frame(2, 2, TwoByTwo).Bytes());
    Load(target, TGIFBuilder().Start(2, 2).Frame(2, 2, TwoByTwo).Bytes());
    ASSERT_FALSE(source.FrameAt(0).LocalColors());
    // A frame that used the source's global table is given those colours as a local table, since
    // the target picture's global table may differ.
    target.FrameAt(0).Assign(&source.FrameAt(0));
    EXPECT_TRUE(target.FrameAt(0).LocalColors());

    // Within one picture the flag is copied.
    Load(source, TGIFBuilder().Start(2, 2).Frame(2, 2, TwoByTwo).Frame(2, 2, TwoByTwo).Bytes());
    source.FrameAt(1).Assign(&source.FrameAt(0));
    EXPECT_FALSE(source.FrameAt(1).LocalColors());
}

TEST(GIFAssign, FrameCopiesItsCommentButNoOtherExtensions) {
    TGIFImage source;
    Load(source, TGIFBuilder()
                     .Start(2, 2)
                     .Comment({"hello"})
                     .GraphicControl(3, 1, 2)
                     .Frame(2, 2, TwoByTwo)
                     .Bytes());
    TGIFFrame copy(nullptr);
    copy.Assign(&source.FrameAt(0));
    EXPECT_EQ(copy.FrameComment(), (TStringList{"hello"}));
    // Only the comment extension is copied into the frame's list, yet the delay, transparent
    // colour and disposal still come across.
    EXPECT_EQ(copy.ExtensionList()->size(), 1u);
    EXPECT_EQ(copy.DelayMs(), 30);
    EXPECT_EQ(copy.TransColor(), TestColor(1));
    EXPECT_EQ(copy.Disposal(), 2);
    EXPECT_NE(copy.FrameBitmap(), nullptr);

    // Assigning null resets the frame: no bitmap, no transparent colour and no code stream.
    copy.Assign(nullptr);
    EXPECT_EQ(copy.FrameBitmap(), nullptr);
    EXPECT_EQ(copy.TransColor(), clNone);
    EXPECT_EQ(copy.FrameData().FCodeStream, nullptr);
}

TEST(GIFAssign, FrameIntoPictureBecomesItsOnlyFrame) {
    TGIFImage source;
    Load(source, TGIFBuilder()
                     .Header()
                     .Screen(9, 9, 8, 0, 17)
                     .Frame(2, 2, TwoByTwo)
                     .Frame(3, 1, {1, 2, 3}, 3)
                     .Bytes());
    TGIFImage target;
    // The picture becomes a single frame with version 87a, and takes the pixel aspect and
    // eight-colour global table of the frame's own picture; the frame's colours become local.
    target.Assign(&source.FrameAt(1));
    EXPECT_EQ(target.FrameCount(), 1);
    EXPECT_EQ(target.CurrentIndex(), 0);
    EXPECT_EQ(target.FormatVersion(), fv87a);
    EXPECT_EQ(target.PictureData().FPixelAspect, 17);
    EXPECT_EQ(target.PictureData().FGlobalColors.Count, 8);
    EXPECT_EQ(target.Width(), 3);
    EXPECT_TRUE(target.FrameAt(0).LocalColors());

    // A frame of the picture itself: the picture keeps a copy of it alone.
    source.Assign(&source.FrameAt(1));
    EXPECT_EQ(source.FrameCount(), 1);
    EXPECT_FALSE(source.FrameAt(0).LocalColors());
    EXPECT_EQ(source.PictureData().FGlobalColors.Count, 8);
    EXPECT_EQ(source.FrameAt(0).AsBitmap().Pixel(2, 0), TestColor(3));
}

TEST(GIFAssign, FrameFromPictureTakesItsCurrentFrame) {
    TGIFImage source;
    Load(source, TGIFBuilder().Start(2, 2).Frame(2, 2, TwoByTwo).Frame(1, 1, {3}).Bytes());
    TGIFFrame frame(nullptr);
    // A frame assigned from a picture takes its current frame, frame 0 here, 2 pixels wide; from
    // an empty picture it gets width 0.
    frame.Assign(&source);
    EXPECT_EQ(frame.FrameWidth(), 2);
    TGIFImage empty;
    frame.Assign(&empty);
    EXPECT_EQ(frame.FrameWidth(), 0);
}

TEST(GIFAssign, IntoBitmapTakesTheFrameAndItsTransparentColor) {
    TGIFImage picture;
    Load(picture, TGIFBuilder().Start(2, 2).GraphicControl(0, 1).Frame(2, 2, TwoByTwo).Bytes());
    TBitmap bitmap;
    // A bitmap assigned from the picture takes the current frame and the frame's transparent
    // colour.
    bitmap.Assign(&picture);
    EXPECT_EQ(bitmap.Width(), 2);
    EXPECT_EQ(bitmap.Pixel(1, 1), TestColor(3));
    EXPECT_TRUE(bitmap.Transparent());
    EXPECT_EQ(bitmap.TransparentColor(), TestColor(1));

    TBitmap frameBitmap;
    picture.FrameAt(0).AssignTo(&frameBitmap);
    EXPECT_EQ(frameBitmap.Pixel(0, 0), TestColor(0));

    TGIFImage empty;
    // Assigning from an empty picture leaves the bitmap empty.
    empty.AssignTo(&bitmap);
    EXPECT_TRUE(bitmap.Empty());
}

TEST(GIFAssign, ObjectsThatAreNoPicturesCannotBeAssigned) {
    TGIFImage picture;
    TExtension extension;
    // A non-picture is refused in both directions, by pictures and by frames alike.
    EXPECT_THROW(picture.Assign(&extension), EConvertError);
    EXPECT_THROW(picture.AssignTo(&extension), EConvertError);
    TGIFFrame frame(nullptr);
    EXPECT_THROW(frame.Assign(&extension), EConvertError);

    TChangeCounter changes(picture);
    Load(picture, CountingGIF(2, 2, 4));
    picture.Assign(nullptr);
    EXPECT_EQ(picture.FrameCount(), 0);
    // The two changes are the load and the clear that Assign(nullptr) performs.
    EXPECT_EQ(changes.Count, 2);
}

} // namespace
