#pragma once
// The converter's main window, driven headless as a user drives it: menu commands through
// their actions, dialogs and message boxes answered by a scripted modal service, GIF files
// built in the test and written to a folder of its own.
#include "app/Velcor1.h"
#include "dib/DIB.h"
#include "gif/GIFBuilder.h"
#include "gif/GIFCodec.h"
#include "platform/ui/Application.h"
#include "platform/ui/GIFAnimator.h"
#include "platform/ui/Menus.h"
#include "platform/ui/ScriptedModalService.h"
#include "platform/ui/StatusBar.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace velcortest {

namespace fs = std::filesystem;

inline const char* const ReadyText = "Image successfully opened, please save it as DIB.";
inline const char* const SavedText = "Image successfully saved to file.";
// Long enough for any capture here; the captures themselves take a few ticks of 50 ms.
constexpr int LongEnoughMs = 5000;

// Frame k of the test pictures: pixel (x, y) has colour index (k + x + 2y) mod 8, so every
// frame and every cell differs from its neighbours.
inline int IndexAt(int frame, int x, int y) { return (frame + x + 2 * y) % 8; }

inline TColor TestColor(int index) {
    const TRGB rgb = TestColors(8)[size_t(index)];
    return RGBColor(rgb.R, rgb.G, rgb.B);
}

// Frames of width x height at the start of the screen with the given display time (0: the
// shortest wait, 50 ms); the screen is as large as the first frame.
inline TBytes FramesGIF(int count, int width, int height, int delayCs = 0) {
    TGIFBuilder gif;
    gif.Start(uint16_t(width), uint16_t(height), 8);
    for (int k = 0; k < count; ++k) {
        std::vector<uint8_t> indices;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                indices.push_back(uint8_t(IndexAt(k, x, y)));
        gif.GraphicControl(uint16_t(delayCs)).Frame(uint16_t(width), uint16_t(height), indices, 3);
    }
    return gif.Trailer().Bytes();
}

inline void WriteFile(const fs::path& path, const TBytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline TBytes ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return TBytes(std::istreambuf_iterator<char>(in), {});
}

inline TColor StripPixel(TDIB& strip, int x, int y) {
    const uint8_t* row = strip.RowAt(y);
    return RGBColor(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
}

// Checks that the strip holds `count` frames of width x height made by FramesGIF, in order.
inline ::testing::AssertionResult StripHoldsFrames(TDIB& strip, int count, int width,
                                                   int height) {
    if (strip.Width() != count * width || strip.Height() != height || strip.BitCount() != 24)
        return ::testing::AssertionFailure()
               << "strip is " << strip.Width() << " x " << strip.Height() << " x "
               << strip.BitCount();
    for (int k = 0; k < count; ++k)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (StripPixel(strip, k * width + x, y) != TestColor(IndexAt(k, x, y)))
                    return ::testing::AssertionFailure()
                           << "cell " << k << " differs at " << x << ", " << y;
    return ::testing::AssertionSuccess();
}

class VelcorWindow : public ::testing::Test {
protected:
    void SetUp() override {
        GIFCodecInitialize();
        DIBInitialize();
        static int serial = 0;
        Folder = fs::temp_directory_path() /
                 ("velcor-app-test-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
        fs::remove_all(Folder);
        fs::create_directories(Folder);
        Modal = std::make_unique<TScriptedModalService>();
        // Every test starts as a first run: no recent files, no export choices.
        QSettings(QSettings::IniFormat, QSettings::UserScope, "Velcor", "velcor").clear();
        // As Application->CreateForm makes it, but owned by the test.
        Form = std::make_unique<TfrmVelcor>();
        Form->DoCreate();
        Form->Show();
    }

    void TearDown() override {
        Form.reset();
        Modal.reset();
        Application->SetCursor(crDefault);
        fs::remove_all(Folder);
    }

    // Writes a GIF into the test's folder and returns its full path.
    std::string PutGIF(const std::string& name, const TBytes& bytes) {
        const fs::path path = Folder / name;
        fs::create_directories(path.parent_path());
        WriteFile(path, bytes);
        return path.string();
    }

    // Chooses a menu command as the user does (disabled commands do nothing).
    static void Choose(TMenuItem* item) { item->Action()->trigger(); }

    // File > Load with the file chosen in the open dialog.
    void Load(const std::string& fileName) {
        Modal->ChooseFile(fileName);
        Choose(Form->Load1);
    }

    bool WaitUntil(const std::function<bool()>& done) {
        return RunNestedLoopUntil(done, LongEnoughMs);
    }
    bool WaitForCaptureEnd() {
        return WaitUntil([this] { return !Form->GIFAnimator1->Animate(); });
    }

    TGIFImage& Picture() { return *Form->GIFAnimator1->Image(); }
    std::string Panel(int index) { return Form->StatusBar1->Panels()[index].Text(); }
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const TMessageBoxRequest& box : Modal->Boxes())
            texts.push_back(box.Text);
        return texts;
    }

    fs::path Folder;
    std::unique_ptr<TScriptedModalService> Modal;
    std::unique_ptr<TfrmVelcor> Form;
};

}  // namespace velcortest
