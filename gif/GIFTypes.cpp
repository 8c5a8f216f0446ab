/*
 * Maps colour counts to bit depths and finds colours in a GIF colour table.
 */
#include "gif/GIFTypes.h"

#include "gif/GIFMessages.h"
#include "platform/core/Exceptions.h"

#include <algorithm>

int ColorBitsOf(int count) {
    static constexpr int powersOfTwo[8] = {2, 4, 8, 16, 32, 64, 128, 256};
    for (int bits = 1; bits <= 8; ++bits)
        if (powersOfTwo[bits - 1] == count)
            return bits;
    // Counts that are not a power of two from 2 to 256 raise here.
    RaiseInvalidGraphicOperation(GIFMessage(gmWrongColorCount));
}

int ColorIndexOf(const TGIFColorSet& colors, TColor color) {
    if (color == clNone)
        return -1;
    const TColor rgb = ColorToRGB(color);
    // Clamping keeps the search inside the 256 entries; Count 300 searches 256, a negative Count
    // none.
    const int count = std::clamp<int>(colors.Count, 0, 256);
    for (int index = 0; index < count; ++index)
        if (colors.ColorAt(index) == rgb)
            return index;
    return -1;
}
