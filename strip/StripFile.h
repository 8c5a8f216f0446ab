#pragma once
// A strip written straight into a ".dib" file, one band of rows at a time: the whole strip is
// never held in memory, and each of its bytes is written once. The file holds exactly what
// BuildStrip followed by TDIB::SaveToFile writes; velcor-cli converts this way.
#include "platform/core/Stream.h"
#include "strip/SpriteStrip.h"

#include <string>

// A band holds as many whole rows as fit in this many bytes, or a piece of a row this large
// when one row does not fit: small enough to stay in the processor's cache while it is drawn
// and written.
constexpr long long DefaultStripBandBytes = 256LL << 10;

// Checks the layout as BuildStrip does (with the same errors) before it decodes the other
// frames, then decodes them one at a time, keeping only what the strip shows of each within
// the picture's memory budget (EOutOfResources beyond it), and writes the strip to fileName.
// Frames decoded here are released again. The file is written under a temporary name and
// moved into place only when complete, so a failure leaves an existing file as it was; with
// rmNoReplace an existing file is never replaced, even one that appears while the strip is
// written (EFCreateError "File exists").
TStripLayout SaveStripFile(TGIFImage& picture, const std::string& fileName,
                           long long bandBytes = DefaultStripBandBytes,
                           TReplaceMode mode = rmReplace);

// Reads the GIF stream in the next count bytes of source into picture (as ReadStream does,
// without decoding frame 0 first) and writes its strip to fileName: the same file, and the
// same errors, as SaveStripFile after the read. Each frame is decoded as soon as it has been
// read, and only what the strip shows of it is kept (within the picture's memory budget):
// neither the compressed data nor the bitmaps are held, so memory stays near the strip's
// frames at one byte a pixel. Afterwards the frames have neither (sizes, placements,
// colours, timing and extensions stay).
TStripLayout ReadStripFile(TGIFImage& picture, int64_t count, TStream& source,
                           const std::string& fileName,
                           long long bandBytes = DefaultStripBandBytes,
                           TReplaceMode mode = rmReplace);
