// Loads arbitrary bytes as a ".dib" file (or JPEG), touches the first and last byte of every
// row and writes the picture back. What is written must read back to the same bytes.
//
//   fuzz_dib -max_total_time=600 -rss_limit_mb=4096 CORPUS_DIR tests/data/dib
#include "PictureRoundTrip.h"
#include "dib/DIB.h"
#include "platform/core/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TMemoryStream input;
    FillFuzzInput(input, data, size);
    TDIB dib;
    try {
        dib.LoadFromStream(input);
    } catch (const Exception&) {
        return 0;  // refused input; the picture stays empty
    }
    // An empty picture may still report a height (a file of width 0): it has no rows to touch.
    if (dib.Empty() || int64_t(dib.Image().RowBytes()) * dib.Height() > FuzzPixelLimit)
        return 0;
    volatile uint8_t sink = 0;
    for (int32_t y = 0; y < dib.Height(); ++y) {
        const uint8_t* row = dib.RowAt(y);
        sink = sink ^ row[0] ^ row[dib.RowBytes() - 1];
    }
    CheckSaveLoadSave(dib);
    return 0;
}
