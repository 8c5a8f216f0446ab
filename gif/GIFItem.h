#pragma once
// TGIFItem: one frame's part of a GIF picture as read, shared by frames that were assigned
// from each other.
#include "gif/GIFTypes.h"
#include "platform/core/SharedImage.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Graphic.h"

#include <cstdint>
#include <memory>

class TGIFItem : public TSharedImage {
  public:
    TGIFItem() = default;

    // The holder is a plain record of the unit: frames, reader and writer use its fields.
    // The compressed data exactly as in the file: the minimum code size byte, the data
    // sub-blocks and the terminator when the file has one. Null while the frame has none.
    std::unique_ptr<TMemoryStream> FCodeStream;
    TPoint FFrameSize;            // width (X) and height (Y) in pixels
    uint8_t FDescriptorFlags = 0; // packed byte of the image descriptor as read
    uint8_t FColorBits = 0;       // bits per pixel of the frame's colours; 0 for none
    TGIFColorSet FFrameColors;    // the local table, or a copy of the global one

  protected:
    void FreeHandle() override {
        if (FCodeStream)
            FCodeStream->SetSize(0);
    }
};
