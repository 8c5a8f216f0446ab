/*
 * Tests the base picture class through TTextGraphic, whose saved form is its text and whose save
 * can throw after writing half of it. File tests run in a per-process folder under the test temp
 * directory; SetUp creates it and TearDown removes it. They check round trips, that a failed save
 * keeps the old file and leaves no stray one, and the wording of open and create errors. Other
 * tests cover Equals, change and progress notification, the Data binary property handed to a
 * filer, and the clipboard calls the base class refuses.
 */
#include "platform/graphics/Graphic.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Filer.h"
#include "platform/core/Stream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>
#include <fstream>
#include <sstream>

namespace {

// A picture whose saved form is its text; it can be told to fail halfway through saving.
class TTextGraphic : public TGraphic {
public:
    std::string Text;
    bool FailWhileSaving = false;

    std::string ClassName() const override { return "TTextGraphic"; }
    bool GetEmpty() override { return Text.empty(); }
    int GetWidth() override { return int(Text.size()); }
    int GetHeight() override { return 1; }
    void SetWidth(int) override {}
    void SetHeight(int) override {}
    void Draw(TCanvas&, const TRect&) override {}
    void LoadFromStream(TStream& stream) override {
        // Takes everything from the current position to the end of the stream as the text.
        Text.resize(size_t(stream.Size() - stream.Position()));
        stream.ReadBuffer(Text.data(), int64_t(Text.size()));
    }
    void SaveToStream(TStream& stream) override {
        // The first half is written before the possible throw, so a failing save has already put
        // bytes out: for "new content" (11 chars) that is "new c".
        stream.WriteBuffer(Text.data(), int64_t(Text.size() / 2));
        if (FailWhileSaving)
            RaiseWriteError();
        stream.WriteBuffer(Text.data() + Text.size() / 2, int64_t(Text.size() - Text.size() / 2));
    }
};

// Saves the same bytes as TTextGraphic under a different class name, so Equals has to compare the
// class as well.
class TOtherText : public TTextGraphic {
public:
    std::string ClassName() const override { return "TOtherText"; }
};

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class GraphicFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps separate test processes out of each other's folders.
        FFolder = std::filesystem::path(::testing::TempDir()) /
                  ("velcor-graphic-" + std::to_string(::getpid()));
        std::filesystem::create_directories(FFolder);
    }
    void TearDown() override { std::filesystem::remove_all(FFolder); }
    size_t FilesInFolder() const {
        // Counts every entry in the folder, so a leftover temporary file shows up.
        return size_t(std::distance(std::filesystem::directory_iterator(FFolder), {}));
    }
    std::filesystem::path FFolder;
};

TEST_F(GraphicFileTest, SavesAndLoadsThroughFiles) {
    TTextGraphic graphic;
    graphic.Text = "picture body";
    const auto path = FFolder / "a.txt";
    graphic.SaveToFile(path);
    EXPECT_EQ(ReadFile(path), "picture body");
    TTextGraphic loaded;
    loaded.LoadFromFile(path);
    EXPECT_EQ(loaded.Text, "picture body");
}

TEST_F(GraphicFileTest, AFailedSaveKeepsTheOldFile) {
    const auto path = FFolder / "keep.txt";
    // The temporary ofstream writes and closes at the end of this statement, before the save
    // begins.
    std::ofstream(path) << "old content";
    TTextGraphic graphic;
    graphic.Text = "new content";
    graphic.FailWhileSaving = true;
    EXPECT_THROW(graphic.SaveToFile(path), EWriteError);
    EXPECT_EQ(ReadFile(path), "old content");
    EXPECT_EQ(FilesInFolder(), 1u) << "no temporary file left behind";
}

TEST_F(GraphicFileTest, FileErrorsNameTheFileAndTheReason) {
    TTextGraphic graphic;
    graphic.Text = "x";
    const std::string missing = (FFolder / "missing.txt").string();
    try {
        graphic.LoadFromFile(missing);
        ADD_FAILURE() << "no error";
    } catch (const EFOpenError& error) {
        // The message quotes the full path and appends the system's reason text.
        EXPECT_EQ(error.Message(), "Cannot open file \"" + missing + "\". No such file or directory");
    }
    // The parent folder does not exist, so the file cannot be created.
    const std::string unwritable = (FFolder / "no-such-folder" / "x.txt").string();
    try {
        graphic.SaveToFile(unwritable);
        ADD_FAILURE() << "no error";
    } catch (const EFCreateError& error) {
        EXPECT_EQ(error.Message(), "Cannot create file \"" + unwritable + "\". No such file or directory");
    }
}

TEST(Graphic, EqualsComparesClassAndSavedBytes) {
    TTextGraphic a, b;
    TOtherText c;
    a.Text = b.Text = c.Text = "same";
    EXPECT_TRUE(a.Equals(&b));
    EXPECT_FALSE(a.Equals(&c));
    EXPECT_FALSE(a.Equals(nullptr));
    b.Text = "other";
    EXPECT_FALSE(a.Equals(&b));
}

TEST(Graphic, ChangesAndProgressReachTheirHandlers) {
    TTextGraphic graphic;
    int changes = 0;
    graphic.OnChange = [&](TPersistent* sender) {
        EXPECT_EQ(sender, &graphic);
        ++changes;
    };
    // Setting the value it already has fires no OnChange and leaves Modified false. A real change
    // fires once and sets Modified.
    graphic.SetTransparent(false);  // no change
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(graphic.Modified());
    graphic.SetTransparent(true);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(graphic.Modified());
    EXPECT_TRUE(graphic.Transparent());

    EXPECT_FALSE(graphic.HasProgressHandler());
    // With no OnProgress handler, Progress does nothing and must not throw.
    graphic.Progress(&graphic, psStarting, 0, false, TRect{}, "");  // nobody listens
    int percent = -1;
    graphic.OnProgress = [&](TPersistent*, TProgressStage stage, uint8_t done, bool, const TRect&,
                             const std::string& message) {
        EXPECT_EQ(stage, psRunning);
        EXPECT_EQ(message, "half");
        percent = done;
    };
    graphic.Progress(&graphic, psRunning, 50, false, TRect{}, "half");
    EXPECT_EQ(percent, 50);
}

TEST(Graphic, StoresItsBodyAsTheDataProperty) {
    // Records what DefineProperties registers so the read and write callbacks can be called by
    // hand.
    struct TRecordingFiler : TFiler {
        std::string Name;
        bool HasData = false;
        std::function<void(TStream&)> Read, Write;
        void DefineBinaryProperty(const std::string& name, std::function<void(TStream&)> readData,
                                  std::function<void(TStream&)> writeData, bool hasData) override {
            Name = name, Read = readData, Write = writeData, HasData = hasData;
        }
    } filer;
    TTextGraphic graphic;
    graphic.Text = "body";
    graphic.DefineProperties(filer);
    EXPECT_EQ(filer.Name, "Data");
    EXPECT_TRUE(filer.HasData);
    TMemoryStream stream;
    filer.Write(stream);
    // Rewound so the read callback sees the bytes the write callback produced.
    stream.SetPosition(0);
    TTextGraphic copy;
    // This call replaces the stored callbacks, so Read now loads into copy, and HasData turns
    // false because copy has no text.
    copy.DefineProperties(filer);
    EXPECT_FALSE(filer.HasData);
    filer.Read(stream);
    EXPECT_EQ(copy.Text, "body");
}

TEST(Graphic, BaseClipboardOperationsAreUnsupported) {
    TTextGraphic graphic;
    uint16_t format;
    HGLOBAL data;
    HPALETTE palette;
    try {
        // Format 2 is refused with this message; saving to the clipboard is refused too.
        graphic.LoadFromClipboardFormat(2, 0, 0);
        ADD_FAILURE() << "no error";
    } catch (const EInvalidGraphic& error) {
        EXPECT_EQ(error.Message(), "Unsupported clipboard format");
    }
    EXPECT_THROW(graphic.SaveToClipboardFormat(format, data, palette), EInvalidGraphic);
}

} // namespace
