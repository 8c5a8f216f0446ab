// The GIF stream writer. Writing is not part of this build yet: both ways out fail with a
// clear message instead of writing a stream that could not be read back.
#include "gif/GIFImage.h"
#include "gif/GIFMessages.h"
#include "platform/core/Exceptions.h"

void TGIFImage::SaveToStream(TStream&) {
    RaiseInvalidGraphicOperation(GIFMessage(gmWritingUnavailable));
}

void TGIFImage::WriteData(TStream&) {
    RaiseInvalidGraphicOperation(GIFMessage(gmWritingUnavailable));
}
