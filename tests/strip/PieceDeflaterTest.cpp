#include "strip/PieceDeflater.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct PieceCase {
    std::string Name;
    size_t InputBytes;
    size_t PieceBytes;
    size_t WriteBytes; // the size of each Write call
    bool Noise;        // incompressible input instead of repeating rows
    bool AllOnes = false;  // every byte 255: the largest sums the checksum adds up
};

std::vector<uint8_t> MakeInput(const PieceCase& c) {
    std::vector<uint8_t> input(c.InputBytes);
    std::mt19937 random(7);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = c.AllOnes ? 255 : c.Noise ? uint8_t(random()) : uint8_t((i % 1000) * 37 / 7);
    return input;
}

// Inflates a whole zlib stream with zlib itself, which checks the header, every block and
// the Adler-32 at the end.
std::vector<uint8_t> Inflate(const std::vector<uint8_t>& stream, size_t expectedBytes) {
    std::vector<uint8_t> out(expectedBytes + 1);
    uLongf outBytes = uLongf(out.size());
    const int status = uncompress(out.data(), &outBytes, stream.data(), uLong(stream.size()));
    EXPECT_EQ(status, Z_OK);
    out.resize(outBytes);
    return out;
}

std::vector<uint8_t> Deflate(const PieceCase& c, const std::vector<uint8_t>& input) {
    std::vector<uint8_t> stream;
    TPieceDeflater deflater(6, c.PieceBytes, [&](const uint8_t* data, size_t size) {
        stream.insert(stream.end(), data, data + size);
    });
    for (size_t at = 0; at < input.size(); at += c.WriteBytes)
        deflater.Write(input.data() + at, std::min(c.WriteBytes, input.size() - at));
    deflater.Finish();
    return stream;
}

class PieceDeflaterCases : public testing::TestWithParam<PieceCase> {};

TEST_P(PieceDeflaterCases, PiecesJoinIntoOneZlibStreamOfTheInput) {
    const std::vector<uint8_t> input = MakeInput(GetParam());
    const std::vector<uint8_t> stream = Deflate(GetParam(), input);
    EXPECT_EQ(Inflate(stream, input.size()), input);
}

TEST_P(PieceDeflaterCases, PiecesCompressAlmostAsWellAsOneCall) {
    const std::vector<uint8_t> input = MakeInput(GetParam());
    const std::vector<uint8_t> stream = Deflate(GetParam(), input);
    uLongf wholeBytes = compressBound(uLong(input.size()));
    std::vector<uint8_t> whole(wholeBytes);
    ASSERT_EQ(compress2(whole.data(), &wholeBytes, input.data(), uLong(input.size()), 6), Z_OK);
    // Each piece costs a flush marker and a block header with its own code tables more;
    // a piece that lost the input before it would cost a whole period of the rows.
    const size_t pieces = input.size() / GetParam().PieceBytes + 1;
    EXPECT_LE(stream.size(), wholeBytes + pieces * 128);
}

INSTANTIATE_TEST_SUITE_P(
    All, PieceDeflaterCases,
    testing::Values(PieceCase{"Empty", 0, 4096, 1, false},
                    PieceCase{"LessThanOnePiece", 1000, 4096, 100, false},
                    PieceCase{"IncompressibleLessThanOnePiece", 7000, 8192, 999, true},
                    PieceCase{"ExactlyOnePiece", 4096, 4096, 4096, false},
                    PieceCase{"ManyPiecesSplitWrites", 300000, 4096, 777, false},
                    PieceCase{"PiecesLargerThanTheWindow", 200000, 50000, 65536, false},
                    PieceCase{"IncompressiblePieces", 100000, 8192, 3000, true},
                    PieceCase{"LongPiecesOfOnes", 300007, 65539, 70001, false, true}),
    [](const testing::TestParamInfo<PieceCase>& info) { return info.param.Name; });

TEST(PieceDeflater, ErrorInTheSinkReachesTheCaller) {
    int calls = 0;
    auto sink = [&](const uint8_t*, size_t) {
        if (++calls > 1)
            throw std::runtime_error("disk full");
    };
    TPieceDeflater deflater(6, 1024, sink);
    const std::vector<uint8_t> input(10000, 1);
    EXPECT_THROW(
        {
            deflater.Write(input.data(), input.size());
            deflater.Finish();
        },
        std::runtime_error);
}

} // namespace
