#pragma once
// Small builders for GIF streams in tests: every field is written by hand, so that each fault
// a test is about shows in a few readable bytes.
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

using TBytes = std::vector<uint8_t>;

// Packs LZW codes least significant bit first. Put() writes at the width the decoder expects
// next: it follows the decoder's table (a clear code resets it, the code right after a clear
// code and the first code of the stream make no entry, every other code makes one until the
// table is full at 12 bits).
// PutBits() writes any value at any width and leaves the model alone.
class TCodeWriter {
  public:
    explicit TCodeWriter(int minCodeSize) : FMinCodeSize(minCodeSize) { Reset(); }

    int Clear() const { return 1 << FMinCodeSize; }
    int End() const { return Clear() + 1; }
    int Width() const { return FWidth; }
    int NextFree() const { return FNextFree; }

    TCodeWriter& Put(int code) {
        PutBits(uint32_t(code), FWidth);
        const bool first = !FStarted;
        FStarted = true;
        if (code == Clear()) {
            // Clear codes back to back reset the table once; the code after them makes no entry.
            Reset();
            FAfterClear = true;
        } else if (FAfterClear) {
            FAfterClear = false;
        } else if (first) {
            // The first code of a stream without a leading clear code makes no entry either.
        } else if (code != End() && !FFull) {
            ++FNextFree;
            if (FNextFree >= (1 << FWidth)) {
                if (FWidth >= 12)
                    FFull = true;
                else
                    ++FWidth;
            }
        }
        return *this;
    }
    TCodeWriter& Put(std::initializer_list<int> codes) {
        for (int code : codes)
            Put(code);
        return *this;
    }
    TCodeWriter& PutBits(uint32_t value, int width) {
        for (int bit = 0; bit < width; ++bit) {
            if (FBitCount % 8 == 0)
                FBytes.push_back(0);
            if (value >> bit & 1)
                FBytes.back() |= uint8_t(1 << (FBitCount % 8));
            ++FBitCount;
        }
        return *this;
    }
    const TBytes& Bytes() const { return FBytes; }
    int64_t BitCount() const { return FBitCount; }

  private:
    void Reset() {
        FWidth = FMinCodeSize + 1;
        FNextFree = Clear() + 2;
        FFull = false;
    }

    int FMinCodeSize;
    int FWidth = 0;
    int FNextFree = 0;
    bool FFull = false;
    bool FAfterClear = false;
    bool FStarted = false;
    TBytes FBytes;
    int64_t FBitCount = 0;
};

// A plain LZW encoder for test pictures: a clear code first (unless leadingClear is false), a
// clear code whenever the table is full, the end code last.
inline TBytes EncodeLZW(const std::vector<uint8_t>& indices, int minCodeSize,
                        bool leadingClear = true) {
    TCodeWriter writer(minCodeSize);
    const int clear = writer.Clear();
    std::map<std::pair<int, uint8_t>, int> table;
    int next = clear + 2;
    if (leadingClear)
        writer.Put(clear);
    int prefix = -1;
    for (uint8_t pixel : indices) {
        if (prefix < 0) {
            prefix = pixel;
            continue;
        }
        auto found = table.find({prefix, pixel});
        if (found != table.end()) {
            prefix = found->second;
            continue;
        }
        writer.Put(prefix);
        if (next < 4096) {
            table[{prefix, pixel}] = next++;
        } else {
            writer.Put(clear);
            table.clear();
            next = clear + 2;
        }
        prefix = pixel;
    }
    if (prefix >= 0)
        writer.Put(prefix);
    writer.Put(writer.End());
    return writer.Bytes();
}

// The compressed data of a frame as a GIF stream holds it: the minimum code size, the payload
// cut into sub-blocks of blockSize bytes, and the terminator.
inline TBytes ImageData(int minCodeSize, const TBytes& payload, size_t blockSize = 255,
                        bool terminator = true) {
    TBytes bytes{uint8_t(minCodeSize)};
    for (size_t at = 0; at < payload.size(); at += blockSize) {
        const size_t length = std::min(blockSize, payload.size() - at);
        bytes.push_back(uint8_t(length));
        bytes.insert(bytes.end(), payload.begin() + long(at), payload.begin() + long(at + length));
    }
    if (terminator)
        bytes.push_back(0);
    return bytes;
}

struct TRGB {
    uint8_t R, G, B;
};

// A colour table whose entry i is (i, 255 - i, i * 7 mod 256): every entry differs.
inline std::vector<TRGB> TestColors(int count) {
    std::vector<TRGB> colors;
    for (int i = 0; i < count; ++i)
        colors.push_back({uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
    return colors;
}

// The packed-byte value of a colour table size field for count colours (count = 2^(n+1)).
inline uint8_t TableSizeField(int count) {
    uint8_t field = 0;
    while ((2 << field) < count)
        ++field;
    return field;
}

class TGIFBuilder {
  public:
    TGIFBuilder& Raw(std::initializer_list<uint8_t> bytes) {
        FBytes.insert(FBytes.end(), bytes);
        return *this;
    }
    // Appended byte by byte: GCC 12 warns wrongly about range inserts here.
    TGIFBuilder& Raw(const TBytes& bytes) {
        for (uint8_t byte : bytes)
            FBytes.push_back(byte);
        return *this;
    }
    TGIFBuilder& Text(const std::string& text) {
        for (char c : text)
            FBytes.push_back(uint8_t(c));
        return *this;
    }
    TGIFBuilder& Word(uint16_t value) { return Raw({uint8_t(value), uint8_t(value >> 8)}); }

    TGIFBuilder& Header(const std::string& signature = "GIF89a") { return Text(signature); }
    // The logical screen descriptor; with a global table of globalColors entries when > 0.
    TGIFBuilder& Screen(uint16_t width, uint16_t height, int globalColors = 0,
                        uint8_t background = 0, uint8_t aspect = 0) {
        Word(width).Word(height);
        const uint8_t packed =
            globalColors > 0 ? uint8_t(0x80 | 0x70 | TableSizeField(globalColors)) : 0;
        Raw({packed, background, aspect});
        if (globalColors > 0)
            Colors(TestColors(globalColors));
        return *this;
    }
    TGIFBuilder& Colors(const std::vector<TRGB>& colors) {
        for (const TRGB& c : colors)
            Raw({c.R, c.G, c.B});
        return *this;
    }
    // The usual start: "GIF89a" and a screen with a global table.
    TGIFBuilder& Start(uint16_t width, uint16_t height, int globalColors = 4) {
        return Header().Screen(width, height, globalColors);
    }

    // Graphic control extension: flags bit 0 transparency, bits 2..4 disposal.
    TGIFBuilder& GraphicControl(uint16_t delayHundredths, int transparentIndex = -1,
                                uint8_t disposal = 0) {
        const uint8_t flags = uint8_t((transparentIndex >= 0 ? 1 : 0) | (disposal & 7) << 2);
        Raw({0x21, 0xF9, 0x04, flags});
        Word(delayHundredths);
        return Raw({uint8_t(transparentIndex >= 0 ? transparentIndex : 0), 0x00});
    }
    TGIFBuilder& SubBlocks(const std::vector<std::string>& blocks) {
        for (const std::string& block : blocks) {
            FBytes.push_back(uint8_t(block.size()));
            Text(block);
        }
        return Raw({0x00});
    }
    TGIFBuilder& Comment(const std::vector<std::string>& blocks) {
        Raw({0x21, 0xFE});
        return SubBlocks(blocks);
    }
    TGIFBuilder& Application(const std::string& identifier, const std::vector<std::string>& blocks,
                             uint8_t blockSize = 11) {
        Raw({0x21, 0xFF, blockSize});
        std::string fixed = identifier;
        fixed.resize(11, '\0');
        Text(fixed);
        return SubBlocks(blocks);
    }
    TGIFBuilder& Loop(uint16_t count, const std::string& identifier = "NETSCAPE2.0") {
        return Application(identifier, {std::string{1, char(count & 0xFF), char(count >> 8)}});
    }
    TGIFBuilder& PlainText(const std::vector<std::string>& blocks) {
        Raw({0x21, 0x01, 0x0C});
        Raw({0, 0, 0, 0, 10, 0, 10, 0, 8, 8, 1, 0});
        return SubBlocks(blocks);
    }
    // The image separator and descriptor; a local table of localColors entries when > 0.
    TGIFBuilder& Image(uint16_t left, uint16_t top, uint16_t width, uint16_t height,
                       int localColors = 0, bool interlaced = false) {
        Raw({0x2C});
        Word(left).Word(top).Word(width).Word(height);
        uint8_t packed = interlaced ? 0x40 : 0;
        if (localColors > 0)
            packed |= uint8_t(0x80 | TableSizeField(localColors));
        Raw({packed});
        if (localColors > 0)
            Colors(TestColors(localColors));
        return *this;
    }
    // A whole frame from colour indices (row by row, top row first).
    TGIFBuilder& Frame(uint16_t width, uint16_t height, const std::vector<uint8_t>& indices,
                       int minCodeSize = 2, int localColors = 0, bool interlaced = false,
                       uint16_t left = 0, uint16_t top = 0) {
        Image(left, top, width, height, localColors, interlaced);
        return Raw(ImageData(minCodeSize, EncodeLZW(indices, minCodeSize)));
    }
    TGIFBuilder& Trailer() { return Raw({0x3B}); }

    const TBytes& Bytes() const { return FBytes; }

  private:
    TBytes FBytes;
};

// Rows of an image in interlaced storage order: the order a decoder receives them in.
inline std::vector<int> InterlacedRowOrder(int height) {
    std::vector<int> order;
    for (int row = 0; row < height; row += 8)
        order.push_back(row);
    for (int row = 4; row < height; row += 8)
        order.push_back(row);
    for (int row = 2; row < height; row += 4)
        order.push_back(row);
    for (int row = 1; row < height; row += 2)
        order.push_back(row);
    return order;
}
