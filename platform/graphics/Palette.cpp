/*
 * Keeps palettes in one function-local static table that maps each handle to its own vector of
 * entries copied from the caller. Handles count up from 1, so 0 never names a palette. FindPalette
 * returns null for an unknown handle, which lets each public function answer 0 or false.
 */
#include "platform/graphics/Palette.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace {

struct TPaletteTable {
    std::unordered_map<HPALETTE, std::vector<TPaletteEntry>> Palettes;
    HPALETTE NextHandle = 1;
};

TPaletteTable& Table() {
    // The table is built on the first call, so no other unit's start-up code can reach it before
    // it exists.
    static TPaletteTable table;
    return table;
}

const std::vector<TPaletteEntry>* FindPalette(HPALETTE palette) {
    auto found = Table().Palettes.find(palette);
    return found == Table().Palettes.end() ? nullptr : &found->second;
}

} // namespace

HPALETTE CreatePalette(const TPaletteEntry* entries, int count) {
    if (entries == nullptr || count < 1 || count > 256)
        return 0;
    TPaletteTable& table = Table();
    // Post-increment gives the first palette handle 1, and a deleted handle is not handed out
    // again by the next CreatePalette.
    const HPALETTE handle = table.NextHandle++;
    table.Palettes.emplace(handle, std::vector<TPaletteEntry>(entries, entries + count));
    return handle;
}

int GetPaletteEntries(HPALETTE palette, int start, int count, TPaletteEntry* entries) {
    const auto* found = FindPalette(palette);
    if (!found || entries == nullptr || start < 0 || count <= 0)
        return 0;
    const int size = static_cast<int>(found->size());
    if (start >= size)
        return 0;
    // Copies only what lies past start. For a 16-entry palette with start 10 and count 10, min(10,
    // 6) copies 6 entries.
    const int copied = std::min(count, size - start);
    std::copy_n(found->begin() + start, copied, entries);
    return copied;
}

int PaletteSize(HPALETTE palette) {
    const auto* found = FindPalette(palette);
    return found ? static_cast<int>(found->size()) : 0;
}

bool DeletePalette(HPALETTE palette) { return Table().Palettes.erase(palette) != 0; }

int LivePaletteCount() { return static_cast<int>(Table().Palettes.size()); }
