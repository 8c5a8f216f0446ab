// The strip written band by band must be byte for byte the strip the desktop program builds
// in memory and saves, also when it is written while the GIF is read; and that way it must
// fail as the strip of a picture read first does.
#include "strip/StripFile.h"

#include "dib/DIB.h"
#include "gif/GIFBuilder.h"
#include "gif/GIFCodec.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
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

// 500 frames in cells of 4 x 3 pixels (6,000 bytes a row): every seventh frame is 11 pixels
// wide, reaching over two cells, every fifth one a single row.
TBytes WideStrip(bool fill) {
    TGIFBuilder gif;
    gif.Start(4, 3, 16);
    if (fill)
        gif.GraphicControl(10, 5);
    gif.Frame(4, 3, Indices(12, 16), 4);
    for (int i = 1; i < 500; ++i) {
        const int width = i % 7 == 0 ? 11 : 4;
        const int height = i % 5 == 0 ? 1 : 3;
        gif.Frame(uint16_t(width), uint16_t(height), Indices(width * height, 16, i), 4);
    }
    return gif.Trailer().Bytes();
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
        // Rows wider than a small band, written in pieces that cut frames anywhere: frames
        // wider and narrower than a cell, without and with a fill.
        {"wide", WideStrip(false)},
        {"wide-filled", WideStrip(true)},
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

    // The case's GIF as a stream from its start: a memory stream, or the corpus file.
    std::unique_ptr<TStream> Source(const TStripCase& test) {
        if (test.GIF.empty())
            return std::make_unique<TFileStream>(CorpusFile(test.Name).string(), fmOpenRead);
        auto stream = std::make_unique<TMemoryStream>();
        stream->WriteBuffer(test.GIF.data(), int64_t(test.GIF.size()));
        stream->SetPosition(0);
        return stream;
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

            // Written while read: from memory, and from a file through the reader's buffer.
            std::unique_ptr<TStream> source = Source(test);
            TGIFImage read;
            const TStripLayout readLayout =
                ReadStripFile(read, source->Size(), *source, file.string(), bandBytes);
            EXPECT_EQ(readLayout.CellWidth * readLayout.FrameCount, strip.Width()) << test.Name;
            EXPECT_TRUE(FileBytes(file) == expected) << test.Name << " read, band of " << bandBytes;
            EXPECT_EQ(read.FrameCount(), built.FrameCount()) << test.Name;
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

        TMemoryStream source;
        source.WriteBuffer(gif.data(), int64_t(gif.size()));
        source.SetPosition(0);
        TGIFImage read;
        try {
            ReadStripFile(read, source.Size(), source, target.string());
            ADD_FAILURE() << "no error for " << message << " while read";
        } catch (const Exception& error) {
            EXPECT_EQ(error.Message(), message);
        }
        EXPECT_EQ(FileBytes(target), "old");
        EXPECT_EQ(std::distance(fs::directory_iterator(FFolder), fs::directory_iterator()), 1);
    }
}

namespace {

// The first Cut bytes of a GIF, from a stream that says it holds all of them: a file cut short
// after its size was taken, while it is read.
class TCutStream : public TStream {
public:
    TCutStream(const TBytes& bytes, size_t cut) : FBytes(bytes), FCut(std::min(cut, bytes.size())) {}
    int64_t Read(void* buffer, int64_t count) override {
        const int64_t n = std::clamp<int64_t>(int64_t(FCut) - FPosition, 0, count);
        std::memcpy(buffer, FBytes.data() + FPosition, size_t(n));
        FPosition += n;
        return n;
    }
    int64_t Write(const void*, int64_t) override { RaiseWriteError(); }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override {
        FPosition = origin == soBeginning ? offset : origin == soCurrent ? FPosition + offset
                                                                          : Size() + offset;
        return FPosition;
    }
    int64_t Size() override { return int64_t(FBytes.size()); }

private:
    const TBytes& FBytes;
    size_t FCut;
    int64_t FPosition = 0;
};

// The strip file's bytes, or the error's message.
std::string Outcome(const std::function<void()>& write, const fs::path& file) {
    try {
        write();
        return FileBytes(file);
    } catch (const Exception& error) {
        return "error: " + error.Message();
    }
}

} // namespace

TEST_F(StripFileTest, AGIFCutShortWhileItIsReadGivesTheStripOfWhatWasRead) {
    // Large frames (decoded two at a time) and small ones, a local table, a comment.
    TGIFBuilder builder;
    builder.Start(200, 180, 4)
        .Frame(200, 180, Indices(200 * 180, 4))
        .Frame(200, 180, Indices(200 * 180, 4, 1))
        .Comment({"cut"})
        .Frame(3, 2, Indices(6, 16, 2), 4, 16)
        .Frame(250, 170, Indices(250 * 170, 4, 3));
    const TBytes gif = builder.Trailer().Bytes();
    const fs::path file = FFolder / "cut.dib";
    const size_t step = std::max<size_t>(1, gif.size() / 300);
    for (size_t cut = 0; cut <= gif.size(); cut += (cut < 40 || gif.size() - cut < 40) ? 1 : step) {
        // As the picture read first, from the same cut stream, makes it.
        const std::string expected = Outcome(
            [&] {
                TCutStream source(gif, cut);
                TGIFImage picture;
                picture.ReadStream(source.Size(), source, false);
                SaveStripFile(picture, file.string());
            },
            file);
        const std::string read = Outcome(
            [&] {
                TCutStream source(gif, cut);
                TGIFImage picture;
                ReadStripFile(picture, source.Size(), source, file.string());
            },
            file);
        EXPECT_TRUE(read == expected) << "cut at " << cut << " of " << gif.size() << ": "
                                      << read.substr(0, 80) << " / " << expected.substr(0, 80);
    }
}

TEST_F(StripFileTest, WrittenWhileReadFailsAsWhenReadFirst) {
    // Frame 0 fits; frame 2 needs 3000 x 3000 pixels twice while it is decoded.
    TGIFBuilder overBudget;
    overBudget.Start(4, 4, 256).Frame(4, 4, Indices(16, 256), 8).Frame(4, 4, Indices(16, 256, 1), 8);
    overBudget.Image(0, 0, 3000, 3000).Raw(ImageData(8, EncodeLZW({1}, 8)));
    // Frame 0 without pixels: the strip has none, whatever the frames after it hold.
    TGIFBuilder empty;
    empty.Start(0, 0, 4).Image(0, 0, 0, 0).Raw(ImageData(2, EncodeLZW({1}, 2)));
    empty.Frame(2, 2, Indices(4, 4));
    // Frame 0 too large for any strip, then a frame too large for the budget.
    TGIFBuilder hugeFirst;
    hugeFirst.Start(60000, 60000, 4).Image(0, 0, 60000, 60000).Raw(ImageData(2, EncodeLZW({1}, 2)));
    hugeFirst.Image(0, 0, 30000, 30000).Raw(ImageData(2, EncodeLZW({1}, 2)));
    const std::vector<std::pair<std::string, TBytes>> cases = {
        {"over budget", overBudget.Trailer().Bytes()},
        {"no pixels", empty.Trailer().Bytes()},
        {"huge first frame", hugeFirst.Trailer().Bytes()},
    };
    const fs::path file = FFolder / "failed.dib";
    for (const auto& [name, gif] : cases) {
        const std::string expected = Outcome(
            [&] {
                TCutStream source(gif, gif.size());
                TGIFImage picture;
                picture.SetMemoryBudget(16 << 20);
                picture.ReadStream(source.Size(), source, false);
                SaveStripFile(picture, file.string());
            },
            file);
        const std::string read = Outcome(
            [&] {
                TCutStream source(gif, gif.size());
                TGIFImage picture;
                picture.SetMemoryBudget(16 << 20);
                ReadStripFile(picture, source.Size(), source, file.string());
            },
            file);
        EXPECT_EQ(expected.rfind("error: ", 0), 0u) << name << ": " << expected.substr(0, 80);
        EXPECT_EQ(read, expected) << name;
        EXPECT_FALSE(fs::exists(file)) << name;
    }
}
