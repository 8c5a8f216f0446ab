// Drawing a full-HD paletted picture onto a 24-bit surface, beside a plain memcpy of the same
// destination bytes in the same run: the copy is the ceiling a 1:1 draw can approach.
#include "platform/graphics/Raster.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// Full-HD size shared by every surface in these benchmarks.
constexpr int Width = 1920;
constexpr int Height = 1080;

// Fills all ImageSize bytes, row padding included, from a fixed-seed generator, so every run draws
// the same picture; at 1 or 4 bits each byte carries the indices of several pixels.
std::unique_ptr<TSurface> MakeIndexed(int bitCount) {
    TRGBQuad table[256];
    for (int i = 0; i < 256; ++i)
        table[i] = {uint8_t(i), uint8_t(i * 7), uint8_t(255 - i), 0};
    auto surface = TSurface::Create(Width, Height, bitCount, nullptr, table, 256);
    uint32_t seed = 12345;
    for (int64_t i = 0; i < surface->ImageSize(); ++i) {
        // A linear congruential step; the top 8 bits are used because they vary more than the low
        // bits of such a generator.
        seed = seed * 1664525 + 1013904223;
        surface->Bits()[i] = uint8_t(seed >> 24);
    }
    return surface;
}

// Draws the whole source into a dstWidth by dstHeight rectangle of the destination; ClobberMemory
// keeps the writes from being optimized away.
void Draw(benchmark::State& state, int srcBits, int dstWidth, int dstHeight) {
    auto src = MakeIndexed(srcBits);
    auto dst = TSurface::Create(Width, Height, 24);
    for (auto _ : state) {
        StretchSurface(*dst, 0, 0, dstWidth, dstHeight, *src, 0, 0, Width, Height, SRCCOPY);
        benchmark::ClobberMemory();
    }
    // Items are destination pixels, clipped to the surface size: the half-size draw counts 960 x
    // 540 = 518,400 per iteration.
    state.SetItemsProcessed(state.iterations() * int64_t(std::min(dstWidth, Width)) *
                            std::min(dstHeight, Height));
}

void BM_Draw8BitOnto24Bit(benchmark::State& state) { Draw(state, 8, Width, Height); }
void BM_Draw4BitOnto24Bit(benchmark::State& state) { Draw(state, 4, Width, Height); }
void BM_Draw1BitOnto24Bit(benchmark::State& state) { Draw(state, 1, Width, Height); }
void BM_Draw8BitOnto24BitHalfSize(benchmark::State& state) {
    Draw(state, 8, Width / 2, Height / 2);
}

void BM_Draw32BitOnto24Bit(benchmark::State& state) {
    // This code does not fill the source; only the conversion to 24 bits is timed.
    auto src = TSurface::Create(Width, Height, 32);
    auto dst = TSurface::Create(Width, Height, 24);
    for (auto _ : state) {
        StretchSurface(*dst, 0, 0, Width, Height, *src, 0, 0, Width, Height, SRCCOPY);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Width * Height);
}

// The peer: copying the destination's bytes (one item = one 24-bit pixel).
void BM_MemcpyOf24BitDestination(benchmark::State& state) {
    auto src = TSurface::Create(Width, Height, 24);
    auto dst = TSurface::Create(Width, Height, 24);
    for (auto _ : state) {
        std::memcpy(dst->Bits(), src->Bits(), size_t(dst->ImageSize()));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Width * Height);
    // Bytes count the whole image, row padding included, so the figure can be compared directly
    // with memory bandwidth.
    state.SetBytesProcessed(state.iterations() * dst->ImageSize());
}

// The memcpy peer is registered first, so it is listed above the draws it bounds.
BENCHMARK(BM_MemcpyOf24BitDestination)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Draw8BitOnto24Bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Draw4BitOnto24Bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Draw1BitOnto24Bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Draw32BitOnto24Bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Draw8BitOnto24BitHalfSize)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
