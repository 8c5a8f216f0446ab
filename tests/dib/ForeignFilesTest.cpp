// Bitmaps and JPEG files written by another program (ImageMagick, see
// tests/data/dib/make-bitmaps.sh), compared pixel by pixel with ImageMagick's own reading of
// the same files.
#include "DIBTestSupport.h"

#include "platform/core/Exceptions.h"
#include "platform/graphics/JPEGImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// Data files are looked up under VELCOR_SOURCE_DIR when it is set, and otherwise under the current
// working directory, so running from another folder finds nothing.
std::string DataPath(const std::string& name) {
    const char* root = std::getenv("VELCOR_SOURCE_DIR");
    return std::string(root ? root : ".") + "/tests/data/dib/" + name;
}

// Reference picture read from a PPM: Pixels holds Width*Height colours row after row, so pixel (x,
// y) sits at index y*Width+x.
struct TPixmap {
    int Width = 0;
    int Height = 0;
    std::vector<TColor> Pixels;  // top row first
};

// A plain-text PPM ("P3").
TPixmap ReadPlainPPM(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    // Whole lines starting with '#' are dropped before any number is read, so PPM comment lines
    // cannot be mistaken for header fields or samples.
    for (std::string line; std::getline(in, line);)
        if (line.empty() || line[0] != '#')
            text << line << '\n';
    std::string magic;
    int maxValue = 0;
    TPixmap pixmap;
    // Header order is magic, width, height, then maximum sample value; only "P3" with maximum 255
    // is expected, because samples are cast straight to uint8_t without scaling.
    text >> magic >> pixmap.Width >> pixmap.Height >> maxValue;
    EXPECT_EQ(magic, "P3");
    EXPECT_EQ(maxValue, 255);
    // Exactly Width*Height triples are read. If the file runs short, the stream fails, the missing
    // values stay 0 and are still stored, and the check below reports it with the path.
    for (int i = 0; i < pixmap.Width * pixmap.Height; ++i) {
        int red = 0, green = 0, blue = 0;
        text >> red >> green >> blue;
        pixmap.Pixels.push_back(RGBColor(uint8_t(red), uint8_t(green), uint8_t(blue)));
    }
    EXPECT_TRUE(text) << path;
    return pixmap;
}

// Returns the colour of pixel x in DIB row y. The test below pairs RowAt(y) with PPM row y counted
// from the top, so it checks the row order as well as the bytes.
TColor DIBPixel(TDIB& dib, int x, int y) {
    const uint8_t* row = dib.RowAt(y);
    int index = 0;
    switch (dib.BitCount()) {
    // At 1 bit the leftmost pixel is the most significant bit. For example, x=10 reads byte 1 and
    // bit 7-2=5.
    case 1: index = (row[x / 8] >> (7 - x % 8)) & 1; break;
    // At 4 bits even columns are the high nibble and odd columns the low one. For example, x=3
    // gives row[1] & 0x0F.
    case 4: index = (x & 1) ? row[x / 2] & 0x0F : row[x / 2] >> 4; break;
    case 8: index = row[x]; break;
    // Packed pixels are stored blue, green, red; at 32 bits the fourth byte is skipped and plays
    // no part in the comparison.
    case 24: return RGBColor(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    case 32: return RGBColor(row[4 * x + 2], row[4 * x + 1], row[4 * x]);
    // Any other bit count records a failure and returns clNone, which the caller then compares
    // like any other colour.
    default: ADD_FAILURE() << "bit count " << dib.BitCount(); return clNone;
    }
    // Paletted pixels go through the colour table; the index is at most 1, 15 or 255 for the three
    // bit counts.
    const TRGBQuad& entry = dib.ColorTable()[index];
    return RGBColor(entry.rgbRed, entry.rgbGreen, entry.rgbBlue);
}

// Largest absolute difference over the three channels. For example, (10,20,30) against (12,19,30)
// gives 2, which is just within the JPEG tolerance.
int Distance(TColor a, TColor b) {
    return std::max({std::abs(GetRValue(a) - GetRValue(b)), std::abs(GetGValue(a) - GetGValue(b)),
                     std::abs(GetBValue(a) - GetBValue(b))});
}

// One parameter row: Name becomes the test name suffix, File is loaded, Pixmap is the reference,
// and BitCount, Compressed and Tolerance are what the loaded picture must show.
struct TForeignFile {
    const char* Name;
    const char* File;
    const char* Pixmap;
    int BitCount;
    bool Compressed;
    int Tolerance;  // JPEG decoders may round differently
};

class DIBForeignFile : public testing::TestWithParam<TForeignFile> {};

TEST_P(DIBForeignFile, PixelsMatchTheOtherProgramsReading) {
    const TForeignFile& c = GetParam();
    TDIB dib;
    dib.LoadFromFile(DataPath(c.File));
    const TPixmap expected = ReadPlainPPM(DataPath(c.Pixmap));
    // Sizes are asserted rather than expected, because the pixel loop indexes the reference by its
    // own size.
    ASSERT_EQ(dib.Width(), expected.Width);
    ASSERT_EQ(dib.Height(), expected.Height);
    EXPECT_EQ(dib.BitCount(), c.BitCount);
    // Only the Rle8 row expects the store to report itself compressed after loading.
    EXPECT_EQ(dib.Image().Compressed(), c.Compressed);
    int mismatches = 0;
    // Every pixel is checked and mismatches are counted, so one run reports how many differ
    // instead of stopping at the first.
    for (int y = 0; y < expected.Height; ++y)
        for (int x = 0; x < expected.Width; ++x)
            if (Distance(DIBPixel(dib, x, y), expected.Pixels[size_t(y * expected.Width + x)]) >
                c.Tolerance)
                ++mismatches;
    EXPECT_EQ(mismatches, 0);
}

// Both JPEG rows expect 24 bits, the grey one too, and allow a channel difference of 2; every
// bitmap row must match exactly.
INSTANTIATE_TEST_SUITE_P(
    ImageMagick, DIBForeignFile,
    testing::Values(TForeignFile{"Bits1", "bits1.bmp", "bits1.ppm", 1, false, 0},
                    TForeignFile{"Bits4", "bits4.bmp", "bits4.ppm", 4, false, 0},
                    TForeignFile{"Bits8", "bits8.bmp", "bits8.ppm", 8, false, 0},
                    TForeignFile{"Bits24", "bits24.bmp", "bits24.ppm", 24, false, 0},
                    TForeignFile{"Rle8", "rle8.bmp", "rle8.ppm", 8, true, 0},
                    TForeignFile{"TopDown", "topdown.bmp", "topdown.ppm", 24, false, 0},
                    TForeignFile{"V5Bits8", "v5-8.bmp", "v5-8.ppm", 8, false, 0},
                    TForeignFile{"V5Bits24", "v5-24.bmp", "v5-24.ppm", 24, false, 0},
                    TForeignFile{"V5Bits32", "v5-32.bmp", "v5-32.ppm", 32, false, 0},
                    TForeignFile{"Jpeg", "rose.jpg", "rose.jpg.ppm", 24, false, 2},
                    TForeignFile{"GreyJpeg", "grey.jpg", "grey.jpg.ppm", 24, false, 2}),
    [](const testing::TestParamInfo<TForeignFile>& info) { return std::string(info.param.Name); });

// Offsets are BMP file fields: 10 is the pixel data offset, 14 the info header size and 34 the
// image size. The written pixels are compared as the last imageSize bytes of the saved file.
TEST(DIBForeignFiles, NewerHeadersAreWrittenBackWithTheInfoHeaderAndTheSamePixels) {
    for (const char* name : {"v5-8.bmp", "v5-24.bmp", "v5-32.bmp"}) {
        SCOPED_TRACE(name);
        TMemoryStream original;
        original.LoadFromFile(DataPath(name));
        const TBytes file = BytesOf(original);
        TDIB dib;
        dib.LoadFromFile(DataPath(name));
        const TBytes written = SavedFile(dib);
        EXPECT_EQ(LE32At(written, 14), 40u);
        const size_t imageSize = LE32At(file, 34);
        ASSERT_EQ(LE32At(written, 34), imageSize);
        // The pixels are kept byte for byte, the fourth byte of 32-bit pixels included.
        EXPECT_EQ(TBytes(written.end() - std::ptrdiff_t(imageSize), written.end()),
                  TBytes(file.begin() + LE32At(file, 10),
                         file.begin() + LE32At(file, 10) + std::ptrdiff_t(imageSize)));
    }
}

TEST(DIBForeignFiles, RunLengthFileIsWrittenBackAsItWasRead) {
    TDIB dib;
    dib.LoadFromFile(DataPath("rle8.bmp"));
    TMemoryStream original;
    original.LoadFromFile(DataPath("rle8.bmp"));
    const TBytes file = BytesOf(original);
    const TBytes written = SavedFile(dib);
    // The body is the same bytes; ImageMagick's header says 256 colours used, ours 0.
    ASSERT_EQ(written.size(), file.size());
    // 54 is the 14-byte file header plus the 40-byte info header, so only the header is left out
    // of the byte comparison.
    EXPECT_EQ(TBytes(written.begin() + 54, written.end()), TBytes(file.begin() + 54, file.end()));
    // Offset 30 is the compression field; 1 means 8-bit run-length, so the data was not expanded
    // on saving.
    EXPECT_EQ(LE32At(written, 30), 1u);
}

// The JPEG branch: data that starts like a JPEG file but is not one ends as "DIB is invalid"
// with the picture unchanged; a JPEG file further into a stream is read from there.
TEST(DIBJpeg, BrokenJPEGDataIsRefusedAndThePictureKept) {
    TMemoryStream jpeg;
    jpeg.LoadFromFile(DataPath("rose.jpg"));
    const TBytes file = BytesOf(jpeg);
    TDIB dib;
    // A known 2x2 24-bit picture whose pixel bytes must survive every refused load.
    FillPattern(dib, 2, 2, 24);
    const TBytes before = PixelBytes(dib);
    // The file is cut after 14 bytes, 40 bytes and a third of its length. Twenty 0xAB bytes are
    // then appended, so the data runs on with bytes that are not JPEG rather than simply ending.
    for (const size_t length : {size_t(14), size_t(40), file.size() / 3}) {
        TBytes broken(file.begin(), file.begin() + std::ptrdiff_t(length));
        broken.resize(length + 20, 0xAB);
        // Either exception type is accepted; no exception records a failure, and any other
        // exception type fails the test.
        try {
            LoadBytes(dib, broken);
            ADD_FAILURE() << length;
        } catch (const EInvalidGraphic& error) {
            EXPECT_EQ(error.Message(), "DIB is invalid");
        } catch (const EReadError&) {
            // A cut-off file can also end inside what is then read as a DIB header.
        }
        EXPECT_EQ(PixelBytes(dib), before);
    }
}

TEST(DIBJpeg, JPEGFurtherIntoAStream) {
    TMemoryStream jpeg;
    jpeg.LoadFromFile(DataPath("rose.jpg"));
    // Three bytes come before the JPEG and the position is set to 3, so the loader must begin at
    // the current position, not at offset 0; 19 is the width of rose.jpg.
    TBytes bytes = {1, 2, 3};
    const TBytes file = BytesOf(jpeg);
    bytes.insert(bytes.end(), file.begin(), file.end());
    auto stream = StreamOf(bytes);
    stream->SetPosition(3);
    TDIB dib;
    dib.LoadFromStream(*stream);
    EXPECT_EQ(dib.Width(), 19);
    EXPECT_EQ(dib.BitCount(), 24);
}

TEST(DIBJpeg, JPEGPictureRefusesBadDataAndPutsTheStreamBack) {
    const TBytes bad = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
    auto stream = StreamOf(bad);
    // Reading starts at offset 2. After the failed load the position must be back at 2 and the
    // picture must still be empty.
    stream->SetPosition(2);
    TJPEGImage image;
    EXPECT_THROW(image.LoadFromStream(*stream), EInvalidGraphic);
    EXPECT_EQ(stream->Position(), 2);
    EXPECT_TRUE(image.Empty());
}

// A JPEG header can ask for any size in a few bytes: the memory it would take is checked
// before anything is made.
TEST(DIBJpeg, PicturesBeyondTheMemoryBudgetAreRefusedBeforeDecoding) {
    TMemoryStream jpeg;
    jpeg.LoadFromFile(DataPath("rose.jpg"));
    TBytes file = BytesOf(jpeg);
    // The frame header (SOF0..SOF2): length, precision, then height and width, big-endian.
    size_t at = 2;
    // Marker segments are walked from offset 2: each is 0xFF, a marker byte and a big-endian
    // length that counts itself, so the next segment starts at at+2+length. The walk stops at
    // markers 0xC0 to 0xC2.
    while (at + 9 < file.size() && !(file[at] == 0xFF && file[at + 1] >= 0xC0 && file[at + 1] <= 0xC2))
        at += 2 + (size_t(file[at + 2]) << 8 | file[at + 3]);
    // The bound keeps the height and width bytes, at+5 to at+8, inside the file.
    ASSERT_LT(at + 9, file.size());
    // Height and width both become 18000, a header for 324,000,000 pixels, while the data behind
    // them stays that of the small picture.
    for (const size_t field : {at + 5, at + 7}) {
        file[field] = 18000 >> 8;
        file[field + 1] = 18000 & 0xFF;
    }
    TDIB dib;
    try {
        LoadBytes(dib, file);
        ADD_FAILURE() << "no error";
    } catch (const EOutOfResources& error) {
        EXPECT_EQ(error.Message(), "JPEG image cannot be made");
    }

    // The budget counts the pixels as often as the caller copies them.
    auto original = StreamOf(BytesOf(jpeg));
    TJPEGImage image;
    image.LoadFromStream(*original);
    // The decoded surface's ImageSize is the per-copy cost the budget is measured against.
    const int64_t pixels = image.Surface()->ImageSize();
    for (const int copies : {1, 2}) {
        TJPEGImage limited;
        // Each load moves the stream on, so it is rewound before every attempt.
        original->SetPosition(0);
        // One byte below copies times the size must be refused. For example, with 2 copies the
        // budget is 2*pixels-1.
        limited.SetMemoryBudget(copies * pixels - 1, copies);
        EXPECT_THROW(limited.LoadFromStream(*original), EOutOfResources) << copies;
        original->SetPosition(0);
        // With 1 MiB to spare the same load must succeed and give the full width.
        limited.SetMemoryBudget(copies * pixels + (1 << 20), copies);
        limited.LoadFromStream(*original);
        EXPECT_EQ(limited.Width(), image.Width());
    }
}

}  // namespace
