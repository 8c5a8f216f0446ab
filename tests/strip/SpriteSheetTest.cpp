// Sprite sheets: sizes and cell positions for each layout, the data file's rectangles against
// the pixels of the sheet, the data file's schema, and the errors.
#include "strip/SpriteSheet.h"

#include "gif/GIFBuilder.h"
#include "gif/GIFCodec.h"
#include "platform/core/Exceptions.h"
#include "strip/FrameComposer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <png.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// Pixels are stored row by row, so pixel (x, y) sits at index y * Width + x, and Pixels must hold
// Width * Height entries for At to stay inside it.
struct TImage {
    int Width = 0;
    int Height = 0;
    std::vector<TRGBA> Pixels;
    const TRGBA& At(long long x, long long y) const { return Pixels[size_t(y * Width + x)]; }
};

// Reads a PNG with libpng's simplified API as 8-bit RGBA. If the file cannot be opened or parsed,
// the result is 0 x 0 with no pixels, so the size assertions of the callers fail instead of
// reading past an empty vector.
TImage ReadPng(const fs::path& file) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    TImage result;
    if (!png_image_begin_read_from_file(&image, file.c_str()))
        return result;
    // The format is set after the header is read, so that finishing the read converts whatever the
    // file holds (palette, grey, 16-bit) to the RGBA that TRGBA matches.
    image.format = PNG_FORMAT_RGBA;
    result.Width = int(image.width);
    result.Height = int(image.height);
    result.Pixels.resize(size_t(image.width) * image.height);
    // A row stride of 0 means rows packed at Width * 4 bytes, matching the indexing of At; no
    // background colour is given because RGBA output keeps the alpha.
    png_image_finish_read(&image, nullptr, result.Pixels.data(), 0, nullptr);
    return result;
}

// A bitmap file's pixels (24 bits, bottom-up rows), opaque.
TImage ReadBitmap(const fs::path& file) {
    // The whole file goes into memory; the header fields and pixels are then read from fixed byte
    // positions in it.
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    TImage result;
    // Width, height and pixel-data offset are the little-endian header fields of a bitmap; a
    // positive height, as this reader assumes, means rows are stored bottom-up.
    std::memcpy(&result.Width, &bytes[18], 4);
    std::memcpy(&result.Height, &bytes[22], 4);
    uint32_t offset;
    std::memcpy(&offset, &bytes[10], 4);
    // Each stored row is padded to a multiple of 4 bytes: a width of 2 gives 6 bytes, padded to 8,
    // and a width of 150 gives 450, padded to 452.
    const size_t rowBytes = (size_t(result.Width) * 3 + 3) / 4 * 4;
    for (int y = 0; y < result.Height; ++y)
        for (int x = 0; x < result.Width; ++x) {
            // Image row y is file row Height - 1 - y, because the bottom row comes first in the
            // file.
            const uint8_t* p = &bytes[offset + size_t(result.Height - 1 - y) * rowBytes + size_t(x) * 3];
            // Stored bytes are blue, green, red; they are swapped into RGBA with full alpha.
            result.Pixels.push_back({p[2], p[1], p[0], 255});
        }
    return result;
}

// Five frames on a 4 x 3 screen: a full first frame, then small changes with transparency,
// so that composed frames differ from raw ones.
TBytes FiveFrames() {
    // The first argument of GraphicControl is the delay in hundredths of a second and the second
    // is the transparent index, with -1 for none; the schema and fill tests below bear both out.
    TGIFBuilder gif;
    // Loop(0) is what the data file later reports as loops true and loopCount 0.
    gif.Start(4, 3, 4).Loop(0);
    // Frame 0 covers the whole screen with no transparent index, so every later composed frame
    // starts from an opaque picture.
    gif.GraphicControl(5, -1, 1).Frame(4, 3, {0, 1, 2, 3, 1, 2, 3, 0, 2, 3, 0, 1});
    // Frames 1 to 4 are 2 x 2 with transparent index 0 and delays of k * 3 hundredths; frames 3
    // and 4 give the 90 and 120 ms that the schema test expects.
    for (int k = 1; k < 5; ++k)
        gif.GraphicControl(uint16_t(k * 3), 0, 1)
            .Frame(2, 2, {uint8_t(k % 4), 0, 0, uint8_t((k + 1) % 4)}, 2, 0, false, uint16_t(k % 3), 1);
    // A delay of 0 in the last frame's control extension.
    return gif.GraphicControl(0, 0, 1).Frame(1, 1, {3}).Trailer().Bytes();
}

// One layout to check: the options to parse, the sheet size they must give, and where each cell
// must land.
struct TLayoutCase {
    std::string Name;
    std::vector<std::pair<std::string, std::string>> Options;
    int Width, Height;           // the sheet
    std::vector<int> Frames;     // the GIF frame of each cell
    std::vector<std::pair<int, int>> Cells;  // each cell's top-left corner
};

// Lets gtest print a failing case by its name instead of by its bytes.
void PrintTo(const TLayoutCase& test, std::ostream* out) { *out << test.Name; }

// The picture has six 4 x 3 frames (0 to 5). Horizontal gives 6 * 4 = 24 by 3; vertical gives 4 by
// 6 * 3 = 18; a grid without columns puts six frames in three columns of two rows, 12 by 6. With
// spacing 2 and margin 3, three cells are 3 + 4 + 2 + 4 + 2 + 4 + 3 = 22 wide; scale 3 makes each
// cell 12 x 9.
std::vector<TLayoutCase> LayoutCases() {
    return {
        {"horizontal", {}, 24, 3, {0, 1, 2, 3, 4, 5}, {{0, 0}, {4, 0}, {8, 0}, {12, 0}, {16, 0}, {20, 0}}},
        {"vertical", {{"layout", "vertical"}}, 4, 18, {0, 1, 2, 3, 4, 5},
         {{0, 0}, {0, 3}, {0, 6}, {0, 9}, {0, 12}, {0, 15}}},
        {"grid-of-4", {{"layout", "grid"}, {"columns", "4"}}, 16, 6, {0, 1, 2, 3, 4, 5},
         {{0, 0}, {4, 0}, {8, 0}, {12, 0}, {0, 3}, {4, 3}}},
        {"square-grid", {{"layout", "grid"}}, 12, 6, {0, 1, 2, 3, 4, 5},
         {{0, 0}, {4, 0}, {8, 0}, {0, 3}, {4, 3}, {8, 3}}},
        // 2 + 2*4 + 1*1 + 2 = 13 pixels fit in 14; a third column would need 18.
        // --max-width alone asks for a grid.
        {"max-width", {{"max-width", "14"}, {"spacing", "1"}, {"margin", "2"}},
         13, 4 + 3 * 3 + 2, {0, 1, 2, 3, 4, 5},
         {{2, 2}, {7, 2}, {2, 6}, {7, 6}, {2, 10}, {7, 10}}},
        {"spacing-and-margin", {{"spacing", "2"}, {"margin", "3"}, {"range", "0-2"}},
         3 + 4 + 2 + 4 + 2 + 4 + 3, 3 + 3 + 3, {0, 1, 2}, {{3, 3}, {9, 3}, {15, 3}}},
        {"scale", {{"scale", "3"}, {"range", "1,4"}}, 24, 9, {1, 4}, {{0, 0}, {12, 0}}},
        {"range-from-the-middle", {{"layout", "grid"}, {"columns", "2"}, {"range", "3-5"}}, 8, 6,
         {3, 4, 5}, {{0, 0}, {4, 0}, {0, 3}}},
    };
}

// Each cell that the data file names holds its composed frame (scaled); all else is
// transparent.
void ExpectCellsHoldComposedFrames(TGIFImage& picture, const TImage& sheet, const json& data,
                                   const std::vector<int>& frames, int scale) {
    // Marks every sheet pixel inside some cell, so that the last loop can require all the others
    // (margins, spacing, empty grid places) to be transparent.
    std::vector<bool> covered(sheet.Pixels.size());
    // The composer works straight from the picture, separately from the sheet writer, and serves
    // as the reference for each cell.
    TFrameComposer composer(picture);
    const int w = composer.Width(), h = composer.Height();
    for (size_t cell = 0; cell < frames.size(); ++cell) {
        // In the default hash format, frames are keyed by the cell index as a string, "0", "1" and
        // so on.
        const json& rect = data["frames"][std::to_string(cell)]["frame"];
        ASSERT_EQ(rect["w"], w * scale);
        ASSERT_EQ(rect["h"], h * scale);
        composer.Compose(frames[cell]);
        for (int y = 0; y < h * scale; ++y)
            for (int x = 0; x < w * scale; ++x) {
                // The rectangle's x and y place the cell in the sheet; x and y here run over the
                // cell's scaled pixels.
                const int sx = int(rect["x"]) + x, sy = int(rect["y"]) + y;
                covered[size_t(sy * sheet.Width + sx)] = true;
                // Dividing by the scale maps each sheet pixel back to its source pixel: with scale
                // 3, sheet columns 0 to 2 all read source column 0.
                const TRGBA expected = composer.Row(y / scale)[x / scale];
                const TRGBA actual = sheet.At(sx, sy);
                // Where the reference is transparent only the sheet's alpha is checked, so the
                // colour the writer leaves under alpha 0 does not matter.
                ASSERT_TRUE(expected.A == 0 ? actual.A == 0 : actual == expected)
                    << "cell " << cell << " at " << x << "," << y;
            }
    }
    // Anything no cell covered must be transparent.
    for (size_t i = 0; i < covered.size(); ++i) {
        if (!covered[i]) {
            ASSERT_EQ(sheet.Pixels[i].A, 0) << "outside the cells at pixel " << i;
        }
    }
}

// Each test gets a folder named after the process id, created in SetUp and removed with everything
// in it in TearDown; the six-frame picture is loaded fresh for each test.
class SpriteSheetTest : public testing::Test {
protected:
    void SetUp() override {
        FFolder = fs::temp_directory_path() / ("velcor-sheet-" + std::to_string(::getpid()));
        fs::create_directories(FFolder);
        Load(FPicture, FiveFrames());
    }
    void TearDown() override { fs::remove_all(FFolder); }

    // The bytes are written into a memory stream and the position is set back to 0, so that
    // loading reads from the first byte.
    static void Load(TGIFImage& picture, const TBytes& bytes) {
        TMemoryStream stream;
        stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
        stream.SetPosition(0);
        picture.LoadFromStream(stream);
    }

    // Applies each name and value through ParseSheetOption in the given order, so a bad value
    // throws here, before any sheet is written.
    static TSheetOptions Options(const std::vector<std::pair<std::string, std::string>>& values) {
        TSheetOptions options;
        for (const auto& [name, value] : values)
            ParseSheetOption(options, name, value);
        return options;
    }

    fs::path FFolder;
    TGIFImage FPicture;
};

// Combines the fixture's folder and picture with one TLayoutCase per instance.
class SheetLayouts : public SpriteSheetTest, public testing::WithParamInterface<TLayoutCase> {};

// Every cell holds its composed frame (scaled), where the data file says; all else is
// transparent.
TEST_P(SheetLayouts, DataFileRectanglesHoldTheComposedFrames) {
    const TLayoutCase& test = GetParam();
    // Frames and WriteData are set on the parsed options directly, so every layout case is
    // composed and writes a data file whatever its own options hold.
    TSheetOptions options = Options(test.Options);
    options.Frames = TFrameMode::Composed;
    options.WriteData = true;
    const fs::path sheetFile = FFolder / "walk.png";
    // A small band, so that the frames are composed in several bands of rows.
    const TSheetResult result = WriteSheet(FPicture, sheetFile.string(), options, "walk", 64);

    const TImage sheet = ReadPng(sheetFile);
    ASSERT_EQ(sheet.Width, test.Width);
    ASSERT_EQ(sheet.Height, test.Height);
    // The data file lands beside the sheet under the sheet's stem, walk.json next to walk.png.
    const json data = json::parse(std::ifstream(FFolder / "walk.json"));
    // The written file and SheetDataText of the result are compared as parsed JSON, so spacing and
    // key order do not matter.
    EXPECT_EQ(data, json::parse(SheetDataText(result)));
    // result.Frames lists the GIF frame drawn in each cell, in cell order.
    EXPECT_EQ(result.Frames, test.Frames);
    ASSERT_EQ(data["frames"].size(), test.Frames.size());
    EXPECT_EQ(data["meta"]["size"], (json{{"w", test.Width}, {"h", test.Height}}));

    for (size_t cell = 0; cell < test.Frames.size(); ++cell) {
        const json& rect = data["frames"][std::to_string(cell)]["frame"];
        EXPECT_EQ(rect["x"], test.Cells[cell].first) << "cell " << cell;
        EXPECT_EQ(rect["y"], test.Cells[cell].second) << "cell " << cell;
    }
    // The expected positions are checked first, so a failure there is reported as a wrong position
    // rather than as wrong pixels.
    ExpectCellsHoldComposedFrames(FPicture, sheet, data, test.Frames, options.Scale);
}

// gtest accepts only letters, digits and underscores in test names, so the dashes of the case
// names become underscores.
INSTANTIATE_TEST_SUITE_P(All, SheetLayouts, testing::ValuesIn(LayoutCases()),
                         [](const auto& info) {
                             std::string name = info.param.Name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// Bands of one row: frames that restore to previous, of different sizes, one after the other
// and across the end of a row of cells, must each get back what lay under them in every band.
TEST_F(SpriteSheetTest, RestoreToPreviousHoldsInEveryBand) {
    // A 5 x 4 opaque frame, then frames of different sizes and places with disposal 3, which the
    // test's name ties to restore to previous; frame 3 adds transparent index 0 in a striped row.
    TGIFImage picture;
    Load(picture, TGIFBuilder()
                      .Start(5, 4, 4)
                      .GraphicControl(10, -1, 1).Frame(5, 4, std::vector<uint8_t>(20, 1))
                      .GraphicControl(10, -1, 3).Frame(3, 3, std::vector<uint8_t>(9, 2), 2, 0, false, 1, 1)
                      .GraphicControl(10, -1, 3).Frame(2, 4, std::vector<uint8_t>(8, 3), 2, 0, false, 0, 0)
                      .GraphicControl(10, 0, 3).Frame(5, 2, {0, 2, 0, 2, 0, 2, 0, 2, 0, 2}, 2, 0, false, 0, 2)
                      .GraphicControl(10, -1, 0).Frame(1, 1, {3}, 2, 0, false, 4, 0)
                      .Trailer().Bytes());
    // An empty data value still turns on the data file beside the sheet; two columns put the five
    // frames in three rows, so frame 2, which restores to previous, starts a new row of cells.
    TSheetOptions options = Options({{"frames", "composed"}, {"columns", "2"}, {"data", ""}});
    const fs::path file = FFolder / "previous.png";
    // The last argument of 1 gives bands of one row, as the comment above the test says.
    WriteSheet(picture, file.string(), options, "previous", 1);
    ExpectCellsHoldComposedFrames(picture, ReadPng(file),
                                  json::parse(std::ifstream(FFolder / "previous.json")),
                                  {0, 1, 2, 3, 4}, 1);
}

// With range 3-5, cells 0 to 2 hold frames 3, 4 and 5.
TEST_F(SpriteSheetTest, DataFileFollowsTheSheetToolSchema) {
    TSheetOptions options = Options({{"frames", "composed"}, {"data", ""}, {"range", "3-5"}});
    const fs::path sheetFile = FFolder / "walk.png";
    WriteSheet(FPicture, sheetFile.string(), options, "walk");
    const json data = json::parse(std::ifstream(FFolder / "walk.json"));

    const json& frame = data["frames"]["0"];
    EXPECT_EQ(frame["rotated"], false);
    EXPECT_EQ(frame["trimmed"], false);
    // The frame is untrimmed, so its source rectangle is the whole 4 x 3 screen.
    EXPECT_EQ(frame["spriteSourceSize"], (json{{"x", 0}, {"y", 0}, {"w", 4}, {"h", 3}}));
    EXPECT_EQ(frame["sourceSize"], (json{{"w", 4}, {"h", 3}}));
    // Durations in milliseconds; the GIF's delay of 0 shows for a tenth of a second.
    EXPECT_EQ(data["frames"]["0"]["duration"], 90);
    // Frame 4's delay of 12 hundredths is 120 ms.
    EXPECT_EQ(data["frames"]["1"]["duration"], 120);
    // Frame 5's delay of 0 becomes 100 ms.
    EXPECT_EQ(data["frames"]["2"]["duration"], 100);

    const json& meta = data["meta"];
    EXPECT_EQ(meta["app"], "Velcor");
    EXPECT_EQ(meta["image"], "walk.png");
    EXPECT_EQ(meta["format"], "RGBA8888");
    // The scale is written as a string, not a number.
    EXPECT_EQ(meta["scale"], "1");
    // One tag named after the name passed to WriteSheet, spanning every cell from 0 to 2.
    EXPECT_EQ(meta["frameTags"],
              (json::array({{{"name", "walk"}, {"from", 0}, {"to", 2}, {"direction", "forward"}}})));
    EXPECT_EQ(meta["velcor"]["loops"], true);
    EXPECT_EQ(meta["velcor"]["loopCount"], 0);
}

// The array format lists frames in cell order, each with its cell index as a string in "filename".
TEST_F(SpriteSheetTest, ArrayDataListsTheFramesUnderTheirNames) {
    TSheetOptions options = Options({{"data-format", "array"}, {"data", ""}});
    // The data file sits in a subfolder, so the image path it records must be relative to that
    // folder, "../walk.bmp".
    const fs::path dataFile = FFolder / "data" / "walk-frames.json";
    fs::create_directories(dataFile.parent_path());
    options.DataFile = dataFile.string();
    WriteSheet(FPicture, (FFolder / "walk.bmp").string(), options, "walk");
    const json data = json::parse(std::ifstream(dataFile));
    ASSERT_TRUE(data["frames"].is_array());
    ASSERT_EQ(data["frames"].size(), 6u);
    EXPECT_EQ(data["frames"][5]["filename"], "5");
    // Cell 5 of the horizontal layout starts at 5 * 4 = 20.
    EXPECT_EQ(data["frames"][5]["frame"]["x"], 20);
    // A .bmp sheet has no alpha channel, so the format reads RGB888.
    EXPECT_EQ(data["meta"]["format"], "RGB888");
    EXPECT_EQ(data["meta"]["image"], "../walk.bmp");
}

// A bitmap has no alpha: transparent pixels get frame 0's transparent colour, else black, or
// the background asked for.
TEST_F(SpriteSheetTest, BitmapSheetsFillTransparentPixels) {
    // One case: the background option, whether the only frame has a transparent index, and the
    // colour expected where the sheet is transparent.
    struct TFillCase {
        std::string Background;  // empty: none given
        bool FirstFrameTransparent;
        TRGBA Fill;
    };
    // Each case copies the started builder, so the GraphicControl added for one case does not
    // reach the others.
    const TGIFBuilder base = TGIFBuilder().Start(2, 1, 4);
    for (const TFillCase& test : std::vector<TFillCase>{
             {"", false, {0, 0, 0, 255}},
             {"", true, {2, 253, 14, 255}},  // entry 2 of the builder's table
             {"#102030", true, {0x10, 0x20, 0x30, 255}}}) {
        TGIFBuilder gif = base;
        // Transparent index 2 for the only frame, which changes the fill from black to the colour
        // of entry 2.
        if (test.FirstFrameTransparent)
            gif.GraphicControl(10, 2, 0);
        // A 1 x 1 frame on a 2 x 1 screen leaves pixel (1, 0) transparent in the composed frame,
        // which is what the fill must cover.
        gif.Frame(1, 1, {1}).Trailer();
        TGIFImage picture;
        Load(picture, gif.Bytes());
        TSheetOptions options = Options({{"frames", "composed"}});
        if (!test.Background.empty())
            ParseSheetOption(options, "background", test.Background);
        const fs::path file = FFolder / "fill.dib";
        WriteSheet(picture, file.string(), options, "fill");
        const TImage sheet = ReadBitmap(file);
        ASSERT_EQ(sheet.Width, 2);
        // Pixel (0, 0) holds index 1's colour in every case, untouched by the fill.
        EXPECT_EQ(sheet.At(0, 0), (TRGBA{1, 254, 7, 255})) << test.Background;
        EXPECT_EQ(sheet.At(1, 0), test.Fill) << test.Background;
    }
}

// Sheets whose rows take more than one write in the bitmap, in a layout one cell wide (whose
// rows go out without a band) and in two others: the bitmap shows the PNG's pixels, with
// black where the PNG is transparent, or the background asked for in both.
TEST_F(SpriteSheetTest, BitmapSheetsShowThePngsPixels) {
    // Vertical stacks three frames to 2100 rows, horizontal keeps 700; each is well above 256 KiB
    // of bitmap rows.
    constexpr int width = 150, height = 700;  // 450 bytes a row: 700 rows are over 256 KiB
    std::vector<uint8_t> first(size_t(width) * height);
    // Indices 0 to 3 in a pattern that varies from pixel to pixel.
    for (size_t i = 0; i < first.size(); ++i)
        first[i] = uint8_t(i * 7 % 13 % 4);
    TGIFImage picture;
    Load(picture, TGIFBuilder()
                      .Start(width, height, 4)
                      .GraphicControl(5, -1, 2).Frame(width, height, first)
                      .GraphicControl(5, 0, 1)
                      .Frame(40, 600, std::vector<uint8_t>(24000, 3), 2, 0, false, 100, 50)
                      .GraphicControl(5, 2, 0)
                      .Frame(150, 20, std::vector<uint8_t>(3000, 1), 2, 0, false, 0, 680)
                      .Trailer().Bytes());
    // For each background and layout, the same options write both a PNG and a bitmap, and the
    // bitmap is checked against the PNG.
    for (const std::string background : {"", "#102030"})
        for (const std::string layout : {"vertical", "horizontal", "grid"}) {
            TSheetOptions options = Options({{"frames", "composed"}, {"layout", layout}});
            if (!background.empty())
                ParseSheetOption(options, "background", background);
            WriteSheet(picture, (FFolder / "rows.png").string(), options, "rows");
            WriteSheet(picture, (FFolder / "rows.dib").string(), options, "rows");
            const TImage png = ReadPng(FFolder / "rows.png");
            const TImage bitmap = ReadBitmap(FFolder / "rows.dib");
            ASSERT_EQ(bitmap.Width, png.Width) << layout;
            ASSERT_EQ(bitmap.Height, png.Height) << layout;
            // At least 700 rows, so the bitmap's rows are never written in a single piece.
            ASSERT_GE(bitmap.Height, height) << layout;
            size_t filled = 0;
            for (size_t i = 0; i < png.Pixels.size(); ++i) {
                // Only transparent PNG pixels are mapped to black, so pixels of the background
                // colour can only come from the PNG itself: the background must reach the PNG as
                // opaque pixels too.
                const TRGBA expected = png.Pixels[i].A == 0 ? TRGBA{0, 0, 0, 255} : png.Pixels[i];
                filled += expected == TRGBA{0x10, 0x20, 0x30, 255};
                ASSERT_EQ(bitmap.Pixels[i], expected) << layout << background << " at " << i;
            }
            // Some background-coloured pixel appears exactly when a background was given.
            EXPECT_EQ(filled > 0, !background.empty()) << layout << background;
        }
}

// Frame 1 of an optimised GIF, alone in the sheet, is still the whole picture.
TEST_F(SpriteSheetTest, RawFramesStayFragments) {
    // A raw cell takes frame 0's 4 x 3 size, while the fragment's own pixels fill only its
    // top-left 2 x 2.
    const fs::path file = FFolder / "raw.png";
    WriteSheet(FPicture, file.string(), Options({{"range", "1"}, {"format", "png"}}), "raw");
    const TImage sheet = ReadPng(file);
    ASSERT_EQ(sheet.Width, 4);  // frame 0's size
    // Fragment pixels (0, 0) and (1, 1) hold indices 1 and 2, not the transparent index 0, so they
    // are opaque.
    EXPECT_EQ(sheet.At(0, 0).A, 255);
    EXPECT_EQ(sheet.At(1, 1).A, 255);
    EXPECT_EQ(sheet.At(2, 0).A, 0);  // beyond the 2 x 2 frame
    EXPECT_EQ(sheet.At(3, 2).A, 0);
}

// A 65535 x 65535 screen makes one composed cell too large; the error must name the size and come
// before the sheet or data file is created.
TEST_F(SpriteSheetTest, SheetOverTheLimitFailsBeforeWriting) {
    TGIFImage picture;
    Load(picture, TGIFBuilder().Start(65535, 65535, 4).Frame(1, 1, {1}).Trailer().Bytes());
    const fs::path file = FFolder / "huge.png";
    try {
        WriteSheet(picture, file.string(), Options({{"frames", "composed"}, {"data", ""}}), "huge");
        FAIL() << "no error";
    } catch (const EOutOfResources& error) {
        EXPECT_NE(error.Message().find("65535 x 65535"), std::string::npos) << error.Message();
    }
    // An empty folder proves that neither file was started.
    EXPECT_TRUE(fs::is_empty(FFolder));
}

// Two 9000-pixel cells side by side make an 18000-pixel-wide sheet; it is still written, with
// exactly one warning that names --max-width 16384.
TEST_F(SpriteSheetTest, WideSheetsGetAWarningNamingTheFix) {
    TGIFImage picture;
    Load(picture, TGIFBuilder().Start(9000, 1, 4).Frame(1, 1, {1}).Frame(1, 1, {2}).Trailer().Bytes());
    const TSheetResult result = WriteSheet(picture, (FFolder / "wide.png").string(),
                                           Options({{"frames", "composed"}}), "wide");
    ASSERT_EQ(result.Warnings.size(), 1u);
    EXPECT_NE(result.Warnings[0].find("--max-width 16384"), std::string::npos) << result.Warnings[0];
}

// The data file's folder does not exist, so creating it fails; the sheet must not be left behind
// either.
TEST_F(SpriteSheetTest, DataFileThatCannotBeWrittenLeavesNoSheet) {
    TSheetOptions options = Options({{"frames", "composed"}, {"data", ""}});
    options.DataFile = (FFolder / "missing" / "walk.json").string();
    EXPECT_THROW(WriteSheet(FPicture, (FFolder / "walk.png").string(), options, "walk"),
                 EFCreateError);
    EXPECT_TRUE(fs::is_empty(FFolder));
}

// Frames run 0 to 5, so a range reaching 6 is refused before anything is written.
TEST_F(SpriteSheetTest, RangeBeyondThePictureIsRefused) {
    EXPECT_THROW(WriteSheet(FPicture, (FFolder / "r.png").string(), Options({{"range", "4-6"}}), "r"),
                 EConvertError);
    EXPECT_TRUE(fs::is_empty(FFolder));
}

// Sheets written while the GIF is read: the same files as writing them after the read, or
// the same error.
struct TReadWhileWritingCase {
    // Each case runs the same GIF and options both ways, reading first and reading while writing;
    // the results must match.
    std::string Name;
    TBytes GIF;
    std::vector<std::pair<std::string, std::string>> Options;
    // A budget in bytes passed to SetMemoryBudget on both pictures.
    int64_t Budget = DefaultGIFMemoryBudget;
    // Frames that keep their compressed data: decoding while reading stopped before them.
    int FirstKeptCompressed = -1;
};

// Lets gtest print a case by its name, not by its bytes.
void PrintTo(const TReadWhileWritingCase& test, std::ostream* out) { *out << test.Name; }

// Index i is (i * 3 + shift) mod colors: with 4 colours and no shift, 0, 3, 2, 1, 0 and so on.
std::vector<uint8_t> Pattern(int count, int colors, int shift = 0) {
    std::vector<uint8_t> indices;
    for (int i = 0; i < count; ++i)
        indices.push_back(uint8_t((i * 3 + shift) % colors));
    return indices;
}

// Frames of 32 x 32 pixels, each of one index: small to store, 1 KiB each when decoded.
TBytes PlainFrames(int count) {
    // Frame k uses index k % 4, so neighbouring frames differ.
    TGIFBuilder gif;
    gif.Start(32, 32, 4);
    for (int k = 0; k < count; ++k)
        gif.GraphicControl(4, -1, 1).Frame(32, 32, std::vector<uint8_t>(32 * 32, uint8_t(k % 4)));
    return gif.Trailer().Bytes();
}

// Three frames of 600 x 500 pixels, each of one index.
TBytes FlatFrames() {
    // Each frame decodes to 600 * 500 = 300000 index bytes.
    TGIFBuilder gif;
    gif.Start(600, 500, 4);
    for (int k = 0; k < 3; ++k)
        gif.GraphicControl(4, 0, 1).Frame(600, 500, std::vector<uint8_t>(600 * 500, uint8_t(k + 1)));
    return gif.Trailer().Bytes();
}

std::vector<TReadWhileWritingCase> ReadWhileWritingCases() {
    const TBytes five = FiveFrames();
    // A frame that lies mostly off the screen (only its visible part is kept), one wholly off
    // it, and frames that restore what lay under them.
    const TBytes offScreen = TGIFBuilder()
        .Start(6, 4, 4)
        .GraphicControl(10, -1, 1).Frame(6, 4, std::vector<uint8_t>(24, 1))
        .GraphicControl(10, 0, 3).Frame(30, 30, Pattern(900, 4), 2, 0, false, 4, 2)
        .GraphicControl(10, -1, 2).Frame(3, 3, Pattern(9, 4, 1), 2, 0, false, 10, 10)
        .GraphicControl(10, 3, 3).Frame(5, 3, Pattern(15, 4, 2), 2, 0, true, 1, 1)
        .Frame(2, 2, {3, 2, 1, 0}, 2, 0, false, 0, 0)
        .Trailer().Bytes();
    // Frame 2 is too large to decode.
    const TBytes broken = TGIFBuilder()
        .Start(4, 3, 4)
        .Frame(4, 3, Pattern(12, 4)).Frame(2, 2, {1, 2, 3, 0}, 2, 0, false, 1, 1)
        .Frame(65535, 65535, {1}).Frame(1, 1, {2})
        .Trailer().Bytes();
    // The first two thirds of the bytes, without the trailer: both ways must give the same files
    // or the same error.
    const TBytes cutShort(five.begin(), five.begin() + long(five.size() * 2 / 3));
    // Frames large enough to be decoded two at a time, an odd number of them.
    TGIFBuilder large;
    // Frame k is 200 - k pixels wide at left k; odd frames get transparent index 1, and frame 2
    // gets disposal 3.
    large.Start(200, 180, 4);
    for (int k = 0; k < 5; ++k)
        large.GraphicControl(4, k % 2 ? 1 : -1, uint8_t(k == 2 ? 3 : 1))
            .Frame(uint16_t(200 - k), 180, Pattern((200 - k) * 180, 4, k), 2, 0, k == 3, uint16_t(k), 0);
    const TBytes largeFrames = large.Trailer().Bytes();
    // 70 cells of 2000 x 2000 RGBA pixels: the 68th (frame 67) passes the limit of a sheet.
    TGIFBuilder many;
    // 2000 x 2000 cells of 1 x 1 frames, so the sheet's size, not the decoded frames, is what runs
    // out.
    many.Start(2000, 2000, 4);
    for (int k = 0; k < 70; ++k)
        many.Frame(1, 1, {uint8_t(k % 4)});
    const TBytes tooMany = many.Trailer().Bytes();
    // Shared by the cases that write a composed PNG with a data file.
    const std::vector<std::pair<std::string, std::string>> composedPng{
        {"frames", "composed"}, {"format", "png"}, {"data", ""}};
    return {
        {"composed-png", five, composedPng},
        {"grid-scaled-bitmap", five,
         {{"frames", "composed"}, {"columns", "2"}, {"spacing", "1"}, {"margin", "2"},
          {"scale", "2"}, {"data", ""}, {"data-format", "array"}}},
        {"composed-range", five, {{"frames", "composed"}, {"range", "1,3"}, {"layout", "vertical"}}},
        {"raw-range-png", five, {{"range", "2-3"}, {"format", "png"}, {"background", "#204060"}}},
        {"off-the-screen", offScreen, composedPng},
        {"off-the-screen-raw", offScreen, {{"format", "png"}}},
        {"broken-frame-drawn", broken, composedPng},
        {"broken-frame-after-the-range", broken, {{"frames", "composed"}, {"range", "0-1"}}},
        {"broken-frame-raw-left-out", broken, {{"range", "0,1,3"}, {"format", "png"}}},
        {"cut-short", cutShort, composedPng},
        {"large-frames", largeFrames, composedPng},
        {"large-frames-cut-short",
         TBytes(largeFrames.begin(), largeFrames.begin() + long(largeFrames.size() * 3 / 4)),
         composedPng},
        {"half-the-budget", PlainFrames(40), composedPng, 40 << 10, 21},
        // Frames of one colour decode to hundreds of times their compressed bytes: they wait
        // until they are drawn.
        {"flat-frames-wait", FlatFrames(), composedPng, DefaultGIFMemoryBudget, 0},
        {"sheet-over-the-limit", tooMany, composedPng, DefaultGIFMemoryBudget, 67},
    };
}

class ReadWhileWriting : public SpriteSheetTest,
                         public testing::WithParamInterface<TReadWhileWritingCase> {
protected:
    // The sheet and data file in folder, or the error.
    static std::string Contents(const fs::path& folder) {
        // Joins the name and bytes of each file that exists, in a fixed order, so one string
        // comparison checks which files were written and what they hold.
        std::string all;
        for (const char* name : {"walk.png", "walk.dib", "walk.json"})
            if (fs::exists(folder / name)) {
                std::ifstream in(folder / name, std::ios::binary);
                all += std::string(name) + ":" + std::string(std::istreambuf_iterator<char>(in), {});
            }
        return all;
    }
};

TEST_P(ReadWhileWriting, GivesTheFilesOfWritingAfterTheRead) {
    const TReadWhileWritingCase& test = GetParam();
    const TSheetOptions options = Options(test.Options);
    // The sheet's name follows the parsed format, so both runs write the same name.
    const std::string sheetName = options.Format == TSheetFormat::Png ? "walk.png" : "walk.dib";
    // One stream holds the GIF for both runs; outcome rewinds it before each.
    TMemoryStream stream;
    stream.WriteBuffer(test.GIF.data(), int64_t(test.GIF.size()));
    // The files the sheet gives in folder, or the error.
    auto outcome = [&](TGIFImage& picture, const fs::path& folder, auto write) {
        fs::create_directories(folder);
        picture.SetMemoryBudget(test.Budget);
        stream.SetPosition(0);
        try {
            write((folder / sheetName).string());
            return Contents(folder);
        } catch (const Exception& error) {
            return "error: " + error.Message();
        }
    };
    // The reference: read the whole GIF, then write the sheet.
    TGIFImage readFirst;
    const std::string expected = outcome(readFirst, FFolder / "after", [&](const std::string& file) {
        readFirst.ReadStream(stream.Size(), stream, false);
        WriteSheet(readFirst, file, options, "walk", 64);
    });
    TGIFImage picture;
    // ReadSheet writes the sheet while it reads the same stream.
    const std::string actual = outcome(picture, FFolder / "while", [&](const std::string& file) {
        ReadSheet(picture, stream.Size(), stream, file, options, "walk", 64);
    });
    EXPECT_EQ(actual, expected);
    // Guards against both runs producing nothing, which would compare equal.
    EXPECT_FALSE(expected.empty());
    // A frame with a non-null FCodeStream was left compressed; only frames from
    // FirstKeptCompressed on may be, and every frame before it must have been decoded.
    if (test.FirstKeptCompressed >= 0) {
        for (int index = 0; index < picture.FrameCount(); ++index)
            EXPECT_EQ(picture.FrameAt(index).FrameData().FCodeStream != nullptr,
                      index >= test.FirstKeptCompressed)
                << "frame " << index;
    }
}

INSTANTIATE_TEST_SUITE_P(All, ReadWhileWriting, testing::ValuesIn(ReadWhileWritingCases()),
                         [](const auto& info) {
                             std::string name = info.param.Name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// A PNG sheet of more than a megabyte goes to the file in several writes and still holds
// every pixel of its frame.
TEST_F(SpriteSheetTest, LargePngSheetsHoldEveryPixel) {
    constexpr int Width = 1100, Height = 1000;
    std::vector<uint8_t> indices(size_t(Width) * Height);
    // A linear congruential generator with a fixed seed gives the same noise-like indices in every
    // run, so the PNG cannot compress far below its pixel count.
    uint32_t state = 12345;
    for (uint8_t& index : indices) {
        state = state * 1103515245u + 12345u;
        // The top byte of the state is kept because the low bits of this generator repeat quickly.
        index = uint8_t(state >> 24);
    }
    TGIFImage picture;
    Load(picture, TGIFBuilder().Start(Width, Height, 256).Frame(Width, Height, indices, 8).Trailer().Bytes());
    const fs::path file = FFolder / "large.png";
    WriteSheet(picture, file.string(), Options({{"frames", "composed"}}), "large");
    // Over 1 MiB, so the PNG went to the file in several writes.
    ASSERT_GT(fs::file_size(file), uintmax_t(1) << 20);

    const TImage sheet = ReadPng(file);
    ASSERT_EQ(sheet.Width, Width);
    ASSERT_EQ(sheet.Height, Height);
    // The composer's frame 0 is the reference, row by row.
    TFrameComposer composer(picture);
    composer.Compose(0);
    for (int y = 0; y < Height; ++y)
        ASSERT_TRUE(std::equal(composer.Row(y), composer.Row(y) + Width,
                               sheet.Pixels.begin() + long(y) * Width))
            << "row " << y;
}

struct TBadOption {
    std::string Name, Value;
};

// Each value must throw EConvertError whose message starts with "--" and the option's name;
// columns 99999999999 overflows, scale 65 is out of range, ranges may not repeat or go backwards,
// and a background needs a colour in hex.
TEST(SheetOptions, BadValuesNameTheOption) {
    for (const TBadOption& bad : std::vector<TBadOption>{
             {"frames", "whole"}, {"layout", "diagonal"}, {"columns", "0"}, {"columns", "-2"},
             {"max-width", "wide"}, {"spacing", "1.5"}, {"margin", ""}, {"scale", "0"},
             {"scale", "65"}, {"range", "5-3"}, {"range", "1,1"}, {"range", "3,2"}, {"range", "a"},
             {"range", "1,"}, {"background", "#12345"}, {"background", "mauve"},
             {"format", "gif"}, {"data-format", "xml"}, {"columns", "99999999999"}}) {
        TSheetOptions options;
        try {
            ParseSheetOption(options, bad.Name, bad.Value);
            ADD_FAILURE() << bad.Name << " " << bad.Value << " accepted";
        } catch (const EConvertError& error) {
            // rfind at position 0 returns 0 only when the message starts with the prefix.
            EXPECT_EQ(error.Message().rfind("--" + bad.Name + " ", 0), 0u) << error.Message();
        }
    }
}

TEST(SheetOptions, ValuesAreRead) {
    TSheetOptions options;
    // Ranges expand in order: 2-4 gives 2, 3 and 4; 10 frames leave 9 valid.
    ParseSheetOption(options, "range", "0,2-4,9");
    EXPECT_EQ(SelectFrames(options, 10), (std::vector<int>{0, 2, 3, 4, 9}));
    // Three hex digits are each doubled: 0, f and 8 give 0x00, 0xFF and 0x88.
    ParseSheetOption(options, "background", "#0f8");
    EXPECT_EQ(options.Background.G, 0xFF);
    EXPECT_EQ(options.Background.B, 0x88);
    // The leading # is optional.
    ParseSheetOption(options, "background", "FF0080");
    EXPECT_EQ(options.Background.B, 0x80);
    // Setting a range or background makes the options no longer a plain strip; the defaults are
    // one.
    EXPECT_FALSE(options.PlainStrip());
    EXPECT_TRUE(TSheetOptions{}.PlainStrip());
    // The extension of the last path part decides, in any case; "a.png/b" has none, so it falls
    // back to a bitmap.
    EXPECT_EQ(SheetFormatFor(TSheetOptions{}, "a/b.PNG"), TSheetFormat::Png);
    EXPECT_EQ(SheetFormatFor(TSheetOptions{}, "a.png/b"), TSheetFormat::Dib);
}

} // namespace
