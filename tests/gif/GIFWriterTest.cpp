// The GIF stream writer on pictures read from GIF streams: round trips, the blocks it writes
// and updates, and failures that must leave the destination alone.
#include "gif/GIFWriterSupport.h"
#include "gif/GifLibPeer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using giflibpeer::DecodeGif;
using giflibpeer::TDecodedGif;
using giflibpeer::TPeerExtension;

// Yields count indices below colors in a pattern where neighbours seldom repeat, so the LZW data
// is not one long run; for count 6 and colors 4 it gives 0, 3, 2, 1, 0, 0.
std::vector<uint8_t> Indices(int count, int colors) {
    std::vector<uint8_t> indices;
    for (int i = 0; i < count; ++i)
        indices.push_back(uint8_t((i * 7 + i / 5) % colors));
    return indices;
}

// The colours a frame's pixels show, as giflib decodes them.
std::vector<giflibpeer::TPeerColor> PixelColors(const TDecodedGif& gif, size_t frame) {
    const auto& decoded = gif.Frames[frame];
    // A frame with its own table is looked up in it; only a frame without one falls back to the
    // global table, as a decoder would.
    const auto& map = decoded.LocalColors.empty() ? gif.GlobalColors : decoded.LocalColors;
    std::vector<giflibpeer::TPeerColor> colors;
    for (uint8_t index : decoded.Indices)
        colors.push_back(index < map.size() ? map[index] : 0xFFFFFFFF);
    return colors;
}

// Returns the first extension with the label, or null when none has it; later blocks with the same
// label are not seen.
const TPeerExtension* FindExtension(const std::vector<TPeerExtension>& extensions, int label) {
    for (const auto& extension : extensions)
        if (extension.Label == label)
            return &extension;
    return nullptr;
}

// ---- round trips ----

struct TRoundTripCase {
    const char* Name;
    std::function<TBytes()> Build;
};

// Lets googletest show a case by its name instead of its bytes in failure messages.
void PrintTo(const TRoundTripCase& c, std::ostream* out) { *out << c.Name; }

// Each case builds a stream whose blocks the writer must carry over: global or only local tables,
// interlacing, a GIF87a file, comments with looping, and compressed data in unusual sub-block
// sizes.
const TRoundTripCase RoundTripCases[] = {
    {"GlobalTableTwoFramesWithControls",
     [] {
         return TGIFBuilder()
             .Start(8, 6, 4)
             .GraphicControl(10)
             .Frame(8, 6, Indices(48, 4))
             .GraphicControl(20, 1, 2)
             .Frame(4, 3, Indices(12, 4), 2, 0, false, 2, 1)
             .Trailer()
             .Bytes();
     }},
    {"LocalTablesWithoutGlobal",
     [] {
         return TGIFBuilder()
             .Header()
             .Screen(10, 10, 0)
             .Frame(10, 10, Indices(100, 8), 3, 8)
             .Frame(5, 5, Indices(25, 2), 2, 2, false, 5, 5)
             .Trailer()
             .Bytes();
     }},
    {"Interlaced",
     [] {
         return TGIFBuilder().Start(9, 11, 16).Frame(9, 11, Indices(99, 16), 4, 0, true).Trailer().Bytes();
     }},
    {"Version87aWithoutExtensions",
     [] {
         return TGIFBuilder().Header("GIF87a").Screen(6, 4, 2).Frame(6, 4, Indices(24, 2)).Trailer().Bytes();
     }},
    {"CommentsAndLooping",
     [] {
         return TGIFBuilder()
             .Start(4, 4, 4)
             .Loop(3)
             .Comment({"first frame", "second line"})
             .Frame(4, 4, Indices(16, 4))
             .GraphicControl(5, 3)
             .Frame(4, 4, Indices(16, 3))
             .Comment({"the picture's own"})
             .Trailer()
             .Bytes();
     }},
    {"OddSubBlockSizesKept",
     [] {
         // Data blocks of 7 bytes and a minimum code size wider than the table needs.
         return TGIFBuilder()
             .Start(12, 12, 4)
             .Image(0, 0, 12, 12)
             .Raw(ImageData(5, EncodeLZW(Indices(144, 4), 5), 7))
             .Trailer()
             .Bytes();
     }},
};

// Runs ExpectRoundTrip once for each built case.
class GIFWriterRoundTrip : public ::testing::TestWithParam<TRoundTripCase> {};

// Frames read from a stream keep their compressed data and their settings; another decoder
// sees the same pixels in the same colours, and a second write gives the same bytes.
void ExpectRoundTrip(const TBytes& original) {
    // The picture is saved twice with no change in between; equal bytes show that writing depends
    // only on the model and leaves nothing in it that alters a later write.
    TGIFImage picture;
    Load(picture, original);
    const TBytes written = Save(picture);
    EXPECT_EQ(Save(picture), written) << "a second write of the unchanged picture";

    // Reading the written bytes back must give as many frames, each with the same compressed data
    // and the same placement, table, delay, transparency and disposal.
    TGIFImage reread;
    Load(reread, written);
    ASSERT_EQ(reread.FrameCount(), picture.FrameCount());
    for (int i = 0; i < picture.FrameCount(); ++i) {
        const TGIFFrame& before = picture.FrameAt(i);
        const TGIFFrame& after = reread.FrameAt(i);
        EXPECT_EQ(CodeStreamOf(after), CodeStreamOf(before)) << "frame " << i;
        EXPECT_EQ(after.Placement().X, before.Placement().X);
        EXPECT_EQ(after.Placement().Y, before.Placement().Y);
        EXPECT_EQ(after.Interlace(), before.Interlace());
        EXPECT_EQ(after.LocalColors(), before.LocalColors());
        EXPECT_EQ(after.DelayMs(), before.DelayMs());
        EXPECT_EQ(after.TransColor(), before.TransColor());
        EXPECT_EQ(after.Disposal(), before.Disposal());
    }
    EXPECT_EQ(reread.Loops(), picture.Loops());
    EXPECT_EQ(reread.PictureComment(), picture.PictureComment());

    // giflib decodes both the source and the copy; their bytes may differ, so pixels are compared
    // as indices and as the colours those indices show.
    const TDecodedGif source = DecodeGif(original);
    const TDecodedGif copy = DecodeGif(written);
    ASSERT_TRUE(source.Ok) << source.Error;
    ASSERT_TRUE(copy.Ok) << copy.Error;
    ASSERT_EQ(copy.Frames.size(), source.Frames.size());
    for (size_t i = 0; i < source.Frames.size(); ++i) {
        EXPECT_EQ(copy.Frames[i].Indices, source.Frames[i].Indices) << "frame " << i;
        EXPECT_EQ(PixelColors(copy, i), PixelColors(source, i)) << "frame " << i;
    }
}

TEST_P(GIFWriterRoundTrip, KeepsFramesAndSettings) { ExpectRoundTrip(GetParam().Build()); }

// The case name becomes the test name suffix, so names must keep to letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Built, GIFWriterRoundTrip, ::testing::ValuesIn(RoundTripCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(GIFWriter, CorpusFilesRoundTrip) {
    // An empty path means no corpus was found, and the test is skipped rather than failed.
    const std::filesystem::path corpus = CorpusDirectory();
    if (corpus.empty())
        GTEST_SKIP() << "no corpus beside the project";
    int files = 0;
    // Only .gif files are used; other entries in the directory are passed over.
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        if (entry.path().extension() != ".gif")
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        ExpectRoundTrip(ReadFile(entry.path()));
        ++files;
    }
    // A corpus directory without any .gif file fails here instead of passing with nothing checked.
    EXPECT_GT(files, 0);
}

// ---- blocks the writer makes ----

TEST(GIFWriter, WritesHeaderScreenAndTableAsTheModelHoldsThem) {
    TGIFImage picture;
    Load(picture, TGIFBuilder()
                      .Header("GIF87a")
                      .Screen(5, 3, 4, 2, 49)
                      .Frame(5, 3, Indices(15, 4))
                      .Trailer()
                      .Bytes());
    // The whole stream is compared byte for byte: the version read stays, the screen fields come
    // out as loaded, and no extension is added.
    const TBytes written = Save(picture);
    TBytes expected = TGIFBuilder()
                          .Header("GIF87a")
                          .Word(5)
                          .Word(3)
                          // Global table, colour resolution 2 bits (from the table), size 4.
                          .Raw({0x80 | 0x10 | 0x01, 2, 49})
                          .Colors(TestColors(4))
                          .Image(0, 0, 5, 3)
                          .Raw(CodeStreamOf(picture.FrameAt(0)))
                          .Trailer()
                          .Bytes();
    EXPECT_EQ(written, expected);
}

struct TGraphicControlCase {
    const char* Name;
    TBytes ControlInFile;  // the graphic control extension before the frame, if any
    std::function<void(TGIFFrame&)> Change;
    bool ExpectControl;
    // The packed byte: bit 0 is the transparency flag, bits 2 to 4 the disposal.
    uint8_t ExpectFlags;
    uint16_t ExpectDelay;
    uint8_t ExpectIndex;
};

void PrintTo(const TGraphicControlCase& c, std::ostream* out) { *out << c.Name; }

// Builds a graphic control extension as it stands in a stream: introducer, label, block size 4,
// packed byte, delay low byte first, transparent index and the zero terminator; a delay of 7 gives
// the bytes 7, 0.
TBytes Control(uint8_t flags, uint16_t delay, uint8_t index) {
    return {0x21, 0xF9, 4, flags, uint8_t(delay), uint8_t(delay >> 8), index, 0};
}

// The table of the test picture: entries 0 and 3 are both black; entry 2 is the button face.
std::vector<TRGB> ControlTestColors() {
    // The face colour is resolved at run time, so the table holds whatever the platform maps
    // clBtnFace to and the SystemColourResolved case can find it at entry 2.
    const TColor face = ColorToRGB(clBtnFace);
    return {{0, 0, 0}, {200, 10, 10}, {GetRValue(face), GetGValue(face), GetBValue(face)}, {0, 0, 0}};
}

// The delay is stored in hundredths, so 15 ms becomes 1 and the remainder is dropped. Disposal 2
// lands as 2 << 2 = 0x08. In UserInputAndReservedBitsKept, 0xE6 with disposal set to 3 becomes
// 0xEE: only bits 2 to 4 change. A transparent colour missing from the table clears bit 0 but
// keeps the old index and delay.
const TGraphicControlCase GraphicControlCases[] = {
    {"NothingSetNoneMade", {}, [](TGIFFrame&) {}, false, 0, 0, 0},
    {"DelayOf15MsWrittenAs1", {}, [](TGIFFrame& f) { f.SetDelayMs(15); }, true, 0x00, 1, 0},
    {"TransparentColourInTable", {},
     [](TGIFFrame& f) { f.SetTransColor(RGBColor(200, 10, 10)); }, true, 0x01, 0, 1},
    {"SystemColourResolved", {}, [](TGIFFrame& f) { f.SetTransColor(clBtnFace); }, true, 0x01, 0, 2},
    {"TransparentColourNotInTableClearsBit", Control(0x01, 7, 1),
     [](TGIFFrame& f) { f.SetTransColor(RGBColor(1, 2, 3)); }, true, 0x00, 7, 1},
    {"NoTransparencyClearsBit", Control(0x01, 0, 1),
     [](TGIFFrame& f) { f.SetTransColor(clNone); }, true, 0x00, 0, 1},
    {"DisposalInBits2To4", {}, [](TGIFFrame& f) { f.SetDisposal(2); }, true, 0x08, 0, 0},
    {"UserInputAndReservedBitsKept", Control(0xE2 | 0x04, 3, 0),
     [](TGIFFrame& f) { f.SetDisposal(3); }, true, 0xE2 | 0x0C, 3, 0},
    // Entry 3 shows the same black as entry 0: the index read stays.
    {"DuplicateColourKeepsIndex", Control(0x01, 0, 3), [](TGIFFrame&) {}, true, 0x01, 0, 3},
};

class GIFWriterGraphicControl : public ::testing::TestWithParam<TGraphicControlCase> {};

TEST_P(GIFWriterGraphicControl, IsMadeOrRefreshed) {
    const TGraphicControlCase& c = GetParam();
    TGIFImage picture;
    // A GIF87a stream built by hand: 0x81 flags a global table whose size field 1 gives 4 entries,
    // and the case's control bytes sit between that table and the image, so they belong to the
    // frame.
    Load(picture, TGIFBuilder()
                      .Header("GIF87a")
                      .Word(4)
                      .Word(2)
                      .Raw({0x81, 0, 0})
                      .Colors(ControlTestColors())
                      .Raw(c.ControlInFile)
                      .Frame(4, 2, {0, 1, 2, 3, 3, 2, 1, 0})
                      .Trailer()
                      .Bytes());
    c.Change(picture.FrameAt(0));
    const TBytes written = Save(picture);

    // The model is read after Save: the extension is made or refreshed in the frame's own list,
    // not only in the bytes written.
    const TExtension* control = LastExtensionOfKind(picture.FrameAt(0).ExtensionList(), ekGraphicControl);
    ASSERT_EQ(control != nullptr, c.ExpectControl);
    // Writing a control block raises the version to GIF89a; without one, the GIF87a read stays.
    EXPECT_EQ(VersionOf(written), c.ExpectControl ? "GIF89a" : "GIF87a");
    const TDecodedGif gif = DecodeGif(written);
    ASSERT_TRUE(gif.Ok) << gif.Error;
    EXPECT_EQ(gif.Frames[0].HasGraphicControl, c.ExpectControl);
    if (!c.ExpectControl)
        return;
    // The fixed part follows the stream layout after the label: size 4, packed byte, delay low
    // then high, index, terminator 0.
    EXPECT_EQ(control->FFixedPart[0], 4);
    EXPECT_EQ(control->FFixedPart[1], c.ExpectFlags);
    EXPECT_EQ(control->FFixedPart[2] | control->FFixedPart[3] << 8, c.ExpectDelay);
    EXPECT_EQ(control->FFixedPart[4], c.ExpectIndex);
    EXPECT_EQ(control->FFixedPart[5], 0);
    EXPECT_EQ(gif.Frames[0].DelayHundredths, c.ExpectDelay);
    // giflib reports -1 as the index when bit 0 is clear, whatever index the block holds.
    EXPECT_EQ(gif.Frames[0].TransparentIndex, c.ExpectFlags & 1 ? c.ExpectIndex : -1);
    EXPECT_EQ(gif.Frames[0].Disposal, (c.ExpectFlags >> 2) & 7);
}

INSTANTIATE_TEST_SUITE_P(Cases, GIFWriterGraphicControl, ::testing::ValuesIn(GraphicControlCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(GIFWriter, FrameCopiedWithoutItsExtensionGainsAGraphicControl) {
    // Copying a picture copies the frames' delay and transparency but not their extensions.
    TGIFImage source;
    Load(source, TGIFBuilder().Start(4, 1, 4).GraphicControl(12, 2, 1).Frame(4, 1, {0, 1, 2, 3}).Trailer().Bytes());
    TGIFImage copy;
    copy.Assign(&source);
    ASSERT_EQ(LastExtensionOfKind(copy.FrameAt(0).ExtensionList(), ekGraphicControl), nullptr);
    // Save builds the control block from the frame's settings alone, giving delay 12, index 2 and
    // disposal 1 as in the source.
    const TDecodedGif gif = DecodeGif(Save(copy));
    ASSERT_TRUE(gif.Ok) << gif.Error;
    EXPECT_TRUE(gif.Frames[0].HasGraphicControl);
    EXPECT_EQ(gif.Frames[0].DelayHundredths, 12);
    EXPECT_EQ(gif.Frames[0].TransparentIndex, 2);
    EXPECT_EQ(gif.Frames[0].Disposal, 1);
}

TEST(GIFWriter, LoopingExtensionOnlyWithTwoFramesOrMore) {
    for (int frames : {1, 2}) {
        SCOPED_TRACE(frames);
        TGIFBuilder builder;
        builder.Start(2, 2, 2).Loop(7);
        for (int i = 0; i < frames; ++i)
            builder.Frame(2, 2, {0, 1, 1, 0});
        TGIFImage picture;
        Load(picture, builder.Trailer().Bytes());
        ASSERT_TRUE(picture.Loops());
        const TDecodedGif gif = DecodeGif(Save(picture));
        ASSERT_TRUE(gif.Ok) << gif.Error;
        // A looping block written before the first image is among the blocks giflib attaches to
        // frame 0.
        const TPeerExtension* loop = FindExtension(gif.Frames[0].Extensions, APPLICATION_EXT_FUNC_CODE);
        // With one frame no looping block is written, even though Loops() is set.
        if (frames == 1) {
            EXPECT_EQ(loop, nullptr);
            continue;
        }
        ASSERT_NE(loop, nullptr);
        ASSERT_EQ(loop->Blocks.size(), 2u);
        EXPECT_EQ(loop->Blocks[0], "NETSCAPE2.0");
        // Sub-block id 1, then the loop count low byte first: 7, 0.
        EXPECT_EQ(loop->Blocks[1], std::string("\x01\x07\x00", 3));
    }
}

TEST(GIFWriter, BackgroundIndexOfTheScreenColour) {
    struct {
        uint8_t InFile;
        int Written;
    } const cases[] = {{3, 3}, {1, 1}, {9, 0}};  // 9 lies outside the 4-entry table
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.InFile));
        TGIFImage picture;
        Load(picture, TGIFBuilder().Header().Screen(2, 1, 4, c.InFile).Frame(2, 1, {0, 1}).Trailer().Bytes());
        const TBytes written = Save(picture);
        // Offset 11 is the background index: 6 signature bytes, 2 for width, 2 for height and the
        // packed byte at 10. Indices 3 and 1 fall inside the 4-entry table and are kept; 9 lies
        // outside it and is written as 0.
        EXPECT_EQ(written[11], c.Written);
    }
}

TEST(GIFWriter, PictureCommentLinesAreCutAt255BytesAndRaiseTheVersion) {
    TGIFImage picture;
    Load(picture, TGIFBuilder().Header("GIF87a").Screen(2, 1, 2).Frame(2, 1, {0, 1}).Trailer().Bytes());
    // The 300-byte line is cut to 255, the most one sub-block holds, and the empty line is
    // dropped, since a zero-length sub-block would end the extension early.
    picture.PictureComment() = {std::string(300, 'x'), "", "short"};
    const TBytes written = Save(picture);
    EXPECT_EQ(VersionOf(written), "GIF89a");
    const TDecodedGif gif = DecodeGif(written);
    ASSERT_TRUE(gif.Ok) << gif.Error;
    // A picture comment is written after the last image, where giflib lists it among the trailing
    // extensions.
    const TPeerExtension* comment = FindExtension(gif.TrailingExtensions, COMMENT_EXT_FUNC_CODE);
    ASSERT_NE(comment, nullptr);
    EXPECT_EQ(comment->Blocks, (std::vector<std::string>{std::string(255, 'x'), "short"}));
}

TEST(GIFWriter, EmptyFrameCommentsAreDropped) {
    TGIFImage picture;
    Load(picture, TGIFBuilder()
                      .Header("GIF87a")
                      .Screen(2, 1, 2)
                      .Comment({"kept"})
                      .Frame(2, 1, {0, 1})
                      .Frame(2, 1, {1, 0})
                      .Trailer()
                      .Bytes());
    picture.FrameAt(1).FrameComment();  // appends a comment extension without lines
    const TBytes written = Save(picture);
    // Save removes the empty comment from the model as well, not only from the output.
    EXPECT_EQ(picture.FrameAt(1).ExtensionList()->size(), 0u);
    const TDecodedGif gif = DecodeGif(written);
    ASSERT_TRUE(gif.Ok) << gif.Error;
    const TPeerExtension* kept = FindExtension(gif.Frames[0].Extensions, COMMENT_EXT_FUNC_CODE);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->Blocks, std::vector<std::string>{"kept"});
    EXPECT_TRUE(gif.Frames[1].Extensions.empty());
    EXPECT_EQ(VersionOf(written), "GIF89a");  // the kept comment asks for it
}

TEST(GIFWriter, OnlyAnEmptyFrameCommentLeavesTheVersion) {
    TGIFImage picture;
    Load(picture, TGIFBuilder().Header("GIF87a").Screen(2, 1, 2).Frame(2, 1, {0, 1}).Trailer().Bytes());
    picture.FrameAt(0).FrameComment();
    // The empty comment is dropped before the version is chosen, so the stream stays GIF87a.
    EXPECT_EQ(VersionOf(Save(picture)), "GIF87a");
}

TEST(GIFWriter, WriteDataPrefixesTheStreamLength) {
    TGIFImage picture;
    Load(picture, CountingGIF(7, 5, 4));
    const TBytes stream = Save(picture);
    TMemoryStream destination;
    picture.WriteData(destination);
    const TBytes data = BytesOf(destination);
    // WriteData puts the stream's length in 4 bytes before the stream itself.
    ASSERT_EQ(data.size(), stream.size() + 4);
    // The top byte is widened to uint32_t before the shift; as a promoted int, a byte of 0x80 or
    // more shifted by 24 would overflow.
    const uint32_t length = data[0] | data[1] << 8 | data[2] << 16 | uint32_t(data[3]) << 24;
    EXPECT_EQ(length, stream.size());
    EXPECT_EQ(TBytes(data.begin() + 4, data.end()), stream);

    TGIFImage reread;
    // ReadData expects the same length prefix, so reading starts at the very first byte.
    destination.SetPosition(0);
    reread.ReadData(destination);
    EXPECT_EQ(CodeStreamOf(reread.FrameAt(0)), CodeStreamOf(picture.FrameAt(0)));
}

// ---- failures ----

struct TFailureCase {
    const char* Name;
    std::function<void(TGIFImage&)> Prepare;
    const char* Message;
};

void PrintTo(const TFailureCase& c, std::ostream* out) { *out << c.Name; }

const TFailureCase FailureCases[] = {
    {"EmptyPicture", [](TGIFImage&) {}, "No GIF Data to write"},
    {"FrameWithoutDataOrBitmap",
     [](TGIFImage& p) {
         Load(p, CountingGIF(2, 2, 2));
         // Adds a frame with neither compressed data nor a bitmap behind a picture that is
         // otherwise writable.
         p.AddFrame(nullptr);
     },
     "No GIF Data to write"},
    {"FrameWithoutColourTable",
     [](TGIFImage& p) {
         // No global table; the second frame has no local one either.
         Load(p, TGIFBuilder()
                     .Header()
                     .Screen(2, 2, 0)
                     .Frame(2, 2, {0, 1, 1, 0}, 2, 2)
                     .Frame(2, 2, {0, 1, 1, 0})
                     .Trailer()
                     .Bytes());
     },
     "Wrong number of colors; must be a power of 2"},
    {"GlobalTableNotAPowerOfTwo",
     [](TGIFImage& p) {
         Load(p, CountingGIF(2, 2, 4));
         // Forces a global table of 3 entries, a count that is not a power of two.
         p.PictureData().FGlobalColors.Count = 3;
     },
     "Wrong number of colors; must be a power of 2"},
};

class GIFWriterFailure : public ::testing::TestWithParam<TFailureCase> {};

TEST_P(GIFWriterFailure, LeavesTheDestinationUntouched) {
    const TFailureCase& c = GetParam();
    // With and without the length prefix, a failing write must leave the destination as it was.
    for (bool withLength : {false, true}) {
        TGIFImage picture;
        c.Prepare(picture);
        // The destination already holds four bytes and stands at their end, so any byte written,
        // even a length prefix, would show in the comparison below.
        const TBytes before = {'k', 'e', 'p', 't'};
        TByteStream destination(before);
        destination.SetPosition(4);
        EXPECT_EQ(MessageOf<EInvalidGraphicOperation>([&] { picture.WriteStream(destination, withLength); }),
                  c.Message);
        EXPECT_EQ(BytesOf(destination), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, GIFWriterFailure, ::testing::ValuesIn(FailureCases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
