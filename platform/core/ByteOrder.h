#pragma once
// Little-endian numbers in byte buffers, the byte order of the GIF and bitmap file formats.
// TStream reads and writes the same fields (ReadWord, WriteWord, ...).
#include <cstdint>

inline uint16_t LoadLE16(const uint8_t* bytes) {
    return uint16_t(bytes[0] | bytes[1] << 8);
}

inline uint32_t LoadLE32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
           uint32_t(bytes[3]) << 24;
}

inline void StoreLE16(uint8_t* bytes, uint16_t value) {
    bytes[0] = uint8_t(value);
    bytes[1] = uint8_t(value >> 8);
}

inline void StoreLE32(uint8_t* bytes, uint32_t value) {
    StoreLE16(bytes, uint16_t(value));
    StoreLE16(bytes + 2, uint16_t(value >> 16));
}
