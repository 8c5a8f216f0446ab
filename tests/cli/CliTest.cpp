// End-to-end tests of velcor-cli: the built program is run on GIFs made here.
#include "cli/CliFixture.h"
#include "gif/GIFBuilder.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

// Lets EXPECT_EQ compare pixels read from a strip with palette entries; all three channels must
// match.
bool operator==(const TRGB& a, const TRGB& b) { return a.R == b.R && a.G == b.G && a.B == b.B; }
// Prints the channels as numbers, so a failing comparison shows readable values rather than raw
// uint8_t characters.
std::ostream& operator<<(std::ostream& out, const TRGB& c) {
    return out << "(" << int(c.R) << "," << int(c.G) << "," << int(c.B) << ")";
}

namespace {

// Pixels of a 24-bit bottom-up strip file.
struct TStripFile {
    // Keeps the whole file's bytes; every reader below works on offsets into them, with no check
    // that the file is long enough.
    explicit TStripFile(const std::string& bytes) : Bytes(bytes) {}
    // Copies four bytes through memcpy, so fields at any offset can be read without an aligned
    // load; the value comes out in host byte order.
    uint32_t U32(size_t at) const {
        uint32_t value;
        std::memcpy(&value, Bytes.data() + at, 4);
        return value;
    }
    // The width sits at offset 18: the 14-byte file header, then the 4-byte info header size.
    int32_t Width() const { return int32_t(U32(18)); }
    int32_t Height() const { return int32_t(U32(22)); }
    // Rows are padded to whole 32-bit words. For a width of 6: 6 * 24 = 144 bits, (144 + 31) / 32
    // = 5 words, 20 bytes.
    size_t RowBytes() const { return size_t((Width() * 24 + 31) / 32 * 4); }
    // Pixel data starts after the 54 bytes of headers and the rows are stored bottom up, so row y
    // is found at Height - 1 - y. For height 2, y = 0 reads the second stored row at 54 + 20 + 3x.
    // Each pixel is stored blue, green, red.
    TRGB Pixel(int x, int y) const {
        const size_t at = 54 + size_t(Height() - 1 - y) * RowBytes() + size_t(x) * 3;
        return {uint8_t(Bytes[at + 2]), uint8_t(Bytes[at + 1]), uint8_t(Bytes[at])};
    }
    std::string Bytes;
};


// The tests expect colour index i of a four-colour test GIF to come out as Palette4[i] in the
// strip.
const std::vector<TRGB> Palette4 = TestColors(4);

// Two full 3 x 2 frames with no graphic control block, so there is no transparency. The strip is 6
// x 2 and its file is 94 bytes, which later tests use as a size check.
TBytes TwoFrameGIF() {
    return TGIFBuilder()
        .Start(3, 2, 4)
        .Frame(3, 2, {0, 1, 2, 3, 0, 1})
        .Frame(3, 2, {3, 3, 2, 2, 1, 1})
        .Trailer()
        .Bytes();
}

} // namespace

TEST_F(CliTest, ConvertWritesEachFrameIntoItsCell) {
    WriteFile(Path("walk.gif"), TwoFrameGIF());
    // With no -o or --out-dir, the strip is written next to the input with the extension .dib.
    const TRun run = Run({"convert", Path("walk.gif")});
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Err, "");  // not a terminal: no progress line

    const TStripFile strip(ReadFile(Path("walk.dib")));
    // File header, info header: 6 x 2 pixels, 24 bits, rows of 20 bytes, bottom row first.
    ASSERT_EQ(strip.Bytes.size(), 54u + 2 * 20);
    // The checks walk the file header, then the info header: file size 94 = 54 + 40, pixel offset
    // 54, info header size 40.
    EXPECT_EQ(strip.Bytes.substr(0, 2), "BM");
    EXPECT_EQ(strip.U32(2), 94u);
    EXPECT_EQ(strip.U32(10), 54u);
    EXPECT_EQ(strip.U32(14), 40u);
    EXPECT_EQ(strip.Width(), 6);
    EXPECT_EQ(strip.Height(), 2);
    // Offset 28 holds the 16-bit bit count, so only the low half of the 32-bit read is compared.
    EXPECT_EQ(strip.U32(28) & 0xFFFF, 24u);
    // The image size field must be 2 rows of 20 padded bytes.
    EXPECT_EQ(strip.U32(34), 40u);
    // Frame k lands in cell k, so pixel (x, y) of frame k is strip column k * 3 + x.
    const std::vector<std::vector<uint8_t>> frames = {{0, 1, 2, 3, 0, 1}, {3, 3, 2, 2, 1, 1}};
    for (int k = 0; k < 2; ++k)
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(strip.Pixel(k * 3 + x, y), Palette4[frames[k][size_t(y * 3 + x)]])
                    << "frame " << k << " at " << x << "," << y;
}

TEST_F(CliTest, FramesKeepTheirOwnSizeAndTheFillIsTheTransparentColour) {
    // Frame 0 (4 x 2, transparent index 2) sets the cell size and the fill colour. Frame 1 is
    // wider and reaches into cell 2, where frame 2 covers it as far as it goes; frame 3 is
    // larger than a cell and is cut at the strip's right and bottom edges. Offsets are ignored.
    auto pattern = [](int count, int shift) {
        std::vector<uint8_t> indices;
        for (int i = 0; i < count; ++i)
            indices.push_back(uint8_t((i + shift) % 4 == 2 ? 3 : (i + shift) % 4));
        return indices;
    };
    // GraphicControl(10, 2) comes before the first frame only; it makes index 2 transparent.
    const TBytes gif = TGIFBuilder()
                           .Start(4, 2, 4)
                           .GraphicControl(10, 2)
                           .Frame(4, 2, pattern(8, 0))
                           .Frame(6, 1, pattern(6, 1), 2, 0, false, 3, 1)
                           .Frame(2, 1, pattern(2, 2))
                           .Frame(5, 3, pattern(15, 3))
                           .Trailer()
                           .Bytes();
    WriteFile(Path("sizes.gif"), gif);
    ASSERT_EQ(Run({"convert", Path("sizes.gif")}).Status, 0);
    const TStripFile strip(ReadFile(Path("sizes.dib")));
    // Four cells of frame 0's width, 4 each, give 16 columns; the strip keeps frame 0's height of
    // 2.
    ASSERT_EQ(strip.Width(), 16);
    ASSERT_EQ(strip.Height(), 2);

    const TRGB fill = Palette4[2];
    // Builds a pattern of i + 1 entries and takes the last one, i.e. entry i of the pattern with
    // that shift.
    auto colour = [&](int shift, int i) { return Palette4[pattern(i + 1, shift)[size_t(i)]]; };
    // The order of the branches matters. Cell 0 is frame 0. Cell 3 is frame 3 read with its own
    // row stride of 5 and cut to 4 columns and 2 rows. Columns 8 and 9 of row 0 are frame 2, drawn
    // over frame 1. Frame 1 shows only at columns 4 to 7. Columns 10 and 11 and row 1 of cells 1
    // and 2 keep the fill.
    for (int x = 0; x < 16; ++x)
        for (int y = 0; y < 2; ++y) {
            TRGB expected = fill;
            if (x < 4)
                expected = colour(0, y * 4 + x);
            else if (x >= 12)
                expected = colour(3, y * 5 + (x - 12));
            else if (y == 0 && x >= 8 && x < 10)
                expected = colour(2, x - 8);
            else if (y == 0 && x < 10)
                expected = colour(1, x - 4);
            EXPECT_EQ(strip.Pixel(x, y), expected) << "at " << x << "," << y;
        }
}

// No graphic control block means no transparent colour, so the fill is black.
TEST_F(CliTest, WithoutTransparencyTheUncoveredPixelsStayBlack) {
    const TBytes gif = TGIFBuilder()
                           .Start(2, 2, 4)
                           .Frame(2, 2, {1, 1, 1, 1})
                           .Frame(1, 1, {3})
                           .Trailer()
                           .Bytes();
    WriteFile(Path("plain.gif"), gif);
    ASSERT_EQ(Run({"convert", Path("plain.gif")}).Status, 0);
    const TStripFile strip(ReadFile(Path("plain.dib")));
    // Cell 1 starts at column 2; frame 1 covers only its top-left pixel, and its neighbours stay
    // black.
    EXPECT_EQ(strip.Pixel(2, 0), Palette4[3]);
    EXPECT_EQ(strip.Pixel(3, 0), (TRGB{0, 0, 0}));
    EXPECT_EQ(strip.Pixel(2, 1), (TRGB{0, 0, 0}));
}

// With one frame the strip is just that frame, 2 pixels wide.
TEST_F(CliTest, OneFrameGetsItsFrame) {
    WriteFile(Path("one.gif"),
              TGIFBuilder().Start(2, 1, 4).Frame(2, 1, {3, 1}).Trailer().Bytes());
    ASSERT_EQ(Run({"convert", Path("one.gif")}).Status, 0);
    const TStripFile strip(ReadFile(Path("one.dib")));
    ASSERT_EQ(strip.Width(), 2);
    EXPECT_EQ(strip.Pixel(0, 0), Palette4[3]);
    EXPECT_EQ(strip.Pixel(1, 0), Palette4[1]);
}

TEST_F(CliTest, DamagedGIFIsConvertedAndInfoSaysSo) {
    // The second frame's data is cut off in the middle of its codes.
    std::vector<uint8_t> noisy;
    // 64 indices in 0..3 with no long runs, so the LZW data has many codes and cutting it in half
    // stops mid-stream.
    for (int i = 0; i < 64; ++i)
        noisy.push_back(uint8_t((i * 7 + i / 5) % 4));
    // Minimum code size 2 suits a four-colour palette.
    const TBytes payload = EncodeLZW(noisy, 2);
    const TBytes cut(payload.begin(), payload.begin() + long(payload.size() / 2));
    // The second image is assembled by hand from its descriptor and the truncated data; no trailer
    // follows.
    const TBytes gif = TGIFBuilder()
                           .Start(8, 8, 4)
                           .Frame(8, 8, noisy)
                           .Image(0, 0, 8, 8)
                           .Raw(ImageData(2, cut, 255, false))
                           .Bytes();
    WriteFile(Path("cut.gif"), gif);
    const TRun convert = Run({"convert", Path("cut.gif")});
    // A damaged frame does not fail the conversion: the exit status is 0 and a strip is still
    // written.
    EXPECT_EQ(convert.Status, 0) << convert.Err;
    EXPECT_TRUE(fs::exists(Path("cut.dib")));

    const TRun info = Run({"info", "--json", Path("cut.gif")});
    ASSERT_EQ(info.Status, 0) << info.Err;
    const nlohmann::json json = nlohmann::json::parse(info.Out);
    // Only the cut frame is flagged; the intact first frame is not.
    EXPECT_FALSE(json.at("frames").at(0).at("damaged").get<bool>());
    EXPECT_TRUE(json.at("frames").at(1).at("damaged").get<bool>());
}

TEST_F(CliTest, ReadErrorsNameTheFileAndLeaveNoOutput) {
    struct TCase {
        const char* Name;
        TBytes Bytes;
        const char* Message;
    };
    // Each case fails at a different stage: text that is not a GIF signature, a signature cut
    // short, an extension introducer with label 2C, and a well-formed file with no images.
    const std::vector<TCase> cases = {
        {"text.gif", TBytes{'h', 'e', 'l', 'l', 'o'}, "Unknown GIF version"},
        {"short.gif", TBytes{'G', 'I', 'F', '8'}, "Unknown GIF version"},
        {"label.gif", TGIFBuilder().Start(2, 2).Raw({0x21, 0x2C}).Bytes(),
         "Unrecognized extension block: 2C"},
        {"empty.gif", TGIFBuilder().Start(2, 2).Trailer().Bytes(), "The GIF picture has no frames"},
    };
    for (const TCase& c : cases) {
        WriteFile(Path(c.Name), c.Bytes);
        const TRun run = Run({"convert", Path(c.Name)});
        EXPECT_EQ(run.Status, 1) << c.Name;
        // The exact error line is the program name, the input path and the message, each followed
        // by ": " except the last, which ends with a newline.
        EXPECT_EQ(run.Err, "velcor-cli: " + Path(c.Name).string() + ": " + c.Message + "\n");
        // A failed read must not leave an output behind.
        EXPECT_FALSE(fs::exists(Path(c.Name).replace_extension(".dib"))) << c.Name;
    }
    // A file that does not exist also counts as a failed input, with status 1.
    EXPECT_EQ(Run({"convert", Path("missing.gif")}).Status, 1);
}

TEST_F(CliTest, ExistingOutputIsKeptUnlessForced) {
    WriteFile(Path("walk.gif"), TwoFrameGIF());
    WriteFile(Path("walk.dib"), std::string("old"));
    // An existing output is refused with status 1; the message names that file, and the file keeps
    // its content.
    const TRun refused = Run({"convert", Path("walk.gif")});
    EXPECT_EQ(refused.Status, 1);
    EXPECT_NE(refused.Err.find(Path("walk.dib").string() + " exists"), std::string::npos)
        << refused.Err;
    EXPECT_EQ(ReadFile(Path("walk.dib")), "old");

    // With --force the old file is replaced by a full strip of 94 bytes.
    EXPECT_EQ(Run({"convert", "--force", Path("walk.gif")}).Status, 0);
    EXPECT_EQ(ReadFile(Path("walk.dib")).size(), 94u);
}

TEST_F(CliTest, UnwritableDestinationLeavesNothingBehind) {
    WriteFile(Path("walk.gif"), TwoFrameGIF());
    fs::create_directories(Path("out"));
    // The output path has a regular file where a folder should be, so the output file cannot be
    // created.
    WriteFile(Path("out/blocker"), std::string("a file, not a folder"));
    const TRun run = Run({"convert", "-o", Path("out/blocker/walk.dib"), Path("walk.gif")});
    EXPECT_EQ(run.Status, 1);
    EXPECT_NE(run.Err.find("Cannot create file"), std::string::npos) << run.Err;
    // Only the blocker may remain in the folder: no partial or temporary file is left after the
    // failure.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(Path("out")))
        ++entries;
    EXPECT_EQ(entries, 1u);
}

TEST_F(CliTest, OneBadInputAmongSeveralFailsOnlyItself) {
    WriteFile(Path("a.gif"), TwoFrameGIF());
    WriteFile(Path("b.gif"), std::string("not a gif"));
    WriteFile(Path("c.gif"), TwoFrameGIF());
    // The check runs with one worker and with two.
    for (const char* jobs : {"1", "2"}) {
        // Outputs are removed before each pass, so the existence checks reflect only this run.
        fs::remove(Path("a.dib"));
        fs::remove(Path("c.dib"));
        const TRun run =
            Run({"convert", "-j", jobs, Path("a.gif"), Path("b.gif"), Path("c.gif")});
        EXPECT_EQ(run.Status, 1);
        // stderr holds exactly one line, the bad input's error; the good inputs before and after
        // it are still converted.
        EXPECT_EQ(run.Err, "velcor-cli: " + Path("b.gif").string() + ": Unknown GIF version\n");
        EXPECT_TRUE(fs::exists(Path("a.dib"))) << jobs;
        EXPECT_TRUE(fs::exists(Path("c.dib"))) << jobs;
        EXPECT_FALSE(fs::exists(Path("b.dib"))) << jobs;
    }
}

// A two-frame GIF of 2 x 1 pixels whose colours follow i, so that files differ.
TBytes NumberedGIF(int i) {
    // Colour index (i + k) mod 4; inputs whose i differ by 4 give the same bytes.
    const auto frame = [i](int k) { return uint8_t((i + k) % 4); };
    return TGIFBuilder()
        .Start(2, 1, 4)
        .Frame(2, 1, {frame(0), frame(1)})
        .Frame(2, 1, {frame(2), frame(3)})
        .Trailer()
        .Bytes();
}

// Workers take file after file: more files than workers, a bad file and two inputs with one
// output among them, with every number of workers, give the same strips and the same errors.
TEST_F(CliTest, WorkersTakeFileAfterFileWithTheSameResults) {
    // Nine numbered inputs go in in/, and a second 3.gif goes in in/again.
    fs::create_directories(Path("in/again"));
    std::vector<std::string> inputs;
    for (int i = 0; i < 9; ++i) {
        WriteFile(Path("in/" + std::to_string(i) + ".gif"), NumberedGIF(i));
        inputs.push_back(Path("in/" + std::to_string(i) + ".gif"));
    }
    // A bare header, with no screen descriptor after it, is a bad input.
    WriteFile(Path("in/bad.gif"), std::string("GIF89a"));
    // The bad file goes in the middle of the list, not at the end.
    inputs.insert(inputs.begin() + 4, Path("in/bad.gif"));
    WriteFile(Path("in/again/3.gif"), TwoFrameGIF());
    // Both files map to 3.dib under --out-dir, so one of them must fail.
    inputs.push_back(Path("in/again/3.gif"));  // the same output as in/3.gif
    std::map<std::string, std::string> expected;
    std::multiset<std::string> expectedErrors;
    for (const char* jobs : {"1", "2", "3", "16"}) {
        fs::remove_all(Path("out"));
        fs::create_directories(Path("out"));
        // -q leaves stderr with error lines only, which the line count below relies on.
        std::vector<std::string> arguments{"convert", "-q", "-j", jobs, "--out-dir", Path("out")};
        arguments.insert(arguments.end(), inputs.begin(), inputs.end());
        const TRun run = Run(arguments);
        EXPECT_EQ(run.Status, 1) << jobs;
        std::multiset<std::string> errors;
        std::istringstream lines(run.Err);
        for (std::string line; std::getline(lines, line);)
            errors.insert(line);
        std::map<std::string, std::string> strips;
        for (const auto& entry : fs::directory_iterator(Path("out")))
            strips[entry.path().filename().string()] = ReadFile(entry.path());
        // Nine strips, 0.dib to 8.dib: the two inputs that share 3.dib leave one file.
        EXPECT_EQ(strips.size(), 9u) << jobs;
        // Two errors: the bad file, and the second input aimed at 3.dib.
        EXPECT_EQ(errors.size(), 2u) << jobs << "\n" << run.Err;
        // The single-worker run sets the reference. Every other worker count must match it byte
        // for byte and give the same error lines; the multiset ignores the order in which workers
        // report.
        if (expected.empty()) {
            expected = strips;
            expectedErrors = errors;
        }
        EXPECT_EQ(strips, expected) << jobs;
        EXPECT_EQ(errors, expectedErrors) << jobs;
    }
}

// A batch run again with --force replaces every output (strips, and sheets with their data
// files) by what a fresh run writes, whatever the number of workers, and leaves nothing else.
TEST_F(CliTest, ABatchRunAgainReplacesEveryOutput) {
    fs::create_directories(Path("in"));
    std::vector<std::string> inputs;
    for (int i = 0; i < 6; ++i) {
        WriteFile(Path("in/" + std::to_string(i) + ".gif"), NumberedGIF(i));
        inputs.push_back(Path("in/" + std::to_string(i) + ".gif"));
    }
    // Runs a conversion into out with the given options, expects success, and returns every file
    // in out by name.
    const auto outputs = [&](const std::vector<std::string>& options) {
        std::vector<std::string> arguments{"convert", "-q", "--out-dir", Path("out")};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.insert(arguments.end(), inputs.begin(), inputs.end());
        EXPECT_EQ(Run(arguments).Status, 0);
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::directory_iterator(Path("out")))
            files[entry.path().filename().string()] = ReadFile(entry.path());
        return files;
    };
    // Two passes: plain strips, then PNG sheets with a JSON data file for each input.
    for (const std::vector<std::string>& sheet : {std::vector<std::string>{},
                                                 {"--format", "png", "--data"}}) {
        fs::remove_all(Path("out"));
        fs::create_directories(Path("out"));
        const std::map<std::string, std::string> fresh = outputs(sheet);
        // Six inputs give 6 strips, or 6 sheets plus 6 data files.
        ASSERT_EQ(fresh.size(), sheet.empty() ? 6u : 12u);
        for (const char* jobs : {"1", "2"}) {
            // Every output is overwritten with other bytes first, so a run that skipped or only
            // partly rewrote a file would be seen.
            for (const auto& [name, bytes] : fresh)
                WriteFile(Path("out/" + name), std::string("stale"));
            std::vector<std::string> options{"--force", "-j", jobs};
            options.insert(options.end(), sheet.begin(), sheet.end());
            // Comparing the whole folder also catches extra files, such as leftovers from
            // replacing the outputs.
            EXPECT_EQ(outputs(options), fresh) << jobs;
        }
    }
}

TEST_F(CliTest, OutputNamesFollowTheInputs) {
    fs::create_directories(Path("art.old"));
    fs::create_directories(Path("strips"));
    WriteFile(Path("art.old/walk"), TwoFrameGIF());
    WriteFile(Path("run.gif"), TwoFrameGIF());
    // An input with no extension gets .dib added; the dot in the folder name art.old is not taken
    // for an extension.
    EXPECT_EQ(Run({"convert", Path("art.old/walk")}).Status, 0);
    EXPECT_TRUE(fs::exists(Path("art.old/walk.dib")));
    // --out-dir takes each input's file name only, so inputs from different folders land side by
    // side.
    EXPECT_EQ(Run({"convert", "--out-dir", Path("strips"), Path("run.gif"), Path("art.old/walk")})
                  .Status,
              0);
    EXPECT_TRUE(fs::exists(Path("strips/run.dib")));
    EXPECT_TRUE(fs::exists(Path("strips/walk.dib")));
    EXPECT_EQ(Run({"convert", "-o", Path("named.dib"), Path("run.gif")}).Status, 0);
    // -o changes only the name: the bytes equal the strip made for the same input elsewhere.
    EXPECT_EQ(ReadFile(Path("named.dib")), ReadFile(Path("strips/run.dib")));
}

TEST_F(CliTest, UsageErrorsExitWithTwo) {
    // None of these inputs exist; each call is rejected as a usage error, status 2.
    const std::vector<std::vector<std::string>> usages = {
        {},
        {"convert"},
        {"frobnicate", "a.gif"},
        {"convert", "--bogus", "a.gif"},
        {"convert", "-o", "x.dib", "a.gif", "b.gif"},
        {"convert", "-j", "0", "a.gif"},
        {"info"},
    };
    for (const auto& arguments : usages) {
        const TRun run = Run(arguments);
        EXPECT_EQ(run.Status, 2) << (arguments.empty() ? "" : arguments[0]);
        // rfind with position 0 is a prefix test: stderr must start with the program name.
        EXPECT_EQ(run.Err.rfind("velcor-cli: ", 0), 0u);
    }
    const TRun help = Run({"--help"});
    EXPECT_EQ(help.Status, 0);
    // Help goes to stdout with status 0, not to stderr.
    EXPECT_NE(help.Out.find("Usage: velcor-cli convert"), std::string::npos);
    EXPECT_EQ(Run({"--version"}).Out, "velcor-cli 1.0.0\n");
}

TEST_F(CliTest, InfoListsEveryCommentBlockInFileOrder) {
    const TBytes gif = TGIFBuilder()
                           .Header()
                           .Screen(2, 2, 4, 0)
                           .Comment({"before the first image"})
                           .Frame(2, 2, std::vector<uint8_t>(4, 0))
                           .Comment({"between", "images"})
                           .Frame(2, 2, std::vector<uint8_t>(4, 1))
                           .Comment({"after the last image"})
                           .Trailer()
                           .Bytes();
    WriteFile(Path("comments.gif"), gif);
    const TRun run = Run({"info", "--json", Path("comments.gif")});
    ASSERT_EQ(run.Status, 0) << run.Err;
    const nlohmann::json json = nlohmann::json::parse(run.Out);
    // Each string given to Comment comes back as its own entry, and between two comment blocks the
    // list holds a "\r\n\r\n" entry.
    const std::vector<std::string> expected = {"before the first image", "\r\n\r\n", "between",
                                               "images", "\r\n\r\n", "after the last image"};
    std::vector<std::string> lines;
    for (const nlohmann::json& line : json.at("comment"))
        lines.push_back(line.get<std::string>());
    EXPECT_EQ(lines, expected);
    const TRun text = Run({"info", Path("comments.gif")});
    // The text form prints each entry on its own line after "comment: ".
    EXPECT_NE(text.Out.find("comment: before the first image\n"), std::string::npos) << text.Out;
    EXPECT_NE(text.Out.find("comment: between\n"), std::string::npos);
}

TEST_F(CliTest, InfoJsonDescribesTheGIF) {
    const TBytes gif = TGIFBuilder()
                           .Header()
                           .Screen(5, 4, 4, 1)
                           .Loop(3)
                           .GraphicControl(7, 1, 2)
                           .Frame(5, 4, std::vector<uint8_t>(20, 0))
                           .Frame(2, 3, std::vector<uint8_t>(6, 1), 3, 8, true, 2, 1)
                           .Comment({"made in a test", "\xe9"})
                           .Trailer()
                           .Bytes();
    WriteFile(Path("info.gif"), gif);
    const TRun run = Run({"info", "--json", Path("info.gif")});
    ASSERT_EQ(run.Status, 0) << run.Err;
    const nlohmann::json json = nlohmann::json::parse(run.Out);
    EXPECT_EQ(json.at("version"), "89a");
    EXPECT_EQ(json.at("width"), 5);
    EXPECT_EQ(json.at("height"), 4);
    EXPECT_EQ(json.at("background"), "#01fe07");
    EXPECT_TRUE(json.at("loops").get<bool>());
    EXPECT_EQ(json.at("loop_count"), 3);
    ASSERT_EQ(json.at("comment").size(), 2u);
    EXPECT_EQ(json.at("comment").at(0), "made in a test");
    EXPECT_EQ(json.at("comment").at(1), "\xc3\xa9");  // the byte 0xE9 read as Latin-1
    ASSERT_EQ(json.at("frames").size(), 2u);
    const nlohmann::json& first = json.at("frames").at(0);
    // A delay of 7 hundredths of a second is reported as 70 ms.
    EXPECT_EQ(first.at("delay_ms"), 70);
    EXPECT_EQ(first.at("disposal"), 2);
    EXPECT_EQ(first.at("transparent"), "#01fe07");
    EXPECT_FALSE(first.at("interlaced").get<bool>());
    EXPECT_FALSE(first.at("local_colors").get<bool>());
    const nlohmann::json& second = json.at("frames").at(1);
    EXPECT_EQ(second.at("left"), 2);
    EXPECT_EQ(second.at("top"), 1);
    EXPECT_EQ(second.at("width"), 2);
    EXPECT_EQ(second.at("height"), 3);
    // The second frame has no graphic control block of its own, so it has no transparent colour.
    EXPECT_TRUE(second.at("transparent").is_null());
    EXPECT_TRUE(second.at("interlaced").get<bool>());
    EXPECT_TRUE(second.at("local_colors").get<bool>());
    EXPECT_FALSE(second.at("damaged").get<bool>());

    const TRun text = Run({"info", Path("info.gif")});
    EXPECT_NE(text.Out.find("GIF89a, 5 x 4, 2 frames"), std::string::npos) << text.Out;
}

TEST_F(CliTest, InfoJsonEscapesCommentBytesTheSameWayEveryTime) {
    const TBytes gif = TGIFBuilder()
                           .Start(2, 2, 4)
                           .Comment({std::string("q\"s\\b\bf\fn\nt\tx\x7f\xff")})
                           .Frame(2, 2, {1, 1, 1, 1})
                           .Trailer()
                           .Bytes();
    WriteFile(Path("escapes.gif"), gif);
    const TRun run = Run({"info", "--json", Path("escapes.gif")});
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_NE(run.Out.find(R"("comment":["q\"s\\b\u0008f\u000cn\nt\tx\u007f\u00ff"])"),
              std::string::npos)
        << run.Out;
}

TEST_F(CliTest, InfoDescribesAStripFile) {
    WriteFile(Path("walk.gif"), TwoFrameGIF());
    ASSERT_EQ(Run({"convert", Path("walk.gif")}).Status, 0);
    const TRun run = Run({"info", "--json", Path("walk.dib")});
    ASSERT_EQ(run.Status, 0) << run.Err;
    const nlohmann::json json = nlohmann::json::parse(run.Out);
    EXPECT_EQ(json.at("format"), "dib");
    EXPECT_EQ(json.at("width"), 6);
    EXPECT_EQ(json.at("height"), 2);
    EXPECT_EQ(json.at("bit_count"), 24);
    EXPECT_EQ(json.at("compression"), "none");
    EXPECT_EQ(json.at("colors"), 0);
    // A strip without bit masks has no "masks" key at all.
    EXPECT_EQ(run.Out.find("masks"), std::string::npos);
}

// A 2 x 1 bitmap of 16 bits whose masks put red in the low bits, behind a 56-byte header.
std::string Blue565Bitmap() {
    std::string file;
    auto put = [&file](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            file.push_back(char(value >> (8 * i)));
    };
    // A 14-byte file header plus the 56-byte info header; the pixel data follows directly.
    const uint32_t pixelOffset = 14 + 56;
    file += "BM";
    // File size: headers plus 4 bytes for two 16-bit pixels, a row that is already a multiple of
    // 4. Then the reserved field and the pixel offset.
    put(pixelOffset + 4, 4), put(0, 4), put(pixelOffset, 4);
    // Header size, width 2, height 1, one plane, 16 bits, compression 3 (BI_BITFIELDS), image size
    // 4.
    put(56, 4), put(2, 4), put(1, 4), put(1, 2), put(16, 2), put(3, 4), put(4, 4);
    // Resolutions and colour counts are left at zero.
    put(0, 4), put(0, 4), put(0, 4), put(0, 4);
    // Red, green and blue masks, then a zero alpha mask to fill the 56-byte header.
    put(0x001F, 4), put(0x07E0, 4), put(0xF800, 4), put(0, 4);
    // Under these masks 0x001F is full red and 0xF800 full blue.
    put(0x001F, 2), put(0xF800, 2);
    return file;
}

TEST_F(CliTest, InfoReportsTheBitLayoutOfTheFile) {
    WriteFile(Path("blue565.bmp"), Blue565Bitmap());
    const TRun run = Run({"info", "--json", Path("blue565.bmp")});
    ASSERT_EQ(run.Status, 0) << run.Err;
    const nlohmann::json json = nlohmann::json::parse(run.Out);
    EXPECT_EQ(json.at("bit_count"), 16);
    EXPECT_EQ(json.at("compression"), "bitfields");
    // Masks are reported as 0x followed by eight lower-case hex digits.
    EXPECT_EQ(json.at("masks").at("red"), "0x0000001f");
    EXPECT_EQ(json.at("masks").at("green"), "0x000007e0");
    EXPECT_EQ(json.at("masks").at("blue"), "0x0000f800");
    const TRun text = Run({"info", Path("blue565.bmp")});
    EXPECT_NE(text.Out.find("16 bits (red 0x0000001f, green 0x000007e0, blue 0x0000f800)"),
              std::string::npos)
        << text.Out;
}

TEST_F(CliTest, SheetOptionsWithBadValuesAreUsageErrorsNamingTheOption) {
    WriteFile(Path("walk.gif"), TwoFrameGIF());
    const std::vector<std::vector<std::string>> cases = {
        {"--frames", "all"},        {"--layout", "round"},         {"--columns", "0"},
        {"--max-width=-5"},         {"--spacing", "x"},            {"--margin", "-1"},
        {"--scale", "0"},           {"--range", "4-2"},            {"--background", "#12"},
        {"--format", "jpeg"},       {"--data-format", "csv"},      {"--layout", "vertical", "--columns", "3"},
        {"--layout", "grid", "--columns", "2", "--max-width", "9"}, {"--background", "transparent"},
        {"--scale"},                {"--data="}};
    for (const std::vector<std::string>& options : cases) {
        std::vector<std::string> arguments{"convert"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back(Path("walk.gif"));
        const TRun run = Run(arguments);
        // The option name is the text before any '=', so --max-width=-5 and --data= are looked for
        // without their values.
        const std::string option = options[0].substr(0, options[0].find('='));
        EXPECT_EQ(run.Status, 2) << options[0];
        // When --layout is combined with --columns, the error must name --columns instead.
        EXPECT_NE(run.Err.find(option == "--layout" && options.size() > 2 ? "--columns" : option),
                  std::string::npos)
            << run.Err;
        // A rejected command line writes nothing.
        EXPECT_FALSE(fs::exists(Path("walk.dib")));
    }
}

TEST_F(CliTest, PlainStripOptionsKeepTheStripBytes) {
    WriteFile(Path("walk.gif"), TwoFrameGIF());
    ASSERT_EQ(Run({"convert", Path("walk.gif")}).Status, 0);
    const std::string strip = ReadFile(Path("walk.dib"));
    // Raw frames in a horizontal BMP give exactly the default strip; only the extension follows
    // --format.
    ASSERT_EQ(Run({"convert", "--frames", "raw", "--layout=horizontal", "--format", "bmp",
                   Path("walk.gif")})
                  .Status,
              0);
    EXPECT_EQ(ReadFile(Path("walk.bmp")), strip);
}

TEST_F(CliTest, ComposedPngSheetWithItsDataFile) {
    WriteFile(Path("walk.gif"), TwoFrameGIF());
    const TRun run = Run({"convert", "--frames", "composed", "--format", "png", "--data",
                          "--layout", "grid", "--columns", "1", Path("walk.gif")});
    ASSERT_EQ(run.Status, 0) << run.Err;
    const std::string png = ReadFile(Path("walk.png"));
    ASSERT_GT(png.size(), 8u);
    // Bytes 1 to 3 of a PNG signature spell PNG.
    EXPECT_EQ(png.substr(1, 3), "PNG");
    const nlohmann::json data = nlohmann::json::parse(ReadFile(Path("walk.json")));
    EXPECT_EQ(data["meta"]["image"], "walk.png");
    // One column of two 3 x 2 frames gives a 3 x 4 sheet, and frame 1 starts at y = 2.
    EXPECT_EQ(data["meta"]["size"], (nlohmann::json{{"w", 3}, {"h", 4}}));
    EXPECT_EQ(data["frames"]["1"]["frame"], (nlohmann::json{{"x", 0}, {"y", 2}, {"w", 3}, {"h", 2}}));
    // The image name and the frame tag come from the input's base name.
    EXPECT_EQ(data["meta"]["frameTags"][0]["name"], "walk");
}

TEST_F(CliTest, UnwritableDataFileLeavesNeitherFile) {
    WriteFile(Path("walk.gif"), TwoFrameGIF());
    // The sheet's folder exists but the data file's folder does not.
    const TRun run = Run({"convert", "--frames", "composed", "-o", Path("walk.png"),
                          "--data=" + Path("no-such-dir/walk.json").string(), Path("walk.gif")});
    EXPECT_EQ(run.Status, 1);
    EXPECT_NE(run.Err.find("walk.json"), std::string::npos) << run.Err;
    EXPECT_FALSE(fs::exists(Path("walk.png")));
    // The sheet was not kept, and Finish has already removed the captured stream files, so only
    // the input may remain.
    for (const auto& entry : fs::directory_iterator(FDir))
        EXPECT_EQ(entry.path().filename(), "walk.gif");
}

TEST_F(CliTest, SheetOverTheLimitIsRefusedWithItsSize) {
    // A 40000 x 40000 screen with a single 1 x 1 frame.
    WriteFile(Path("big.gif"), TGIFBuilder().Start(40000, 40000, 4).Frame(1, 1, {1}).Trailer().Bytes());
    const TRun run = Run({"convert", "--frames", "composed", "--format", "png", Path("big.gif")});
    EXPECT_EQ(run.Status, 1);
    // The refusal quotes the sheet's size and leaves no PNG behind.
    EXPECT_NE(run.Err.find("40000 x 40000"), std::string::npos) << run.Err;
    EXPECT_FALSE(fs::exists(Path("big.png")));
}
