// velcor: the desktop converter. One window; File > Load a GIF, watch the strip fill while the
// animation plays, File > Save as... a ".dib".
#include "app/Velcor1.h"
#include "dib/DIB.h"
#include "gif/GIFCodec.h"
#include "platform/ui/Application.h"
#include "platform/ui/ClipboardBridge.h"

int main(int argc, char** argv) {
    {
        TApplication application(argc, argv);
        // The picture formats are registered before any dialog can open a file through them.
        GIFCodecInitialize();
        DIBInitialize();
        // Pictures copied to our clipboard reach the desktop's, and the desktop's come back.
        InstallClipboardBridge();
        Application->Initialize();
        Application->CreateForm(frmVelcor);
        Application->Run();
        // Leaving the block frees the main window (FormDestroy) and then the Qt application.
    }
    frmVelcor = nullptr;
    GIFCodecFinalize();
    DIBFinalize();
    return 0;
}
