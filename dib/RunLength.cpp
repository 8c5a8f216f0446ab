// The 8- and 4-bit run-length decoders of the DIB format.
//
// The data is a sequence of two-byte commands (n, v):
//   n > 0          a run of n pixels of value v (4 bits: the nibbles of v in turn, high first)
//   0, 0           end of line: the cursor goes to the start of the next row up
//   0, 1           end of bitmap
//   0, 2, dx, dy   delta: the cursor moves dx right and dy rows up
//   0, v >= 3      v pixels stored as they are (4 bits: two a byte, high nibble first), padded
//                  to an even number of bytes
// Row 0 is the first row in memory, the bottom row of the picture.
#include "dib/DIBSharedImage.h"

#include <algorithm>
#include <cstring>

namespace {

void PutNibble(uint8_t* row, int64_t x, uint8_t value) {
    uint8_t& byte = row[x >> 1];
    byte = (x & 1) ? uint8_t((byte & 0xF0) | (value & 0x0F)) : uint8_t((byte & 0x0F) | (value << 4));
}

uint8_t NibbleAt(const uint8_t* bytes, int64_t index) {
    const uint8_t byte = bytes[index >> 1];
    return (index & 1) ? byte & 0x0F : byte >> 4;
}

// Pixels that fall right of the picture are dropped; once the cursor is above the top row
// nothing more can be written (no command moves down), so decoding stops there.
template <int Bits>
void DecodeRunLength(const uint8_t* data, size_t dataSize, uint8_t* pixels, int32_t width,
                     int32_t height, int32_t rowBytes) {
    if (!data || !pixels || width <= 0 || height <= 0)
        return;
    size_t position = 0;
    int64_t x = 0;
    int64_t y = 0;
    while (position + 2 <= dataSize && y < height) {
        const uint8_t count = data[position];
        const uint8_t value = data[position + 1];
        position += 2;
        uint8_t* row = pixels + y * rowBytes;
        if (count > 0) {
            const int64_t end = std::min<int64_t>(x + count, width);
            if constexpr (Bits == 8) {
                if (x < end)
                    std::memset(row + x, value, size_t(end - x));
            } else {
                for (int64_t column = x; column < end; ++column)
                    PutNibble(row, column, ((column - x) & 1) ? value & 0x0F : value >> 4);
            }
            x += count;
        } else if (value == 0) {
            x = 0;
            ++y;
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            if (position + 2 > dataSize)
                break;
            x += data[position];
            y += data[position + 1];
            position += 2;
        } else {
            const size_t runBytes = Bits == 8 ? value : (size_t(value) + 1) / 2;
            // A run cut short by the end of the data gives what is there, then decoding ends.
            const size_t available = std::min(runBytes, dataSize - position);
            const int64_t pixelsThere =
                Bits == 8 ? int64_t(available) : std::min<int64_t>(value, int64_t(available) * 2);
            const int64_t inside = std::clamp<int64_t>(width - x, 0, pixelsThere);
            if constexpr (Bits == 8) {
                if (inside > 0)
                    std::memcpy(row + x, data + position, size_t(inside));
            } else {
                for (int64_t i = 0; i < inside; ++i)
                    PutNibble(row, x + i, NibbleAt(data + position, i));
            }
            x += value;
            position += runBytes + (runBytes & 1);
        }
    }
}

}  // namespace

void DecodeRLE8(const uint8_t* data, size_t dataSize, uint8_t* pixels, int32_t width,
                int32_t height, int32_t rowBytes) {
    DecodeRunLength<8>(data, dataSize, pixels, width, height, rowBytes);
}

void DecodeRLE4(const uint8_t* data, size_t dataSize, uint8_t* pixels, int32_t width,
                int32_t height, int32_t rowBytes) {
    DecodeRunLength<4>(data, dataSize, pixels, width, height, rowBytes);
}
