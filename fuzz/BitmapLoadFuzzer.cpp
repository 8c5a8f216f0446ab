// Loads arbitrary bytes as a Windows bitmap file through the platform's bitmap (the loader the
// desktop program and the clipboard use), touches the first and last byte of every row, and
// saves it. What is saved must load again and save to the same bytes.
//
//   bitmap_load_fuzzer -max_total_time=600 -rss_limit_mb=4096 CORPUS_DIR tests/data/dib
#include "PictureRoundTrip.h"
#include "platform/core/Exceptions.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Raster.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TMemoryStream input;
    FillFuzzInput(input, data, size);
    TBitmap bitmap;
    try {
        bitmap.LoadFromStream(input);
    } catch (const Exception&) {
        return 0;  // refused input
    }
    const TSurface* surface = bitmap.Surface();
    if (bitmap.Empty() || surface == nullptr || surface->ImageSize() > FuzzPixelLimit)
        return 0;
    volatile uint8_t sink = 0;
    for (int y = 0; y < surface->Height(); ++y) {
        const uint8_t* row = surface->ScanLine(y);
        sink = sink + row[0] + row[surface->RowBytes() - 1];
    }
    CheckSaveLoadSave(bitmap);
    return 0;
}
