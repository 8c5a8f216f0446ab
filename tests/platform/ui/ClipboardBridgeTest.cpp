// The bridge between our clipboard and the desktop's (Qt's offscreen clipboard in tests).
#include "platform/ui/ClipboardBridge.h"

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/PictureClipboard.h"
#include "platform/system/Clipboard.h"
#include "platform/ui/GIFBuilder.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Each pixel gets its own colour. For example, (1, 2) gives RGB(80, 210, 77). The coordinates used
// here, x up to 3 and y up to 2, stay below where the uint8_t casts would wrap.
TColor ColorAt(int x, int y) { return RGBColor(uint8_t(20 + 60 * x), uint8_t(10 + 100 * y), 77); }

QImage TestImage(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const TColor color = ColorAt(x, y);
            image.setPixel(x, y, qRgb(GetRValue(color), GetGValue(color), GetBValue(color)));
        }
    return image;
}

// A small GIF stream of two frames at 2×2, built in memory.
std::string TestGIF() {
    TGIFPlan plan;
    plan.Width = 2;
    plan.Height = 2;
    plan.Frames = {SolidFrame(2, 2, 1), SolidFrame(2, 2, 2)};
    return BuildGIF(plan);
}

uint16_t GIFFormat() { return RegisterClipboardFormat("GIF Image"); }

// Copies the bytes into a movable global block, ready to hand to SetClipboardData.
HGLOBAL BlockOf(const std::string& bytes) {
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
    return block;
}

// The GIF block is a 4-byte length, low byte first, followed by the stream. A length of 0x0102
// gives the prefix bytes 02 01 00 00. The length is written as given, so tests can make it
// disagree with the stream's real size.
std::string GIFBlock(const std::string& stream, uint32_t length) {
    std::string block;
    for (int shift = 0; shift < 32; shift += 8)
        block.push_back(char(length >> shift));
    return block + stream;
}

// Returns the whole block stored under format on our clipboard, or an empty string when no memory
// can be locked for it.
std::string ClipboardBytes(uint16_t format) {
    OpenClipboard();
    const HGLOBAL block = GetClipboardData(format);
    std::string bytes;
    if (const auto* memory = static_cast<const char*>(GlobalLock(block))) {
        bytes.assign(memory, GlobalSize(block));
        GlobalUnlock(block);
    }
    CloseClipboard();
    return bytes;
}

class ClipboardBridgeTest : public ::testing::Test {
protected:
    // Every test starts with both clipboards empty, so nothing offered earlier is left over.
    void SetUp() override {
        OpenClipboard();
        EmptyClipboard();
        CloseClipboard();
        QGuiApplication::clipboard()->clear();
    }
    // Our clipboard as a copy of a GIF picture leaves it: the GIF block, then the bitmap.
    void CopyGIFWithBitmap(const std::string& stream, uint32_t length) {
        OpenClipboard();
        EmptyClipboard();
        // The GIF block goes in before the 3×2 bitmap, in the order the comment above describes.
        // The palette returned by SaveToClipboardFormat is not put on the clipboard.
        SetClipboardData(GIFFormat(), BlockOf(GIFBlock(stream, length)));
        TBitmap bitmap;
        bitmap.SetSize(3, 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                bitmap.PrepareForWriting()->SetPixelColor(x, y, ColorAt(x, y));
        uint16_t format = 0;
        HGLOBAL data = 0;
        HPALETTE palette = 0;
        bitmap.SaveToClipboardFormat(format, data, palette);
        SetClipboardData(format, data);
        CloseClipboard();
    }

    // The bridge is built fresh for each test and links our clipboard with the desktop's while it
    // exists. The last test shows that destroying it stops the offers.
    TClipboardBridge FBridge;
};

// The desktop is expected to get the bare stream under image/gif, without the length prefix, and
// an image whose pixels match the bitmap exactly.
TEST_F(ClipboardBridgeTest, OffersGIFStreamAndBitmapToTheDesktop) {
    const std::string stream = TestGIF();
    CopyGIFWithBitmap(stream, uint32_t(stream.size()));

    const QMimeData* offered = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(offered, nullptr);
    ASSERT_TRUE(offered->hasFormat("image/gif"));
    EXPECT_EQ(offered->data("image/gif").toStdString(), stream);
    ASSERT_TRUE(offered->hasImage());
    const QImage image = qvariant_cast<QImage>(offered->imageData());
    ASSERT_EQ(image.size(), QSize(3, 2));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const TColor color = ColorAt(x, y);
            EXPECT_EQ(image.pixel(x, y), qRgb(GetRValue(color), GetGValue(color), GetBValue(color)));
        }

    // Our own offer is not taken back: the block stays as it was.
    EXPECT_FALSE(FBridge.TakeFromDesktop());
    // The block, prefix included, is byte-for-byte what was copied.
    EXPECT_EQ(ClipboardBytes(GIFFormat()), GIFBlock(stream, uint32_t(stream.size())));
}

TEST_F(ClipboardBridgeTest, OffersOnlyTheStreamThatTheBlockHolds) {
    const std::string stream = TestGIF();
    // A length 1000 bytes past the end of the stream still offers exactly the stream's own bytes.
    CopyGIFWithBitmap(stream, uint32_t(stream.size()) + 1000);
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data("image/gif").toStdString(), stream);

    CopyGIFWithBitmap(stream, 0xFFFFFFFF);  // a negative length: no stream at all
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasFormat("image/gif"));
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasImage());
}

// A desktop image arrives on our clipboard as CF_BITMAP alone, and a second take finds nothing
// new. Its pixels make the round trip exactly; for example, (3, 2) reads back as RGB(200, 210,
// 77).
TEST_F(ClipboardBridgeTest, DesktopImageArrivesAsBitmap) {
    QGuiApplication::clipboard()->setImage(TestImage(4, 3));
    ASSERT_TRUE(FBridge.TakeFromDesktop());
    EXPECT_EQ(ClipboardFormats(), std::vector<uint16_t>{CF_BITMAP});
    // The desktop is left as it was: what came from it is not offered back.
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasImage());
    EXPECT_FALSE(FBridge.TakeFromDesktop());

    TBitmap pasted;
    ASSERT_TRUE(PasteGraphicFromClipboard(pasted));
    ASSERT_EQ(pasted.Width(), 4);
    ASSERT_EQ(pasted.Height(), 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(pasted.Pixel(x, y), ColorAt(x, y)) << "at " << x << ", " << y;
}

TEST_F(ClipboardBridgeTest, DesktopGIFArrivesAsGIFBlockBeforeItsImage) {
    const std::string stream = TestGIF();
    auto* content = new QMimeData;  // the desktop's clipboard takes it over
    content->setData("image/gif", QByteArray::fromStdString(stream));
    content->setImageData(TestImage(2, 2));
    QGuiApplication::clipboard()->setMimeData(content);

    ASSERT_TRUE(FBridge.TakeFromDesktop());
    // When the desktop offers both a GIF and an image, the GIF block comes first, and its length
    // prefix equals the stream size.
    EXPECT_EQ(ClipboardFormats(), (std::vector<uint16_t>{GIFFormat(), CF_BITMAP}));
    EXPECT_EQ(ClipboardBytes(GIFFormat()), GIFBlock(stream, uint32_t(stream.size())));
}

// Text on the desktop counts as a change. Taking it empties our clipboard and returns true, and
// the desktop's text is left untouched.
TEST_F(ClipboardBridgeTest, DesktopWithoutPictureEmptiesOurs) {
    CopyGIFWithBitmap(TestGIF(), uint32_t(TestGIF().size()));
    QGuiApplication::clipboard()->setText("words");
    ASSERT_TRUE(FBridge.TakeFromDesktop());
    EXPECT_TRUE(ClipboardFormats().empty());
    EXPECT_FALSE(ClipboardHasPicture());
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "words");
}

// While our clipboard is open the take fails, but the desktop's change is not lost: it is taken
// once the clipboard is closed.
TEST_F(ClipboardBridgeTest, NothingTakenWhileOurClipboardIsOpen) {
    QGuiApplication::clipboard()->setImage(TestImage(2, 2));
    OpenClipboard();
    EXPECT_FALSE(FBridge.TakeFromDesktop());
    CloseClipboard();
    // The change is still waiting to be taken.
    EXPECT_TRUE(FBridge.TakeFromDesktop());
}

TEST(ClipboardBridge, RemovedBridgeOffersNothing) {
    QGuiApplication::clipboard()->setText("kept");
    {
        // The bridge lives only in this inner scope, so the GIF copied afterwards must not reach
        // the desktop, which keeps "kept".
        TClipboardBridge bridge;
    }
    OpenClipboard();
    EmptyClipboard();
    SetClipboardData(GIFFormat(), BlockOf(GIFBlock("GIF89a", 6)));
    CloseClipboard();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "kept");
}

} // namespace
