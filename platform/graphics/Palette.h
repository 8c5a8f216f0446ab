#pragma once
// Logical palettes, made from entries and addressed by handles (0 = none). Handles live in a
// process-wide table (user-interface thread only); LivePaletteCount lets tests check that
// every palette made is deleted again.
#include <cstdint>

struct TPaletteEntry {
    uint8_t peRed;
    uint8_t peGreen;
    uint8_t peBlue;
    uint8_t peFlags;
};

using HPALETTE = uint32_t;

// Makes a palette of count entries (1..256); 0 when count is out of range.
HPALETTE CreatePalette(const TPaletteEntry* entries, int count);
// Copies up to count entries from index start; returns how many were copied (0 for a bad handle).
int GetPaletteEntries(HPALETTE palette, int start, int count, TPaletteEntry* entries);
// Number of entries of the palette, 0 for a bad handle.
int PaletteSize(HPALETTE palette);
// Deletes the palette; false for a handle that does not exist.
bool DeletePalette(HPALETTE palette);
int LivePaletteCount();
