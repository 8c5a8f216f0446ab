#pragma once
// What the picture-loading fuzz targets share: the input as a stream, and the check that what
// a picture saves loads again and saves to the same bytes.
#include "platform/core/Stream.h"

#include <cstdint>
#include <cstring>

// Pictures up to this much pixel memory are touched, saved and loaded again. Larger ones (up
// to the 1 GiB the loaders allow) run the same code, but each would take seconds and starve
// the search.
constexpr int64_t FuzzPixelLimit = 16 << 20;

// The fuzzer's bytes in a stream at its start.
inline void FillFuzzInput(TMemoryStream& input, const uint8_t* data, size_t size) {
    if (size > 0)
        input.WriteBuffer(data, int64_t(size));
    input.SetPosition(0);
}

// Saves the picture, loads the result into a new one and saves that; traps when the two saved
// forms differ. An exception while loading what was saved is a finding too.
template <class TPicture>
void CheckSaveLoadSave(TPicture& picture) {
    TMemoryStream first;
    picture.SaveToStream(first);
    first.SetPosition(0);
    TPicture again;
    again.LoadFromStream(first);
    TMemoryStream second;
    again.SaveToStream(second);
    if (first.Size() != second.Size() ||
        (first.Size() > 0 &&
         std::memcmp(first.Memory(), second.Memory(), size_t(first.Size())) != 0))
        __builtin_trap();
}
