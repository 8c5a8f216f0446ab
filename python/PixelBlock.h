#pragma once
// TPixelBlock: one block of pixel memory taken straight from the system, in huge pages where
// the system offers them. All the frames of a picture go into one such block; for hundreds of
// frames it is hundreds of megabytes that are touched once, and faulting them in one 4 KiB
// page at a time cost more than composing the frames (gifplayer-muybridge.gif, 380 frames of
// 472 x 298: 88 ms in 4 KiB pages, 47 ms in huge pages). Small blocks come from the heap.
#include <cstddef>
#include <cstdint>

class TPixelBlock {
public:
    // What a released block is handed on as, to be given back to Free.
    struct TMapping;

    TPixelBlock() = default;
    explicit TPixelBlock(size_t bytes);  // EOutOfMemory when the system refuses
    TPixelBlock(TPixelBlock&& other) noexcept;
    TPixelBlock& operator=(TPixelBlock&& other) noexcept;
    ~TPixelBlock();

    uint8_t* Data() const;

    // The block as Free takes it. Release gives it up, to be returned to the system by
    // Free(mapping) later.
    TMapping* Mapping() const { return FMapping; }
    TMapping* Release();
    static void Free(TMapping* mapping);

private:
    TMapping* FMapping = nullptr;
};
