#pragma once
// The Wuffs peer of the GIF decoding benchmarks (bench only).
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Decodes every frame of a GIF held in memory; returns the frames' pixels (their own widths
// times heights), -1 when Wuffs rejects the file.
int64_t WuffsDecodeAllFrames(const uint8_t* data, size_t size);

#ifdef __cplusplus
}
#endif
