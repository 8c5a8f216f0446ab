#pragma once
// Helpers for the DIB tests: a bitmap-file builder that writes each field as the test names
// it, memory streams over byte vectors, and a stream that hands out one byte per read.
#include "dib/DIB.h"
#include "platform/core/Stream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using TBytes = std::vector<uint8_t>;

inline void PutLE(TBytes& bytes, uint64_t value, int size) {
    for (int i = 0; i < size; ++i)
        bytes.push_back(uint8_t(value >> (8 * i)));
}

inline uint32_t LE32At(const TBytes& bytes, size_t offset) {
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

inline uint16_t LE16At(const TBytes& bytes, size_t offset) {
    return uint16_t(bytes[offset] | (bytes[offset + 1] << 8));
}

// A ".dib" file, field by field. Defaults: a 1 x 1 picture of 24 bits with a 40-byte header.
struct TBitmapFileBuilder {
    bool WithFileHeader = true;
    char Signature[2] = {'B', 'M'};
    uint32_t DataOffset = 0;  // 0: computed
    uint32_t HeaderSize = 40;  // 12 writes the core header
    int32_t Width = 1;
    int32_t Height = 1;
    uint16_t BitCount = 24;
    uint32_t Compression = 0;
    int64_t ImageSize = -1;  // -1: the length of Pixels
    uint32_t ColorsUsed = 0;
    int32_t Resolution = 0;  // both directions; not consulted by the reader
    std::vector<uint32_t> Masks;  // after a 40-byte header, inside a larger one
    TBytes Gap;                   // between the colour table and the pixels
    std::vector<TRGBQuad> Colors;  // 4 bytes each, 3 (blue, green, red) with a core header
    TBytes Pixels;

    TBytes Build() const {
        TBytes body;
        PutLE(body, HeaderSize, 4);
        if (HeaderSize == 12) {
            PutLE(body, uint16_t(Width), 2);
            PutLE(body, uint16_t(Height), 2);
            PutLE(body, 1, 2);
            PutLE(body, BitCount, 2);
        } else {
            PutLE(body, uint32_t(Width), 4);
            PutLE(body, uint32_t(Height), 4);
            PutLE(body, 1, 2);
            PutLE(body, BitCount, 2);
            PutLE(body, Compression, 4);
            PutLE(body, ImageSize < 0 ? Pixels.size() : uint64_t(ImageSize), 4);
            PutLE(body, uint32_t(Resolution), 4);
            PutLE(body, uint32_t(Resolution), 4);
            PutLE(body, ColorsUsed, 4);
            PutLE(body, 0, 4);
        }
        for (uint32_t mask : Masks)
            PutLE(body, mask, 4);
        if (HeaderSize > 40)
            body.resize(std::max<size_t>(body.size(), HeaderSize), 0);
        for (const TRGBQuad& color : Colors) {
            body.push_back(color.rgbBlue);
            body.push_back(color.rgbGreen);
            body.push_back(color.rgbRed);
            if (HeaderSize != 12)
                body.push_back(color.rgbReserved);
        }
        body.insert(body.end(), Gap.begin(), Gap.end());
        const size_t pixelOffset = body.size();
        body.insert(body.end(), Pixels.begin(), Pixels.end());
        if (!WithFileHeader)
            return body;
        TBytes file{uint8_t(Signature[0]), uint8_t(Signature[1])};
        PutLE(file, 14 + body.size(), 4);
        PutLE(file, 0, 4);
        PutLE(file, DataOffset ? DataOffset : 14 + pixelOffset, 4);
        file.insert(file.end(), body.begin(), body.end());
        return file;
    }
};

inline std::unique_ptr<TMemoryStream> StreamOf(const TBytes& bytes) {
    auto stream = std::make_unique<TMemoryStream>();
    if (!bytes.empty())
        stream->WriteBuffer(bytes.data(), int64_t(bytes.size()));
    stream->SetPosition(0);
    return stream;
}

inline TBytes BytesOf(TMemoryStream& stream) {
    return TBytes(stream.Memory(), stream.Memory() + stream.Size());
}

inline TBytes SavedFile(TDIB& dib) {
    TMemoryStream stream;
    dib.SaveToStream(stream);
    return BytesOf(stream);
}

inline void LoadBytes(TDIB& dib, const TBytes& bytes) {
    auto stream = StreamOf(bytes);
    dib.LoadFromStream(*stream);
}

// Every read returns at most one byte: finds code that takes a short read for the end.
class TOneByteStream : public TStream {
public:
    explicit TOneByteStream(const TBytes& bytes) : FInner(StreamOf(bytes)) {}
    int64_t Read(void* buffer, int64_t count) override {
        return FInner->Read(buffer, count > 0 ? 1 : 0);
    }
    int64_t Write(const void* buffer, int64_t count) override { return FInner->Write(buffer, count); }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override { return FInner->Seek(offset, origin); }

private:
    std::unique_ptr<TMemoryStream> FInner;
};

// Accepts limit bytes, then refuses every write.
class TFailingWriteStream : public TMemoryStream {
public:
    explicit TFailingWriteStream(int64_t limit) : FLimit(limit) {}
    int64_t Write(const void* buffer, int64_t count) override {
        const int64_t room = FLimit - Size();
        if (room <= 0)
            return 0;
        return TMemoryStream::Write(buffer, count < room ? count : room);
    }

private:
    int64_t FLimit;
};

// A 24-bit picture whose pixel bytes count up (row padding included), for "unchanged" checks.
inline void FillPattern(TDIB& dib, int width, int height, int bitCount, uint8_t seed = 1) {
    dib.SetSize(width, height, bitCount);
    uint8_t* pixels = dib.PixelData();
    for (int i = 0; i < dib.ImageSize(); ++i)
        pixels[i] = uint8_t(seed + i * 7);
}

inline TBytes PixelBytes(TDIB& dib) {
    const uint8_t* pixels = dib.PixelData();
    return pixels ? TBytes(pixels, pixels + dib.ImageSize()) : TBytes{};
}
