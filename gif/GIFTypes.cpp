#include "gif/GIFTypes.h"

#include "gif/GIFMessages.h"
#include "platform/core/Exceptions.h"

int ColorBitsOf(int count) {
    static constexpr int powersOfTwo[8] = {2, 4, 8, 16, 32, 64, 128, 256};
    for (int bits = 1; bits <= 8; ++bits)
        if (powersOfTwo[bits - 1] == count)
            return bits;
    RaiseInvalidGraphicOperation(GIFMessage(gmWrongColorCount));
}
