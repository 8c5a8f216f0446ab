// GIF pictures and DIBs to and from the clipboard, through the platform's clipboard helpers.
#include "gif/GIFConversionTestSupport.h"
#include "gif/GIFTestSupport.h"

#include "dib/DIB.h"
#include "platform/graphics/Picture.h"
#include "platform/graphics/PictureClipboard.h"
#include "platform/system/Clipboard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// Opens and closes the clipboard itself, so it must not be called while the clipboard is open;
// returns no bytes when the format is absent or its block can't be locked.
TBytes BlockBytes(uint16_t format) {
    OpenClipboard();
    const HGLOBAL block = GetClipboardData(format);
    TBytes bytes;
    if (const auto* memory = static_cast<const uint8_t*>(GlobalLock(block))) {
        bytes.assign(memory, memory + GlobalSize(block));
        GlobalUnlock(block);
    }
    CloseClipboard();
    return bytes;
}

// Puts blocks on the clipboard in the order given, as another program would.
void PutOnClipboard(std::initializer_list<std::pair<uint16_t, TBytes>> entries) {
    // EmptyClipboard drops whatever was offered before, so only these entries are on offer
    // afterwards.
    ASSERT_TRUE(OpenClipboard());
    EmptyClipboard();
    for (const auto& [format, bytes] : entries) {
        const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
        // An empty byte vector skips the copy, leaving a zero-size block.
        if (!bytes.empty())
            std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
        GlobalUnlock(block);
        // The block is handed to the clipboard and not freed here; TearDown's block count relies
        // on that.
        SetClipboardData(format, block);
    }
    CloseClipboard();
}

// The "GIF Image" block: the stream's length as 32 bits, little-endian, then the stream.
TBytes GIFBlock(const TBytes& stream, int64_t length = -1) {
    // A negative length means the stream's real size; any other length is written as given and cut
    // to 32 bits, so a test can claim a wrong one.
    const auto count = uint32_t(length < 0 ? int64_t(stream.size()) : length);
    TBytes block;
    block.reserve(4 + stream.size());
    // Low byte first: a length of 300 gives 2C 01 00 00.
    for (int shift = 0; shift < 32; shift += 8)
        block.push_back(uint8_t(count >> shift));
    for (const uint8_t byte : stream)
        block.push_back(byte);
    return block;
}

// The packed bitmap a bitmap puts on the clipboard.
TBytes PackedBitmap(TBitmap& bitmap) {
    // SaveToClipboardFormat hands back a new global block; its bytes are copied out and the block
    // is freed, so the test's block count stays even.
    uint16_t format = 0;
    HGLOBAL data = 0;
    HPALETTE palette = 0;
    bitmap.SaveToClipboardFormat(format, data, palette);
    TBytes bytes(GlobalSize(data));
    std::memcpy(bytes.data(), GlobalLock(data), bytes.size());
    GlobalUnlock(data);
    GlobalFree(data);
    return bytes;
}

// Stops at a size mismatch, then checks every pixel against colorAt and reports its coordinates.
void ExpectSamePixels(TBitmap& actual, const std::function<TColor(int, int)>& colorAt, int width,
                      int height) {
    ASSERT_EQ(actual.Width(), width);
    ASSERT_EQ(actual.Height(), height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            EXPECT_EQ(actual.Pixel(x, y), colorAt(x, y)) << "at " << x << ", " << y;
}

class GIFClipboard : public ::testing::Test {
protected:
    // The clipboard is emptied before FBlocksBefore is counted, so blocks left by an earlier test
    // are not charged to this one.
    void SetUp() override {
        GIFCodecInitialize();
        DIBInitialize();
        OpenClipboard();
        EmptyClipboard();
        CloseClipboard();
        FBlocksBefore = LiveGlobalBlockCount();
    }
    void TearDown() override {
        // Fails if a helper left the clipboard open.
        ASSERT_FALSE(IsClipboardOpen());
        OpenClipboard();
        EmptyClipboard();
        CloseClipboard();
        // Every block made during the test went to the clipboard or was freed.
        EXPECT_EQ(LiveGlobalBlockCount(), FBlocksBefore);
    }

    int FBlocksBefore = 0;
};

TEST_F(GIFClipboard, PictureWithFramesOnlyFromBitmapsCopiesTheBitmapAlone) {
    TGIFImage picture;
    auto bitmap = MakeBitmap(4, 3, pf24bit, PatternColor);
    picture.Assign(bitmap.get());
    CopyGraphicToClipboard(picture);
    // Only CF_BITMAP is offered: no GIF block, since the picture's one frame came from a bitmap
    // and was never encoded.
    EXPECT_EQ(ClipboardFormats(), std::vector<uint16_t>{CF_BITMAP});
    // Nothing was encoded for it.
    EXPECT_EQ(picture.FrameAt(0).FrameData().FCodeStream, nullptr);

    TBitmap pasted;
    ASSERT_TRUE(PasteGraphicFromClipboard(pasted));
    ExpectSamePixels(pasted, PatternColor, 4, 3);
}

// The bitmap of frame 0 and the GIF stream that the picture writes, preceded by its length.
void ExpectBitmapAndGIFBlockOf(TGIFImage& picture) {
    // The GIF block is offered first, then the bitmap.
    ASSERT_EQ(ClipboardFormats(), (std::vector<uint16_t>{GIFClipboardFormat(), CF_BITMAP}));
    TMemoryStream stream;
    // A fresh save of the same picture is what the block must hold after its four length bytes.
    picture.SaveToStream(stream);
    const TBytes block = BlockBytes(GIFClipboardFormat());
    ASSERT_EQ(int64_t(block.size()), 4 + stream.Size());
    EXPECT_EQ(TBytes(block.begin(), block.begin() + 4),
              GIFBlock({}, stream.Size()));
    EXPECT_TRUE(std::equal(block.begin() + 4, block.end(), stream.Memory()));

    TBitmap pasted;
    ASSERT_TRUE(PasteGraphicFromClipboard(pasted));
    TBitmap& first = picture.FrameAt(0).AsBitmap();
    ExpectSamePixels(pasted, [&](int x, int y) { return first.Pixel(x, y); }, first.Width(),
                     first.Height());
}

TEST_F(GIFClipboard, PictureWithAllFramesEncodedCopiesBitmapAndGIFBlock) {
    TGIFImage picture;
    Load(picture, TGIFBuilder()
                      .Start(3, 2)
                      .Frame(3, 2, {0, 1, 2, 3, 0, 1})
                      .Frame(3, 2, {1, 1, 1, 2, 2, 2})
                      .Trailer()
                      .Bytes());
    // Both frames came from a stream and hold code data, so the copy offers the GIF block besides
    // the bitmap.
    CopyGraphicToClipboard(picture);
    ExpectBitmapAndGIFBlockOf(picture);

    // Pasted back: the same frames, the first one showing the clipboard's bitmap.
    TPicture container;
    ASSERT_TRUE(PastePictureFromClipboard(container));
    auto* pasted = dynamic_cast<TGIFImage*>(container.Graphic());
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(pasted->FrameCount(), 2);
    ASSERT_NE(pasted->FrameAt(0).FrameBitmap(), nullptr);
    // Index 2 sits at (2, 0) in the first frame's first row.
    EXPECT_EQ(pasted->FrameAt(0).FrameBitmap()->Pixel(2, 0), TestColor(2));
    // The second frame is left undecoded after the paste.
    EXPECT_EQ(pasted->FrameAt(1).FrameBitmap(), nullptr);
}

TEST_F(GIFClipboard, FramesEncodedByAnEarlierWriteCopyTheGIFBlockToo) {
    TGIFImage picture;
    auto bitmap = MakeBitmap(4, 3, pf24bit, PatternColor);
    picture.Assign(bitmap.get());
    TMemoryStream written;
    // This save encodes the bitmap frame, so the copy afterwards finds code data and also offers
    // the GIF block.
    picture.SaveToStream(written);
    CopyGraphicToClipboard(picture);
    ExpectBitmapAndGIFBlockOf(picture);
}

TEST_F(GIFClipboard, EmptyPictureCopiesNothing) {
    TGIFImage picture;
    CopyGraphicToClipboard(picture);
    EXPECT_TRUE(ClipboardFormats().empty());
    EXPECT_FALSE(ClipboardHasPicture());
}

TEST_F(GIFClipboard, FailedGIFWriteLeavesTheBitmapOnOfferAndReportsTheError) {
    TGIFImage picture;
    Load(picture, CountingGIF(3, 2, 4));
    // A global table whose size is no power of two cannot be written.
    picture.PictureData().FGlobalColors.Count = 3;
    EXPECT_THROW(CopyGraphicToClipboard(picture), EInvalidGraphicOperation);
    EXPECT_EQ(ClipboardFormats(), std::vector<uint16_t>{CF_BITMAP});
}

TEST_F(GIFClipboard, PastingGIFBlockWithBitmapShowsTheBitmapWithoutDecoding) {
    // The bitmap beside the GIF stream differs from what frame 0 decodes to, which shows
    // where the first frame's pixels come from.
    auto beside = MakeBitmap(3, 2, pf24bit, [](int, int) { return clRed; });
    const TBytes stream = TGIFBuilder()
                              .Start(3, 2)
                              .Frame(3, 2, {0, 1, 2, 3, 0, 1})
                              .Frame(3, 2, {1, 1, 1, 2, 2, 2})
                              .Trailer()
                              .Bytes();
    // The GIF block goes on first and the bitmap second, the order this picture's own copy uses.
    PutOnClipboard({{GIFClipboardFormat(), GIFBlock(stream)}, {CF_BITMAP, PackedBitmap(*beside)}});
    ASSERT_TRUE(ClipboardHasPicture());

    TPicture container;
    ASSERT_TRUE(PastePictureFromClipboard(container));
    auto* picture = dynamic_cast<TGIFImage*>(container.Graphic());
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->FrameCount(), 2);
    EXPECT_EQ(picture->CurrentIndex(), 0);
    ASSERT_NE(picture->FrameAt(0).FrameBitmap(), nullptr);
    // Frame 0 shows the red bitmap from the clipboard, not its decoded indices, so it was never
    // decoded.
    ExpectSamePixels(*picture->FrameAt(0).FrameBitmap(), [](int, int) { return clRed; }, 3, 2);
    // AsBitmap returns that same bitmap rather than decoding the frame.
    EXPECT_EQ(&picture->FrameAt(0).AsBitmap(), picture->FrameAt(0).FrameBitmap());
    // No frame was decoded, and the data is there for when they are.
    EXPECT_EQ(picture->FrameAt(1).FrameBitmap(), nullptr);
    // AsBitmap decodes frame 1 on demand from the pasted stream's data.
    EXPECT_EQ(picture->FrameAt(1).AsBitmap().Pixel(2, 1), TestColor(2));
}

TEST_F(GIFClipboard, PastingGIFBlockAloneDecodesNothing) {
    PutOnClipboard({{GIFClipboardFormat(), GIFBlock(CountingGIF(3, 2, 4))}});
    TGIFImage picture;
    ASSERT_TRUE(PasteGraphicFromClipboard(picture));
    ASSERT_EQ(picture.FrameCount(), 1);
    EXPECT_EQ(picture.CurrentIndex(), 0);
    EXPECT_EQ(picture.FrameAt(0).FrameBitmap(), nullptr);
    // The bare block's frame is decoded only when AsBitmap asks; the expected colour is entry (1 *
    // 3 + 1) mod 4 = 0.
    EXPECT_EQ(picture.FrameAt(0).AsBitmap().Pixel(1, 1), TestColor((1 * 3 + 1) % 4));
}

TEST_F(GIFClipboard, PastingBitmapAloneMakesOneFrame) {
    auto bitmap = MakeBitmap(4, 3, pf24bit, PatternColor);
    PutOnClipboard({{CF_BITMAP, PackedBitmap(*bitmap)}});

    TGIFImage picture;
    // Counts the picture's change notifications; the paste must report exactly one.
    TChangeCounter changes(picture);
    ASSERT_TRUE(PasteGraphicFromClipboard(picture));
    EXPECT_EQ(picture.FrameCount(), 1);
    // A single frame taken from a bitmap gives the 87a format.
    EXPECT_EQ(picture.FormatVersion(), fv87a);
    EXPECT_EQ(picture.FrameAt(0).FrameData().FCodeStream, nullptr);
    ExpectSamePixels(picture.FrameAt(0).AsBitmap(), PatternColor, 4, 3);
    EXPECT_EQ(changes.Count, 1);

    // A container chooses the platform bitmap for the bitmap format.
    TPicture container;
    ASSERT_TRUE(PastePictureFromClipboard(container));
    EXPECT_EQ(container.Graphic()->ClassName(), "TBitmap");
}

TEST_F(GIFClipboard, DamagedGIFBlocksFailTheRead) {
    const TBytes stream = CountingGIF(2, 2, 4);
    struct TDamage {
        const char* Name;
        TBytes Block;
        std::string Message;
    };
    // Claimed length one past the stream, a far larger claimed length, two bytes where four are
    // needed, and a six-byte stream with an unknown version.
    const TDamage damages[] = {
        {"length beyond the block", GIFBlock(stream, int64_t(stream.size()) + 1), "Stream read error"},
        {"huge length", GIFBlock(stream, 0x7FFFFFFF), "Stream read error"},
        {"no room for the length", {0x05, 0x00}, "Stream read error"},
        {"not a GIF stream", GIFBlock({'G', 'I', 'F', '9', '0', 'a'}), "Unknown GIF version"},
    };
    for (const TDamage& damage : damages) {
        SCOPED_TRACE(damage.Name);
        PutOnClipboard({{GIFClipboardFormat(), damage.Block}});
        TGIFImage picture;
        EXPECT_EQ(MessageOf<Exception>([&] { PasteGraphicFromClipboard(picture); }),
                  damage.Message);
        // Even after a failed read the helper has closed the clipboard, and the picture is left
        // with no frames.
        EXPECT_FALSE(IsClipboardOpen());
        EXPECT_EQ(picture.FrameCount(), 0);
    }
}

TEST_F(GIFClipboard, GIFBlockOfNoLengthGivesEmptyPicture) {
    // A length of 0 and one of 0xFFFFFFFF both give an empty picture, replacing the frame loaded
    // just before.
    for (const int64_t length : {int64_t(0), int64_t(0xFFFFFFFF)}) {
        PutOnClipboard({{GIFClipboardFormat(), GIFBlock(CountingGIF(2, 2, 4), length)}});
        TGIFImage picture;
        Load(picture, CountingGIF(2, 2, 4));
        ASSERT_TRUE(PasteGraphicFromClipboard(picture));
        EXPECT_EQ(picture.FrameCount(), 0);
        // With no frames, no frame is current: index -1.
        EXPECT_EQ(picture.CurrentIndex(), -1);
    }
}

TEST_F(GIFClipboard, NothingToPasteLeavesThePictureAlone) {
    TGIFImage picture;
    Load(picture, CountingGIF(2, 2, 4));
    // SetUp emptied the clipboard, so both pastes return false and the loaded frame stays.
    EXPECT_FALSE(PasteGraphicFromClipboard(picture));
    TPicture container;
    EXPECT_FALSE(PastePictureFromClipboard(container));
    EXPECT_EQ(container.Graphic(), nullptr);
    EXPECT_EQ(picture.FrameCount(), 1);
}

TEST_F(GIFClipboard, HelpersRefuseWhileTheClipboardIsOpen) {
    TGIFImage picture;
    OpenClipboard();
    // With the clipboard already open, both helpers throw and leave it open; it is closed here so
    // TearDown passes.
    EXPECT_EQ(MessageOf<EInvalidOperation>([&] { CopyGraphicToClipboard(picture); }),
              "Cannot open clipboard");
    EXPECT_THROW(PasteGraphicFromClipboard(picture), EInvalidOperation);
    EXPECT_TRUE(IsClipboardOpen());
    CloseClipboard();
}

TEST_F(GIFClipboard, DIBRoundTripsAsItsFileWithoutTheFileHeader) {
    TDIB dib;
    dib.SetSize(5, 3, 24);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            const TColor color = PatternColor(x, y);
            // Three bytes per pixel, stored blue, green, red.
            uint8_t* pixel = dib.RowAt(y) + 3 * x;
            pixel[0] = GetBValue(color);
            pixel[1] = GetGValue(color);
            pixel[2] = GetRValue(color);
        }
    TMemoryStream file;
    dib.SaveToStream(file);

    CopyGraphicToClipboard(dib);
    EXPECT_EQ(ClipboardFormats(), std::vector<uint16_t>{CF_DIB});
    const TBytes payload = BlockBytes(CF_DIB);
    // The CF_DIB block equals the saved file minus its first 14 bytes.
    ASSERT_EQ(int64_t(payload.size()), file.Size() - 14);
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), file.Memory() + 14));

    TPicture container;
    ASSERT_TRUE(PastePictureFromClipboard(container));
    auto* pasted = dynamic_cast<TDIB*>(container.Graphic());
    ASSERT_NE(pasted, nullptr);
    TMemoryStream pastedFile;
    pasted->SaveToStream(pastedFile);
    // Pasted back through a container, the DIB saves to a byte-identical file.
    ASSERT_EQ(pastedFile.Size(), file.Size());
    EXPECT_TRUE(std::equal(file.Memory(), file.Memory() + file.Size(), pastedFile.Memory()));

    // A GIF picture takes the DIB as a bitmap.
    TGIFImage picture;
    // The same CF_DIB block pasted into a GIF picture becomes a frame with the original pixels.
    ASSERT_TRUE(PasteGraphicFromClipboard(picture));
    ExpectSamePixels(picture.FrameAt(0).AsBitmap(), PatternColor, 5, 3);
}

} // namespace
