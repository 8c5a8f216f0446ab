#pragma once
// Helpers for the writer's tests: writing pictures to bytes, bitmaps built from a few pixel
// values, and frames that hold only a bitmap.
#include "gif/GIFTestSupport.h"
#include "platform/graphics/Bitmap.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

inline TBytes BytesOf(TMemoryStream& stream) {
    return TBytes(stream.Memory(), stream.Memory() + stream.Size());
}

inline TBytes Save(TGIFImage& picture) {
    TMemoryStream stream;
    picture.SaveToStream(stream);
    return BytesOf(stream);
}

// "GIF87a" or "GIF89a".
inline std::string VersionOf(const TBytes& bytes) {
    return std::string(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 6));
}

inline TBytes CodeStreamOf(const TGIFFrame& frame) {
    TMemoryStream* codeStream = frame.FrameData().FCodeStream.get();
    return codeStream ? BytesOf(*codeStream) : TBytes{};
}

// A bitmap described by its pixels: colour indices for 1, 4 and 8 bits (with Palette), colours
// (TColor) for 24 and 32 bits. Pixels run row by row from the top left.
struct TTestBitmap {
    int Width = 0;
    int Height = 0;
    int BitCount = 8;
    std::vector<TColor> Palette;
    std::vector<uint32_t> Pixels;
    // Entries the file's colour table holds (0: all 2^BitCount).
    int TableEntries = 0;

    TColor ColorAt(size_t pixel) const {
        return BitCount <= 8 ? Palette[Pixels[pixel]] : Pixels[pixel];
    }
};

// The Windows bitmap file of a test bitmap: 40-byte info header, rows bottom-up.
inline TBytes BitmapFile(const TTestBitmap& bitmap) {
    const int rowBytes = (bitmap.Width * bitmap.BitCount + 31) / 32 * 4;
    const int tableEntries =
        bitmap.BitCount > 8 ? 0 : bitmap.TableEntries ? bitmap.TableEntries : 1 << bitmap.BitCount;
    const uint32_t pixelOffset = 54 + 4 * uint32_t(tableEntries);
    TBytes bytes(pixelOffset + size_t(rowBytes) * size_t(bitmap.Height), 0);
    TBitmapFileHeader file{};
    file.bfType = 0x4D42;
    file.bfSize = uint32_t(bytes.size());
    file.bfOffBits = pixelOffset;
    TBitmapInfoHeader info{};
    info.biSize = 40;
    info.biWidth = bitmap.Width;
    info.biHeight = bitmap.Height;
    info.biPlanes = 1;
    info.biBitCount = uint16_t(bitmap.BitCount);
    info.biCompression = BI_RGB;
    info.biClrUsed = uint32_t(bitmap.TableEntries);
    std::memcpy(bytes.data(), &file, sizeof file);
    std::memcpy(bytes.data() + 14, &info, sizeof info);
    for (int i = 0; i < tableEntries && i < int(bitmap.Palette.size()); ++i) {
        const TColor c = bitmap.Palette[size_t(i)];
        const uint8_t quad[4] = {GetBValue(c), GetGValue(c), GetRValue(c), 0};
        std::memcpy(bytes.data() + 54 + 4 * i, quad, 4);
    }
    for (int y = 0; y < bitmap.Height; ++y) {
        uint8_t* row = bytes.data() + pixelOffset + size_t(bitmap.Height - 1 - y) * rowBytes;
        for (int x = 0; x < bitmap.Width; ++x) {
            const uint32_t value = bitmap.Pixels[size_t(y) * bitmap.Width + x];
            switch (bitmap.BitCount) {
            case 1: row[x / 8] |= uint8_t((value & 1) << (7 - x % 8)); break;
            case 4: row[x / 2] |= uint8_t(x % 2 ? value & 15 : (value & 15) << 4); break;
            case 8: row[x] = uint8_t(value); break;
            default: {
                const int step = bitmap.BitCount / 8;
                row[x * step] = GetBValue(value);
                row[x * step + 1] = GetGValue(value);
                row[x * step + 2] = GetRValue(value);
            }
            }
        }
    }
    return bytes;
}

inline std::unique_ptr<TBitmap> MakeBitmap(const TTestBitmap& description) {
    auto bitmap = std::make_unique<TBitmap>();
    TByteStream stream(BitmapFile(description));
    bitmap->LoadFromStream(stream);
    return bitmap;
}

// A palette whose entries all differ: entry i is (i * 3, 255 - i, i * 5) wrapped to bytes.
inline std::vector<TColor> DistinctPalette(int count) {
    std::vector<TColor> palette;
    for (int i = 0; i < count; ++i)
        palette.push_back(RGBColor(uint8_t(i * 3), uint8_t(255 - i), uint8_t(i * 5 + 1)));
    return palette;
}

// Pixel values: "ramp" counts up through the values, "noise" draws them at random (seeded).
enum TPixelPattern { ppRamp, ppNoise };

inline TTestBitmap PatternBitmap(int width, int height, int bitCount, TPixelPattern pattern,
                                 unsigned seed = 1) {
    TTestBitmap bitmap;
    bitmap.Width = width;
    bitmap.Height = height;
    bitmap.BitCount = bitCount;
    const bool paletted = bitCount <= 8;
    if (paletted)
        bitmap.Palette = DistinctPalette(1 << bitCount);
    std::mt19937 random(seed);
    for (int i = 0; i < width * height; ++i) {
        uint32_t value;
        if (paletted)
            value = (pattern == ppNoise ? random() : unsigned(i)) % (1u << bitCount);
        else if (pattern == ppNoise)
            value = random() & 0xFFFFFF;
        else  // 40 colours, so they all fit in one table
            value = RGBColor(uint8_t(i % 40 * 6), uint8_t(200 - i % 40), uint8_t(i / 40 % 3 * 90));
        bitmap.Pixels.push_back(value);
    }
    return bitmap;
}

// Appends a frame that holds only a copy of bitmap, the way a picture takes a frame of its
// own: a scratch frame of the picture gets the bitmap and the picture appends a frame made
// from it.
inline int AppendBitmapFrame(TGIFImage& picture, TBitmap& bitmap) {
    TGIFFrame scratch(&picture);
    scratch.NewBitmap();
    scratch.FrameBitmap()->Assign(&bitmap);
    return picture.AddFrame(&scratch);
}

// The benchmark corpus beside the project, or VELCOR_CORPUS_DIR; empty when there is none.
inline std::filesystem::path CorpusDirectory() {
    if (const char* override = std::getenv("VELCOR_CORPUS_DIR"))
        return override;
    if (const char* root = std::getenv("VELCOR_SOURCE_DIR")) {
        const std::filesystem::path corpus = std::filesystem::path(root) / ".." / "shared" / "corpus";
        if (std::filesystem::is_directory(corpus))
            return corpus;
    }
    return {};
}

inline TBytes ReadFile(const std::filesystem::path& path) {
    TMemoryStream stream;
    stream.LoadFromFile(path.string());
    return BytesOf(stream);
}
