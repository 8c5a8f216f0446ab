// Pictures to and from the clipboard through the clipboard helpers and the picture registry.
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Picture.h"
#include "platform/graphics/PictureClipboard.h"
#include "platform/system/Clipboard.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class PictureClipboardTest : public ::testing::Test {
protected:
    // Each test starts and ends with an empty clipboard. TearDown also checks that the live global
    // block count matches the count taken after clearing, so every block a test allocates is freed
    // again.
    void SetUp() override {
        OpenClipboard();
        EmptyClipboard();
        CloseClipboard();
        FBlocksBefore = LiveGlobalBlockCount();
    }
    void TearDown() override {
        OpenClipboard();
        EmptyClipboard();
        CloseClipboard();
        EXPECT_EQ(LiveGlobalBlockCount(), FBlocksBefore);
    }
    int FBlocksBefore = 0;
};

std::unique_ptr<TBitmap> RedBitmap() {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->Canvas().Brush.Color = clRed;
    bitmap->SetSize(3, 2);
    return bitmap;
}

// The clipboard must already be open. The new moveable block goes to the clipboard, and the block
// check in TearDown expects it to be freed when the clipboard is emptied.
void PutBlock(uint16_t format, const std::vector<uint8_t>& bytes) {
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
    SetClipboardData(format, block);
}

// Fetches the bitmap's clipboard bytes in whichever format it reports, then frees the block so
// only the copy remains.
std::vector<uint8_t> PackedBitmap(TBitmap& bitmap) {
    uint16_t format = 0;
    HGLOBAL data = 0;
    HPALETTE palette = 0;
    bitmap.SaveToClipboardFormat(format, data, palette);
    std::vector<uint8_t> bytes(GlobalSize(data));
    std::memcpy(bytes.data(), GlobalLock(data), bytes.size());
    GlobalUnlock(data);
    GlobalFree(data);
    return bytes;
}

TEST_F(PictureClipboardTest, CopiedBitmapPastesBackIntoContainerAndBitmap) {
    auto bitmap = RedBitmap();
    int changes = 0;
    // The handler is cleared right after the copy so that later clipboard changes do not reach the
    // local counter.
    SetClipboardChangedHandler([&] { ++changes; });
    CopyGraphicToClipboard(*bitmap);
    SetClipboardChangedHandler(nullptr);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(ClipboardFormats(), std::vector<uint16_t>{CF_BITMAP});
    EXPECT_TRUE(ClipboardHasPicture());
    EXPECT_FALSE(IsClipboardOpen());

    TPicture container;
    ASSERT_TRUE(PastePictureFromClipboard(container));
    ASSERT_EQ(container.Graphic()->ClassName(), "TBitmap");
    auto& pasted = static_cast<TBitmap&>(*container.Graphic());
    EXPECT_EQ(pasted.Width(), 3);
    EXPECT_EQ(pasted.Pixel(2, 1), clRed);
}

TEST_F(PictureClipboardTest, PasteSkipsFormatsNoPictureClassTakes) {
    auto bitmap = RedBitmap();
    // An unregistered format placed first must be skipped in favour of the CF_BITMAP that follows
    // it.
    const uint16_t other = RegisterClipboardFormat("Velcor Unknown Picture");
    OpenClipboard();
    PutBlock(other, {1, 2, 3});
    PutBlock(CF_BITMAP, PackedBitmap(*bitmap));
    CloseClipboard();
    TPicture container;
    ASSERT_TRUE(PastePictureFromClipboard(container));
    EXPECT_EQ(container.Graphic()->Height(), 2);
}

TEST_F(PictureClipboardTest, BitmapTakesPackedDIBThatNoContainerKnows) {
    // CF_DIB has a picture class only once the DIB unit registers one.
    auto bitmap = RedBitmap();
    OpenClipboard();
    PutBlock(CF_DIB, PackedBitmap(*bitmap));
    CloseClipboard();
    TPicture container;
    // The container finds no class for CF_DIB and stays empty, while a TBitmap reads the same
    // bytes directly.
    EXPECT_FALSE(PastePictureFromClipboard(container));
    EXPECT_EQ(container.Graphic(), nullptr);
    TBitmap pasted;
    ASSERT_TRUE(PasteGraphicFromClipboard(pasted));
    EXPECT_EQ(pasted.Pixel(0, 0), clRed);
}

TEST_F(PictureClipboardTest, EmptyBitmapLeavesTheClipboardEmpty) {
    auto bitmap = RedBitmap();
    // Copying an empty bitmap clears what the earlier copy put on the clipboard.
    CopyGraphicToClipboard(*bitmap);
    TBitmap empty;
    CopyGraphicToClipboard(empty);
    EXPECT_TRUE(ClipboardFormats().empty());
    TBitmap pasted;
    EXPECT_FALSE(PasteGraphicFromClipboard(pasted));
    EXPECT_TRUE(pasted.Empty());
}

} // namespace
