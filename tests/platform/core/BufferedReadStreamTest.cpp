#include "platform/core/BufferedReadStream.h"

#include "platform/core/Exceptions.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

// A stream that is not in memory as far as its readers know: it hands out at most Piece
// bytes per Read, and nothing beyond Available (a file cut short while it is read), while
// its size stays what it was.
class TSourceStream : public TStream {
public:
    TSourceStream(std::vector<uint8_t> bytes, int64_t piece)
        : FBytes(std::move(bytes)), FPiece(piece), FAvailable(int64_t(FBytes.size())) {}
    int64_t Read(void* buffer, int64_t count) override {
        const int64_t n = std::clamp<int64_t>(std::min(count, FPiece), 0, FAvailable - FPosition);
        std::copy_n(FBytes.data() + FPosition, n, static_cast<uint8_t*>(buffer));
        FPosition += n;
        ++Reads;
        return n;
    }
    int64_t Write(const void*, int64_t) override { return 0; }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override {
        FPosition = origin == soBeginning ? offset
                    : origin == soCurrent ? FPosition + offset
                                          : int64_t(FBytes.size()) + offset;
        return FPosition;
    }
    int64_t Size() override { return int64_t(FBytes.size()); }
    void CutAt(int64_t available) { FAvailable = available; }
    int Reads = 0;

private:
    std::vector<uint8_t> FBytes;
    int64_t FPiece;
    int64_t FAvailable;
    int64_t FPosition = 0;
};

std::vector<uint8_t> Counting(size_t count) {
    std::vector<uint8_t> bytes(count);
    std::iota(bytes.begin(), bytes.end(), uint8_t(0));
    return bytes;
}

struct TReadCase {
    const char* Name;
    int64_t Piece;       // the source's largest read
    int64_t BufferBytes;
    int64_t ReadSize;    // what each Read of the buffered stream asks for
};

class BufferedReadStream : public testing::TestWithParam<TReadCase> {};

// Reads of any size across buffer refills give the source's bytes of the stretch, in order,
// and leave the source right after them.
TEST_P(BufferedReadStream, GivesTheStretchInOrder) {
    const TReadCase& c = GetParam();
    const auto bytes = Counting(1000);
    TSourceStream source(bytes, c.Piece);
    source.SetPosition(100);
    std::vector<uint8_t> read;
    {
        TBufferedReadStream stream(source, 700, c.BufferBytes);
        EXPECT_EQ(stream.Size(), 700);
        std::vector<uint8_t> piece(size_t(c.ReadSize));
        for (;;) {
            const int64_t n = stream.Read(piece.data(), c.ReadSize);
            if (n == 0)
                break;
            read.insert(read.end(), piece.begin(), piece.begin() + n);
        }
        EXPECT_EQ(stream.Position(), 700);
    }
    EXPECT_EQ(read, std::vector<uint8_t>(bytes.begin() + 100, bytes.begin() + 800));
    EXPECT_EQ(source.Position(), 800);
}

INSTANTIATE_TEST_SUITE_P(
    Reads, BufferedReadStream,
    testing::Values(TReadCase{"BytesOneByOne", 1000, 64, 1}, TReadCase{"OddPieces", 1000, 64, 7},
                    TReadCase{"LargerThanTheBuffer", 1000, 64, 300},
                    TReadCase{"TricklingSource", 3, 64, 50},
                    TReadCase{"OneByteBuffer", 1000, 1, 5}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(BufferedReadStreamSeek, MovesWithinAndBeyondTheBuffer) {
    const auto bytes = Counting(500);
    TSourceStream source(bytes, 500);
    TBufferedReadStream stream(source, 500, 64);
    uint8_t byte = 0;
    stream.SetPosition(10);
    stream.ReadBuffer(&byte, 1);
    EXPECT_EQ(byte, 10);
    stream.Seek(-5, soCurrent);  // back inside the buffer
    stream.ReadBuffer(&byte, 1);
    EXPECT_EQ(byte, 6);
    stream.SetPosition(300);  // beyond it
    stream.ReadBuffer(&byte, 1);
    EXPECT_EQ(byte, uint8_t(300));
    stream.Seek(-1, soEnd);
    stream.ReadBuffer(&byte, 1);
    EXPECT_EQ(byte, uint8_t(499));
    EXPECT_EQ(stream.Read(&byte, 1), 0);
    EXPECT_THROW(stream.WriteBuffer(&byte, 1), EWriteError);
}

TEST(BufferedReadStreamSeek, SourceCutShortWhileReadGivesShortReads) {
    TSourceStream source(Counting(300), 300);
    TBufferedReadStream stream(source, 300, 64);
    source.CutAt(100);
    std::vector<uint8_t> all(300);
    EXPECT_EQ(stream.Read(all.data(), 300), 100);
    EXPECT_EQ(stream.Read(all.data(), 300), 0);
    EXPECT_THROW(stream.ReadBuffer(all.data(), 1), EReadError);
}

TEST(BufferedReadStreamSeek, ManySmallReadsCostFewReadsOfTheSource) {
    TSourceStream source(Counting(4096), 4096);
    TBufferedReadStream stream(source, 4096, 1024);
    uint8_t byte = 0;
    while (stream.Read(&byte, 1) == 1) {
    }
    EXPECT_LE(source.Reads, 5);
}

} // namespace
