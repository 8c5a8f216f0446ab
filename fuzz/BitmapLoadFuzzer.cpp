// Loads arbitrary bytes as a Windows bitmap file through the platform's bitmap (the loader the
// desktop program and the clipboard use), touches the first and last byte of every row, and
// saves it. What is saved must load again and save to the same bytes.
//
//   bitmap_load_fuzzer -max_total_time=600 -rss_limit_mb=4096 CORPUS_DIR tests/data/dib
#include "platform/core/Exceptions.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Raster.h"

#include <cstdint>
#include <cstring>

namespace {

// Pictures up to this much pixel memory are saved and loaded again; larger ones would take
// seconds each and starve the search.
constexpr int64_t PixelLimit = 16 << 20;

void Save(TBitmap& bitmap, TMemoryStream& stream) {
    bitmap.SaveToStream(stream);
    stream.SetPosition(0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TMemoryStream input;
    if (size > 0)
        input.WriteBuffer(data, int64_t(size));
    input.SetPosition(0);

    TBitmap bitmap;
    try {
        bitmap.LoadFromStream(input);
    } catch (const Exception&) {
        return 0;  // refused input
    }
    const TSurface* surface = bitmap.Surface();
    if (bitmap.Empty() || surface == nullptr || surface->ImageSize() > PixelLimit)
        return 0;
    volatile uint8_t sink = 0;
    for (int y = 0; y < surface->Height(); ++y) {
        const uint8_t* row = surface->ScanLine(y);
        sink = sink + row[0] + row[surface->RowBytes() - 1];
    }

    TMemoryStream first;
    Save(bitmap, first);
    TBitmap again;
    again.LoadFromStream(first);  // what we save must load; an exception here is a finding
    TMemoryStream second;
    Save(again, second);
    if (first.Size() != second.Size() ||
        std::memcmp(first.Memory(), second.Memory(), size_t(first.Size())) != 0)
        __builtin_trap();
    return 0;
}
