// Pictures of other kinds made into GIF frames: AddFrame, a bitmap assigned to a picture, any
// picture assigned to a frame.
#include "gif/GIFConversionTestSupport.h"
#include "gif/GIFTestSupport.h"

#include "dib/DIB.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

// The pattern is 4 wide and 3 high, so a frame with its width and height swapped fails the size
// checks.
constexpr int PatternWidth = 4;
constexpr int PatternHeight = 3;

// Returned as a TGraphic so it fits TSourceCase::Make directly.
std::unique_ptr<TGraphic> PatternBitmap() {
    return MakeBitmap(PatternWidth, PatternHeight, pf24bit, PatternColor);
}

std::unique_ptr<TDIB> PatternDIB() {
    // The same pixels as PatternBitmap, stored as a 24-bit DIB so that the bitmap cannot take it
    // over and has to draw it.
    auto dib = std::make_unique<TDIB>();
    dib->SetSize(PatternWidth, PatternHeight, 24);
    for (int y = 0; y < PatternHeight; ++y) {
        uint8_t* row = dib->RowAt(y);
        for (int x = 0; x < PatternWidth; ++x) {
            const TColor color = PatternColor(x, y);
            // Each pixel takes 3 bytes in blue, green, red order, so pixel x starts at byte 3 * x;
            // for x = 2 that is bytes 6, 7 and 8.
            row[3 * x] = GetBValue(color);
            row[3 * x + 1] = GetGValue(color);
            row[3 * x + 2] = GetRValue(color);
        }
    }
    return dib;
}

TColor StampColor(int x, int y, TColor ground) {
    // TStampGraphic::Draw fills from Left + 1 to Left + 3, which covers columns and rows 1 and 2.
    // So (2, 2) is Ink, while (3, 1) and (0, 0) keep the ground.
    return x >= 1 && x < 3 && y >= 1 && y < 3 ? TStampGraphic::Ink : ground;
}

// Black where x + y is even and white where it is odd: (0, 0) is black and (1, 0) is white. With
// only these two colours, a 1-bit bitmap holds it exactly.
TColor Checker(int x, int y) { return (x + y) % 2 ? clWhite : clBlack; }

// One source picture and the frame it should give: its size, every pixel's colour, the transparent
// colour (clNone for an opaque frame) and whether the frame bitmap is monochrome.
struct TSourceCase {
    std::string Name;
    std::function<std::unique_ptr<TGraphic>()> Make;
    int Width;
    int Height;
    std::function<TColor(int, int)> ColorAt;
    TColor TransColor;
    bool Monochrome = false;
};

// Lets gtest print a case by its name in failure messages rather than as raw bytes.
std::ostream& operator<<(std::ostream& out, const TSourceCase& sourceCase) {
    return out << sourceCase.Name;
}

const TSourceCase SourceCases[] = {
    {"OpaqueBitmap", PatternBitmap, PatternWidth, PatternHeight, PatternColor, clNone},
    {"TransparentBitmapWithFixedColor",
     [] {
         auto bitmap = MakeBitmap(PatternWidth, PatternHeight, pf24bit, PatternColor);
         // PatternColor(2, 1) is RGB(140, 100, 140). The pattern holds it at that one pixel, so a
         // shifted transparent colour would show.
         bitmap->SetTransparentColor(PatternColor(2, 1));
         bitmap->SetTransparent(true);
         return std::unique_ptr<TGraphic>(std::move(bitmap));
     },
     PatternWidth, PatternHeight, PatternColor, PatternColor(2, 1)},
    // Without a fixed colour a bitmap's transparent colour is its bottom-left pixel.
    {"TransparentBitmapWithAutomaticColor",
     [] {
         auto bitmap = MakeBitmap(PatternWidth, PatternHeight, pf24bit, PatternColor);
         bitmap->SetTransparent(true);
         return std::unique_ptr<TGraphic>(std::move(bitmap));
     },
     PatternWidth, PatternHeight, PatternColor, PatternColor(0, PatternHeight - 1)},
    {"MonochromeBitmap",
     [] { return std::unique_ptr<TGraphic>(MakeBitmap(5, 2, pf1bit, Checker)); }, 5, 2, Checker,
     clNone, true},
    // A bitmap cannot take a DIB over: the DIB is drawn, and covers the whole fuchsia ground.
    {"DIBDrawnInstead", [] { return std::unique_ptr<TGraphic>(PatternDIB()); }, PatternWidth,
     PatternHeight, PatternColor, clNone},
    {"TransparentDIBDrawnInstead",
     [] {
         auto dib = PatternDIB();
         // The frame is transparent with fuchsia even though no pixel is fuchsia, because the DIB
         // covers the whole ground.
         dib->SetTransparent(true);
         return std::unique_ptr<TGraphic>(std::move(dib));
     },
     PatternWidth, PatternHeight, PatternColor, clFuchsia},
    // What a refused picture leaves uncovered stays fuchsia, and fuchsia is the transparent
    // colour when the picture draws transparent.
    {"TransparentRefusedPictureOnFuchsia",
     [] { return std::unique_ptr<TGraphic>(std::make_unique<TStampGraphic>(5, 4, true)); }, 5, 4,
     [](int x, int y) { return StampColor(x, y, clFuchsia); }, clFuchsia},
    {"OpaqueRefusedPictureOnFuchsia",
     [] { return std::unique_ptr<TGraphic>(std::make_unique<TStampGraphic>(5, 4, false)); }, 5, 4,
     [](int x, int y) { return StampColor(x, y, clFuchsia); }, clNone},
    // A picture the bitmap can take over is not drawn on fuchsia; its transparent colour is
    // the bitmap's brush colour as the bitmap can show it.
    {"TransparentPictureTakenOver",
     [] {
         // Cooperative, so AssignTo paints the stamp on a white ground, and white becomes the
         // transparent colour.
         return std::unique_ptr<TGraphic>(std::make_unique<TStampGraphic>(5, 4, true, true));
     },
     5, 4, [](int x, int y) { return StampColor(x, y, clWhite); }, clWhite},
};

class GIFFrameFromPicture : public ::testing::TestWithParam<TSourceCase> {};

// Each case builds a fresh source, adds it as frame 0 and compares the frame bitmap pixel by pixel
// with the case's expectations.
TEST_P(GIFFrameFromPicture, BecomesTheFrameBitmap) {
    const TSourceCase& sourceCase = GetParam();
    std::unique_ptr<TGraphic> source = sourceCase.Make();
    TGIFImage picture;
    EXPECT_EQ(picture.AddFrame(source.get()), 0);

    TGIFFrame& frame = picture.FrameAt(0);
    // Asserted rather than expected, because the next line dereferences the bitmap.
    ASSERT_NE(frame.FrameBitmap(), nullptr);
    TBitmap& bitmap = *frame.FrameBitmap();
    // The sizes must match before the loop reads pixels over the case's area.
    ASSERT_EQ(bitmap.Width(), sourceCase.Width);
    ASSERT_EQ(bitmap.Height(), sourceCase.Height);
    for (int y = 0; y < sourceCase.Height; ++y)
        for (int x = 0; x < sourceCase.Width; ++x)
            EXPECT_EQ(bitmap.Pixel(x, y), sourceCase.ColorAt(x, y)) << "at " << x << ", " << y;
    EXPECT_EQ(bitmap.Monochrome(), sourceCase.Monochrome);
    // The transparent colour is the one the frame's bitmap can show.
    if (sourceCase.TransColor != clNone) {
        // Checks that the expected transparent colour is one the bitmap shows exactly. Otherwise
        // the TransColor comparison below would test a colour the frame cannot hold.
        EXPECT_EQ(GetNearestColor(bitmap.Canvas().Handle(), sourceCase.TransColor),
                  sourceCase.TransColor);
    }
    EXPECT_EQ(frame.TransColor(), sourceCase.TransColor);

    // A frame made from a picture holds a bitmap and no compressed data.
    EXPECT_EQ(frame.FrameData().FCodeStream, nullptr);
    EXPECT_FALSE(frame.LocalColors());
    // AsBitmap hands back the frame's own bitmap and makes no second one.
    EXPECT_EQ(&frame.AsBitmap(), &bitmap);
    // With a single frame, the logical screen is exactly that frame's size.
    EXPECT_EQ(picture.LogicalWidth(), sourceCase.Width);
    EXPECT_EQ(picture.LogicalHeight(), sourceCase.Height);
}

// gtest builds the test names from Name, so each name must be unique and made only of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Sources, GIFFrameFromPicture, ::testing::ValuesIn(SourceCases),
                         [](const auto& info) { return info.param.Name; });

TEST(GIFFrameFromPicture, TransparentPictureDrawsWithoutItsGround) {
    // The stamp is transparent and refused by the bitmap, so the frame's bitmap has a fuchsia
    // ground that is marked transparent.
    TStampGraphic stamp(5, 4, true);
    TGIFImage picture;
    picture.AddFrame(&stamp);
    ASSERT_TRUE(picture.Transparent());

    // The lime target differs from both fuchsia and Ink. Any pixel that does not stay lime outside
    // the stamp shows the ground being drawn.
    auto target = MakeBitmap(5, 4, pf24bit, [](int, int) { return clLime; });
    target->Canvas().Draw(0, 0, &picture);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(target->Pixel(x, y), StampColor(x, y, clLime)) << "at " << x << ", " << y;
}

TEST(GIFFrameFromPicture, ForgetsWhatTheFrameHeldBefore) {
    TGIFImage picture;
    Load(picture, TGIFBuilder()
                      .Start(8, 8)
                      .GraphicControl(7, 1, 2)
                      .Frame(2, 2, {0, 1, 2, 3}, 2, 0, false, 3, 4)
                      .Bytes());
    TGIFFrame& frame = picture.FrameAt(0);
    // The read frame starts with a transparent colour, so the clNone check below shows that Assign
    // cleared it.
    ASSERT_NE(frame.TransColor(), clNone);
    // Keeps the address of the read data item to show that Assign swaps in a new item rather than
    // editing the old one.
    const TGIFItem* readData = &frame.FrameData();

    auto bitmap = PatternBitmap();
    frame.Assign(bitmap.get());
    EXPECT_NE(&frame.FrameData(), readData);
    EXPECT_EQ(frame.FrameData().FCodeStream, nullptr);
    EXPECT_EQ(frame.Placement().X, 0);
    EXPECT_EQ(frame.Placement().Y, 0);
    EXPECT_EQ(frame.DelayMs(), 0);
    EXPECT_EQ(frame.Disposal(), 0);
    EXPECT_EQ(frame.TransColor(), clNone);
    EXPECT_FALSE(frame.Interlace());
    EXPECT_FALSE(frame.Damaged());
    // The owner's logical size follows the new frame.
    EXPECT_EQ(picture.LogicalWidth(), PatternWidth);
    EXPECT_EQ(picture.LogicalHeight(), PatternHeight);
}

TEST(GIFFrameFromPicture, EmptyPicturesEmptyTheFrame) {
    const std::pair<std::string, std::function<std::unique_ptr<TGraphic>()>> empties[] = {
        {"bitmap", [] { return std::unique_ptr<TGraphic>(std::make_unique<TBitmap>()); }},
        {"DIB", [] { return std::unique_ptr<TGraphic>(std::make_unique<TDIB>()); }},
        {"other picture",
         [] { return std::unique_ptr<TGraphic>(std::make_unique<TStampGraphic>(0, 3, true)); }},
    };
    for (const auto& [name, make] : empties) {
        SCOPED_TRACE(name);
        TGIFImage picture;
        // The picture starts with a nonempty frame, so its emptying can be observed.
        auto bitmap = PatternBitmap();
        picture.AddFrame(bitmap.get());
        std::unique_ptr<TGraphic> empty = make();
        picture.FrameAt(0).Assign(empty.get());
        EXPECT_EQ(picture.FrameAt(0).FrameBitmap(), nullptr);
        EXPECT_EQ(picture.FrameAt(0).TransColor(), clNone);
        EXPECT_EQ(picture.FrameAt(0).FrameWidth(), 0);
        EXPECT_TRUE(picture.Empty());
        EXPECT_EQ(picture.Width(), 0);
    }
}

TEST(GIFFrameFromPicture, PictureOfAbsurdSizeFailsWithoutMakingIt) {
    // 100000 x 100000 is 10^10 pixels. Assign must throw EOutOfResources before it makes a bitmap.
    TStampGraphic huge(100000, 100000, false);
    TGIFFrame frame(nullptr);
    EXPECT_THROW(frame.Assign(&huge), EOutOfResources);
}

TEST(GIFAddFrame, BitmapIntoEmptyPictureGivesOneFrameOfVersion87a) {
    TGIFImage picture;
    // Counts the picture's change notifications; one Assign must raise exactly one.
    TChangeCounter changes(picture);
    auto bitmap = PatternBitmap();
    picture.Assign(bitmap.get());
    EXPECT_EQ(picture.FrameCount(), 1);
    EXPECT_EQ(picture.CurrentIndex(), 0);
    EXPECT_EQ(picture.FormatVersion(), fv87a);
    EXPECT_EQ(picture.Width(), PatternWidth);
    EXPECT_EQ(picture.Height(), PatternHeight);
    EXPECT_FALSE(picture.Empty());
    // No global colour table until the frame is encoded.
    EXPECT_EQ(picture.PictureData().FGlobalColors.Count, 0);
    EXPECT_EQ(changes.Count, 1);
}

TEST(GIFAddFrame, BitmapReplacesWholePicture) {
    TGIFImage picture;
    // The loaded picture has two frames, a loop and a comment, and Assign must drop all of them.
    Load(picture, TGIFBuilder()
                      .Start(4, 4)
                      .Loop(3)
                      .Frame(2, 2, {0, 1, 2, 3})
                      .Frame(2, 2, {3, 2, 1, 0})
                      .Comment({"after"})
                      .Trailer()
                      .Bytes());
    ASSERT_EQ(picture.FrameCount(), 2);
    ASSERT_TRUE(picture.Loops());
    auto bitmap = PatternBitmap();
    picture.Assign(bitmap.get());
    EXPECT_EQ(picture.FrameCount(), 1);
    EXPECT_EQ(picture.FormatVersion(), fv87a);
    EXPECT_FALSE(picture.Loops());
    // Without a loop, the loop count goes back to 1.
    EXPECT_EQ(picture.LoopCount(), 1);
    EXPECT_TRUE(picture.PictureComment().empty());
    EXPECT_EQ(picture.PictureData().FGlobalColors.Count, 0);
    EXPECT_EQ(picture.FrameAt(0).AsBitmap().Pixel(3, 2), PatternColor(3, 2));
}

TEST(GIFAddFrame, WritingDeepBitmapFrameMakesItsTableTheGlobalOne) {
    // 1024 colours: more than a GIF frame can hold.
    auto bitmap = MakeBitmap(32, 32, pf24bit, [](int x, int y) {
        // Each (x, y) below 32 gives a distinct (8x, 8y) pair, so all 1024 pixels differ in
        // colour.
        return RGBColor(uint8_t(8 * x), uint8_t(8 * y), uint8_t(x * y));
    });
    TGIFImage picture;
    picture.Assign(bitmap.get());
    TMemoryStream stream;
    picture.SaveToStream(stream);
    // Saving reduces the frame to 8 bits, and its 256-entry table becomes the picture's global
    // table rather than a local one.
    EXPECT_EQ(picture.PictureData().FGlobalColors.Count, 256);
    EXPECT_EQ(picture.FrameAt(0).FrameData().FColorBits, 8);
    EXPECT_FALSE(picture.FrameAt(0).LocalColors());
    ASSERT_NE(picture.FrameAt(0).FrameData().FCodeStream, nullptr);

    // Reading the written bytes back shows they form a valid single-frame 87a GIF of the same
    // size.
    TGIFImage readBack;
    stream.SetPosition(0);
    readBack.LoadFromStream(stream);
    EXPECT_EQ(readBack.FrameCount(), 1);
    EXPECT_EQ(readBack.FormatVersion(), fv87a);
    EXPECT_EQ(readBack.Width(), 32);
    EXPECT_EQ(readBack.Height(), 32);
    EXPECT_EQ(readBack.PictureData().FGlobalColors.Count, 256);
}

TEST(GIFAddFrame, TwoFramesGiveVersion89aAndTheLastIsCurrent) {
    TGIFImage picture;
    auto first = PatternBitmap();
    // The second frame is wider (6) but shorter (2) than the first (4 x 3).
    auto second = MakeBitmap(6, 2, pf8bit, [](int, int) { return clRed; });
    EXPECT_EQ(picture.AddFrame(first.get()), 0);
    EXPECT_EQ(picture.FormatVersion(), fv87a);
    EXPECT_EQ(picture.AddFrame(second.get()), 1);
    EXPECT_EQ(picture.FrameCount(), 2);
    EXPECT_EQ(picture.CurrentIndex(), 1);
    EXPECT_EQ(picture.FormatVersion(), fv89a);
    EXPECT_EQ(picture.Width(), 6);
    // The logical size takes the larger value in each dimension: width 6 from the second frame and
    // height 3 from the first.
    EXPECT_EQ(picture.LogicalWidth(), 6);
    EXPECT_EQ(picture.LogicalHeight(), PatternHeight);
}

TEST(GIFAddFrame, TakesFramesOfOtherGIFPictures) {
    TGIFImage source;
    Load(source, CountingGIF(3, 2, 4));
    TGIFImage picture;
    auto bitmap = PatternBitmap();
    picture.AddFrame(bitmap.get());
    EXPECT_EQ(picture.AddFrame(&source.FrameAt(0)), 1);
    // The added frame shares the source frame's data item, since it has the same address, and
    // keeps its local colour table.
    EXPECT_EQ(&picture.FrameAt(1).FrameData(), &source.FrameAt(0).FrameData());
    EXPECT_TRUE(picture.FrameAt(1).LocalColors());
    EXPECT_EQ(picture.FormatVersion(), fv89a);
}

TEST(GIFAddFrame, PictureAssignmentTakesOnlyBitmapsOfOtherKinds) {
    // Other pictures are asked to assign themselves, and a DIB cannot.
    TGIFImage picture;
    auto dib = PatternDIB();
    // AddFrame draws a DIB it cannot take over, but Assign on the picture refuses it with
    // EConvertError.
    EXPECT_EQ(MessageOf<EConvertError>([&] { picture.Assign(dib.get()); }),
              "Cannot assign a TDIB to a TGIFImage");
    // The refused assignment leaves the picture with no frames.
    EXPECT_EQ(picture.FrameCount(), 0);
}

} // namespace
