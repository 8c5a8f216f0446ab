// Loads arbitrary bytes as a ".dib" file (or JPEG), touches the first and last byte of every
// row and writes the picture back. What is written must read back to the same bytes.
//
//   fuzz_dib -max_total_time=600 -rss_limit_mb=4096 CORPUS_DIR tests/data/dib
#include "dib/DIB.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Stream.h"

#include <cstdint>
#include <cstring>

namespace {

// Pictures up to this much pixel memory are expanded, written and read back. Larger ones
// (up to the 1 GiB the reader allows) run the same code, but each would take seconds and
// starve the search.
constexpr int64_t PixelLimit = 16 << 20;


}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TMemoryStream input;
    if (size > 0)
        input.WriteBuffer(data, int64_t(size));
    input.SetPosition(0);

    TDIB dib;
    try {
        dib.LoadFromStream(input);
    } catch (const Exception&) {
        return 0;  // refused input; the picture stays empty
    }

    // An empty picture may still report a height (a file of width 0): it has no rows to touch.
    if (dib.Empty() || int64_t(dib.Image().RowBytes()) * dib.Height() > PixelLimit)
        return 0;
    volatile uint8_t sink = 0;
    for (int32_t y = 0; y < dib.Height(); ++y) {
        const uint8_t* row = dib.RowAt(y);
        sink = sink ^ row[0] ^ row[dib.RowBytes() - 1];
    }

    TMemoryStream output;
    dib.SaveToStream(output);
    TDIB again;
    output.SetPosition(0);
    again.LoadFromStream(output);
    TMemoryStream second;
    again.SaveToStream(second);
    if (second.Size() != output.Size() ||
        (output.Size() > 0 &&
         std::memcmp(second.Memory(), output.Memory(), size_t(output.Size())) != 0))
        __builtin_trap();
    return 0;
}
