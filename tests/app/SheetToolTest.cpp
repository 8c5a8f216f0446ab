// The main window as a sheet tool: the sheet view beside the capture, progress, stopping a
// capture, Capture now, files dropped or chosen from the recent list, the title, keyboard
// shortcuts, load errors that name the file, and Edit > Copy and Paste on our clipboard.
#include "VelcorTestSupport.h"

#include "platform/core/Exceptions.h"
#include "platform/system/Clipboard.h"
#include "platform/ui/ScrollBox.h"
#include "platform/ui/SheetView.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <algorithm>

namespace velcortest {
namespace {

// The strip's pixel rows, top row first, without their padding.
std::vector<uint8_t> StripBytes(TDIB& strip) {
    // Takes 3 * Width bytes from each row, so any bytes that pad a row past that are left out; a
    // 12-pixel row gives 36 bytes. Strips can then be compared byte for byte whatever their row
    // padding.
    std::vector<uint8_t> bytes;
    for (int y = 0; y < strip.Height(); ++y) {
        const uint8_t* row = strip.RowAt(y);
        bytes.insert(bytes.end(), row, row + 3 * strip.Width());
    }
    return bytes;
}

// Frames of different sizes and places, with a transparent colour: every rule of the raw strip
// shows (smaller frames leave fill, a larger one reaches into the next cell, offsets are not
// applied).
TBytes MixedFramesGIF() {
    // The screen is 6 by 4, so the first, second and fourth frames fall short of it and the third
    // covers it all.
    TGIFBuilder gif;
    gif.Start(6, 4, 8);
    // Each frame's indices run through 0 to 7 from its seed, wrapping: seed 2 on a 6 by 4 frame
    // gives 2, 3, 4, 5, 6, 7, 0, 1, 2, and so on. The seeds make neighbouring frames differ, and
    // left and top place the frame away from the corner.
    auto frame = [&](uint16_t width, uint16_t height, uint16_t left, uint16_t top, int seed) {
        std::vector<uint8_t> indices;
        for (int i = 0; i < width * height; ++i)
            indices.push_back(uint8_t((seed + i) % 8));
        gif.GraphicControl(0, 3, 1).Frame(width, height, indices, 3, 0, false, left, top);
    };
    // The second and fourth frames have nonzero offsets, so a strip that applied them would differ
    // from one that does not.
    frame(4, 3, 0, 0, 0);
    frame(2, 2, 1, 1, 1);
    frame(6, 4, 0, 0, 2);
    frame(3, 1, 2, 2, 3);
    return gif.Trailer().Bytes();
}

// Fixture for the sheet-tool tests; Progress reads the status panel named by
// TfrmVelcor::ProgressPanel rather than a fixed index.
class VelcorSheetTool : public VelcorWindow {
  protected:
    TSheetView& View() { return *Form->SheetView1; }
    std::string Progress() { return Panel(TfrmVelcor::ProgressPanel); }
};

// Checked before any load: the commands that need a picture or a capture start disabled, while
// Load, Exit, Paste and About start enabled.
TEST_F(VelcorSheetTool, CommandsHaveTheirShortcutsAndStartEnabledAsTheyCanRun) {
    struct TRow {
        TMenuItem* Item;
        TShortCut Key;
        bool Enabled;
    };
    const std::vector<TRow> rows{
        {Form->Load1, ShortCut('O', scCtrl), true},
        {Form->Save1, ShortCut('S', scCtrl), false},
        {Form->Export1, ShortCut('E', scCtrl), false},
        {Form->Exit1, ShortCut('X', scAlt), true},
        {Form->Copy1, ShortCut('C', scCtrl), false},
        {Form->Paste1, ShortCut('V', scCtrl), true},
        {Form->CaptureNow1, ShortCut('R', scCtrl), false},
        {Form->StopCapture1, ShortCut(vkEscape, 0), false},
        {Form->About1, ShortCut(vkF1, 0), true},
    };
    for (const TRow& row : rows) {
        EXPECT_EQ(row.Item->ShortCut(), row.Key) << row.Item->Caption();
        EXPECT_EQ(row.Item->Enabled(), row.Enabled) << row.Item->Caption();
    }
    // Exit carries a second key, and its action holds both, hence two shortcuts.
    EXPECT_EQ(Form->Exit1->SecondaryShortCut(), ShortCut('Q', scCtrl));
    EXPECT_EQ(Form->Exit1->Action()->shortcuts().size(), 2);
    // Alt+F and Alt+E open the menus.
    EXPECT_EQ(Form->File1->Caption(), "&File");
    EXPECT_EQ(Form->Edit1->Caption(), "&Edit");
    // With nothing loaded the sheet view stays hidden.
    EXPECT_FALSE(View().Visible());
}

TEST_F(VelcorSheetTool, SheetViewFillsCellByCellWithProgressAndStaysAfterSaving) {
    constexpr int Count = 4, Width = 3, Height = 2;
    Load(PutGIF("walk.gif", FramesGIF(Count, Width, Height)));
    // A load puts the file's name in front of the window's title.
    EXPECT_EQ(Form->Caption(), "walk.gif - Convert Velcor");
    ASSERT_TRUE(View().Visible());
    // Four 3 by 2 frames make a 12 by 2 sheet whose cells sit side by side: cell 2 starts at x =
    // 6.
    EXPECT_EQ(View().SheetSize(), QSize(Count * Width, Height));
    ASSERT_EQ(View().Cells().size(), size_t(Count));
    EXPECT_EQ(View().Cells()[2], QRect(2 * Width, 0, Width, Height));
    EXPECT_EQ(View().FilledCells(), 0);
    EXPECT_EQ(Panel(0), "Please wait...");
    EXPECT_EQ(Progress(), "frame 1 of 4");
    EXPECT_TRUE(Form->StopCapture1->Enabled());

    // Records the filled count and the progress text each time the count changes, and ends once
    // Animate turns false.
    std::vector<int> filled;
    std::vector<std::string> progress;
    ASSERT_TRUE(WaitUntil([&] {
        if (filled.empty() || filled.back() != View().FilledCells()) {
            filled.push_back(View().FilledCells());
            progress.push_back(Progress());
            // The cells shown hold what the strip holds.
            EXPECT_EQ(View().FilledCells(), Form->CaptureIndex());
        }
        return !Form->GIFAnimator1->Animate();
    }));
    // Each count appears once, so each step fills exactly one cell; the progress after the fourth
    // cell repeats the last frame until the capture ends.
    EXPECT_EQ(filled, (std::vector<int>{0, 1, 2, 3, 4}));
    // The frame being captured; once all are in, the last until the capture ends.
    EXPECT_EQ(progress, (std::vector<std::string>{"frame 1 of 4", "frame 2 of 4", "frame 3 of 4",
                                                  "frame 4 of 4", "frame 4 of 4"}));
    EXPECT_EQ(Progress(), "");
    EXPECT_EQ(Panel(0), "");
    EXPECT_FALSE(Form->StopCapture1->Enabled());

    // The view at 1:1 shows the strip's own pixels.
    View().SetZoom(szActual);
    // At 1:1 view pixel x matches strip pixel x. Only the low 24 bits are compared, leaving alpha
    // out, and the strip's TColor is turned into a QColor channel by channel.
    const QImage shown = View().RenderImage();
    for (int x = 0; x < Count * Width; ++x) {
        const TColor color = StripPixel(Form->Strip(), x, 1);
        EXPECT_EQ(shown.pixel(x, 1) & 0xFFFFFF,
                  QColor(GetRValue(color), GetGValue(color), GetBValue(color)).rgb() & 0xFFFFFF)
            << x;
    }

    // Saving keeps the sheet in view and Copy enabled; Capture now stays disabled because the
    // strip is already complete.
    Modal->ChooseFile((Folder / "walk.dib").string());
    Choose(Form->Save1);
    EXPECT_EQ(BoxTexts().back(), SavedText);
    EXPECT_TRUE(View().Visible());
    EXPECT_EQ(View().FilledCells(), Count);
    EXPECT_EQ(Form->Caption(), "walk.gif - Convert Velcor");
    EXPECT_FALSE(Form->CaptureNow1->Enabled());
    EXPECT_TRUE(Form->Copy1->Enabled());
}

TEST_F(VelcorSheetTool, StopEndsTheCaptureAndRestoresTheIdleLook) {
    Load(PutGIF("walk.gif", FramesGIF(6, 2, 2)));
    // Stops only after at least two frames are in, so the stop lands mid-capture.
    ASSERT_TRUE(WaitUntil([this] { return Form->CaptureIndex() >= 2; }));
    // Esc reaches the command through its action, as the menu does.
    Form->StopCapture1->Action()->trigger();

    const int stoppedAt = Form->CaptureIndex();
    EXPECT_FALSE(Form->GIFAnimator1->Animate());
    EXPECT_FALSE(Form->Save1->Enabled());
    EXPECT_FALSE(Form->StopCapture1->Enabled());
    EXPECT_TRUE(Form->CaptureNow1->Enabled());
    EXPECT_EQ(Application->Cursor(), crDefault);
    EXPECT_EQ(Panel(0), "");
    // The frame count stays in its panel after a stop, while the wait and progress texts are
    // cleared.
    EXPECT_EQ(Panel(1), "6");
    EXPECT_EQ(Progress(), "");
    // Nothing advances for 200 ms after a stop, and no box appears since the capture never
    // finished.
    RunNestedLoopFor(200);
    EXPECT_EQ(Form->CaptureIndex(), stoppedAt);
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(View().FilledCells(), stoppedAt);

    // Capture now completes it.
    Choose(Form->CaptureNow1);
    EXPECT_TRUE(StripHoldsFrames(Form->Strip(), 6, 2, 2));
    EXPECT_TRUE(Form->Save1->Enabled());
}

TEST_F(VelcorSheetTool, StopInsideACaptureStepKeepsThatStepFromCounting) {
    Load(PutGIF("walk.gif", FramesGIF(5, 2, 2)));
    ASSERT_TRUE(WaitUntil([this] { return Form->CaptureIndex() >= 1; }));
    TNotifyEvent handler = Form->GIFAnimator1->OnFrameChanged;
    int indexAfterStep = -1;
    // Wraps the frame handler for one step only: it queues Stop so that it runs while the step
    // processes messages, then measures how far that step moved the index. Later calls pass
    // straight to the original handler.
    Form->GIFAnimator1->OnFrameChanged = [&](TPersistent* sender) {
        if (indexAfterStep >= 0)
            return handler(sender);
        const int before = Form->CaptureIndex();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [this] { Choose(Form->StopCapture1); },
            Qt::QueuedConnection);
        handler(sender);
        indexAfterStep = Form->CaptureIndex() - before;
    };
    ASSERT_TRUE(WaitUntil([&] { return indexAfterStep >= 0; }));
    EXPECT_EQ(indexAfterStep, 0);
    EXPECT_FALSE(Form->Save1->Enabled());
    EXPECT_EQ(Application->Cursor(), crDefault);
}

TEST_F(VelcorSheetTool, CaptureNowMakesTheTimedCapturesStripByteForByte) {
    const std::string fileName = PutGIF("mixed.gif", MixedFramesGIF());
    Load(fileName);
    ASSERT_TRUE(WaitForCaptureEnd());
    // The strip made by the timed capture is kept so Capture now's strip can be compared with it.
    const std::vector<uint8_t> timed = StripBytes(Form->Strip());
    const int width = Form->Strip().Width(), height = Form->Strip().Height();

    // Loaded again and captured at once, before the first tick.
    Load(fileName);
    EXPECT_EQ(Form->CaptureIndex(), 0);
    Choose(Form->CaptureNow1);
    EXPECT_EQ(Form->CaptureIndex(), 4);
    EXPECT_EQ(Form->Strip().Width(), width);
    EXPECT_EQ(Form->Strip().Height(), height);
    EXPECT_EQ(StripBytes(Form->Strip()), timed);
    EXPECT_TRUE(Form->Save1->Enabled());
    EXPECT_FALSE(Form->GIFAnimator1->Animate());
    EXPECT_EQ(Application->Cursor(), crDefault);
    EXPECT_EQ(Panel(0), "");
    EXPECT_EQ(View().FilledCells(), 4);
    // The capture it replaced sends no box later.
    const size_t boxes = Modal->Boxes().size();
    RunNestedLoopFor(200);
    EXPECT_EQ(Modal->Boxes().size(), boxes);
}

TEST_F(VelcorSheetTool, WindowGrowsToFitTheLoadedPictureAndItsSheet) {
    // 300 by 120 frames: the scroll box grows to hold a frame, the sheet view is taller than one
    // frame, and the status bar still ends at the client area's bottom.
    Load(PutGIF("wide.gif", FramesGIF(3, 300, 120)));
    EXPECT_GE(Form->ScrollBox1->Width(), 300);
    EXPECT_GE(Form->ScrollBox1->Height(), 120);
    EXPECT_GT(View().Height(), 120);
    EXPECT_EQ(Form->StatusBar1->Top() + Form->StatusBar1->Height(), Form->ClientHeight());
}

// Load errors: the first line names the file and says what is wrong; the reader's own message
// follows; the frame count of the picture before is cleared.
struct TLoadError {
    // Used as the instantiated test's name.
    const char* Name;
    TBytes File;
    // The text expected before the first line break of the error.
    std::string Headline;
};

class VelcorLoadError : public VelcorSheetTool, public ::testing::WithParamInterface<TLoadError> {};

TEST_P(VelcorLoadError, FirstLineNamesTheFileAndWhatIsWrong) {
    // A good one-frame picture first, so its count of 1 can be seen to clear.
    Load(PutGIF("good.gif", FramesGIF(1, 2, 2)));
    ASSERT_EQ(Panel(1), "1");
    Load(PutGIF("walk.gif", GetParam().File));

    const std::string text = Modal->Boxes().back().Text;
    EXPECT_EQ(Modal->Boxes().back().Type, mtError);
    // The headline is everything before the first newline; a blank line and at least one more
    // character of the reader's message must follow.
    EXPECT_EQ(text.substr(0, text.find('\n')), GetParam().Headline);
    EXPECT_NE(text.find("\n\n"), std::string::npos);
    EXPECT_GT(text.size(), text.find("\n\n") + 2) << "the reader's own message follows";
    EXPECT_EQ(Panel(1), "");
    EXPECT_FALSE(Form->Save1->Enabled());
    EXPECT_FALSE(Form->CaptureNow1->Enabled());
    EXPECT_FALSE(View().Visible());
    EXPECT_EQ(Form->Caption(), "Convert Velcor");
}

// A file that ends inside the image descriptor of its frame number `frames` + 1.
TBytes CutInDescriptorAfter(int frames) {
    // The last byte removed is the trailer; 0x2C starts an image descriptor, and two more bytes
    // stop it inside its position fields. With 0 frames the cut falls before the first frame, with
    // 2 it falls after two whole frames.
    TBytes bytes = FramesGIF(frames, 4, 4);
    bytes.pop_back(); // the trailer
    const TBytes partial{0x2C, 0x00, 0x00};
    bytes.insert(bytes.end(), partial.begin(), partial.end());
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Files, VelcorLoadError,
    ::testing::Values(
        TLoadError{"Empty", {}, "walk.gif is empty."},
        TLoadError{"Text", {'h', 'e', 'l', 'l', 'o', '\n'}, "walk.gif is not a GIF picture."},
        TLoadError{"HeaderOnly", TGIFBuilder().Start(4, 4, 8).Bytes(),
                   "walk.gif ends before its first frame."},
        TLoadError{"CutInTheFirstFrame", CutInDescriptorAfter(0),
                   "walk.gif ends before its first frame."},
        TLoadError{"CutLater", CutInDescriptorAfter(2),
                   "walk.gif is cut off: it ends in the middle of its data."}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(VelcorSheetTool, DroppedFileIsLoaded) {
    const std::string fileName = PutGIF("dropped.gif", FramesGIF(3, 2, 2));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(fileName))});
    // The window must accept the drag-enter before the drop is sent; both go straight to the
    // window through sendEvent.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Form->Window(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Form->Window(), &drop);

    // The drop loads the file before sendEvent returns.
    EXPECT_EQ(Form->LoadedFileName(), fileName);
    EXPECT_EQ(Panel(1), "3");
    ASSERT_TRUE(WaitForCaptureEnd());
    EXPECT_TRUE(StripHoldsFrames(Form->Strip(), 3, 2, 2));
    EXPECT_EQ(Form->RecentFiles().Files().front(), fileName);
}

TEST_F(VelcorSheetTool, RecentFilesAreNewestFirstWithoutRepeatsAndAtMostEight) {
    std::vector<std::string> names;
    // After ten loads the list is names 9 down to 2; loading names[5] again moves it to the front
    // and drops its old place, giving the expected order.
    for (int i = 0; i < 10; ++i) {
        names.push_back(PutGIF(FormatText("f%d.gif", i), FramesGIF(1, 2, 2)));
        Load(names.back());
    }
    Load(names[5]); // again: to the front, not twice
    const std::vector<std::string> expected{names[5], names[9], names[8], names[7],
                                            names[6], names[4], names[3], names[2]};
    EXPECT_EQ(Form->RecentFiles().Files(), expected);
    EXPECT_EQ(StripHotKey(Form->OpenRecent1->Items(0)->Caption()), "1 " + names[5]);

    // Remembered by the next run of the program.
    Form.reset();
    Form = std::make_unique<TfrmVelcor>();
    Form->DoCreate();
    Form->Show();
    EXPECT_EQ(Form->RecentFiles().Files(), expected);

    // Chosen from the menu: loaded; a file that has gone leaves the list with an error.
    Choose(Form->OpenRecent1->Items(2));
    EXPECT_EQ(Form->LoadedFileName(), names[8]);
    EXPECT_EQ(Form->RecentFiles().Files().front(), names[8]);
    fs::remove(names[9]);
    const size_t boxes = Modal->Boxes().size();
    Choose(Form->OpenRecent1->Items(2));
    EXPECT_EQ(Modal->Boxes().size(), boxes + 1);
    EXPECT_EQ(std::count(Form->RecentFiles().Files().begin(), Form->RecentFiles().Files().end(),
                         names[9]),
              0);
}

TEST_F(VelcorSheetTool, CopyPutsTheStripOrTheFrameOnTheClipboardAndPasteLoadsAGIF) {
    // Nothing captured yet: the current frame.
    Load(PutGIF("walk.gif", FramesGIF(4, 3, 2)));
    ASSERT_TRUE(Form->Copy1->Enabled());
    Choose(Form->Copy1);
    // Reads CF_BITMAP if present, otherwise CF_DIB, into a new bitmap.
    auto clipboardBitmap = [] {
        auto bitmap = std::make_unique<TBitmap>();
        OpenClipboard();
        for (const uint16_t format : {CF_BITMAP, CF_DIB})
            if (const HGLOBAL data = GetClipboardData(format)) {
                bitmap->LoadFromClipboardFormat(format, data, 0);
                break;
            }
        CloseClipboard();
        return bitmap;
    };
    // Before any capture Copy gives the current 3 by 2 frame; after Capture now it gives the 12 by
    // 2 strip.
    auto frame = clipboardBitmap();
    EXPECT_EQ(frame->Width(), 3);
    EXPECT_EQ(frame->Height(), 2);

    // Captured: the whole strip.
    Choose(Form->CaptureNow1);
    Choose(Form->Copy1);
    auto strip = clipboardBitmap();
    ASSERT_EQ(strip->Width(), 12);
    ASSERT_EQ(strip->Height(), 2);
    for (int x = 0; x < 12; ++x)
        EXPECT_EQ(strip->Canvas().Pixel(x, 1), StripPixel(Form->Strip(), x, 1)) << x;

    // A GIF on the clipboard loads as File > Load would.
    TGIFImage gif;
    gif.LoadFromFile(PutGIF("other.gif", FramesGIF(3, 2, 2)));
    uint16_t format = 0;
    HGLOBAL data = 0;
    HPALETTE palette = 0;
    OpenClipboard();
    EmptyClipboard();
    // The GIF sets the format, data and palette itself; the data is then handed to the clipboard
    // under that format.
    gif.SaveToClipboardFormat(format, data, palette); // offers its GIF stream itself
    SetClipboardData(format, data);
    CloseClipboard();
    Choose(Form->Paste1);
    EXPECT_EQ(Panel(1), "3");
    // A pasted picture has no file name, so the title uses "Pasted picture".
    EXPECT_EQ(Form->Caption(), "Pasted picture - Convert Velcor");
    ASSERT_TRUE(WaitForCaptureEnd());
    EXPECT_TRUE(StripHoldsFrames(Form->Strip(), 3, 2, 2));
}

TEST_F(VelcorSheetTool, PasteWithoutAPictureSaysSoAndChangesNothing) {
    // A one-frame picture is captured during Load, so Save is enabled before Paste is tried.
    Load(PutGIF("walk.gif", FramesGIF(1, 2, 2)));
    OpenClipboard();
    EmptyClipboard();
    CloseClipboard();
    Choose(Form->Paste1);
    EXPECT_EQ(BoxTexts().back(), "The clipboard holds no picture.");
    EXPECT_EQ(Panel(1), "1");
    EXPECT_TRUE(Form->Save1->Enabled());
}

} // namespace
} // namespace velcortest
