#pragma once
// A strip written straight into a ".dib" file, one band of rows at a time: the whole strip is
// never held in memory, and each of its bytes is written once. The file holds exactly what
// BuildStrip followed by TDIB::SaveToFile writes; velcor-cli converts this way.
#include "strip/SpriteStrip.h"

#include <string>

// A band holds as many whole rows as fit in this many bytes (at least one row): small enough
// to stay in the processor's cache while it is drawn and written.
constexpr long long DefaultStripBandBytes = 2LL << 20;

// Decodes every frame, checks the layout as BuildStrip does (with the same errors) and writes
// the strip to fileName. The file is written under a temporary name and renamed into place
// only when complete, so a failure leaves an existing file as it was.
TStripLayout SaveStripFile(TGIFImage& picture, const std::string& fileName,
                           long long bandBytes = DefaultStripBandBytes);
