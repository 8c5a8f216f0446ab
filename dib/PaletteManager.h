#pragma once
// The process-wide palette cache: stores with equal colour tables share one logical palette.
#include "dib/DIBPixelFormat.h"
#include "platform/graphics/Palette.h"

#include <cstdint>
#include <memory>
#include <vector>

class TPaletteManager;

// One cached palette and the number of stores that hold it.
class TPaletteItem {
public:
    TPaletteItem(TPaletteManager& collection, int32_t checkSum, const TRGBQuad* colors,
                 int32_t count);
    ~TPaletteItem();  // deletes the palette
    TPaletteItem(const TPaletteItem&) = delete;
    TPaletteItem& operator=(const TPaletteItem&) = delete;

    void AddRef() { ++FRefCount; }
    // At 0 or below the item removes itself from its collection, which frees it.
    void DropRef();

    int32_t CheckSum() const { return FCheckSum; }
    HPALETTE Palette() const { return FPalette; }
    int32_t RefCount() const { return FRefCount; }
    int32_t Count() const { return FCount; }
    // True when the first count entries of colors are this palette's colours.
    bool Holds(const TRGBQuad* colors, int32_t count) const;

private:
    TPaletteManager& FCollection;
    int32_t FCheckSum;
    HPALETTE FPalette = 0;
    int32_t FRefCount = 0;
    TDIBColorTable FColors = {};
    int32_t FCount;
};

class TPaletteManager {
public:
    TPaletteManager() = default;
    TPaletteManager(const TPaletteManager&) = delete;
    TPaletteManager& operator=(const TPaletteManager&) = delete;

    // The palette of the first count entries of a 256-entry table; each call counts one use.
    HPALETTE AcquirePalette(const TRGBQuad* colors, int32_t count);
    // Gives back one use of the handle in the variable and clears it. A variable holding no
    // handle, or a handle that no item holds, is left as it was.
    void ReleasePalette(HPALETTE& palette);

    int ItemCount() const { return int(FCache.size()); }

private:
    friend class TPaletteItem;
    void Remove(TPaletteItem* item);

    std::vector<std::unique_ptr<TPaletteItem>> FCache;
};

// The one manager of the process, made on first use.
TPaletteManager& PaletteManager();
// Frees the manager, and with it every cached palette (at shutdown).
void FreePaletteManager();
// Whether the manager exists (it is not made by asking).
bool PaletteManagerExists();
