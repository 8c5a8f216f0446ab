// Composed frames checked pixel by pixel against ImageMagick's -coalesce, for small GIFs built
// here (each shows one rule of composition) and for every corpus file.
#include "strip/FrameComposer.h"

#include "ComposeAgainstImageMagick.h"
#include "gif/GIFBuilder.h"
#include "gif/GIFCodec.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const std::vector<TRGB> FourColors{{200, 0, 0}, {0, 200, 0}, {0, 0, 200}, {250, 250, 0}};

// "GIF89a" and a screen with a global table of these colours.
TGIFBuilder StartWith(uint16_t width, uint16_t height, const std::vector<TRGB>& colors) {
    TGIFBuilder gif;
    gif.Header().Word(width).Word(height).Raw({uint8_t(0xF0 | TableSizeField(int(colors.size()))), 0, 0});
    return gif.Colors(colors);
}

std::vector<uint8_t> Pattern(int count, int colors, int shift = 0) {
    std::vector<uint8_t> indices;
    for (int i = 0; i < count; ++i)
        indices.push_back(uint8_t((i * 3 + shift) % colors));
    return indices;
}

struct TComposeCase {
    std::string Name;
    TBytes GIF;  // empty: Name is a corpus file
};

void PrintTo(const TComposeCase& test, std::ostream* out) { *out << test.Name; }

std::vector<TComposeCase> BuiltCases() {
    return {
        // Disposal 0, 1, 2 and 3 in sequence, opaque and transparent frames at offsets.
        {"disposals-in-sequence",
         StartWith(6, 4, FourColors)
             .GraphicControl(10, -1, 1).Frame(6, 4, Pattern(24, 4))
             .GraphicControl(10, 0, 2).Frame(3, 2, Pattern(6, 4, 1), 2, 0, false, 1, 1)
             .GraphicControl(10, -1, 3).Frame(2, 2, {3, 3, 3, 3}, 2, 0, false, 2, 0)
             .GraphicControl(10, 1, 0).Frame(4, 2, Pattern(8, 4, 2), 2, 0, false, 0, 2)
             .GraphicControl(10, 2, 1).Frame(6, 4, Pattern(24, 3, 1))
             .Trailer().Bytes()},
        // The screen starts transparent; a transparent first frame leaves holes.
        {"transparent-first-frame",
         StartWith(4, 3, FourColors)
             .GraphicControl(10, 0, 0).Frame(3, 2, Pattern(6, 4), 2, 0, false, 1, 1)
             .GraphicControl(10, 0, 0).Frame(2, 2, Pattern(4, 4, 1))
             .Trailer().Bytes()},
        // Frames reaching past the screen's right and bottom edges are cut off.
        {"past-the-screen",
         StartWith(5, 4, FourColors)
             .Frame(5, 4, Pattern(20, 4))
             .GraphicControl(10, -1, 2).Frame(4, 4, Pattern(16, 4, 2), 2, 0, false, 3, 2)
             .Frame(2, 2, Pattern(4, 4, 1), 2, 0, false, 1, 1)
             .Trailer().Bytes()},
        // Entries 0 and 1 hold the same colour; only index 1 is transparent.
        {"two-entries-one-colour",
         StartWith(4, 2, {{90, 90, 90}, {90, 90, 90}, {0, 0, 200}, {250, 250, 0}})
             .Frame(4, 2, {2, 2, 3, 3, 3, 3, 2, 2})
             .GraphicControl(10, 1, 0).Frame(4, 2, {0, 1, 0, 1, 1, 0, 1, 0})
             .Trailer().Bytes()},
        // Restore to previous right after restore to background: the cleared rectangle is
        // what comes back.
        {"previous-after-background",
         StartWith(5, 5, FourColors)
             .GraphicControl(10, -1, 0).Frame(5, 5, Pattern(25, 4))
             .GraphicControl(10, -1, 2).Frame(3, 3, Pattern(9, 4, 1), 2, 0, false, 0, 0)
             .GraphicControl(10, -1, 3).Frame(3, 3, Pattern(9, 4, 2), 2, 0, false, 2, 2)
             .GraphicControl(10, -1, 0).Frame(1, 1, {3}, 2, 0, false, 4, 4)
             .Trailer().Bytes()},
        // A two-entry local table whose transparent index (2) lies past its end, as in frame
        // 35 of screencap-640x360x60.gif: the pixels of index 2 are transparent.
        {"transparent-index-past-table",
         StartWith(4, 2, FourColors)
             .Frame(4, 2, Pattern(8, 4))
             .GraphicControl(10, 2, 0).Frame(4, 2, {0, 2, 1, 2, 2, 2, 0, 1}, 2, 2)
             .Trailer().Bytes()},
        // Interlaced and local-table frames at offsets.
        {"interlaced-local-table",
         StartWith(6, 9, FourColors)
             .Frame(6, 9, Pattern(54, 4))
             .GraphicControl(10, 5, 0).Frame(4, 9, Pattern(36, 8, 1), 3, 8, true, 2, 0)
             .Trailer().Bytes()},
    };
}

std::vector<TComposeCase> CorpusCases() {
    std::vector<TComposeCase> cases;
    for (const char* name :
         {"bricks-dither.gif", "gifplayer-muybridge.gif", "harvesters.gif", "hat.gif",
          "hibiscus.regular.gif", "muybridge.gif", "screencap-640x360x60.gif",
          "sprite-64x64x120.gif"})
        cases.push_back({name, {}});
    return cases;
}

fs::path CorpusFile(const std::string& name) {
    const char* root = std::getenv("VELCOR_SOURCE_DIR");
    return root ? fs::path(root) / ".." / "shared" / "corpus" / name : fs::path(name);
}

class ComposeLikeImageMagick : public testing::TestWithParam<TComposeCase> {
protected:
    void SetUp() override {
        FFolder = fs::temp_directory_path() / ("velcor-compose-" + std::to_string(::getpid()));
        fs::create_directories(FFolder);
    }
    void TearDown() override { fs::remove_all(FFolder); }

    fs::path GIFFile(const TComposeCase& test) {
        if (test.GIF.empty())
            return CorpusFile(test.Name);
        const fs::path file = FFolder / (test.Name + ".gif");
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(test.GIF.data()), std::streamsize(test.GIF.size()));
        return file;
    }

    fs::path FFolder;
};

// Transparent pixels match whatever colour they hold; the others match exactly.
bool SamePixel(const TRGBA& ours, const TRGBA& theirs) {
    return (ours.A == 0 && theirs.A == 0) || ours == theirs;
}

TEST_P(ComposeLikeImageMagick, EveryFrameMatchesPixelByPixel) {
    const fs::path file = GIFFile(GetParam());
    ASSERT_TRUE(fs::exists(file)) << file;
    const std::vector<TCoalescedFrame> expected = CoalesceWithImageMagick(file);
    TGIFImage picture;
    picture.LoadFromFile(file.string());
    ASSERT_EQ(int(expected.size()), picture.FrameCount()) << "ImageMagick's frames";
    TFrameComposer composer(picture);
    for (int index = 0; index < picture.FrameCount(); ++index) {
        composer.Compose(index);
        const TCoalescedFrame& frame = expected[size_t(index)];
        ASSERT_EQ(frame.Width, composer.Width());
        ASSERT_EQ(frame.Height, composer.Height());
        int differences = 0;
        std::string first;
        for (int y = 0; y < frame.Height; ++y)
            for (int x = 0; x < frame.Width; ++x) {
                const TRGBA ours = composer.Row(y)[x];
                const TRGBA theirs = frame.Pixels[size_t(y) * size_t(frame.Width) + size_t(x)];
                if (!SamePixel(ours, theirs) && differences++ == 0)
                    first = testing::PrintToString(std::vector<int>{x, y, ours.R, ours.G, ours.B, ours.A,
                                                                    theirs.R, theirs.G, theirs.B, theirs.A});
            }
        EXPECT_EQ(differences, 0) << "frame " << index << ", first (x, y, ours, theirs): " << first;
    }
}

// Each frame composed in the caller's memory, over a copy of the frame before it (raw frames
// over stale bytes), equals the composer's own screen, and composing the next frame elsewhere
// leaves it as it is; also when frames are decoded ahead two at a time and each frame's pixels
// are given up once it is composed.
TEST_P(ComposeLikeImageMagick, IntoCallersScreensEqualsOwnScreen) {
    const fs::path file = GIFFile(GetParam());
    ASSERT_TRUE(fs::exists(file)) << file;
    for (const TFrameMode mode : {TFrameMode::Composed, TFrameMode::Raw}) {
        TGIFImage picture;
        picture.LoadFromFile(file.string());
        TFrameComposer own(picture, mode);
        TFrameComposer placed(picture, mode);
        const size_t pixels = size_t(own.Width()) * size_t(own.Height());
        const size_t count = size_t(picture.FrameCount());
        std::vector<TRGBA> expected;
        std::vector<TRGBA> screens(pixels * count, TRGBA{1, 2, 3, 4});
        for (size_t index = 0; index < count; ++index) {
            TRGBA* const screen = screens.data() + pixels * index;
            if (index > 0 && mode == TFrameMode::Composed)
                std::copy(screen - pixels, screen, screen);
            if (index % 2 == 0)
                placed.DecodeFrames(int(index), int(index) + 2);
            placed.UseScreen(screen);
            placed.Compose(int(index));
            placed.ReleaseFrame(int(index));
            own.Compose(int(index));
            for (int y = 0; y < own.Height(); ++y)
                expected.insert(expected.end(), own.Row(y), own.Row(y) + own.Width());
        }
        EXPECT_TRUE(screens == expected) << (mode == TFrameMode::Raw ? "raw" : "composed");
    }
}

INSTANTIATE_TEST_SUITE_P(Built, ComposeLikeImageMagick, testing::ValuesIn(BuiltCases()),
                         [](const auto& info) {
                             std::string name = info.param.Name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });
INSTANTIATE_TEST_SUITE_P(Corpus, ComposeLikeImageMagick, testing::ValuesIn(CorpusCases()),
                         [](const auto& info) {
                             std::string name = info.param.Name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

} // namespace
