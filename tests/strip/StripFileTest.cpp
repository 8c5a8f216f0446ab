// The strip written band by band must be byte for byte the strip the desktop program builds
// in memory and saves.
#include "strip/StripFile.h"

#include "dib/DIB.h"
#include "gif/GIFBuilder.h"
#include "gif/GIFCodec.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Stream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> Indices(int count, int colors, int shift = 0) {
    std::vector<uint8_t> indices;
    for (int i = 0; i < count; ++i)
        indices.push_back(uint8_t((i * 5 + shift) % colors));
    return indices;
}

void LoadBytes(TGIFImage& picture, const TBytes& bytes) {
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    stream.SetPosition(0);
    picture.LoadFromStream(stream);
}

std::string FileBytes(const fs::path& path) {
    TMemoryStream stream;
    stream.LoadFromFile(path.string());
    return std::string(reinterpret_cast<const char*>(stream.Memory()), size_t(stream.Size()));
}

struct TStripCase {
    std::string Name;
    TBytes GIF;  // empty: Name is a corpus file
};

std::vector<TStripCase> StripCases() {
    return {
        // Transparent fill; frames wider than a cell, reaching into the next one, and one
        // larger than a cell, cut at the strip's right and bottom edges.
        {"overlapping",
         TGIFBuilder()
             .Start(4, 3, 4)
             .GraphicControl(10, 2)
             .Frame(4, 3, Indices(12, 4))
             .Frame(6, 2, Indices(12, 4, 1), 2, 0, false, 3, 1)
             .Frame(2, 1, Indices(2, 4, 2))
             .Frame(5, 5, Indices(25, 4, 3))
             .Trailer()
             .Bytes()},
        // No transparency: what no frame covers stays black.
        {"black",
         TGIFBuilder()
             .Start(3, 3, 4)
             .Frame(3, 3, Indices(9, 4))
             .Frame(1, 2, {3, 1})
             .Trailer()
             .Bytes()},
        // Two colours (monochrome frame bitmaps) and a 16-colour local table.
        {"two-colours",
         TGIFBuilder()
             .Start(9, 2, 2)
             .Frame(9, 2, Indices(18, 2))
             .Frame(7, 2, Indices(14, 16), 4, 16)
             .Trailer()
             .Bytes()},
        // Frames with tables of their own: 256 colours like the global table, 16 and 2 colours
        // (8-, 4- and 1-bit frame bitmaps side by side).
        {"tables",
         TGIFBuilder()
             .Start(5, 3, 256)
             .Frame(5, 3, Indices(15, 256), 8)
             .Frame(5, 3, Indices(15, 16, 1), 4, 16)
             .Frame(5, 3, Indices(15, 256, 2), 8, 256)
             .Frame(5, 3, Indices(15, 2, 3), 2, 2)
             .Trailer()
             .Bytes()},
        {"one-frame", TGIFBuilder().Start(5, 4, 4).Frame(5, 4, Indices(20, 4)).Trailer().Bytes()},
        {"muybridge.gif", {}},
        {"sprite-64x64x120.gif", {}},
        {"gifplayer-muybridge.gif", {}},
    };
}

fs::path CorpusFile(const std::string& name) {
    const char* root = std::getenv("VELCOR_SOURCE_DIR");
    return root ? fs::path(root) / ".." / "shared" / "corpus" / name : fs::path();
}

class StripFileTest : public testing::Test {
protected:
    void SetUp() override {
        FFolder = fs::temp_directory_path() / ("velcor-strip-" + std::to_string(::getpid()));
        fs::create_directories(FFolder);
    }
    void TearDown() override { fs::remove_all(FFolder); }

    bool Load(TGIFImage& picture, const TStripCase& test) {
        if (!test.GIF.empty()) {
            LoadBytes(picture, test.GIF);
            return true;
        }
        const fs::path file = CorpusFile(test.Name);
        if (!fs::exists(file))
            return false;
        picture.LoadFromFile(file.string());
        return true;
    }

    fs::path FFolder;
};

} // namespace

TEST_F(StripFileTest, BandsGiveTheBytesOfTheStripBuiltInMemory) {
    for (const TStripCase& test : StripCases()) {
        TGIFImage built;
        if (!Load(built, test)) {
            ADD_FAILURE() << "corpus file missing: " << test.Name;
            continue;
        }
        TDIB strip;
        BuildStrip(strip, built);
        const fs::path expectedFile = FFolder / "expected.dib";
        strip.SaveToFile(expectedFile.string());
        const std::string expected = FileBytes(expectedFile);

        // One row per band, a few rows per band, and the usual band size.
        for (const long long bandBytes : {1LL, 3LL * 4 * strip.Width(), DefaultStripBandBytes}) {
            TGIFImage streamed;
            Load(streamed, test);
            const fs::path file = FFolder / "streamed.dib";
            const TStripLayout layout = SaveStripFile(streamed, file.string(), bandBytes);
            EXPECT_EQ(layout.CellWidth * layout.FrameCount, strip.Width()) << test.Name;
            EXPECT_TRUE(FileBytes(file) == expected) << test.Name << ", band of " << bandBytes;
        }
    }
}

TEST_F(StripFileTest, RefusedPicturesLeaveTheTargetAsItWas) {
    // No frames; and a first frame of 1000 x 1000 pixels (its data cut short) with 399 more
    // frames: 1.2 GB of strip, refused before anything is written.
    TGIFBuilder large;
    large.Start(1000, 1000, 4).Image(0, 0, 1000, 1000).Raw(ImageData(2, EncodeLZW({1}, 2)));
    for (int i = 1; i < 400; ++i)
        large.Frame(1, 1, {2});
    const std::vector<std::pair<TBytes, std::string>> cases = {
        {TGIFBuilder().Start(2, 2).Trailer().Bytes(), "The GIF picture has no frames"},
        {large.Trailer().Bytes(), "The strip of 400 frames of 1000 x 1000 pixels would be too "
                                  "large (400000 x 1000 pixels)"},
    };
    const fs::path target = FFolder / "kept.dib";
    for (const auto& [gif, message] : cases) {
        TMemoryStream old;
        old.WriteBuffer("old", 3);
        old.SaveToFile(target.string());
        TGIFImage picture;
        LoadBytes(picture, gif);
        try {
            SaveStripFile(picture, target.string());
            ADD_FAILURE() << "no error for " << message;
        } catch (const Exception& error) {
            EXPECT_EQ(error.Message(), message);
        }
        EXPECT_EQ(FileBytes(target), "old");
        EXPECT_EQ(std::distance(fs::directory_iterator(FFolder), fs::directory_iterator()), 1);
    }
}
