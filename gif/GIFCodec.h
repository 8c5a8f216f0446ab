#pragma once
// The GIF codec unit: GIF pictures (TGIFImage) with their frames (TGIFFrame), read from GIF87a
// and GIF89a streams, written back as GIF streams and shown through the platform's picture
// framework. Other pictures become GIF frames (AddFrame, Assign), and a picture goes to the
// clipboard as its first frame's bitmap beside its whole GIF stream ("GIF Image") and comes
// back from either (see platform/graphics/PictureClipboard.h for the copy and paste).
//
// The unit registers itself with the platform when it is first used (a TGIFImage is made) or
// when GIFCodecInitialize is called: the clipboard format "GIF Image", the classes TGIFFrame
// and TGIFImage, and the picture format "gif" ("CompuServe GIF Image"). A program that opens
// GIF files through TPicture before making any TGIFImage calls GIFCodecInitialize at start;
// GIFCodecFinalize removes the picture format at shutdown. Each runs once, however often it
// is called.
#include "gif/Extension.h"
#include "gif/GIFData.h"
#include "gif/GIFFrame.h"
#include "gif/GIFImage.h"
#include "gif/GIFItem.h"
#include "gif/GIFMessages.h"
#include "gif/GIFTypes.h"

#include <cstdint>

void GIFCodecInitialize();
void GIFCodecFinalize();
// The number of the clipboard format "GIF Image" (0 before the unit has started).
uint16_t GIFClipboardFormat();
