/*
 * Registers the GIF classes with the platform at most once: a clipboard format, factories for
 * frames and pictures, and the "gif" file and clipboard handlers, all creating TGIFImage.
 * Finalizing unregisters the picture class at most once. Both functions share one function-local
 * state record.
 */
#include "gif/GIFCodec.h"

#include "platform/core/ClassRegistry.h"
#include "platform/graphics/Picture.h"
#include "platform/system/Clipboard.h"

namespace {

struct TUnitState {
    bool Started = false;
    bool Ended = false;
    uint16_t ClipboardFormat = 0;
};

TUnitState& UnitState() {
    static TUnitState state;
    return state;
}

std::unique_ptr<TGraphic> MakeGIFImage() {
    return std::make_unique<TGIFImage>();
}

} // namespace

void GIFCodecInitialize() {
    TUnitState& state = UnitState();
    // A second call returns at once, so nothing is registered twice.
    if (state.Started)
        return;
    state.Started = true;
    state.ClipboardFormat = RegisterClipboardFormat("GIF Image");
    RegisterClass("TGIFFrame", [] { return std::make_unique<TGIFFrame>(nullptr); });
    RegisterClass("TGIFImage", [] { return std::make_unique<TGIFImage>(); });
    TPicture::RegisterFileFormat("gif", "CompuServe GIF Image", "TGIFImage", MakeGIFImage);
    TPicture::RegisterClipboardFormat(state.ClipboardFormat, "TGIFImage", MakeGIFImage);
}

void GIFCodecFinalize() {
    TUnitState& state = UnitState();
    if (state.Ended)
        return;
    state.Ended = true;
    TPicture::UnregisterGraphicClass("TGIFImage");
}

// Returns 0 until GIFCodecInitialize has run.
uint16_t GIFClipboardFormat() {
    return UnitState().ClipboardFormat;
}
