// The LZW decoder on its own: compressed payloads in, colour indices out.
#include "gif/LZWDecoder.h"
#include "gif/GIFBuilder.h"
#include "gif/ReferenceDecoder.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Stream.h"

#include <gtest/gtest.h>

#include <random>

namespace {

struct TDecoded {
    std::vector<uint8_t> Indices; // top row first, one byte per pixel
    bool Damaged = false;
};

int64_t RowBytesOf(int width, int bits) {
    return ((int64_t(bits) * width + 31) / 32) * 4;
}

uint8_t IndexAt(const std::vector<uint8_t>& buffer, int width, int height, int bits, int x, int y) {
    const uint8_t* row = buffer.data() + (height - 1 - y) * RowBytesOf(width, bits);
    switch (bits) {
    case 8:
        return row[x];
    case 4:
        return x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 15;
    default:
        return row[x / 8] >> (7 - x % 8) & 1;
    }
}

struct TDecodeCall {
    int Width = 0;
    int Height = 0;
    int Bits = 8;
    int ColorBits = 8;
    bool Interlaced = false;
    TLZWProgress Progress = {};
};

// Decodes codeStream (minimum code size byte and sub-blocks) into a buffer and returns the
// buffer as it is (bottom-up rows).
std::vector<uint8_t> DecodeBuffer(const TBytes& codeStream, const TDecodeCall& call,
                                  bool& damaged) {
    TMemoryStream stream;
    stream.WriteBuffer(codeStream.data(), int64_t(codeStream.size()));
    stream.SetPosition(0);
    std::vector<uint8_t> buffer(size_t(RowBytesOf(call.Width, call.Bits) * call.Height), 0);
    const TLZWTarget target{buffer.data(), call.Width,     call.Height,
                            call.Bits,     call.ColorBits, call.Interlaced};
    damaged = DecodeFrame(stream, target, call.Progress).Damaged;
    return buffer;
}

TDecoded Decode(const TBytes& codeStream, const TDecodeCall& call) {
    TDecoded decoded;
    const auto buffer = DecodeBuffer(codeStream, call, decoded.Damaged);
    for (int y = 0; y < call.Height; ++y)
        for (int x = 0; x < call.Width; ++x)
            decoded.Indices.push_back(IndexAt(buffer, call.Width, call.Height, call.Bits, x, y));
    return decoded;
}

TDecoded DecodeCodes(int minCodeSize, const TCodeWriter& codes, const TDecodeCall& call) {
    return Decode(ImageData(minCodeSize, codes.Bytes()), call);
}

std::vector<uint8_t> RandomIndices(size_t count, int colors, int runLength, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> indices;
    while (indices.size() < count) {
        const auto value = uint8_t(random() % uint32_t(colors));
        const size_t run = 1 + random() % uint32_t(runLength);
        for (size_t i = 0; i < run && indices.size() < count; ++i)
            indices.push_back(value);
    }
    return indices;
}

// ---- round trips through the test encoder ----

struct TRoundTrip {
    const char* Name;
    int Width, Height, ColorBits, RunLength;
};

class LZWRoundTrip : public testing::TestWithParam<TRoundTrip> {};

TEST_P(LZWRoundTrip, DecodesWhatWasEncoded) {
    const TRoundTrip& c = GetParam();
    const int bits = c.ColorBits == 1 ? 1 : c.ColorBits <= 4 ? 4 : 8;
    const int minCodeSize = std::max(2, c.ColorBits);
    const auto indices =
        RandomIndices(size_t(c.Width) * c.Height, 1 << c.ColorBits, c.RunLength, 7);
    for (size_t blockSize : {size_t(255), size_t(1), size_t(7)}) {
        const TDecoded decoded =
            Decode(ImageData(minCodeSize, EncodeLZW(indices, minCodeSize), blockSize),
                   {c.Width, c.Height, bits, c.ColorBits});
        EXPECT_FALSE(decoded.Damaged) << "block size " << blockSize;
        EXPECT_EQ(decoded.Indices, indices) << "block size " << blockSize;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, LZWRoundTrip,
    testing::Values(TRoundTrip{"OneBitOddWidth", 9, 7, 1, 3}, TRoundTrip{"TwoBits", 33, 5, 2, 2},
                    TRoundTrip{"FourBitsOddWidth", 3, 11, 4, 1},
                    TRoundTrip{"FiveBitsIn8", 20, 20, 5, 4},
                    // Noise fills the table at 12 bits many times over: clear codes at 4096.
                    TRoundTrip{"NoiseFullTables", 200, 100, 8, 1},
                    // Long runs make long chains.
                    TRoundTrip{"LongRuns", 257, 130, 8, 3000},
                    TRoundTrip{"SingleColumn", 1, 300, 3, 5}),
    [](const auto& info) { return std::string(info.param.Name); });

// ---- interlacing ----

TEST(NextInterlacedRow, FollowsTheFourPasses) {
    for (int height = 1; height <= 40; ++height) {
        std::vector<int> order{0};
        uint32_t pass = 0;
        for (int row = 0; (row = NextInterlacedRow(row, height, pass)) < height;)
            order.push_back(row);
        EXPECT_EQ(order, InterlacedRowOrder(height)) << "height " << height;
    }
}

struct TInterlaceCase {
    int Height;
    std::vector<int> Order; // image rows in the order they arrive
};

class InterlacedFrame : public testing::TestWithParam<TInterlaceCase> {};

TEST_P(InterlacedFrame, FillsEveryRowOnceInPassOrder) {
    const TInterlaceCase& c = GetParam();
    // Row k of the data holds the value k + 1 in each of its 3 pixels.
    std::vector<uint8_t> stored;
    for (int k = 0; k < c.Height; ++k)
        stored.insert(stored.end(), 3, uint8_t(k + 1));
    const TDecoded decoded = Decode(ImageData(4, EncodeLZW(stored, 4)), {3, c.Height, 4, 4, true});
    EXPECT_FALSE(decoded.Damaged);
    for (int k = 0; k < c.Height; ++k)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(decoded.Indices[size_t(c.Order[size_t(k)] * 3 + x)], k + 1)
                << "data row " << k;
}

INSTANTIATE_TEST_SUITE_P(
    Heights, InterlacedFrame,
    testing::Values(TInterlaceCase{1, {0}}, TInterlaceCase{2, {0, 1}}, TInterlaceCase{3, {0, 2, 1}},
                    TInterlaceCase{4, {0, 2, 1, 3}}, TInterlaceCase{5, {0, 4, 2, 1, 3}}),
    [](const auto& info) { return "Height" + std::to_string(info.param.Height); });

TEST(InterlacedFrame, LargeFrameMatchesSequentialStorage) {
    const int width = 37, height = 45;
    const auto picture = RandomIndices(size_t(width) * height, 256, 6, 3);
    std::vector<uint8_t> stored;
    for (int row : InterlacedRowOrder(height))
        stored.insert(stored.end(), picture.begin() + row * width,
                      picture.begin() + (row + 1) * width);
    const TDecoded decoded =
        Decode(ImageData(8, EncodeLZW(stored, 8)), {width, height, 8, 8, true});
    EXPECT_FALSE(decoded.Damaged);
    EXPECT_EQ(decoded.Indices, picture);
}

// ---- the code stream's odd places ----

// Clear codes back to back act as one, and an end code right after a clear code ends the
// frame like any end code; neither is a pixel.
struct TClearCodeCase {
    const char* Name;
    std::vector<int> Codes; // minimum code size 2: clear 4, end 5
    int Width;
    int Height;
    std::vector<uint8_t> Expected;
};

class ClearCodes : public testing::TestWithParam<TClearCodeCase> {};

TEST_P(ClearCodes, DecodeWithoutDamage) {
    const TClearCodeCase& row = GetParam();
    TCodeWriter codes(2);
    for (int code : row.Codes)
        codes.Put(code);
    const TDecoded decoded = DecodeCodes(2, codes, {row.Width, row.Height, 8, 2});
    EXPECT_EQ(decoded.Indices, row.Expected);
    EXPECT_FALSE(decoded.Damaged);
    const TBytes data = ImageData(2, codes.Bytes());
    bool damaged = false;
    EXPECT_EQ(TReferenceDecoder::Decode(data, row.Width, row.Height, 8, false, 2).Pixels,
              DecodeBuffer(data, {row.Width, row.Height, 8, 2}, damaged));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ClearCodes,
    testing::Values(
        TClearCodeCase{"TwoAtTheStartAndEndCodesAfterClears",
                       {4, 4, 1, 2, 6, 4, 3, 4, 5},
                       4,
                       3,
                       {1, 2, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0}},
        TClearCodeCase{"EndRightAfterClearEndsTheFrame", {4, 1, 4, 5}, 2, 1, {1, 0}},
        TClearCodeCase{"EndAsTheFirstCodeAfterTheLeadingClear", {4, 5, 1, 2}, 2, 1, {0, 0}},
        TClearCodeCase{"ThreeInARow", {4, 4, 4, 1, 2, 3, 5}, 3, 1, {1, 2, 3}},
        // 1 after the run makes no entry, so 6 is the next free code: 1 and its first index.
        TClearCodeCase{"CodeAfterTheRunMakesNoEntry", {4, 4, 1, 6, 5}, 3, 1, {1, 1, 1}},
        TClearCodeCase{"RunInTheMiddle", {4, 1, 2, 4, 4, 4, 3, 6, 5}, 5, 1, {1, 2, 3, 3, 3}}),
    [](const testing::TestParamInfo<TClearCodeCase>& info) { return info.param.Name; });

TEST(LZWCodes, CodeEqualToNextFreeIsPreviousStringPlusItsFirstIndex) {
    TCodeWriter codes(2); // first free code 6
    codes.Put({4, 1, 6, 5});
    EXPECT_EQ(DecodeCodes(2, codes, {3, 1, 8, 8}).Indices, (std::vector<uint8_t>{1, 1, 1}));
}

TEST(LZWCodes, CodeFarBeyondTheTableDecodesLikeTheNextFreeCode) {
    TCodeWriter codes(8); // width 9, first free code 258
    codes.Put({256, 7, 3, 500, 5, 257});
    // 7; 3 (entry 258 = 7,3); 500 = "3" + first of "3" (entry 259 = 3,3); 5 (entry 260).
    EXPECT_EQ(DecodeCodes(8, codes, {5, 1, 8, 8}).Indices, (std::vector<uint8_t>{7, 3, 3, 3, 5}));
}

TEST(LZWCodes, StreamWithoutLeadingClearStartsAsIfItHadOne) {
    TCodeWriter codes(2);
    // 3 is one pixel and makes no entry; 6 is then the next free code: 3 and its first index.
    codes.Put({3, 6, 5});
    EXPECT_EQ(DecodeCodes(2, codes, {3, 1, 8, 8}).Indices, (std::vector<uint8_t>{3, 3, 3}));
    // Encoded without the leading clear code, a picture still comes out whole.
    const auto indices = RandomIndices(900, 16, 3, 5);
    const TDecoded decoded = Decode(ImageData(4, EncodeLZW(indices, 4, false)), {30, 30, 4, 4});
    EXPECT_FALSE(decoded.Damaged);
    EXPECT_EQ(decoded.Indices, indices);
}

TEST(LZWCodes, FullTableAtTwelveBitsAddsNothingUntilClear) {
    const int minCodeSize = 2;
    TCodeWriter codes(minCodeSize);
    codes.Put(4).Put(1);
    // Root codes until the table is full: 4096 - 6 entries, the last at code 4095.
    std::vector<uint8_t> expected{1};
    while (codes.NextFree() < 4096 || codes.Width() < 12) {
        codes.Put(2);
        expected.push_back(2);
    }
    ASSERT_EQ(codes.Width(), 12);
    // Entry 4095 is (2, 2). More codes stay at 12 bits and make no entries.
    codes.Put({4095, 3, 4095});
    expected.insert(expected.end(), {2, 2, 3, 2, 2});
    // After a clear code, the width is 3 again.
    codes.Put({4, 1, 6});
    expected.insert(expected.end(), {1, 1, 1});
    codes.Put(5);
    const TDecoded decoded = DecodeCodes(minCodeSize, codes, {int(expected.size()), 1, 8, 2});
    EXPECT_FALSE(decoded.Damaged);
    EXPECT_EQ(decoded.Indices, expected);
}

TEST(LZWCodes, MinimumCodeSizeBelowColorBitsLooksUpTableCodes) {
    // A 256-colour frame with minimum code size 4: code 16 is the clear code, 18 the first
    // table entry, even though index 18 exists in the colour table.
    TCodeWriter codes(4);
    codes.Put({16, 200 & 15, 9, 18, 17});
    EXPECT_EQ(DecodeCodes(4, codes, {4, 1, 8, 8}).Indices, (std::vector<uint8_t>{8, 9, 8, 9}));
}

TEST(LZWCodes, IndicesAreMaskedToTheColorBits) {
    TCodeWriter codes(8);
    codes.Put({256, 255, 6, 257});
    // Two colours: every index keeps its lowest bit only.
    EXPECT_EQ(DecodeCodes(8, codes, {2, 1, 8, 1}).Indices, (std::vector<uint8_t>{1, 0}));
}

TEST(LZWCodes, CodesAfterTheLastRowAndDataAfterTheEndAreIgnored) {
    TCodeWriter codes(2);
    codes.Put({4, 1, 2, 3, 3, 3}); // one code more than pixels, then more
    TBytes data = ImageData(2, codes.Bytes());
    data.insert(data.end(), {5, 1, 2, 3, 4, 5}); // a stray block after the terminator
    const TDecoded decoded = Decode(data, {3, 1, 8, 2});
    EXPECT_EQ(decoded.Indices, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_FALSE(decoded.Damaged);

    TCodeWriter ended(2);
    ended.Put({4, 1, 5, 2, 2});
    EXPECT_EQ(DecodeCodes(2, ended, {3, 1, 8, 2}).Indices, (std::vector<uint8_t>{1, 0, 0}));
}

// ---- damage ----

class BadMinimumCodeSize : public testing::TestWithParam<int> {};

TEST_P(BadMinimumCodeSize, MarksDamagedAndKeepsOnlyPixelsAfterClearCodes) {
    const int stored = GetParam();
    const int taken = stored < 2 ? 2 : 9;
    TCodeWriter codes(taken);
    const int clear = codes.Clear();
    codes.Put({clear, 1, clear, 2, 3, 3, 3});
    const TDecoded decoded = Decode(ImageData(stored, codes.Bytes()), {6, 1, 8, 2});
    EXPECT_TRUE(decoded.Damaged);
    EXPECT_EQ(decoded.Indices, (std::vector<uint8_t>{1, 2, 0, 0, 0, 0}));
}

INSTANTIATE_TEST_SUITE_P(Sizes, BadMinimumCodeSize, testing::Values(0, 1, 10, 11, 255));

TEST(LZWDamage, DataEndingBeforeTheLastRowMarksDamagedWithoutError) {
    const auto indices = RandomIndices(400, 16, 3, 11);
    TBytes payload = EncodeLZW(indices, 4);
    payload.resize(payload.size() / 2);
    const TDecoded decoded = Decode(ImageData(4, payload), {20, 20, 4, 4});
    EXPECT_TRUE(decoded.Damaged);
    // What was decoded is right; the rest is index 0.
    size_t good = 0;
    while (good < indices.size() && decoded.Indices[good] == indices[good])
        ++good;
    EXPECT_GT(good, 100u);
    for (size_t i = good; i < indices.size(); ++i)
        EXPECT_EQ(decoded.Indices[i], 0) << i;
}

TEST(LZWDamage, LastRowCompleteWithoutEndCodeIsNotDamaged) {
    TCodeWriter codes(2);
    codes.Put({4, 1, 2, 3}); // no end code: one more code is read and the data has none
    const TDecoded decoded = DecodeCodes(2, codes, {3, 1, 8, 2});
    EXPECT_FALSE(decoded.Damaged);
    EXPECT_EQ(decoded.Indices, (std::vector<uint8_t>{1, 2, 3}));
}

TEST(LZWDamage, NoDataAtAllIsDamaged) {
    EXPECT_TRUE(Decode({2}, {2, 2, 8, 2}).Damaged);
    EXPECT_TRUE(Decode({2, 0}, {2, 2, 8, 2}).Damaged);
}

TEST(LZWDamage, LoopingChainMarksDamagedAndStops) {
    TCodeWriter codes(2);
    // 7 after the clear code is one pixel; 6 is then beyond the table and makes entry 6 with
    // prefix 7; 0 makes entry 7 with prefix 6. Code 7 now walks 7, 6, 7, 6, ...
    codes.Put({4, 7, 6, 0, 7, 1, 1});
    const TDecoded decoded = DecodeCodes(2, codes, {8, 1, 8, 2});
    EXPECT_TRUE(decoded.Damaged);
    // 7 (as 3); 6 = the chain of 7 (the empty entry 7: 0, 0) and the first index 3; 0; then
    // nothing more.
    EXPECT_EQ(decoded.Indices, (std::vector<uint8_t>{3, 0, 0, 3, 0, 0, 0, 0}));
}

TEST(LZWDamage, MissingCodeSizeOrShortSubBlockIsReadError) {
    EXPECT_THROW(Decode({}, {2, 2, 8, 2}), EReadError);
    TCodeWriter codes(2);
    codes.Put({4, 1, 2, 3, 1, 2, 3, 1});
    TBytes data{2, 10}; // a block that says 10 bytes
    data.insert(data.end(), codes.Bytes().begin(), codes.Bytes().end());
    EXPECT_THROW(Decode(data, {8, 1, 8, 2}), EReadError);
    // The cut block is not needed when the frame is done before it.
    TCodeWriter early(2);
    early.Put({4, 1, 2});
    TBytes enough = ImageData(2, early.Bytes(), 255, false);
    enough.insert(enough.end(), {9, 1});
    EXPECT_FALSE(Decode(enough, {1, 1, 8, 2}).Damaged);
}

// ---- buffer layout ----

TEST(LZWLayout, PixelsLandWhereTheBitmapExpectsThem) {
    TCodeWriter oneBit(2);
    oneBit.Put({4, 1, 0, 0, 0, 0, 0, 0, 0, 1, 5}); // width 9: pixels 0 and 8 set
    bool damaged = false;
    const auto buffer1 = DecodeBuffer(ImageData(2, oneBit.Bytes()), {9, 1, 1, 1}, damaged);
    EXPECT_EQ(buffer1, (std::vector<uint8_t>{0x80, 0x80, 0, 0}));

    TCodeWriter fourBit(4);
    fourBit.Put({16, 1, 2, 3, 17}); // width 3: the third pixel in byte 1's high half
    const auto buffer4 = DecodeBuffer(ImageData(4, fourBit.Bytes()), {3, 1, 4, 4}, damaged);
    EXPECT_EQ(buffer4, (std::vector<uint8_t>{0x12, 0x30, 0, 0}));

    // Rows are stored bottom-up.
    TCodeWriter rows(2);
    rows.Put({4, 1, 2, 5});
    const auto buffer8 = DecodeBuffer(ImageData(2, rows.Bytes()), {1, 2, 8, 2}, damaged);
    EXPECT_EQ(buffer8, (std::vector<uint8_t>{2, 0, 0, 0, 1, 0, 0, 0}));
}

TEST(LZWLayout, PartialLastRowKeepsItsPackedPixels) {
    TCodeWriter codes(2);
    codes.Put({4, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}); // row 0 complete, 3 pixels of row 1
    const TDecoded decoded = DecodeCodes(2, codes, {8, 2, 1, 1});
    EXPECT_TRUE(decoded.Damaged);
    EXPECT_EQ(decoded.Indices,
              (std::vector<uint8_t>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0}));
}

TEST(LZWLayout, WidthZeroStoresNothingAndEndsAfterHeightCodes) {
    TCodeWriter codes(2);
    codes.Put({4, 1, 2, 3}); // three pixels: three rows of a zero-width frame
    bool damaged = false;
    DecodeBuffer(ImageData(2, codes.Bytes()), {0, 3, 8, 2}, damaged);
    EXPECT_FALSE(damaged);
    DecodeBuffer(ImageData(2, codes.Bytes()), {0, 5, 8, 2}, damaged);
    EXPECT_TRUE(damaged);
}

// ---- progress ----

struct TProgressEvent {
    TProgressStage Stage;
    int Percent;
    std::string Message;
};
std::vector<TProgressEvent> events;
int abortAfterRunning = -1;

void RecordProgress(TProgressStage stage, uint8_t percent, const std::string& message) {
    events.push_back({stage, percent, message});
    if (stage == psRunning && abortAfterRunning >= 0 && --abortAfterRunning < 0)
        RaiseAbort();
}

TEST(LZWProgress, ReportsAfterEveryCodeWithHowFarTheStreamWasRead) {
    events.clear();
    abortAfterRunning = -1;
    TCodeWriter codes(2);
    codes.Put({4, 1, 2, 3, 1, 2, 3, 1, 2, 5});
    // 36 bits in sub-blocks of 2 bytes: the size byte, blocks ending at 4, 7 and 9 (the last
    // of one byte), and the terminator: 10 bytes.
    const TBytes data = ImageData(2, codes.Bytes(), 2);
    ASSERT_EQ(data.size(), 10u);
    TDecodeCall call{8, 1, 8, 2};
    call.Progress = RecordProgress;
    Decode(data, call);
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front().Stage, psStarting);
    EXPECT_EQ(events.back().Stage, psEnding);
    EXPECT_EQ(events.back().Percent, 100);
    // Codes read in the loop: all but the clear code and the one right after it.
    std::vector<int> running;
    for (const auto& event : events)
        if (event.Stage == psRunning)
            running.push_back(event.Percent);
    // Codes 2 and 3 (3 bits) and 1 (4 bits) end within the first block's 16 bits; 2, 3, 1, 2
    // within the second's; the end code in the third.
    EXPECT_EQ(running, (std::vector<int>{40, 40, 40, 70, 70, 70, 70, 90}));
}

TEST(LZWProgress, AbortFromTheHandlerPropagatesAndEndsWithItsMessage) {
    events.clear();
    abortAfterRunning = 1;
    TCodeWriter codes(2);
    codes.Put({4, 1, 2, 3, 1, 2, 3, 1, 2, 5});
    TDecodeCall call{8, 1, 8, 2};
    call.Progress = RecordProgress;
    EXPECT_THROW(Decode(ImageData(2, codes.Bytes()), call), EAbort);
    abortAfterRunning = -1;
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().Stage, psEnding);
    EXPECT_EQ(events.back().Percent, 0);
    EXPECT_EQ(events.back().Message, "Operation aborted");
}

TEST(LZWProgress, ReadErrorEndsWithItsMessage) {
    events.clear();
    TDecodeCall call{8, 1, 8, 2};
    call.Progress = RecordProgress;
    EXPECT_THROW(Decode({}, call), EReadError);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].Stage, psEnding);
    EXPECT_EQ(events[1].Message, "Stream read error");
}

// ---- the decoder against the plain reference, on random code streams ----

struct TRandomStream {
    TBytes CodeStream;
    int Width, Height, Bits, ColorBits;
    bool Interlaced;
};

TRandomStream MakeRandomStream(std::mt19937& random, bool large) {
    auto pick = [&](int n) { return int(random() % uint32_t(n)); };
    static const int oddSizes[] = {0, 1, 10, 11, 12, 255};
    const int stored = pick(5) == 0 ? oddSizes[pick(6)] : 2 + pick(7);
    const int taken = stored < 2 ? 2 : stored > 9 ? 9 : stored;
    TCodeWriter writer(taken);
    const int clear = writer.Clear();
    if (pick(4) != 0)
        writer.Put(clear);
    const int codes = large ? 3000 + pick(4000) : pick(120);
    for (int i = 0; i < codes; ++i) {
        const int r = pick(1000);
        const int top = (1 << writer.Width()) - 1;
        if (r < 15)
            writer.Put(clear);
        else if (r < 18)
            writer.Put(writer.End());
        else if (r < 500)
            writer.Put(pick(clear));
        else if (r < 800)
            writer.Put(std::min(top, clear + 2 + pick(std::max(1, writer.NextFree() - clear - 1))));
        else if (r < 900)
            writer.Put(pick(top + 1));
        else if (r < 920)
            writer.PutBits(uint32_t(random()), 1 + pick(12));
        else
            writer.Put(std::min(top, writer.NextFree()));
    }
    TRandomStream stream;
    stream.CodeStream = ImageData(stored, writer.Bytes(), size_t(1 + pick(255)), pick(3) != 0);
    if (pick(8) == 0)
        stream.CodeStream.resize(size_t(pick(int(stream.CodeStream.size()) + 1)));
    stream.Width = large ? 60 + pick(80) : pick(18);
    stream.Height = large ? 40 + pick(40) : pick(18);
    stream.ColorBits = 1 + pick(8);
    stream.Bits = stream.ColorBits == 1 ? (pick(2) ? 1 : 8) : stream.ColorBits <= 4 ? 4 : 8;
    stream.Interlaced = pick(3) == 0;
    return stream;
}

std::vector<int> runningPercents;

void RecordPercent(TProgressStage stage, uint8_t percent, const std::string&) {
    if (stage == psRunning)
        runningPercents.push_back(percent);
}

TEST(LZWReference, LongStreamsAcrossManySubBlocks) {
    // Noise at 8 bits: some 300 KB of codes in sub-blocks of every length, with empty blocks
    // in between, cut short in the last block or not.
    std::mt19937 random(4);
    const int width = 600, height = 500;
    const auto indices = RandomIndices(size_t(width) * height, 256, 2, 9);
    const TBytes payload = EncodeLZW(indices, 8);
    for (int variant = 0; variant < 3; ++variant) {
        TBytes data{8};
        std::vector<size_t> blockStarts;
        for (size_t at = 0; at < payload.size();) {
            blockStarts.push_back(data.size());
            if (random() % 50 == 0)
                data.push_back(0);
            const size_t length = std::min<size_t>(1 + random() % 255, payload.size() - at);
            data.push_back(uint8_t(length));
            data.insert(data.end(), payload.begin() + long(at),
                        payload.begin() + long(at + length));
            at += length;
        }
        if (variant == 1)
            data.resize(data.size() - 40); // cut inside a sub-block: a read error at the end
        if (variant == 2)                  // ends after a whole block half way: damaged, no error
            data.resize(blockStarts[blockStarts.size() / 2]);
        const TReferenceResult expected =
            TReferenceDecoder::Decode(data, width, height, 8, false, 8);
        runningPercents.clear();
        TDecodeCall call{width, height, 8, 8};
        call.Progress = RecordPercent;
        bool damaged = false, readError = false;
        std::vector<uint8_t> buffer;
        try {
            buffer = DecodeBuffer(data, call, damaged);
        } catch (const EReadError&) {
            readError = true;
        }
        ASSERT_EQ(readError, expected.ReadError) << variant;
        EXPECT_EQ(readError, variant == 1);
        if (readError)
            continue;
        EXPECT_EQ(damaged, expected.Damaged) << variant;
        EXPECT_EQ(damaged, variant == 2);
        EXPECT_EQ(buffer, expected.Pixels) << variant;
        EXPECT_EQ(runningPercents, expected.Percents) << variant;
    }
}

// Frames of many times the pixels the decoder gathers before it passes them to the rows, with
// strings long enough to reach across those hand-overs, in every layout.
struct TLargeFrame {
    const char* Name;
    int Width, Height, ColorBits, Bits, RunLength;
    bool Interlaced;
};

class LZWLargeFrame : public testing::TestWithParam<TLargeFrame> {};

TEST_P(LZWLargeFrame, LandsWhereTheReferencePutsIt) {
    const TLargeFrame& c = GetParam();
    const int minCodeSize = std::max(2, c.ColorBits);
    const auto indices =
        RandomIndices(size_t(c.Width) * c.Height, 1 << c.ColorBits, c.RunLength, 13);
    const TBytes data = ImageData(minCodeSize, EncodeLZW(indices, minCodeSize));
    const TReferenceResult expected =
        TReferenceDecoder::Decode(data, c.Width, c.Height, c.Bits, c.Interlaced, c.ColorBits);
    bool damaged = false;
    const auto buffer =
        DecodeBuffer(data, {c.Width, c.Height, c.Bits, c.ColorBits, c.Interlaced}, damaged);
    EXPECT_FALSE(damaged);
    EXPECT_EQ(buffer, expected.Pixels);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, LZWLargeFrame,
    testing::Values(TLargeFrame{"EightBitsInterlaced", 301, 211, 8, 8, 5, true},
                    TLargeFrame{"EightBitsLongStrings", 333, 200, 8, 8, 4000, false},
                    TLargeFrame{"FourBitsInterlacedOddWidth", 257, 190, 4, 4, 30, true},
                    TLargeFrame{"OneBit", 999, 33, 1, 1, 12, false},
                    TLargeFrame{"OneBitAsBytesInterlaced", 999, 33, 1, 8, 12, true},
                    TLargeFrame{"WiderThanTheHandOver", 20011, 3, 3, 4, 700, false},
                    TLargeFrame{"OneColumnInterlaced", 1, 40000, 2, 4, 50, true}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(LZWReference, RandomCodeStreamsDecodeAsTheReferenceDoes) {
    std::mt19937 random(20240601);
    for (int iteration = 0; iteration < 4000; ++iteration) {
        const bool large = iteration % 80 == 0;
        const TRandomStream s = MakeRandomStream(random, large);
        const TReferenceResult expected = TReferenceDecoder::Decode(
            s.CodeStream, s.Width, s.Height, s.Bits, s.Interlaced, s.ColorBits);
        for (const bool listening : {false, true}) {
            runningPercents.clear();
            TDecodeCall call{s.Width, s.Height, s.Bits, s.ColorBits, s.Interlaced};
            call.Progress = listening ? TLZWProgress(RecordPercent) : TLZWProgress();
            bool damaged = false;
            bool readError = false;
            std::vector<uint8_t> buffer;
            try {
                buffer = DecodeBuffer(s.CodeStream, call, damaged);
            } catch (const EReadError&) {
                readError = true;
            }
            ASSERT_EQ(readError, expected.ReadError) << "iteration " << iteration;
            if (readError)
                continue;
            ASSERT_EQ(damaged, expected.Damaged) << "iteration " << iteration;
            ASSERT_EQ(buffer, expected.Pixels) << "iteration " << iteration;
            if (listening) {
                ASSERT_EQ(runningPercents, expected.Percents) << "iteration " << iteration;
            }
        }
    }
}

} // namespace
