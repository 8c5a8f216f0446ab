// Pictures of other kinds made into GIF frames, and the clipboard exchange. So far only an
// empty picture can be taken (it empties the frame); other pictures fail with the
// impossible-assignment error until their conversion is in.
#include "gif/GIFImage.h"
#include "gif/GIFMessages.h"
#include "platform/core/Exceptions.h"

int TGIFImage::AddFrame(TPersistent* source) {
    FFrameList.push_back(std::make_unique<TGIFFrame>(this));
    const int index = FrameCount() - 1;
    FCurrentIndex = index;
    FFrameList.back()->Assign(source);
    if (FFormatVersion == fvUnknown)
        FFormatVersion = fv87a;
    if (FrameCount() > 1)
        FFormatVersion = fv89a;
    return index;
}

void TGIFImage::AssignBitmap(TBitmap& source) {
    ResetPicture();
    AddFrame(&source);
    Changed(this);
}

void TGIFFrame::AssignGraphic(TGraphic& source) {
    if (source.Empty()) {
        Assign(nullptr);
        return;
    }
    AssignError(&source);
}

void TGIFImage::LoadFromClipboardFormat(uint16_t, HGLOBAL, HPALETTE) {
    RaiseInvalidGraphicOperation(GIFMessage(gmClipboardUnavailable));
}

void TGIFImage::SaveToClipboardFormat(uint16_t&, HGLOBAL&, HPALETTE&) {
    RaiseInvalidGraphicOperation(GIFMessage(gmClipboardUnavailable));
}
