#include "python/PixelBlock.h"

#include "platform/core/Exceptions.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <utility>

// The mapping starts with its own length, so a released block frees itself from one pointer.
struct TPixelBlock::TMapping {
    size_t Bytes;
    alignas(std::max_align_t) uint8_t Data[1];
};

namespace {

constexpr size_t HugePageBytes = size_t(2) << 20;

} // namespace

TPixelBlock::TPixelBlock(size_t bytes) {
    const size_t total = offsetof(TMapping, Data) + bytes;
    void* memory = nullptr;
    if (total < HugePageBytes) {
        // Small blocks come from the heap, which hands back memory that is already mapped.
        memory = std::malloc(total);
        if (memory == nullptr)
            RaiseOutOfMemory();
    } else {
        // Mapped with room to start on a huge page's boundary; what lies before and after is
        // given back at once.
        const size_t mapped = total + HugePageBytes;
        void* area = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (area == MAP_FAILED)
            RaiseOutOfMemory();
        const auto start = reinterpret_cast<uintptr_t>(area);
        const uintptr_t aligned = (start + HugePageBytes - 1) & ~uintptr_t(HugePageBytes - 1);
        const uintptr_t end = start + mapped;
        const size_t pageBytes = size_t(sysconf(_SC_PAGESIZE));
        const uintptr_t used = (aligned + total + pageBytes - 1) & ~uintptr_t(pageBytes - 1);
        if (aligned > start)
            munmap(area, aligned - start);
        if (end > used)
            munmap(reinterpret_cast<void*>(used), end - used);
        memory = reinterpret_cast<void*>(aligned);
        // Only a hint: without huge pages the block works the same, only slower to fault in.
        madvise(memory, total, MADV_HUGEPAGE);
    }
    FMapping = static_cast<TMapping*>(memory);
    FMapping->Bytes = total;
}

TPixelBlock::TPixelBlock(TPixelBlock&& other) noexcept
    : FMapping(std::exchange(other.FMapping, nullptr)) {}

TPixelBlock& TPixelBlock::operator=(TPixelBlock&& other) noexcept {
    if (this != &other) {
        Free(FMapping);
        FMapping = std::exchange(other.FMapping, nullptr);
    }
    return *this;
}

TPixelBlock::~TPixelBlock() { Free(FMapping); }

uint8_t* TPixelBlock::Data() const { return FMapping != nullptr ? FMapping->Data : nullptr; }

TPixelBlock::TMapping* TPixelBlock::Release() { return std::exchange(FMapping, nullptr); }

void TPixelBlock::Free(TMapping* mapping) {
    if (mapping == nullptr)
        return;
    if (mapping->Bytes < HugePageBytes)
        std::free(mapping);
    else
        munmap(mapping, mapping->Bytes);
}
