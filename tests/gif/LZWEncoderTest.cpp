// The LZW encoder on its own: exact bytes for small hand-worked frames, the same bytes as a
// plain dictionary-based model of the coding rules, the code widths and clear codes seen by
// a decoder, the sub-block framing, and decoding by giflib.
#include "gif/LZWEncoder.h"

#include "gif/GifLibPeer.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Stream.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Colour indices top row first, one byte each, and the frame they belong to.
struct TFrame {
    int Width = 0;
    int Height = 0;
    int BitCount = 8;
    Bytes Indices;
};

int RowBytes(int width, int bitCount) { return (width * bitCount + 31) / 32 * 4; }

// The indices as the encoder takes them: bottom row first, packed, rows padded to 4 bytes.
Bytes PackRows(const TFrame& frame) {
    const int rowBytes = RowBytes(frame.Width, frame.BitCount);
    Bytes packed(size_t(rowBytes) * frame.Height, 0);
    for (int y = 0; y < frame.Height; ++y) {
        uint8_t* row = packed.data() + size_t(frame.Height - 1 - y) * rowBytes;
        for (int x = 0; x < frame.Width; ++x) {
            const uint8_t index = frame.Indices[size_t(y) * frame.Width + x];
            if (frame.BitCount == 8)
                row[x] = index;
            else if (frame.BitCount == 4)
                row[x / 2] |= (x % 2) ? index : uint8_t(index << 4);
            else
                row[x / 8] |= uint8_t(index << (7 - x % 8));
        }
    }
    return packed;
}

Bytes Encode(const TFrame& frame, const TLZWProgress& progress = {}) {
    const Bytes packed = PackRows(frame);
    TMemoryStream stream;
    EncodeFrame(stream, frame.Width, frame.Height, frame.BitCount, packed.data(), progress);
    return Bytes(stream.Memory(), stream.Memory() + stream.Size());
}

// The coding rules written as plainly as possible, with an ordered map as the dictionary:
// the encoder's hashing must not change a single output byte.
Bytes ModelEncode(const TFrame& frame) {
    const int minCodeSize = frame.BitCount == 1 ? 2 : frame.BitCount;
    const int clear = 1 << minCodeSize, end = clear + 1;
    int last = end, width = minCodeSize + 1, limit = 1 << (minCodeSize + 1);
    std::map<std::pair<int, int>, int> dictionary;
    Bytes data;
    long bitCount = 0;
    auto emit = [&](int code) {
        for (int i = 0; i < width; ++i, ++bitCount) {
            if (bitCount % 8 == 0)
                data.push_back(0);
            data.back() |= uint8_t(((code >> i) & 1) << (bitCount % 8));
        }
    };
    emit(clear);
    int current = -1;
    for (uint8_t pixel : frame.Indices) {
        if (current < 0) {
            current = pixel;
            continue;
        }
        if (auto found = dictionary.find({current, pixel}); found != dictionary.end()) {
            current = found->second;
            continue;
        }
        emit(current);
        dictionary[{current, pixel}] = ++last;
        current = pixel;
        if (last >= limit) {
            limit *= 2;
            ++width;
        } else if (last >= 4094) {
            emit(current);
            emit(clear);
            current = -1;
            dictionary.clear();
            last = end;
            width = minCodeSize + 1;
            limit = 1 << (minCodeSize + 1);
        }
    }
    if (current >= 0)
        emit(current);
    emit(end);
    Bytes out = {uint8_t(minCodeSize)};
    for (size_t at = 0; at < data.size(); at += 255) {
        const size_t n = std::min<size_t>(255, data.size() - at);
        out.push_back(uint8_t(n));
        out.insert(out.end(), data.begin() + long(at), data.begin() + long(at + n));
    }
    out.push_back(0);
    return out;
}

// What a decoder sees in a code stream: the framing and every code with its width, read by
// the usual rules (the width grows when the next free code reaches 2^width, up to 12 bits).
struct TCodeWalk {
    int MinCodeSize = 0;
    std::vector<int> SubBlockSizes;
    bool EndsWithTerminator = false;
    std::vector<std::pair<int, int>> Codes;  // code, width
    std::vector<int> NextCodeAtClear;        // the decoder's next free code when a clear came
    int PixelCount = 0;
};

TCodeWalk WalkCodes(const Bytes& stream) {
    TCodeWalk walk;
    walk.MinCodeSize = stream.at(0);
    Bytes data;
    size_t at = 1;
    while (at < stream.size()) {
        const int n = stream[at++];
        if (n == 0) {
            walk.EndsWithTerminator = at == stream.size();
            break;
        }
        walk.SubBlockSizes.push_back(n);
        data.insert(data.end(), stream.begin() + long(at), stream.begin() + long(at + n));
        at += size_t(n);
    }
    const int clear = 1 << walk.MinCodeSize, end = clear + 1;
    int width = walk.MinCodeSize + 1, next = end + 1;
    bool first = true;
    std::vector<int> lengths(4096, 1);  // string length of each code
    long bit = 0;
    int previous = -1;
    while (bit + width <= long(data.size()) * 8) {
        int code = 0;
        for (int i = 0; i < width; ++i, ++bit)
            code |= ((data[size_t(bit / 8)] >> (bit % 8)) & 1) << i;
        walk.Codes.push_back({code, width});
        if (code == clear) {
            walk.NextCodeAtClear.push_back(next);
            width = walk.MinCodeSize + 1;
            next = end + 1;
            first = true;
            continue;
        }
        if (code == end)
            break;
        const int length = code < clear ? 1 : code < next ? lengths[size_t(code)]
                                                           : lengths[size_t(previous)] + 1;
        walk.PixelCount += length;
        if (!first && next < 4096) {
            lengths[size_t(next)] = lengths[size_t(previous)] + 1;
            ++next;
            if (next == (1 << width) && width < 12)
                ++width;
        }
        first = false;
        previous = code;
    }
    return walk;
}

enum TPattern { ptNoise, ptFlat, ptRamp, ptSmooth };

TFrame MakeFrame(int width, int height, int bitCount, TPattern pattern, unsigned seed = 1) {
    TFrame frame{width, height, bitCount, Bytes(size_t(width) * height)};
    std::mt19937 random(seed);
    const int colors = 1 << bitCount;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int value = 0;
            switch (pattern) {
            case ptNoise: value = int(random() % unsigned(colors)); break;
            case ptFlat: value = colors - 1; break;
            case ptRamp: value = (x + y) % colors; break;
            case ptSmooth: value = (x / 7 + y / 5 + int(random() % 3)) % colors; break;
            }
            frame.Indices[size_t(y) * width + x] = uint8_t(value);
        }
    return frame;
}

// Hand-worked frames. Codes are packed least significant bit first.
//
// 1 bit, 8x1, all 0: minimum code size 2, Clear 4, End 5, width 3.
//   p0 starts "0"; p1: "00" unknown -> code 0, 6 = "00"; p2: "00" known (6); p3: "000"
//   unknown -> code 6, 7 = "000"; p4, p5: "000" known (7); p6: "0000" unknown -> code 7,
//   8 = "0000", which reaches 2^3, so the width becomes 4; p7: "00" known (6); end -> code 6.
//   Codes 4,0,6,7 (3 bits) 6,5 (4 bits): bits 001 000 011 111 0110 1010 -> 84 6F 05.
// 1 bit, 4x1, all 1: codes 4, 1, 6 ("11"), 1, 5, all 3 bits -> 8C 53.
// 4 bits, 3x1, pixels 1 2 3 (bytes 0x12 0x30): Clear 16, width 5; codes 16, 1, 2, 3, 17
//   -> bits 00001 10000 01000 11000 10001 -> 30 88 11 01.
// 8 bits, 3x2, top row 1 2 3, bottom row 4 5 6 (memory holds the bottom row first, each row
//   padded to 4 bytes): encoded top row first, six single-pixel strings, codes 256, 1..6, 257
//   at 9 bits -> 00 03 08 18 40 A0 80 81 80.
// 8 bits, empty: Clear and End only -> 00 03 02.
struct THandCase {
    const char* Name;
    TFrame Frame;
    Bytes Expected;
};

std::vector<THandCase> HandCases() {
    std::vector<THandCase> cases;
    auto add = [&](const char* name, int width, int height, int bitCount, Bytes indices,
                   Bytes expected) {
        cases.push_back({name, TFrame{width, height, bitCount, std::move(indices)},
                         std::move(expected)});
    };
    add("OneBitZeros", 8, 1, 1, Bytes(8, 0), {0x02, 0x03, 0x84, 0x6F, 0x05, 0x00});
    add("OneBitOnes", 4, 1, 1, Bytes(4, 1), {0x02, 0x02, 0x8C, 0x53, 0x00});
    add("FourBits", 3, 1, 4, {1, 2, 3}, {0x04, 0x04, 0x30, 0x88, 0x11, 0x01, 0x00});
    add("EightBitsTwoRows", 3, 2, 8, {1, 2, 3, 4, 5, 6},
        {0x08, 0x09, 0x00, 0x03, 0x08, 0x18, 0x40, 0xA0, 0x80, 0x81, 0x80, 0x00});
    add("EightBitsEmpty", 0, 0, 8, {}, {0x08, 0x03, 0x00, 0x03, 0x02, 0x00});
    return cases;
}

TEST(LZWEncoder, HandWorkedFramesGiveExactBytes) {
    for (const THandCase& hand : HandCases()) {
        SCOPED_TRACE(hand.Name);
        EXPECT_EQ(Encode(hand.Frame), hand.Expected);
        EXPECT_EQ(ModelEncode(hand.Frame), hand.Expected);
    }
}

struct TFrameCase {
    const char* Name;
    int Width, Height, BitCount;
    TPattern Pattern;
};

const TFrameCase FrameCases[] = {
    {"OneBitNoise", 333, 97, 1, ptNoise},      {"OneBitFlat", 640, 480, 1, ptFlat},
    {"FourBitNoise", 301, 203, 4, ptNoise},    {"FourBitRamp", 17, 999, 4, ptRamp},
    {"EightBitNoise", 500, 400, 8, ptNoise},   {"EightBitFlat", 1000, 700, 8, ptFlat},
    {"EightBitSmooth", 513, 389, 8, ptSmooth}, {"EightBitOneColumn", 1, 5000, 8, ptRamp},
    {"EightBitRamp", 255, 3, 8, ptRamp},
};

class LZWEncoderFrames : public testing::TestWithParam<TFrameCase> {};

TEST_P(LZWEncoderFrames, SameBytesAsTheModel) {
    const TFrameCase& c = GetParam();
    const TFrame frame = MakeFrame(c.Width, c.Height, c.BitCount, c.Pattern);
    EXPECT_EQ(Encode(frame), ModelEncode(frame));
}

TEST_P(LZWEncoderFrames, FramingIsFullSubBlocksThenOneShorterThenTerminator) {
    const TFrameCase& c = GetParam();
    const TCodeWalk walk = WalkCodes(Encode(MakeFrame(c.Width, c.Height, c.BitCount, c.Pattern)));
    EXPECT_EQ(walk.MinCodeSize, c.BitCount == 1 ? 2 : c.BitCount);
    ASSERT_FALSE(walk.SubBlockSizes.empty());
    for (size_t i = 0; i + 1 < walk.SubBlockSizes.size(); ++i)
        ASSERT_EQ(walk.SubBlockSizes[i], 255) << "sub-block " << i;
    EXPECT_LT(walk.SubBlockSizes.back(), 256);
    EXPECT_TRUE(walk.EndsWithTerminator);
    EXPECT_EQ(walk.PixelCount, c.Width * c.Height);
    EXPECT_EQ(walk.Codes.back().first, (1 << walk.MinCodeSize) + 1);  // End
}

TEST_P(LZWEncoderFrames, GiflibDecodesTheSameIndices) {
    const TFrameCase& c = GetParam();
    const TFrame frame = MakeFrame(c.Width, c.Height, c.BitCount, c.Pattern, 7);
    const giflibpeer::TDecodedGif gif =
        giflibpeer::DecodeGif(giflibpeer::WrapFrame(Encode(frame), c.Width, c.Height, c.BitCount));
    ASSERT_TRUE(gif.Ok) << gif.Error;
    ASSERT_EQ(gif.Frames.size(), 1u);
    EXPECT_TRUE(gif.Frames[0].Indices == frame.Indices);
}

INSTANTIATE_TEST_SUITE_P(Cases, LZWEncoderFrames, testing::ValuesIn(FrameCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(LZWEncoder, NoisyEightBitFrameGrowsTo12BitsThenClearsAndRestartsAt9) {
    const TCodeWalk walk = WalkCodes(Encode(MakeFrame(700, 700, 8, ptNoise)));
    std::vector<int> widthsSeen;
    for (const auto& [code, width] : walk.Codes)
        if (widthsSeen.empty() || widthsSeen.back() != width)
            widthsSeen.push_back(width);
    ASSERT_GE(widthsSeen.size(), 6u);
    EXPECT_EQ((std::vector<int>(widthsSeen.begin(), widthsSeen.begin() + 6)),
              (std::vector<int>{9, 10, 11, 12, 9, 10}));
    // The first code is a clear; every later clear comes when the decoder's table holds code
    // 4094, at 12 bits, so 4095 is never used.
    ASSERT_GE(walk.NextCodeAtClear.size(), 3u);
    EXPECT_EQ(walk.NextCodeAtClear[0], 258);
    for (size_t i = 1; i < walk.NextCodeAtClear.size(); ++i)
        EXPECT_EQ(walk.NextCodeAtClear[i], 4095);
    for (const auto& [code, width] : walk.Codes) {
        EXPECT_LE(width, 12);
        if (code == 256) {
            EXPECT_TRUE(width == 9 || width == 12);
        }
    }
}

TEST(LZWEncoder, ProgressReportsEveryRowAndEndsAtHundred) {
    std::vector<std::pair<TProgressStage, int>> reports;
    Encode(MakeFrame(10, 4, 8, ptNoise), [&](TProgressStage stage, uint8_t percent,
                                             const std::string& message) {
        EXPECT_EQ(message, "");
        reports.push_back({stage, percent});
    });
    const std::vector<std::pair<TProgressStage, int>> expected = {
        {psStarting, 0}, {psRunning, 25}, {psRunning, 50},
        {psRunning, 75}, {psRunning, 100}, {psEnding, 100}};
    EXPECT_EQ(reports, expected);
}

TEST(LZWEncoder, AbortFromProgressEndsWithItsMessageAndPropagates) {
    std::vector<std::pair<TProgressStage, std::string>> reports;
    auto abortAtHalf = [&](TProgressStage stage, uint8_t percent, const std::string& message) {
        reports.push_back({stage, message});
        if (stage == psRunning && percent >= 50)
            RaiseAbort();
    };
    EXPECT_THROW(Encode(MakeFrame(10, 4, 8, ptNoise), abortAtHalf), EAbort);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), (std::pair<TProgressStage, std::string>{psEnding,
                                                                      "Operation aborted"}));
    EXPECT_EQ(reports.size(), 4u);  // starting, 25 %, 50 % (raises), ending
}

TEST(LZWEncoder, BitCountsOtherThan148AreRefused) {
    const Bytes pixels(64, 0);
    for (int bitCount : {0, 2, 16, 24}) {
        TMemoryStream stream;
        try {
            EncodeFrame(stream, 4, 4, bitCount, pixels.data(), {});
            ADD_FAILURE() << "bit count " << bitCount << " was accepted";
        } catch (const EInvalidGraphicOperation& error) {
            EXPECT_EQ(error.Message(), "GIF image encoding error");
        }
        EXPECT_EQ(stream.Size(), 0);
    }
}

TEST(LZWEncoder, AppendsToWhatTheStreamHolds) {
    TMemoryStream stream;
    stream.WriteByte(0xAB);
    const Bytes pixels = {1, 2, 3, 0, 4, 5, 6, 0};
    EncodeFrame(stream, 3, 2, 8, pixels.data(), {});
    ASSERT_EQ(stream.Size(), 13);
    EXPECT_EQ(stream.Memory()[0], 0xAB);
    EXPECT_EQ(stream.Memory()[1], 0x08);
}

}  // namespace
