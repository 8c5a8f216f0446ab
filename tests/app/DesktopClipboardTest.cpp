// Edit > Copy and Paste against the desktop's clipboard under a real X display: another
// program (xclip) reads what the window copied, and the window pastes what xclip offers.
// Runs under xvfb-run with Qt's xcb platform.
#include "VelcorTestSupport.h"

#include "platform/ui/ClipboardBridge.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>

namespace velcortest {
namespace {

class VelcorDesktopClipboard : public VelcorWindow {
  protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != "xcb")
            GTEST_SKIP() << "needs an X display (run under xvfb-run)";
        VelcorWindow::SetUp();
        InstallClipboardBridge();
    }
    // Runs a program to its end while our event loop goes on (so that we can answer its
    // requests for our clipboard) and returns what it wrote.
    QByteArray RunToEnd(const QStringList& arguments) {
        QProcess process;
        process.start("xclip", arguments);
        EXPECT_TRUE(process.waitForStarted(5000));
        WaitUntil([&] { return process.state() == QProcess::NotRunning; });
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return process.readAllStandardOutput();
    }
};

TEST_F(VelcorDesktopClipboard, AnotherProgramReadsTheCopiedStripAsPNG) {
    Load(PutGIF("walk.gif", FramesGIF(4, 3, 2)));
    Choose(Form->CaptureNow1);
    Choose(Form->Copy1);

    const QByteArray png = RunToEnd({"-selection", "clipboard", "-t", "image/png", "-o"});
    const QImage pasted = QImage::fromData(png, "PNG");
    ASSERT_FALSE(pasted.isNull()) << png.size() << " bytes";
    ASSERT_EQ(pasted.size(), QSize(12, 2));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 12; ++x) {
            const TColor color = StripPixel(Form->Strip(), x, y);
            EXPECT_EQ(pasted.pixel(x, y) & 0xFFFFFF,
                      qRgb(GetRValue(color), GetGValue(color), GetBValue(color)) & 0xFFFFFF)
                << x << ", " << y;
        }
}

TEST_F(VelcorDesktopClipboard, PasteLoadsAGIFThatAnotherProgramCopied) {
    const std::string gif = PutGIF("other.gif", FramesGIF(3, 2, 2));
    // xclip keeps offering the file until it is stopped.
    QProcess offer;
    offer.start("xclip", {"-quiet", "-selection", "clipboard", "-t", "image/gif", "-i",
                          QString::fromStdString(gif)});
    ASSERT_TRUE(offer.waitForStarted(5000));
    ASSERT_TRUE(WaitUntil([] {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        return data != nullptr && data->hasFormat("image/gif");
    }));

    Choose(Form->Paste1);
    offer.kill();
    offer.waitForFinished(5000);
    EXPECT_EQ(Panel(1), "3");
    ASSERT_TRUE(WaitForCaptureEnd());
    EXPECT_TRUE(StripHoldsFrames(Form->Strip(), 3, 2, 2));
}

} // namespace
} // namespace velcortest
