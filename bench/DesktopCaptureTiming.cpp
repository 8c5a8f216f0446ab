// The desktop program's capture, timed in the real window (run it under a display, for
// example xvfb-run): the time from File > Load to the "opened" box beside the animation's
// own time, and the time of Capture > Capture now.
//
//   bench_desktop_capture timed FILE.gif   Load, then wait for the end of the timed capture
//   bench_desktop_capture now FILE.gif     Load, then Capture now at once
#include "app/Velcor1.h"
#include "dib/DIB.h"
#include "gif/GIFCodec.h"
#include "platform/ui/Application.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/Menus.h"
#include "platform/ui/ModalService.h"

#include <QAction>
#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace {

using TClock = std::chrono::steady_clock;

double MillisecondsSince(TClock::time_point start) {
    return std::chrono::duration<double, std::milli>(TClock::now() - start).count();
}

// Answers the open dialog with the file and notes when the first message box comes.
class TTimingModalService : public TModalService {
  public:
    explicit TTimingModalService(std::string fileName) : FFileName(std::move(fileName)) {}
    bool ExecuteOpenDialog(TOpenDialog& dialog) override {
        dialog.FileName = FFileName;
        return true;
    }
    bool ExecuteSaveDialog(TSaveDialog&) override { return false; }
    TModalResult MessageBox(const TMessageBoxRequest& request) override {
        if (!BoxSeen) {
            BoxSeen = true;
            BoxText = request.Text;
            BoxAt = TClock::now();
        }
        return mrOk;
    }
    bool BoxSeen = false;
    std::string BoxText;
    TClock::time_point BoxAt;

  private:
    std::string FFileName;
};

// The animation's own time: every frame's display time, clamped as the preview clamps it.
long long AnimationMs(TGIFImage& picture) {
    long long total = 0;
    for (int index = 0; index < picture.FrameCount(); ++index)
        total += std::clamp<long long>(picture.FrameAt(index).DelayMs(), 50, 10000);
    return total;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::string(argv[1]) != "timed" && std::string(argv[1]) != "now")) {
        std::fprintf(stderr, "usage: %s timed|now FILE.gif\n", argv[0]);
        return 2;
    }
    const bool captureNow = std::string(argv[1]) == "now";
    const std::string fileName = argv[2];
    int status = 0;
    {
        TApplication application(argc, argv);
        GIFCodecInitialize();
        DIBInitialize();
        TTimingModalService modal(fileName);
        Application->SetModalService(&modal);
        Application->CreateForm(frmVelcor);
        frmVelcor->Show();
        Application->ProcessMessages();

        const TClock::time_point start = TClock::now();
        frmVelcor->Load1->Action()->trigger();
        const double loadMs = MillisecondsSince(start);
        if (captureNow) {
            const TClock::time_point nowStart = TClock::now();
            frmVelcor->CaptureNow1->Action()->trigger();
            const double nowMs = MillisecondsSince(nowStart);
            std::printf("%s: load %.0f ms, Capture now %.0f ms (%d frames, strip %d x %d)\n",
                        fileName.c_str(), loadMs, nowMs, frmVelcor->CaptureIndex(),
                        frmVelcor->Strip().Width(), frmVelcor->Strip().Height());
        } else {
            while (!modal.BoxSeen && !Application->Terminated())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            const double boxMs =
                std::chrono::duration<double, std::milli>(modal.BoxAt - start).count();
            TGIFImage picture;
            picture.LoadFromFile(fileName);
            const long long animationMs = AnimationMs(picture);
            const long long firstMs =
                std::clamp<long long>(picture.FrameAt(0).DelayMs(), 50, 10000);
            std::printf(
                "%s: Load to box %.0f ms (of which loading and decoding %.0f ms); "
                "animation %lld ms (%+.1f%%); animation and frame 0 once more %lld ms "
                "(%+.1f%%)\n",
                fileName.c_str(), boxMs, loadMs, animationMs,
                100.0 * (boxMs - double(animationMs)) / double(animationMs), animationMs + firstMs,
                100.0 * (boxMs - double(animationMs + firstMs)) / double(animationMs + firstMs));
            status = modal.BoxText.rfind("Image successfully opened", 0) == 0 ? 0 : 1;
        }
        Application->SetModalService(nullptr);
    }
    frmVelcor = nullptr;
    GIFCodecFinalize();
    DIBFinalize();
    return status;
}
