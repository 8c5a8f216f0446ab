/*
 * Caches logical palettes by a checksum of their colours, so that equal colour tables share one
 * palette handle. AcquirePalette reuses an item whose checksum and bytes match, or creates one,
 * and counts one use either way. ReleasePalette finds the item by its handle and drops one use.
 * When an item's count reaches zero, it asks the manager to erase it, which destroys the item and
 * deletes its palette. The manager is a global made on first request and freed explicitly at
 * shutdown.
 */
#include "dib/PaletteManager.h"

#include "platform/core/Exceptions.h"

#include <algorithm>
#include <cstring>

namespace {

std::unique_ptr<TPaletteManager> GPaletteManager;

// The cache key: cheap to compute, and it filters candidates before the byte comparison.
int32_t PaletteCheckSum(const TRGBQuad* colors, int32_t count) {
    // Starting from the count makes tables that differ only in length usually sum differently: for
    // example, one black entry sums to 1 and two black entries sum to 2.
    uint32_t sum = uint32_t(count);
    for (int32_t i = 0; i < count; ++i)
        sum += uint32_t(colors[i].rgbRed) + colors[i].rgbGreen + colors[i].rgbBlue;
    return int32_t(sum);
}

}  // namespace

TPaletteItem::TPaletteItem(TPaletteManager& collection, int32_t checkSum,
                           const TRGBQuad* colors, int32_t count)
    : FCollection(collection), FCheckSum(checkSum), FCount(count) {
    std::memcpy(FColors, colors, sizeof(TRGBQuad) * size_t(count));
    TPaletteEntry entries[256];
    for (int32_t i = 0; i < count; ++i)
        entries[i] = TPaletteEntry{colors[i].rgbRed, colors[i].rgbGreen, colors[i].rgbBlue, 0};
    FPalette = CreatePalette(entries, count);
}

TPaletteItem::~TPaletteItem() {
    if (FPalette != 0)
        DeletePalette(FPalette);
}

void TPaletteItem::DropRef() {
    if (--FRefCount <= 0)
        FCollection.Remove(this);  // frees this item: nothing may touch it afterwards
}

bool TPaletteItem::Holds(const TRGBQuad* colors, int32_t count) const {
    return FCount == count &&
           std::memcmp(FColors, colors, sizeof(TRGBQuad) * size_t(count)) == 0;
}

HPALETTE TPaletteManager::AcquirePalette(const TRGBQuad* colors, int32_t count) {
    // The clamp keeps the copy inside the item's 256-entry arrays, and a negative count becomes 0.
    count = std::clamp(count, 0, 256);
    const int32_t checkSum = PaletteCheckSum(colors, count);
    for (const auto& item : FCache) {
        if (item->CheckSum() == checkSum && item->Holds(colors, count)) {
            item->AddRef();
            return item->Palette();
        }
    }
    FCache.push_back(std::make_unique<TPaletteItem>(*this, checkSum, colors, count));
    TPaletteItem& item = *FCache.back();
    item.AddRef();
    return item.Palette();
}

void TPaletteManager::ReleasePalette(HPALETTE& palette) {
    if (palette == 0)
        return;
    for (const auto& item : FCache) {
        if (item->Palette() == palette) {
            palette = 0;
            item->DropRef();
            // Returns at once because DropRef may have erased the item from FCache, which would
            // invalidate the loop.
            return;
        }
    }
}

void TPaletteManager::Remove(TPaletteItem* item) {
    const auto found = std::find_if(FCache.begin(), FCache.end(),
                                    [item](const auto& held) { return held.get() == item; });
    if (found != FCache.end())
        FCache.erase(found);
}

TPaletteManager& PaletteManager() {
    if (!GPaletteManager)
        GPaletteManager = std::make_unique<TPaletteManager>();
    return *GPaletteManager;
}

void FreePaletteManager() { GPaletteManager.reset(); }

bool PaletteManagerExists() { return GPaletteManager != nullptr; }
