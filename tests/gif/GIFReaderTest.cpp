// The GIF stream reader: signatures, blocks, extensions and the frames' compressed data.
#include "gif/GIFTestSupport.h"
#include "platform/graphics/Picture.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace {

// Four colour indices, one of each from 0 to 3, for the 2x2 frames below; with the minimum code
// size 2 each one is a valid index into a 4-entry table.
const std::vector<uint8_t> TwoByTwo{0, 1, 2, 3};

// ---- signatures ----

struct TSignatureCase {
    // Becomes the case's test name through the name generator of the instantiation.
    const char* Name;
    // The whole stream handed to Load; nothing follows the signature.
    std::string Bytes;
    TGIFFormatVersion Version; // when accepted
    // True expects a load with no frames and the given version; false expects an
    // EInvalidGraphicOperation whose message is "Unknown GIF version".
    bool Accepted;
};

class Signature : public testing::TestWithParam<TSignatureCase> {};

// Each accepted stream ends right after its six signature bytes, so a successful load has no
// frames to read.
TEST_P(Signature, IsReadWithoutRegardToLetterCase) {
    const TSignatureCase& c = GetParam();
    TBytes bytes(c.Bytes.begin(), c.Bytes.end());
    TGIFImage picture;
    if (c.Accepted) {
        Load(picture, bytes);
        EXPECT_EQ(picture.FormatVersion(), c.Version);
        EXPECT_EQ(picture.FrameCount(), 0);
    } else {
        // MessageOf returns "" when nothing of that class is thrown, so a load that wrongly
        // succeeds fails this comparison instead of passing silently.
        EXPECT_EQ(MessageOf<EInvalidGraphicOperation>([&] { Load(picture, bytes); }),
                  "Unknown GIF version");
    }
}

// Mixed case such as "GiF87A" is accepted. A stream cut inside the signature or the version is
// rejected like an unknown version. The empty stream is accepted, reports fvUnknown and yields no
// frames.
INSTANTIATE_TEST_SUITE_P(Headers, Signature,
                         testing::Values(TSignatureCase{"Gif89a", "GIF89a", fv89a, true},
                                         TSignatureCase{"SmallLetters", "gif89a", fv89a, true},
                                         TSignatureCase{"Gif87A", "GiF87A", fv87a, true},
                                         TSignatureCase{"Version90a", "GIF90a", fvUnknown, false},
                                         TSignatureCase{"TextFile", "Hello, world\n", fvUnknown,
                                                        false},
                                         TSignatureCase{"CutInVersion", "GIF8", fvUnknown, false},
                                         TSignatureCase{"CutInSignature", "GI", fvUnknown, false},
                                         TSignatureCase{"EmptyStream", "", fvUnknown, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Each successful load fires exactly one change notification, here with no frame at all.
TEST(GIFReader, HeaderScreenAndTrailerLoadWithoutFramesAndSignalTheChange) {
    TGIFImage picture;
    TChangeCounter changes(picture);
    Load(picture, TGIFBuilder().Start(10, 20).Trailer().Bytes());
    EXPECT_EQ(picture.FrameCount(), 0);
    // With no frames there is nothing to make current, so the index stays -1.
    EXPECT_EQ(picture.CurrentIndex(), -1);
    EXPECT_EQ(changes.Count, 1);
    EXPECT_TRUE(picture.PaletteModified());
    EXPECT_TRUE(picture.Empty());
    EXPECT_EQ(picture.LogicalWidth(), 0); // reported as 0 while empty
}

// 16 global colours give FColorBits 4, since 2^4 = 16. The background index 5 and the aspect byte
// 49 must come back unchanged.
TEST(GIFReader, ReadsScreenDescriptorAndGlobalTable) {
    TGIFImage picture;
    Load(picture, TGIFBuilder()
                      .Header()
                      .Screen(300, 200, 16, /*background*/ 5, /*aspect*/ 49)
                      .Frame(2, 2, TwoByTwo)
                      .Trailer()
                      .Bytes());
    const TGIFData& data = picture.PictureData();
    EXPECT_EQ(data.FColorBits, 4);
    EXPECT_EQ(data.FColorResolution, 8);
    EXPECT_EQ(data.FPixelAspect, 49);
    EXPECT_EQ(data.FGlobalColors.Count, 16);
    // The background is entry 5 of the global table, as TestColor gives it.
    EXPECT_EQ(picture.ScreenBackground(), TestColor(5));
    EXPECT_EQ(picture.LogicalWidth(), 300);
    EXPECT_EQ(picture.LogicalHeight(), 200);
    // After a load that has frames, frame 0 is current.
    EXPECT_EQ(picture.CurrentIndex(), 0);

    // A background index outside the table leaves no background colour.
    Load(picture,
         TGIFBuilder().Header().Screen(2, 2, 4, 4).Frame(2, 2, TwoByTwo).Trailer().Bytes());
    EXPECT_EQ(picture.ScreenBackground(), clNone);
}

TEST(GIFReader, KeepsEachFramesDataAndDescriptor) {
    // The image data is the code-size byte 2 followed by the LZW sub-blocks; both frames reuse the
    // same bytes.
    const TBytes data = ImageData(2, EncodeLZW(TwoByTwo, 2));
    TGIFImage picture;
    Load(picture, TGIFBuilder()
                      .Start(40, 40)
                      .Image(3, 4, 2, 2)
                      .Raw(data)
                      .Image(5, 6, 2, 2, /*local colours*/ 8, /*interlaced*/ true)
                      .Raw(data)
                      .Trailer()
                      .Bytes());
    ASSERT_EQ(picture.FrameCount(), 2);
    const TGIFFrame& first = picture.FrameAt(0);
    TMemoryStream& codeStream = *first.FrameData().FCodeStream;
    // The frame keeps the bytes that followed its descriptor exactly as they were read.
    EXPECT_EQ(TBytes(codeStream.Memory(), codeStream.Memory() + codeStream.Size()), data);
    EXPECT_EQ(first.Placement().X, 3);
    EXPECT_EQ(first.Placement().Y, 4);
    EXPECT_FALSE(first.LocalColors());
    // Without a local table the frame takes the size of the global table: 4 entries give 2 bits.
    EXPECT_EQ(first.FrameData().FColorBits, 2);
    EXPECT_EQ(first.FrameData().FFrameColors.Count, 4); // a copy of the global table

    const TGIFFrame& second = picture.FrameAt(1);
    EXPECT_TRUE(second.Interlace());
    EXPECT_TRUE(second.LocalColors());
    EXPECT_EQ(second.FrameData().FColorBits, 3);
    EXPECT_EQ(second.FrameData().FFrameColors.Count, 8);
    // The expected flags follow the GIF packed field. 0x80 marks a local table and 0x40 marks
    // interlacing. The size field 2 means 2^(2+1) = 8 entries.
    EXPECT_EQ(second.FrameData().FDescriptorFlags, 0x40 | 0x80 | 2);
    EXPECT_FALSE(second.Damaged());
    // Only frame 0 is decoded by the load.
    EXPECT_NE(first.FrameBitmap(), nullptr);
    // A frame after the first keeps only its code stream until something decodes it.
    EXPECT_EQ(second.FrameBitmap(), nullptr);
}

TEST(GIFReader, ZeroWidthOrHeightTakesTheLogicalScreens) {
    TGIFImage picture;
    // The 63 indices fill a 7x9 frame. No trailer follows, so the stream just ends after the
    // frame.
    Load(picture, TGIFBuilder().Start(7, 9).Frame(0, 0, std::vector<uint8_t>(63, 1)).Bytes());
    ASSERT_EQ(picture.FrameCount(), 1);
    EXPECT_EQ(picture.FrameAt(0).FrameData().FFrameSize.X, 7);
    EXPECT_EQ(picture.FrameAt(0).FrameData().FFrameSize.Y, 9);
    // The picture's width follows the frame size taken from the screen.
    EXPECT_EQ(picture.Width(), 7);
}

// ---- bytes between and after blocks ----

struct TStrayCase {
    // Becomes the case's test name.
    const char* Name;
    // The complete stream, built by splicing the pieces below.
    TBytes Bytes;
    int Frames;        // frames afterwards
    std::string Error; // "" for none
};

// One complete 2x2 frame with no header or screen, ready to be spliced between other blocks.
TBytes FrameBytes() {
    TGIFBuilder frame;
    frame.Frame(2, 2, TwoByTwo);
    return frame.Bytes();
}

// Joins the parts in the order given.
TBytes Concat(std::initializer_list<TBytes> parts) {
    TBytes all;
    for (const TBytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A header and a 2x2 screen with no blocks after them.
const TBytes StartBytes = TGIFBuilder().Start(2, 2).Bytes();
// A graphic control extension with delay 5, in the same units that turn 7 into 70 ms below.
const TBytes GraphicControlBytes = TGIFBuilder().GraphicControl(5).Bytes();

class StrayBytes : public testing::TestWithParam<TStrayCase> {};

// A failed load keeps the frames read before the failure. It fires no change and leaves no frame
// current.
TEST_P(StrayBytes, AreSkippedEndTheStreamOrFail) {
    const TStrayCase& c = GetParam();
    TGIFImage picture;
    TChangeCounter changes(picture);
    const std::string error = MessageOf<EInvalidGraphicOperation>([&] { Load(picture, c.Bytes); });
    EXPECT_EQ(error, c.Error);
    EXPECT_EQ(picture.FrameCount(), c.Frames);
    EXPECT_EQ(changes.Count, c.Error.empty() ? 1 : 0);
    EXPECT_EQ(picture.CurrentIndex(), c.Error.empty() && c.Frames > 0 ? 0 : -1);
}

// Zero bytes between blocks are skipped. A missing trailer just ends the read at the stream's end.
// The stray byte 0x55 right after image data ends the read quietly and drops the rest of the
// stream. The same byte after an extension, or as the first block, fails. An unknown extension
// label is named in two upper-case hex digits, so 0x0A prints as "0A". A lone image separator 0x2C
// at the end also ends quietly.
INSTANTIATE_TEST_SUITE_P(
    Streams, StrayBytes,
    testing::Values(
        TStrayCase{
            "ZerosBetweenAndAfterBlocks",
            Concat({StartBytes, {0, 0}, FrameBytes(), {0, 0, 0}, FrameBytes(), {0, 0, 0x3B}}), 2,
            ""},
        TStrayCase{"NoTrailer", Concat({StartBytes, FrameBytes(), FrameBytes()}), 2, ""},
        TStrayCase{"StrayByteAfterImageEndsQuietly",
                   Concat({StartBytes, FrameBytes(), {0x55}, FrameBytes(), {0x3B}}), 1, ""},
        TStrayCase{"StrayByteAfterExtensionFails",
                   Concat({StartBytes, FrameBytes(), GraphicControlBytes, {0x55}, FrameBytes()}), 1,
                   "Stream read error"},
        TStrayCase{"StrayByteAsFirstBlockFails", Concat({StartBytes, {0x55}, FrameBytes()}), 0,
                   "Stream read error"},
        TStrayCase{"UnknownExtensionLabel",
                   Concat({StartBytes, FrameBytes(), {0x21, 0x2C, 0, 0, 0}}), 1,
                   "Unrecognized extension block: 2C"},
        TStrayCase{"UnknownExtensionLabelLowHex", Concat({StartBytes, {0x21, 0x0A, 0}}), 0,
                   "Unrecognized extension block: 0A"},
        TStrayCase{"IntroducerAtTheVeryEnd", Concat({StartBytes, FrameBytes(), {0x2C}}), 1, ""}),
    [](const auto& info) { return std::string(info.param.Name); });

// ---- cut-off data ----

TEST(GIFReader, FrameCutInsideASubBlockStaysDamagedWithTheCompleteBlocks) {
    // The 64 indices fill an 8x8 frame with values 0 to 3; i * 7 % 4 varies them, so the LZW
    // output spans several sub-blocks.
    std::vector<uint8_t> indices(64);
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = uint8_t(i * 7 % 4);
    // Sub-blocks of 3 bytes (4 with their length byte); the stream ends 2 bytes into the third.
    const TBytes data = ImageData(2, EncodeLZW(indices, 2), 3);
    // This makes sure the cut at kept + 2 = 11 falls inside the encoded data and not past its end.
    ASSERT_GT(data.size(), 16u);
    // The code-size byte plus two complete sub-blocks of 4 bytes each: 1 + 8 = 9.
    const size_t kept = 1 + 2 * 4;
    // The stream stops after the 9 kept bytes plus the third block's length byte and one data
    // byte.
    const TBytes bytes = TGIFBuilder()
                             .Start(8, 8)
                             .Image(0, 0, 8, 8)
                             .Raw(TBytes(data.begin(), data.begin() + long(kept) + 2))
                             .Bytes();
    TGIFImage picture;
    Load(picture, bytes);
    ASSERT_EQ(picture.FrameCount(), 1);
    TGIFFrame& frame = picture.FrameAt(0);
    EXPECT_TRUE(frame.Damaged());
    TMemoryStream& codeStream = *frame.FrameData().FCodeStream;
    // Only the complete sub-blocks are kept; the partial third one is dropped.
    EXPECT_EQ(TBytes(codeStream.Memory(), codeStream.Memory() + codeStream.Size()),
              TBytes(data.begin(), data.begin() + long(kept)));
    // A damaged frame still decodes to a bitmap of its full 8x8 size.
    EXPECT_EQ(frame.AsBitmap().Width(), 8);
}

TEST(GIFReader, FrameEndingRightAfterACompleteBlockIsNotDamaged) {
    TBytes data = ImageData(2, EncodeLZW(TwoByTwo, 2));
    // The last byte is the zero-length terminator block, so the last data block ends complete.
    data.pop_back(); // no terminator, no trailer
    TGIFImage picture;
    Load(picture, TGIFBuilder().Start(2, 2).Image(0, 0, 2, 2).Raw(data).Bytes());
    ASSERT_EQ(picture.FrameCount(), 1);
    EXPECT_FALSE(picture.FrameAt(0).Damaged());
}

TEST(GIFReader, FrameWithoutAnyBlockIsDamaged) {
    TGIFImage picture;
    // Only the code-size byte arrives and no sub-block follows it.
    Load(picture, TGIFBuilder().Start(2, 2).Image(0, 0, 2, 2).Raw({2}).Bytes());
    ASSERT_EQ(picture.FrameCount(), 1);
    EXPECT_TRUE(picture.FrameAt(0).Damaged());
}

struct TCutCase {
    // Becomes the case's test name.
    const char* Name;
    size_t Keep; // bytes of the second image block that remain
};

class CutImageBlock : public testing::TestWithParam<TCutCase> {};

TEST_P(CutImageBlock, FailsWithReadErrorAndKeepsTheFramesBefore) {
    // The second image block: separator, 9 descriptor bytes, 8 colours (24 bytes), code size.
    TBytes bytes = Concat({StartBytes, FrameBytes()});
    // The offset where the second image block begins in the assembled stream.
    const size_t secondStart = bytes.size();
    // The separator is at offset 0 and the descriptor at 1 to 9. The 8 colours take offsets 10 to
    // 33 and the code size sits at 34. Keep 6 therefore cuts inside the descriptor, 20 inside the
    // table, and 34 just before the code size.
    const TBytes second = TGIFBuilder().Image(0, 0, 2, 2, 8).Raw({2, 1, 0x44, 0}).Bytes();
    bytes.insert(bytes.end(), second.begin(), second.begin() + long(GetParam().Keep));
    // This checks that the keep count really cuts the block short.
    ASSERT_LT(bytes.size(), secondStart + second.size());
    TGIFImage picture;
    TChangeCounter changes(picture);
    // A cut inside a block's fixed fields raises EReadError, unlike a cut inside image data, which
    // only marks the frame damaged.
    EXPECT_EQ(MessageOf<EReadError>([&] { Load(picture, bytes); }), "Stream read error");
    EXPECT_EQ(picture.FrameCount(), 1);
    // The load fails before it can make frame 0 current.
    EXPECT_EQ(picture.CurrentIndex(), -1);
    EXPECT_EQ(changes.Count, 0);
}

INSTANTIATE_TEST_SUITE_P(Parts, CutImageBlock,
                         testing::Values(TCutCase{"InDescriptor", 6}, TCutCase{"InLocalTable", 20},
                                         TCutCase{"BeforeCodeSize", 34}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(GIFReader, SourceShorterThanTheCountIsReadError) {
    // 100 is larger than the GIF that follows, so the counted read runs out of bytes.
    TBytes bytes{100, 0, 0, 0}; // ReadData's count: 100 bytes follow; they do not
    const TBytes gif = TGIFBuilder().Start(2, 2).Frame(2, 2, TwoByTwo).Trailer().Bytes();
    bytes.insert(bytes.end(), gif.begin(), gif.end());
    TGIFImage picture;
    TByteStream stream(bytes);
    EXPECT_THROW(picture.ReadData(stream), EReadError);
    EXPECT_EQ(picture.FrameCount(), 0);

    // With the right count the same bytes load.
    bytes[0] = uint8_t(gif.size());
    TByteStream exact(bytes);
    picture.ReadData(exact);
    EXPECT_EQ(picture.FrameCount(), 1);
    // ReadData consumes exactly the counted bytes.
    EXPECT_EQ(exact.Position(), exact.Size());
}

// ---- sources that are not in memory ----

// A stream that is not in memory as far as the reader knows (a file, a pipe): it hands out at
// most 100 bytes per Read, and nothing beyond Available, while its size stays that of the
// whole file (a file cut short while it is read).
class TPlainStream : public TStream {
public:
    // The available count never exceeds the bytes held.
    TPlainStream(const TBytes& bytes, size_t available)
        : FBytes(bytes), FAvailable(int64_t(std::min(available, bytes.size()))) {}
    int64_t Read(void* buffer, int64_t count) override {
        // The count is first capped at 100 and then clamped to what remains below FAvailable. For
        // example, with FAvailable 250, FAt 200 and count 500, the cap gives 100 and the clamp
        // gives 50.
        const int64_t n = std::clamp<int64_t>(std::min<int64_t>(count, 100), 0, FAvailable - FAt);
        std::copy_n(FBytes.data() + FAt, n, static_cast<uint8_t*>(buffer));
        FAt += n;
        return n;
    }
    int64_t Write(const void*, int64_t) override { return 0; }
    // soEnd counts from the full byte count, not from FAvailable, and the new position is
    // returned.
    int64_t Seek(int64_t offset, TSeekOrigin origin) override {
        FAt = origin == soBeginning ? offset : origin == soCurrent ? FAt + offset
                                                                   : int64_t(FBytes.size()) + offset;
        return FAt;
    }
    // Reports the whole size even when fewer bytes are available; this is what makes the stream
    // look like a file cut short.
    int64_t Size() override { return int64_t(FBytes.size()); }

private:
    TBytes FBytes;
    // The read limit; bytes past it are never handed out.
    int64_t FAvailable;
    // The read position, moved by Read and Seek.
    int64_t FAt = 0;
};

// What a load ends in: the frames and their damage, each frame's pixels, or the error.
std::string LoadOutcome(TStream& stream) {
    TGIFImage picture;
    std::string outcome;
    // Any Exception yields its message alone. Two loads that fail with the same text therefore
    // compare equal even if their exception classes differ.
    try {
        picture.LoadFromStream(stream);
        // Decoding every frame lets the comparison include the pixels of later frames, not only
        // frame 0.
        picture.DecodeAll();
    } catch (const Exception& error) {
        return "error: " + error.Message();
    }
    // The outcome is the frame count, then " damaged" if the picture reports damage. Each frame
    // then adds " d" or " -" followed by the raw bytes of its surface.
    outcome = std::to_string(picture.FrameCount()) + (picture.Damaged() ? " damaged" : "");
    for (int i = 0; i < picture.FrameCount(); ++i) {
        TGIFFrame& frame = picture.FrameAt(i);
        outcome += frame.Damaged() ? " d" : " -";
        // A frame without a surface contributes only its damage mark.
        const TSurface* surface = frame.AsBitmap().Surface();
        if (surface)
            outcome.append(reinterpret_cast<const char*>(surface->Bits()),
                           size_t(surface->ImageSize()));
    }
    return outcome;
}

TBytes ThreeFrameGIF() {
    // i * 7 % 16 spreads all 16 indices over the 40x30 frame, so its compressed data spans many
    // sub-blocks and many of the 100-byte reads.
    std::vector<uint8_t> big(40 * 30);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = uint8_t(i * 7 % 16);
    // Two full-size frames surround a small 2x2 frame with further options. A comment precedes the
    // first frame and a graphic control the second, so cuts can land in every kind of block.
    return TGIFBuilder()
        .Start(40, 30, 16)
        .Comment({"first"})
        .Frame(40, 30, big, 4)
        .GraphicControl(5, 3)
        .Frame(2, 2, TwoByTwo, 2, 4, true, 5, 5)
        .Frame(40, 30, big, 4)
        .Trailer()
        .Bytes();
}

// Read through a buffer instead of being copied whole, a file gives what it gives from
// memory, cut at any point or not.
TEST(GIFReaderStream, NotInMemoryReadsAsFromMemory) {
    const TBytes gif = ThreeFrameGIF();
    // Every cut is tried through the first 40 bytes, where the header, screen and table lie; after
    // that, every 37th byte.
    for (size_t cut = 0; cut <= gif.size(); cut += (cut < 40 ? 1 : 37)) {
        const TBytes kept(gif.begin(), gif.begin() + long(cut));
        TByteStream memory(kept);
        // All kept bytes are available here, so the only difference from the memory stream is the
        // 100-byte pieces.
        TPlainStream plain(kept, kept.size());
        EXPECT_EQ(LoadOutcome(plain), LoadOutcome(memory)) << "cut at " << cut;
    }
}

// A file that shrinks while it is read (its size still says more) gives what the shorter
// file gives, or an error; never anything worse.
TEST(GIFReaderStream, FileCutWhileReadEndsLikeTheShorterFileOrInAnError) {
    const TBytes gif = ThreeFrameGIF();
    for (size_t cut = 0; cut < gif.size(); cut += 13) {
        const TBytes kept(gif.begin(), gif.begin() + long(cut));
        TByteStream shorter(kept);
        // The full GIF is given but only cut bytes are available, so Size claims more than can be
        // read.
        TPlainStream shrinking(gif, cut);
        const std::string outcome = LoadOutcome(shrinking);
        // rfind with position 0 tests for the "error: " prefix; an error is accepted, and any
        // other outcome must match the shorter file's.
        if (outcome.rfind("error: ", 0) != 0) {
            EXPECT_EQ(outcome, LoadOutcome(shorter)) << "cut at " << cut;
        }
    }
}

TEST(GIFReader, FirstFrameThatCannotBeDecodedFailsTheLoadAndIsRemoved) {
    // No global table and no local one: the first frame has no colours.
    const TBytes bytes = TGIFBuilder()
                             .Header()
                             .Screen(2, 2)
                             .Frame(2, 2, TwoByTwo)
                             .Frame(2, 2, TwoByTwo, 2, 4)
                             .Trailer()
                             .Bytes();
    TGIFImage picture;
    TChangeCounter changes(picture);
    EXPECT_EQ(MessageOf<EInvalidGraphicOperation>([&] { Load(picture, bytes); }),
              "Wrong number of colors; must be a power of 2");
    // The one remaining frame has local colours, so it is the second frame; the undecodable first
    // one was removed.
    EXPECT_EQ(picture.FrameCount(), 1);
    EXPECT_EQ(picture.CurrentIndex(), 0);
    // The failed load fires no change notification.
    EXPECT_EQ(changes.Count, 0);
    EXPECT_TRUE(picture.FrameAt(0).LocalColors());

    // Without decoding the first frame, the same stream reads without an error.
    TByteStream stream(bytes);
    // The false third argument skips decoding frame 0, so the colourless frame is kept and the
    // load succeeds with both frames.
    picture.ReadStream(int64_t(bytes.size()), stream, false);
    EXPECT_EQ(picture.FrameCount(), 2);
    EXPECT_EQ(changes.Count, 1);
}

// ---- extensions ----

struct TGraphicControlCase {
    // Becomes the case's test name.
    const char* Name;
    // Extension bytes placed between the screen and the frame.
    TBytes Extensions;
    // The delay in milliseconds: the extension's value times 10.
    uint16_t DelayMs;
    // clNone when the frame has no transparent colour.
    TColor TransColor;
    uint8_t Disposal;
};

class GraphicControl : public testing::TestWithParam<TGraphicControlCase> {};

TEST_P(GraphicControl, GivesDelayTransparencyAndDisposal) {
    const TGraphicControlCase& c = GetParam();
    TGIFImage picture;
    Load(picture,
         TGIFBuilder().Start(2, 2).Raw(c.Extensions).Frame(2, 2, TwoByTwo).Trailer().Bytes());
    ASSERT_EQ(picture.FrameCount(), 1);
    const TGIFFrame& frame = picture.FrameAt(0);
    EXPECT_EQ(frame.DelayMs(), c.DelayMs);
    EXPECT_EQ(frame.TransColor(), c.TransColor);
    EXPECT_EQ(frame.Disposal(), c.Disposal);
    // The picture's back colour follows the frame's transparent colour.
    EXPECT_EQ(picture.BackColor(), c.TransColor);
}

// An index of 4 falls outside the 4 colours, so there is no transparency. With two extensions, the
// larger delay 50 gives 500 ms, while transparency and disposal come from the last one. 6554 gives
// 65540 ms, which keeps its low 16 bits: 65540 - 65536 = 4. A plain-text extension drops the
// pending graphic control, but one after it applies: 3 gives 30.
INSTANTIATE_TEST_SUITE_P(
    Extensions, GraphicControl,
    testing::Values(
        TGraphicControlCase{"None", {}, 0, clNone, 0},
        TGraphicControlCase{"Delay7", TGIFBuilder().GraphicControl(7).Bytes(), 70, clNone, 0},
        TGraphicControlCase{"Transparent", TGIFBuilder().GraphicControl(0, 3, 2).Bytes(), 0,
                            TestColor(3), 2},
        TGraphicControlCase{"IndexOutsideTable", TGIFBuilder().GraphicControl(0, 4).Bytes(), 0,
                            clNone, 0},
        TGraphicControlCase{"TwoExtensionsLargestDelayLastTransparency",
                            TGIFBuilder().GraphicControl(50, 1, 1).GraphicControl(20, 2, 3).Bytes(),
                            500, TestColor(2), 3},
        TGraphicControlCase{"LaterWithoutTransparencyClearsIt",
                            TGIFBuilder().GraphicControl(1, 1).GraphicControl(1).Bytes(), 10,
                            clNone, 0},
        TGraphicControlCase{"LongDelayKeepsLow16Bits", TGIFBuilder().GraphicControl(6554).Bytes(),
                            uint16_t(65540), clNone, 0},
        TGraphicControlCase{"PlainTextDropsThePending",
                            TGIFBuilder().GraphicControl(9, 1, 2).PlainText({"hi"}).Bytes(), 0,
                            clNone, 0},
        TGraphicControlCase{
            "PlainTextThenNew",
            TGIFBuilder().GraphicControl(9, 1).PlainText({"hi"}).GraphicControl(3).Bytes(), 30,
            clNone, 0}),
    [](const auto& info) { return std::string(info.param.Name); });

// Becomes the case's test name.
struct TLoopCase {
    const char* Name;
    TBytes Extensions;
    bool Loops;
    // 1 when no loop extension was accepted.
    uint16_t LoopCount;
};

class LoopExtension : public testing::TestWithParam<TLoopCase> {};

TEST_P(LoopExtension, SetsLoopsAndCount) {
    const TLoopCase& c = GetParam();
    TGIFImage picture;
    Load(picture,
         TGIFBuilder().Start(2, 2).Raw(c.Extensions).Frame(2, 2, TwoByTwo).Trailer().Bytes());
    EXPECT_EQ(picture.Loops(), c.Loops);
    EXPECT_EQ(picture.LoopCount(), c.LoopCount);
    // Application extensions are not kept with the frame.
    EXPECT_EQ(picture.FrameAt(0).ExtensionList(), nullptr);
}

// A count of 0 loops forever. 65535 is capped at 30000. The ANIMEXTS1.0 identifier is read like
// NETSCAPE2.0, and the last extension wins. These are ignored: another identifier, a sub-block
// whose first byte is not 1, a 2-byte sub-block, and no sub-block at all.
INSTANTIATE_TEST_SUITE_P(
    Extensions, LoopExtension,
    testing::Values(
        TLoopCase{"None", {}, false, 1},
        TLoopCase{"Forever", TGIFBuilder().Loop(0).Bytes(), true, 0},
        TLoopCase{"Capped", TGIFBuilder().Loop(65535).Bytes(), true, 30000},
        TLoopCase{"Animexts", TGIFBuilder().Loop(3, "ANIMEXTS1.0").Bytes(), true, 3},
        TLoopCase{"LastWins", TGIFBuilder().Loop(3).Loop(4).Bytes(), true, 4},
        TLoopCase{"OtherApplication", TGIFBuilder().Loop(3, "XMP DataXMP").Bytes(), false, 1},
        TLoopCase{"NotSubBlockOne",
                  TGIFBuilder().Application("NETSCAPE2.0", {std::string{2, 5, 0}}).Bytes(), false,
                  1},
        TLoopCase{"ShortSubBlock",
                  TGIFBuilder().Application("NETSCAPE2.0", {std::string{1, 5}}).Bytes(), false, 1},
        TLoopCase{"NoSubBlock", TGIFBuilder().Application("NETSCAPE2.0", {}).Bytes(), false, 1},
        // The identifier is compared over the block size's count of bytes.
        TLoopCase{"ShortBlockSize",
                  TGIFBuilder().Application("NETSCAPE", {std::string{1, 7, 0}}, 8).Bytes(), true,
                  7}),
    [](const auto& info) { return std::string(info.param.Name); });

// The extensions before an image are kept in stream order on that frame. The graphic control is
// stored without sub-blocks.
TEST(GIFReader, CommentsBeforeAnImageBelongToThatFrame) {
    TGIFImage picture;
    Load(picture, TGIFBuilder()
                      .Start(2, 2)
                      .Comment({"first", "second"})
                      .GraphicControl(1)
                      .Frame(2, 2, TwoByTwo)
                      .Frame(2, 2, TwoByTwo)
                      .Trailer()
                      .Bytes());
    ASSERT_EQ(picture.FrameCount(), 2);
    const TExtensionList* extensions = picture.FrameAt(0).ExtensionList();
    ASSERT_NE(extensions, nullptr);
    ASSERT_EQ(extensions->size(), 2u);
    EXPECT_EQ((*extensions)[0]->FBlockKind, ekComment);
    EXPECT_EQ((*extensions)[1]->FBlockKind, ekGraphicControl);
    EXPECT_EQ((*extensions)[1]->FSubBlocks, nullptr);
    EXPECT_EQ(picture.FrameAt(0).FrameComment(), (TStringList{"first", "second"}));
    EXPECT_TRUE(picture.PictureComment().empty());
    EXPECT_EQ(picture.FrameAt(1).ExtensionList(), nullptr);
}

// The comment extensions after the last image are joined, with a "\r\n\r\n" entry between separate
// extensions. The graphic control between them has no frame to attach to, and no frame is added.
TEST(GIFReader, CommentsAfterTheLastImageBecomeThePictureComment) {
    TGIFImage picture;
    Load(picture, TGIFBuilder()
                      .Start(2, 2)
                      .Frame(2, 2, TwoByTwo)
                      .Comment({"one", "two"})
                      .GraphicControl(4)
                      .Comment({"three"})
                      .Trailer()
                      .Bytes());
    EXPECT_EQ(picture.PictureComment(), (TStringList{"one", "two", "\r\n\r\n", "three"}));
    EXPECT_EQ(picture.FrameCount(), 1);
}

// Comments after the last frame do not let the stray byte end the read quietly, unlike a stray
// byte right after image data.
TEST(GIFReader, TrailingCommentsBeforeAStrayByteStillFail) {
    TGIFImage picture;
    const TBytes bytes =
        TGIFBuilder().Start(2, 2).Frame(2, 2, TwoByTwo).Comment({"c"}).Raw({0x55, 0x3B}).Bytes();
    EXPECT_EQ(MessageOf<EInvalidGraphicOperation>([&] { Load(picture, bytes); }),
              "Stream read error");
}

// 0x21 0xFE opens a comment extension. Its length byte says 10, but only "abc" follows before the
// stream ends.
TEST(GIFReader, ExtensionCutShortKeepsWhatIsThere) {
    // A comment whose block says 10 bytes and has 3; then the stream ends.
    TGIFImage picture;
    Load(picture,
         TGIFBuilder().Start(2, 2).Frame(2, 2, TwoByTwo).Raw({0x21, 0xFE, 10}).Text("abc").Bytes());
    EXPECT_EQ(picture.PictureComment(), (TStringList{"abc"}));
}

// ---- files and the picture registry ----

TEST(GIFReader, LoadsFromFilesDirectlyAndThroughThePictureRegistry) {
    // A 3x2 frame whose pixels cycle through 4 colours, with minimum code size 2.
    const TBytes bytes = CountingGIF(3, 2, 4);
    const std::string fileName = testing::TempDir() + "velcor-reader-test.GIF";
    {
        // The file is closed at the end of this scope, before it is loaded back.
        std::ofstream file(fileName, std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    TGIFImage picture;
    picture.LoadFromFile(fileName);
    EXPECT_EQ(picture.Width(), 3);

    TPicture container;
    // The registry load finds the GIF class despite the upper-case extension.
    container.LoadFromFile(fileName);
    // The container's graphic must be a TGIFImage for the checks below.
    auto* loaded = dynamic_cast<TGIFImage*>(container.Graphic());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->FrameCount(), 1);
    EXPECT_EQ(container.Width(), 3);
    std::remove(fileName.c_str());
}

} // namespace
