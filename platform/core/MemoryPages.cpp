#include "platform/core/MemoryPages.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

void MapPagesForWriting(void* block, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    constexpr size_t LargeBlock = size_t(1) << 20;
    if (bytes < LargeBlock)
        return;
    static const uintptr_t pageMask = uintptr_t(sysconf(_SC_PAGESIZE)) - 1;
    // Only the whole pages inside the block: its first and last may hold other data.
    const auto start = reinterpret_cast<uintptr_t>(block);
    const uintptr_t from = (start + pageMask) & ~pageMask;
    const uintptr_t to = (start + bytes) & ~pageMask;
    // A failure (an older kernel, or no memory yet) leaves the pages to fault in as usual.
    if (to > from)
        (void)madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
    (void)block;
    (void)bytes;
#endif
}
