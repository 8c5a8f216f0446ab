#pragma once

#include <cstddef>

// Maps the pages of a large block that is about to be written whole, in one call to the kernel
// instead of one page fault per page: a fresh block of several megabytes (a large frame's
// pixels or compressed data) otherwise spends a fifth of its decoding time in faults. Blocks
// below a megabyte, and kernels that cannot do it, are left as they are.
void MapPagesForWriting(void* block, size_t bytes);
