// Frames that hold only a bitmap: the writer encodes them (reducing deep-colour bitmaps to
// 256 colours), and giflib and our own reader read the result back.
#include "gif/GIFWriterSupport.h"
#include "gif/GifLibPeer.h"
#include "platform/graphics/ColorReducer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using giflibpeer::DecodeGif;
using giflibpeer::TDecodedGif;

// One frame to build: its size, its bit depth and the pattern passed to PatternBitmap, which also
// receives the frame's position in its case plus one.
struct TFramePlan {
    int Width, Height, BitCount;
    TPixelPattern Pattern;
};

// The frames of a case are all appended to one picture in order, so any frame after the first is
// written with its own local table.
struct TBitmapFrameCase {
    const char* Name;
    std::vector<TFramePlan> Frames;
};

// Lets gtest show a failing case by its name in messages and test names.
void PrintTo(const TBitmapFrameCase& c, std::ostream* out) { *out << c.Name; }

// Depths 1, 4 and 8 take the paletted path of ExpectedFrame, while 24 and 32 go through the colour
// reducer; SeveralFrames mixes depths, so its later frames carry local tables of different sizes.
const TBitmapFrameCase BitmapFrameCases[] = {
    {"OneBit", {{13, 7, 1, ppNoise}}},
    {"FourBit", {{9, 5, 4, ppNoise}}},
    {"EightBit", {{31, 17, 8, ppRamp}}},
    {"TwentyFourBitFewColours", {{50, 20, 24, ppRamp}}},
    {"ThirtyTwoBitFewColours", {{21, 11, 32, ppRamp}}},
    {"TwentyFourBitNoise", {{120, 90, 24, ppNoise}}},
    {"EightBitLargeNoise", {{700, 500, 8, ppNoise}}},
    {"SeveralFrames", {{16, 16, 8, ppNoise}, {12, 20, 4, ppRamp}, {40, 8, 24, ppNoise}, {9, 9, 1, ppRamp}}},
};

// What a frame should decode to: colour indices (top row first) and the colours of its table.
struct TExpectedFrame {
    // One index per pixel, Width times Height in all, top row first.
    std::vector<uint8_t> Indices;
    std::vector<TColor> Colors;
    // Expected entry count of the decoded table: 1 << BitCount for paletted frames, 256 for
    // reduced ones.
    int TableSize = 0;
    // Compared with the first byte of the frame's encoded data.
    int MinCodeSize = 0;
};

// Paletted bitmaps keep their indices and table; deeper ones get what the colour reducer makes.
TExpectedFrame ExpectedFrame(const TTestBitmap& description, TBitmap& bitmap) {
    TExpectedFrame expected;
    // Paletted bitmaps: the description's pixel values are already colour indices into its own
    // palette.
    if (description.BitCount <= 8) {
        for (uint32_t value : description.Pixels)
            expected.Indices.push_back(uint8_t(value));
        expected.Colors = description.Palette;
        // A 4-bit frame expects 16 entries, a 1-bit frame 2.
        expected.TableSize = 1 << description.BitCount;
        // A GIF minimum code size is never below 2, so a 1-bit frame expects 2 while 4 and 8 bits
        // keep their depth.
        expected.MinCodeSize = description.BitCount == 1 ? 2 : description.BitCount;
        return expected;
    }
    // Deep colours: the expected table and indices are read from the reducer's own output stream,
    // so the test holds whatever colours the reduction picks.
    const std::unique_ptr<TMemoryStream> reduced = TColorReducer().Reduce(bitmap);
    const uint8_t* memory = reduced->Memory();
    // The table starts 54 bytes into the reduced stream, four bytes per entry stored blue, green,
    // red, hence the offsets +2, +1, +0 for red, green and blue.
    for (int i = 0; i < 256; ++i)
        expected.Colors.push_back(RGBColor(memory[54 + 4 * i + 2], memory[54 + 4 * i + 1], memory[54 + 4 * i]));
    // Index rows are padded to a multiple of four bytes: a width of 50 gives 52, a width of 21
    // gives 24.
    const int rowBytes = (description.Width + 3) / 4 * 4;
    // Pixel rows follow the 1024 bytes of table and are stored bottom row first, so picture row y
    // is read from stored row Height - 1 - y, which gives top-first order like the decoded frames.
    for (int y = 0; y < description.Height; ++y)
        for (int x = 0; x < description.Width; ++x)
            expected.Indices.push_back(memory[54 + 1024 + (description.Height - 1 - y) * rowBytes + x]);
    expected.TableSize = 256;
    expected.MinCodeSize = 8;
    return expected;
}

class GIFBitmapFrames : public ::testing::TestWithParam<TBitmapFrameCase> {};

TEST_P(GIFBitmapFrames, EncodeAndReadBack) {
    const TBitmapFrameCase& c = GetParam();
    TGIFImage picture;
    std::vector<TTestBitmap> descriptions;
    std::vector<TExpectedFrame> expected;
    for (size_t i = 0; i < c.Frames.size(); ++i) {
        const TFramePlan& plan = c.Frames[i];
        descriptions.push_back(PatternBitmap(plan.Width, plan.Height, plan.BitCount, plan.Pattern, unsigned(i + 1)));
        const std::unique_ptr<TBitmap> bitmap = MakeBitmap(descriptions.back());
        // The expected values come from the same bitmap that is appended, before the picture
        // encodes it.
        expected.push_back(ExpectedFrame(descriptions.back(), *bitmap));
        AppendBitmapFrame(picture, *bitmap);
    }
    const TBytes written = Save(picture);
    // Saving must be repeatable: a second save of the unchanged picture gives the same bytes.
    EXPECT_EQ(Save(picture), written) << "a second write of the unchanged picture";

    const TDecodedGif gif = DecodeGif(written);
    ASSERT_TRUE(gif.Ok) << gif.Error;
    // An assertion rather than an expectation, because the loop below indexes gif.Frames by the
    // case's frame count.
    ASSERT_EQ(gif.Frames.size(), c.Frames.size());
    // The first frame's table becomes the global one; later frames carry their own.
    EXPECT_EQ(int(gif.GlobalColors.size()), expected[0].TableSize);
    TGIFImage reread;
    Load(reread, written);
    // Every frame is decoded up front, so AsBitmap below shows a fully read picture.
    reread.DecodeAll();
    ASSERT_EQ(reread.FrameCount(), int(c.Frames.size()));
    for (size_t i = 0; i < c.Frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const TTestBitmap& description = descriptions[i];
        const TExpectedFrame& want = expected[i];
        const auto& frame = gif.Frames[i];
        EXPECT_EQ(frame.Width, description.Width);
        EXPECT_EQ(frame.Height, description.Height);
        EXPECT_FALSE(frame.Interlace);
        EXPECT_EQ(frame.Indices, want.Indices);
        // Frame 0 is checked against the global table and every later frame against its local one;
        // the next line requires exactly that split.
        const auto& table = i == 0 ? gif.GlobalColors : frame.LocalColors;
        EXPECT_EQ(frame.LocalColors.empty(), i == 0);
        EXPECT_EQ(picture.FrameAt(int(i)).LocalColors(), i != 0);
        ASSERT_EQ(int(table.size()), want.TableSize);
        // Bounded by both sizes, so a palette shorter than the table leaves the entries beyond it
        // unchecked.
        for (size_t entry = 0; entry < want.Colors.size() && entry < table.size(); ++entry)
            ASSERT_EQ(table[entry], want.Colors[entry]) << "entry " << entry;
        // The first byte of a frame's code stream is its minimum code size, e.g. 2 for a 1-bit
        // frame.
        EXPECT_EQ(CodeStreamOf(picture.FrameAt(int(i)))[0], want.MinCodeSize);

        // Our reader shows the same colours: the bitmap's own where the table could hold
        // them all, the reduced ones otherwise.
        TBitmap& shown = reread.FrameAt(int(i)).AsBitmap();
        // Paletted and ramp frames must show the source bitmap's own colours exactly; noisy
        // deep-colour frames are only held to the colour the reducer gave each pixel.
        const bool exact = description.BitCount <= 8 || c.Frames[i].Pattern == ppRamp;
        int wrong = 0;
        for (int y = 0; y < description.Height; ++y)
            for (int x = 0; x < description.Width; ++x) {
                const size_t pixel = size_t(y) * description.Width + x;
                const TColor wanted = exact ? description.ColorAt(pixel) : want.Colors[want.Indices[pixel]];
                // Mismatches are counted rather than asserted one by one, so a bad frame reports
                // one number instead of a failure per pixel.
                wrong += shown.Pixel(x, y) != wanted;
            }
        EXPECT_EQ(wrong, 0);
    }
    EXPECT_EQ(reread.LogicalWidth(), picture.LogicalWidth());
    // The expected version is GIF89a only for pictures with several frames; a single frame is
    // written as GIF87a.
    EXPECT_EQ(VersionOf(written), c.Frames.size() > 1 ? "GIF89a" : "GIF87a");
}

INSTANTIATE_TEST_SUITE_P(Cases, GIFBitmapFrames, ::testing::ValuesIn(BitmapFrameCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// A frame marked grey-converted is written with a 256-level grey table and grey indices rather
// than the colour reducer's output.
TEST(GIFBitmapFrame, GreyConvertedFrameTakesTheGreyRamp) {
    TGIFImage picture;
    const TTestBitmap description = PatternBitmap(30, 10, 24, ppNoise);
    AppendBitmapFrame(picture, *MakeBitmap(description));
    picture.FrameAt(0).SetGreyConverted(true);
    const TDecodedGif gif = DecodeGif(Save(picture));
    ASSERT_TRUE(gif.Ok) << gif.Error;
    // Entry level must hold (level, level, level).
    ASSERT_EQ(gif.GlobalColors.size(), 256u);
    for (uint32_t level = 0; level < 256; ++level)
        ASSERT_EQ(gif.GlobalColors[level], RGBColor(uint8_t(level), uint8_t(level), uint8_t(level)));
    for (size_t i = 0; i < description.Pixels.size(); ++i) {
        const TColor c = description.Pixels[i];
        // The weights 77 + 150 + 29 sum to 256, so shifting right by 8 gives a weighted average
        // and the +128 rounds it: white gives (65280 + 128) >> 8 = 255, pure red gives (19635 +
        // 128) >> 8 = 77.
        const int grey = (GetRValue(c) * 77 + GetGValue(c) * 150 + GetBValue(c) * 29 + 128) >> 8;
        ASSERT_EQ(gif.Frames[0].Indices[i], grey) << "pixel " << i;
    }
    // Saving leaves the grey-converted flag set.
    EXPECT_TRUE(picture.FrameAt(0).GreyConverted());
}

TEST(GIFBitmapFrame, DecodedFrameOfAnotherPictureIsEncodedAgain) {
    // A decoded frame's bitmap is in the display's device-dependent form: it goes through the
    // colour reducer, which keeps its few colours exactly.
    TGIFImage source;
    // AsBitmap on the next line decodes this loaded frame, giving the display-form bitmap that is
    // appended below.
    Load(source, CountingGIF(11, 6, 16));
    TBitmap& decoded = source.FrameAt(0).AsBitmap();
    TGIFImage picture;
    AppendBitmapFrame(picture, decoded);
    TGIFImage reread;
    Load(reread, Save(picture));
    TBitmap& shown = reread.FrameAt(0).AsBitmap();
    // Compared with the decoded bitmap rather than the source indices: every pixel must keep its
    // colour through the reducer.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 11; ++x)
            ASSERT_EQ(shown.Pixel(x, y), decoded.Pixel(x, y)) << x << "," << y;
}

// The loaded frame keeps the global table, while the appended 4-bit bitmap frame gets a 16-entry
// local table.
TEST(GIFBitmapFrame, BitmapFrameAfterReadFramesGetsALocalTable) {
    TGIFImage picture;
    Load(picture, CountingGIF(5, 5, 4));
    AppendBitmapFrame(picture, *MakeBitmap(PatternBitmap(6, 3, 4, ppRamp)));
    const TDecodedGif gif = DecodeGif(Save(picture));
    ASSERT_TRUE(gif.Ok) << gif.Error;
    ASSERT_EQ(gif.Frames.size(), 2u);
    EXPECT_TRUE(gif.Frames[0].LocalColors.empty());
    EXPECT_EQ(gif.Frames[1].LocalColors.size(), 16u);
    // The screen is expected to cover both frames: the width of the 6-wide bitmap and the height
    // of the 5-high loaded frame.
    EXPECT_EQ(gif.ScreenWidth, 6);
    EXPECT_EQ(gif.ScreenHeight, 5);
}

// ---- bitmap streams ----

TEST(GIFBitmapFrame, ShortColourTableIsFilledWithZeros) {
    // A 4-bit bitmap whose table declares only 3 entries, with every pixel taken mod 3 so each
    // index falls inside it.
    TTestBitmap description = PatternBitmap(4, 2, 4, ppRamp);
    for (uint32_t& value : description.Pixels)
        value %= 3;
    description.TableEntries = 3;
    TGIFImage picture;
    TGIFFrame frame(&picture);
    TByteStream stream(BitmapFile(description));
    // Encodes straight from bitmap file bytes, without saving a picture.
    frame.EncodeBitmapStream(stream);
    const TGIFColorSet& colors = frame.FrameData().FFrameColors;
    // The table is padded to the 16 entries a 4-bit frame addresses, and entries 3 to 15 are
    // black.
    EXPECT_EQ(colors.Count, 16);
    EXPECT_EQ(frame.FrameData().FColorBits, 4);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(colors.ColorAt(i), i < 3 ? description.Palette[size_t(i)] : clBlack) << i;
    // The code size follows the 4-bit depth, not the 3 entries in use.
    EXPECT_EQ(CodeStreamOf(frame)[0], 4);
}

TEST(GIFBitmapFrame, BitmapStreamsThatCannotBeEncoded) {
    // One valid 8-bit file, cut two ways: after its first 40 bytes, and short of its last byte; a
    // 24-bit file is refused as well.
    const TBytes paletted = BitmapFile(PatternBitmap(8, 4, 8, ppRamp));
    struct {
        const char* Name;
        TBytes Stream;
    } const cases[] = {
        {"twenty-four bits", BitmapFile(PatternBitmap(8, 4, 24, ppRamp))},
        {"headers cut short", TBytes(paletted.begin(), paletted.begin() + 40)},
        {"pixels cut short", TBytes(paletted.begin(), paletted.end() - 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TGIFImage picture;
        TGIFFrame frame(&picture);
        TByteStream stream(c.Stream);
        EXPECT_EQ(MessageOf<EInvalidGraphicOperation>([&] { frame.EncodeBitmapStream(stream); }),
                  "GIF image encoding error");
        // A failed encode leaves the frame with no code stream.
        EXPECT_EQ(frame.FrameData().FCodeStream, nullptr);
    }
}

TEST(GIFBitmapFrame, BitmapWiderThanAGIFCanHoldIsNotWritten) {
    // Sizes in a GIF stream are 16-bit: a wider frame would be written with a wrong size.
    TGIFImage picture;
    // 70000 is beyond the 65535 that a 16-bit size can hold.
    AppendBitmapFrame(picture, *MakeBitmap(PatternBitmap(70000, 1, 1, ppRamp)));
    // One byte already in the destination with the position after it, so the test can tell that a
    // refused save writes nothing and leaves that byte alone.
    const TBytes before = {7};
    TByteStream destination(before);
    destination.SetPosition(1);
    EXPECT_EQ(MessageOf<EInvalidGraphicOperation>([&] { picture.SaveToStream(destination); }),
              "GIF image encoding error");
    EXPECT_EQ(BytesOf(destination), before);
}

// ---- progress and its failures ----

struct TProgressRecord {
    TPersistent* Sender;
    TProgressStage Stage;
    int Percent;
    std::string Message;
};

TEST(GIFBitmapFrame, EncodingReportsProgressForThePicture) {
    TGIFImage picture;
    AppendBitmapFrame(picture, *MakeBitmap(PatternBitmap(8, 4, 8, ppRamp)));
    std::vector<TProgressRecord> records;
    picture.OnProgress = [&](TPersistent* sender, TProgressStage stage, uint8_t percent, bool,
                             const TRect&, const std::string& message) {
        records.push_back({sender, stage, percent, message});
    };
    Save(picture);
    // Six reports: one start, one running report per row of the 4-row frame, one end.
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records.front().Stage, psStarting);
    EXPECT_EQ(records.front().Percent, 0);
    // Each of the 4 rows adds 25 percent: 1/4, 2/4, 3/4, 4/4.
    const int running[] = {25, 50, 75, 100};
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(records[size_t(row) + 1].Stage, psRunning);
        EXPECT_EQ(records[size_t(row) + 1].Percent, running[row]);
    }
    EXPECT_EQ(records.back().Stage, psEnding);
    EXPECT_EQ(records.back().Percent, 100);
    for (const auto& record : records) {
        // Every report names the picture as its sender, not the frame, and carries an empty
        // message.
        EXPECT_EQ(record.Sender, &picture);
        EXPECT_EQ(record.Message, "");
    }
}

// The second of two bitmap frames fails while it is encoded: by the abort or by another error
// from the progress handler.
class GIFBitmapFrameFailure : public ::testing::TestWithParam<bool> {};

TEST_P(GIFBitmapFrameFailure, LeavesTheDestinationAndEncodesAgainLater) {
    const bool abort = GetParam();
    TGIFImage picture;
    AppendBitmapFrame(picture, *MakeBitmap(PatternBitmap(8, 4, 8, ppNoise)));
    AppendBitmapFrame(picture, *MakeBitmap(PatternBitmap(6, 6, 24, ppRamp)));
    TGIFFrame& second = picture.FrameAt(1);
    // A non-default delay, so the test can tell later whether the frame's settings were reset.
    second.SetDelayMs(40);
    // The address of the frame's data before the save, to see later whether the abort replaced it.
    const TGIFItem* dataBefore = &second.FrameData();
    int starts = 0;
    std::string endingMessage;
    picture.OnProgress = [&](TPersistent*, TProgressStage stage, uint8_t, bool, const TRect&,
                             const std::string& message) {
        if (stage == psStarting)
            ++starts;
        if (stage == psEnding)
            endingMessage = message;
        // starts counts start reports, and the second belongs to the second frame's encoding, so
        // that frame's first running report is where the handler throws.
        if (stage == psRunning && starts == 2) {
            if (abort)
                RaiseAbort();
            RaiseInvalidOperation("handler failed");
        }
    };
    const TBytes before = {1, 2, 3};
    TByteStream destination(before);
    // Three bytes already present with the position at their end: the failed save must leave them
    // and append nothing.
    destination.SetPosition(3);
    if (abort)
        EXPECT_THROW(picture.SaveToStream(destination), EAbort);
    else
        EXPECT_EQ(MessageOf<EInvalidOperation>([&] { picture.SaveToStream(destination); }), "handler failed");
    EXPECT_EQ(BytesOf(destination), before);
    // The ending report is still sent, carrying the failure's message.
    EXPECT_EQ(endingMessage, abort ? "Operation aborted" : "handler failed");

    EXPECT_FALSE(CodeStreamOf(picture.FrameAt(0)).empty()) << "the frame encoded before keeps its data";
    // The second frame's partial code data is dropped, but its bitmap is kept so it can be encoded
    // again.
    EXPECT_EQ(second.FrameData().FCodeStream, nullptr);
    ASSERT_NE(second.FrameBitmap(), nullptr);
    EXPECT_FALSE(second.FrameBitmap()->Empty());
    // The abort resets the frame: fresh data and default settings.
    EXPECT_EQ(&second.FrameData() != dataBefore, abort);
    // The abort also restores the default delay of 0; the other error keeps the 40 ms that was
    // set.
    EXPECT_EQ(second.DelayMs(), abort ? 0 : 40);

    // With the handler gone, a new save writes both frames, the second at its width of 6.
    picture.OnProgress = nullptr;
    const TDecodedGif gif = DecodeGif(Save(picture));
    ASSERT_TRUE(gif.Ok) << gif.Error;
    ASSERT_EQ(gif.Frames.size(), 2u);
    EXPECT_EQ(gif.Frames[1].Width, 6);
}

INSTANTIATE_TEST_SUITE_P(Kinds, GIFBitmapFrameFailure, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Abort" : "OtherError"; });

}  // namespace
