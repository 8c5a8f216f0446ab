#pragma once
// TGIFData: the global part of a GIF picture as read, shared by pictures that were assigned
// from each other.
#include "gif/GIFTypes.h"
#include "platform/core/SharedImage.h"
#include "platform/core/StringList.h"

#include <cstdint>

class TGIFData : public TSharedImage {
  public:
    TGIFData() = default;

    // The holder is a plain record of the unit: pictures, reader and writer use its fields.
    TStringList FCommentLines;    // the picture comment
    uint8_t FPixelAspect = 0;     // pixel aspect byte of the screen descriptor, not interpreted
    uint8_t FColorBits = 0;       // bits per pixel of the global table, 1..8 (0: none yet)
    uint8_t FColorResolution = 0; // colour resolution of the screen descriptor, 1..8
    TGIFColorSet FGlobalColors;

  protected:
    void FreeHandle() override { FCommentLines.clear(); }
};
