// velcor: the desktop converter. One window; File > Load a GIF, watch the strip fill while the
// animation plays, File > Save as... a ".dib". `velcor FILE.gif` loads the file at start.
#include "app/ProgramArguments.h"
#include "app/Velcor1.h"
#include "dib/DIB.h"
#include "gif/GIFCodec.h"
#include "platform/ui/Application.h"
#include "platform/ui/ClipboardBridge.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<std::string> ArgumentsAfterProgramName(int argc, char** argv) {
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

int UsageError(const std::string& error) {
    std::fprintf(stderr, "velcor: %s\nTry 'velcor --help' for more information.\n",
                 error.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Help and version need no display, so they are answered before Qt starts.
    const TProgramArguments early = ParseProgramArguments(ArgumentsAfterProgramName(argc, argv));
    if (early.Action == TProgramArguments::paHelp) {
        std::fputs(ProgramUsageText(), stdout);
        return 0;
    }
    if (early.Action == TProgramArguments::paVersion) {
        std::printf("velcor %s\n", VELCOR_VERSION);
        return 0;
    }
    {
        // Takes Qt's own options out of argc and argv.
        TApplication application(argc, argv);
        const TProgramArguments arguments =
            ParseProgramArguments(ArgumentsAfterProgramName(argc, argv));
        if (arguments.Action == TProgramArguments::paUsageError)
            return UsageError(arguments.Error);
        // The picture formats are registered before any dialog can open a file through them.
        GIFCodecInitialize();
        DIBInitialize();
        // Pictures copied to our clipboard reach the desktop's, and the desktop's come back.
        InstallClipboardBridge();
        Application->Initialize();
        Application->CreateForm(frmVelcor);
        if (!arguments.FileName.empty())
            frmVelcor->QueueLoad(arguments.FileName);
        Application->Run();
        // Leaving the block frees the main window (FormDestroy) and then the Qt application.
    }
    frmVelcor = nullptr;
    GIFCodecFinalize();
    DIBFinalize();
    return 0;
}
