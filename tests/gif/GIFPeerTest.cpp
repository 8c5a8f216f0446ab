// GIFs made by other encoders, decoded here and by giflib: every frame, every pixel.
#include "gif/GIFTestSupport.h"
#include "platform/graphics/Bitmap.h"

#include <gif_lib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>

namespace {

// Deleter for the giflib handle, so DGifCloseFile runs on every way out of a test, including the
// early returns of a failed ASSERT; the close error is not looked at.
struct TGifFileCloser {
    void operator()(GifFileType* file) const {
        int error = 0;
        DGifCloseFile(file, &error);
    }
};
using TGifFile = std::unique_ptr<GifFileType, TGifFileCloser>;

// Read cursor over a byte vector, handed to giflib as UserData. giflib reads through it for as
// long as the handle is open, so it must outlive the TGifFile that uses it.
struct TMemorySource {
    const TBytes* Bytes;
    size_t Position = 0;
};

// giflib's input callback: copies at most count bytes from the cursor and returns how many it
// copied, fewer at the end of the data. For example, with 10 bytes, Position 8 and count 4 it
// copies 2, leaves Position at 10, and later calls return 0.
int ReadFromMemory(GifFileType* file, GifByteType* buffer, int count) {
    auto* source = static_cast<TMemorySource*>(file->UserData);
    const size_t n = std::min(size_t(count), source->Bytes->size() - source->Position);
    std::memcpy(buffer, source->Bytes->data() + source->Position, n);
    source->Position += n;
    return int(n);
}

// giflib's decoding of a whole GIF held in memory.
TGifFile Slurp(const TBytes& bytes, TMemorySource& source) {
    // The caller's source is reset to the start of these bytes, so the same cursor can serve
    // another GIF.
    source = {&bytes, 0};
    int error = 0;
    TGifFile file(DGifOpen(&source, ReadFromMemory, &error));
    // A failed open or a failed slurp both give null, and the unique_ptr closes a half-read handle
    // on the way out.
    if (!file || DGifSlurp(file.get()) != GIF_OK)
        return nullptr;
    return file;
}

// Loads the whole file through TMemoryStream and copies its bytes out.
TBytes ReadFile(const std::filesystem::path& path) {
    TMemoryStream stream;
    stream.LoadFromFile(path.string());
    return TBytes(stream.Memory(), stream.Memory() + stream.Size());
}

// Test data comes from the source tree given by VELCOR_SOURCE_DIR; when that is unset the path is
// ./tests/data/gif.
std::filesystem::path DataFolder() {
    const char* source = std::getenv("VELCOR_SOURCE_DIR");
    return std::filesystem::path(source ? source : ".") / "tests" / "data" / "gif";
}

// Decodes the bytes with giflib and with TGIFImage, then compares the screen size and, for each
// frame, its placement, interlace flag, local-table flag, every pixel's colour and the graphic
// control values.
void ExpectSameAsGiflib(const TBytes& bytes, const std::string& name) {
    TMemorySource source;
    TGifFile peer = Slurp(bytes, source);
    ASSERT_TRUE(peer) << name;
    TGIFImage picture;
    Load(picture, bytes);
    // All frames are decoded first, so the frame count compared is the count after decoding.
    picture.DecodeAll();
    ASSERT_EQ(picture.FrameCount(), peer->ImageCount) << name;
    EXPECT_EQ(picture.LogicalWidth(), peer->SWidth);
    EXPECT_EQ(picture.LogicalHeight(), peer->SHeight);
    for (int i = 0; i < peer->ImageCount; ++i) {
        const SavedImage& image = peer->SavedImages[i];
        const GifImageDesc& desc = image.ImageDesc;
        // A frame's local table wins over the global one; a frame with neither stops this
        // comparison.
        const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : peer->SColorMap;
        ASSERT_NE(map, nullptr);
        TGIFFrame& frame = picture.FrameAt(i);
        EXPECT_FALSE(frame.Damaged()) << name << " frame " << i;
        EXPECT_EQ(frame.Placement().X, desc.Left);
        EXPECT_EQ(frame.Placement().Y, desc.Top);
        EXPECT_EQ(frame.Interlace(), bool(desc.Interlace));
        EXPECT_EQ(frame.LocalColors(), desc.ColorMap != nullptr);
        TBitmap& bitmap = frame.AsBitmap();
        ASSERT_EQ(bitmap.Width(), desc.Width);
        ASSERT_EQ(bitmap.Height(), desc.Height);
        // Mismatches are counted rather than asserted one by one, so a bad frame reports a single
        // line instead of one per pixel.
        int mismatches = 0;
        for (int y = 0; y < desc.Height; ++y)
            for (int x = 0; x < desc.Width; ++x) {
                // RasterBits holds one palette index per pixel, row after row, which is looked up
                // in the same table the frame uses.
                const GifColorType& c = map->Colors[image.RasterBits[y * desc.Width + x]];
                mismatches += bitmap.Pixel(x, y) != RGBColor(c.Red, c.Green, c.Blue);
            }
        EXPECT_EQ(mismatches, 0) << name << " frame " << i;

        GraphicsControlBlock control{};
        // Timing, disposal and transparency are only compared for frames that carry a graphic
        // control extension.
        if (DGifSavedExtensionToGCB(peer.get(), i, &control) == GIF_OK) {
            // GIF delays are in hundredths of a second, so a DelayTime of 7 must read as 70 ms.
            EXPECT_EQ(frame.DelayMs(), control.DelayTime * 10);
            EXPECT_EQ(frame.Disposal(), control.DisposalMode);
            // A negative TransparentColor is giflib's way of saying the frame has no transparent
            // index.
            if (control.TransparentColor >= 0) {
                const GifColorType& c = map->Colors[control.TransparentColor];
                EXPECT_EQ(frame.TransColor(), RGBColor(c.Red, c.Green, c.Blue));
            } else {
                EXPECT_EQ(frame.TransColor(), clNone);
            }
        }
    }
}

// Every .gif in the data folder is compared, and other files are skipped. Requiring at least five
// catches a wrong or empty folder that would otherwise pass silently.
TEST(GIFPeer, FilesOfOtherEncodersDecodeAsGiflibDecodesThem) {
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(DataFolder())) {
        if (entry.path().extension() != ".gif")
            continue;
        ++files;
        ExpectSameAsGiflib(ReadFile(entry.path()), entry.path().filename().string());
    }
    EXPECT_GE(files, 5);
}

TEST(GIFPeer, KnownFeaturesOfTheFiles) {
    TGIFImage picture;
    Load(picture, ReadFile(DataFolder() / "two-colors.gif"));
    EXPECT_EQ(picture.FrameAt(0).FrameComment(), (TStringList{"made for Velcor's tests"}));
    // A two-colour table must give a 1-bit bitmap.
    EXPECT_EQ(picture.FrameAt(0).AsBitmap().Surface()->BitCount(), 1);
    Load(picture, ReadFile(DataFolder() / "local-tables.gif"));
    EXPECT_TRUE(picture.Loops());
    EXPECT_EQ(picture.LoopCount(), 0);
    EXPECT_TRUE(picture.FrameAt(1).LocalColors());
    Load(picture, ReadFile(DataFolder() / "interlaced.gif"));
    EXPECT_TRUE(picture.FrameAt(0).Interlace());
}

// The tests' own GIF builder and LZW encoder, checked against giflib as well.
TEST(GIFPeer, TestBuilderOutputDecodesAsGiflibDecodesIt) {
    // A fixed seed keeps the sizes and pixels the same on every run.
    std::mt19937 random(99);
    for (int colorBits = 1; colorBits <= 8; ++colorBits) {
        // Width ranges from 1 to 90 and height from 1 to 70.
        const int width = 1 + int(random() % 90), height = 1 + int(random() % 70);
        std::vector<uint8_t> indices(size_t(width * height));
        for (auto& index : indices)
            index = uint8_t(random() % 3 == 0 ? random() % (1u << colorBits) : 0);
        // The LZW minimum code size is never below 2, so 1-bit pictures still encode with 2.
        const int minCodeSize = std::max(2, colorBits);
        // Every other picture without the leading clear code, which encoders may leave out.
        const bool leadingClear = colorBits % 2 == 0;
        const TBytes bytes =
            TGIFBuilder()
                .Start(uint16_t(width), uint16_t(height), 1 << colorBits)
                .Image(0, 0, uint16_t(width), uint16_t(height))
                .Raw(ImageData(minCodeSize, EncodeLZW(indices, minCodeSize, leadingClear)))
                .Trailer()
                .Bytes();
        TMemorySource source;
        TGifFile peer = Slurp(bytes, source);
        ASSERT_TRUE(peer);
        // giflib alone must first give back the exact indices, which tells an encoder error apart
        // from a decoder difference before the full comparison runs.
        EXPECT_EQ(TBytes(peer->SavedImages[0].RasterBits,
                         peer->SavedImages[0].RasterBits + indices.size()),
                  indices);
        ExpectSameAsGiflib(bytes, "built " + std::to_string(colorBits));
    }
}

// giflib's pixels of the first frame, read line by line into a zeroed buffer. giflib reports
// an end code before the last pixel as an error but keeps the pixels it reached, which is
// what a viewer built on it shows.
std::vector<uint8_t> GiflibFirstFramePixels(const TBytes& bytes) {
    // The source is declared before file, so it is destroyed after giflib's handle is closed.
    TMemorySource source{&bytes, 0};
    int error = 0;
    TGifFile file(DGifOpen(&source, ReadFromMemory, &error));
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    if (!file || DGifGetRecordType(file.get(), &record) != GIF_OK ||
        record != IMAGE_DESC_RECORD_TYPE || DGifGetImageDesc(file.get()) != GIF_OK)
        return {};
    const GifImageDesc& desc = file->Image;
    // The buffer starts at zero, so pixels that giflib never reaches read as index 0.
    std::vector<uint8_t> pixels(size_t(desc.Width * desc.Height), 0);
    DGifGetLine(file.get(), pixels.data(), int(pixels.size()));
    return pixels;
}

// Hand-made code streams with minimum code size 2, where 4 is the clear code, 5 the end code and 6
// the first table entry. In the second row, {4, 1, 4, 5} gives one pixel, a second clear and then
// the end code, so the 2 x 1 frame's second pixel is whatever giflib's zeroed buffer holds.
TEST(GIFPeer, ClearCodesBackToBackAndEndCodesAfterThemDecodeAsGiflibDecodesThem) {
    struct TRow {
        std::vector<int> Codes;
        int Width, Height;
    };
    const TRow rows[] = {{{4, 4, 1, 2, 6, 4, 3, 4, 5}, 4, 3},
                         {{4, 1, 4, 5}, 2, 1},
                         {{4, 4, 4, 1, 2, 3, 4, 4, 1, 6, 5}, 3, 2}};
    for (const TRow& row : rows) {
        TCodeWriter codes(2);
        for (int code : row.Codes)
            codes.Put(code);
        const TBytes bytes = TGIFBuilder()
                                 .Start(uint16_t(row.Width), uint16_t(row.Height), 4)
                                 .Image(0, 0, uint16_t(row.Width), uint16_t(row.Height))
                                 .Raw(ImageData(2, codes.Bytes()))
                                 .Trailer()
                                 .Bytes();
        // The expected indices are giflib's, read line by line, not a list written into the test.
        const std::vector<uint8_t> expected = GiflibFirstFramePixels(bytes);
        ASSERT_EQ(expected.size(), size_t(row.Width * row.Height));
        TGIFImage picture;
        Load(picture, bytes);
        TGIFFrame& frame = picture.FrameAt(0);
        TBitmap& bitmap = frame.AsBitmap();
        // A stream that ends early in these ways must not mark the frame damaged.
        EXPECT_FALSE(frame.Damaged());
        for (int y = 0; y < row.Height; ++y)
            for (int x = 0; x < row.Width; ++x) {
                const int index = expected[size_t(y * row.Width + x)];
                // The test expects the builder's four-colour table to hold, for index i, the
                // colour RGBColor(i, 255 - i, 7i).
                EXPECT_EQ(bitmap.Pixel(x, y), RGBColor(index, 255 - index, index * 7))
                    << x << "," << y;
            }
    }
}

} // namespace
