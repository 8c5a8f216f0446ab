#pragma once
// Movable global memory blocks, addressed by handles (0 = none): allocate, lock to get the
// address, unlock, free. User-interface thread only.
#include <cstddef>
#include <cstdint>

using HGLOBAL = uintptr_t;

constexpr uint32_t GMEM_FIXED = 0x0000;
constexpr uint32_t GMEM_MOVEABLE = 0x0002;
constexpr uint32_t GMEM_ZEROINIT = 0x0040;
constexpr uint32_t GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;

// 0 when the memory cannot be had (or size exceeds 1 GiB). Without GMEM_ZEROINIT the content
// is undefined (it is zeroed here anyway).
HGLOBAL GlobalAlloc(uint32_t flags, size_t size);
// Address of the block, counting one lock; null for a bad handle.
void* GlobalLock(HGLOBAL block);
// Drops one lock; returns true while the block stays locked.
bool GlobalUnlock(HGLOBAL block);
size_t GlobalSize(HGLOBAL block);
int GlobalLockCount(HGLOBAL block);
// Frees the block; returns 0 on success, the handle itself when it does not exist.
HGLOBAL GlobalFree(HGLOBAL block);
int LiveGlobalBlockCount();

// Holds one lock of a global block for as long as it lives; Memory() is null when the block
// could not be locked.
class TGlobalLock {
public:
    explicit TGlobalLock(HGLOBAL block) : FBlock(block), FMemory(GlobalLock(block)) {}
    ~TGlobalLock() {
        if (FMemory)
            GlobalUnlock(FBlock);
    }
    TGlobalLock(const TGlobalLock&) = delete;
    TGlobalLock& operator=(const TGlobalLock&) = delete;
    uint8_t* Memory() const { return static_cast<uint8_t*>(FMemory); }

private:
    HGLOBAL FBlock;
    void* FMemory;
};
