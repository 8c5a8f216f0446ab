/*
 * Keeps movable blocks in one process-wide map from handle to an owned byte array, created on
 * first use by Heap(). GlobalAlloc adds an entry under a fresh handle, GlobalLock and GlobalUnlock
 * count locks on it, and GlobalFree drops the entry with its memory. Every other call only looks
 * the handle up, and a handle not in the map reads as size 0, lock count 0 or a null address.
 */
#include "platform/system/GlobalMemory.h"

#include <memory>
#include <new>
#include <unordered_map>

namespace {

constexpr size_t MaxBlockBytes = size_t(1) << 30;

struct TGlobalBlock {
    std::unique_ptr<uint8_t[]> Memory;
    size_t Size = 0;
    int LockCount = 0;
};

struct TGlobalHeap {
    std::unordered_map<HGLOBAL, TGlobalBlock> Blocks;
    // Handles count up from 1, so 0 stays free to mean no block.
    HGLOBAL NextHandle = 1;
};

TGlobalHeap& Heap() {
    static TGlobalHeap heap;
    return heap;
}

TGlobalBlock* FindBlock(HGLOBAL block) {
    auto found = Heap().Blocks.find(block);
    return found == Heap().Blocks.end() ? nullptr : &found->second;
}

} // namespace

HGLOBAL GlobalAlloc(uint32_t, size_t size) {
    if (size > MaxBlockBytes)
        return 0;
    TGlobalBlock block;
    try {
        // A zero-sized block still gets an address, so that locking it works like any other.
        block.Memory = std::make_unique<uint8_t[]>(size == 0 ? 1 : size);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // Size keeps the requested size, 0 included, though one byte was allocated for it; the array
    // form of make_unique zeroes the bytes whatever the flags say.
    block.Size = size;
    TGlobalHeap& heap = Heap();
    const HGLOBAL handle = heap.NextHandle++;
    heap.Blocks.emplace(handle, std::move(block));
    return handle;
}

void* GlobalLock(HGLOBAL block) {
    TGlobalBlock* found = FindBlock(block);
    if (!found)
        return nullptr;
    ++found->LockCount;
    return found->Memory.get();
}

bool GlobalUnlock(HGLOBAL block) {
    TGlobalBlock* found = FindBlock(block);
    if (!found || found->LockCount == 0)
        return false;
    return --found->LockCount > 0;
}

size_t GlobalSize(HGLOBAL block) {
    const TGlobalBlock* found = FindBlock(block);
    return found ? found->Size : 0;
}

int GlobalLockCount(HGLOBAL block) {
    const TGlobalBlock* found = FindBlock(block);
    return found ? found->LockCount : 0;
}

HGLOBAL GlobalFree(HGLOBAL block) { return Heap().Blocks.erase(block) ? 0 : block; }

int LiveGlobalBlockCount() { return static_cast<int>(Heap().Blocks.size()); }
