// The colour reducer on a 1920x1080 photo-like 24-bit picture: smooth gradients with noise,
// several hundred thousand distinct colours.
#include "platform/graphics/ColorReducer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <unordered_set>
#include <vector>

namespace {

constexpr int Width = 1920;
constexpr int Height = 1080;
// Each row is padded to a multiple of 4 bytes: 1920 x 24 = 46080 bits, plus 31, divided by 32
// gives 1440 words, or 5760 bytes, so these rows need no padding.
constexpr int RowBytes = (Width * 24 + 31) / 32 * 4;

// Values outside 0..255 are pinned to the nearest end before rounding, so noise cannot wrap a
// byte.
uint8_t Clamp(double value) { return uint8_t(std::lround(std::fmin(255.0, std::fmax(0.0, value)))); }

const std::vector<uint8_t>& PhotoPixels() {
    // Built once on first use with a fixed seed, so every benchmark and every run reduces
    // identical pixels.
    static const std::vector<uint8_t> bits = [] {
        std::vector<uint8_t> out(size_t(RowBytes) * Height);
        std::mt19937 random(42);
        std::normal_distribution<double> noise(0.0, 4.0);
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x) {
                uint8_t* p = out.data() + size_t(y) * RowBytes + 3 * size_t(x);
                p[2] = Clamp(128 + 100 * std::sin(x / 150.0) * std::cos(y / 90.0) + noise(random));
                p[1] = Clamp(128 + 90 * std::sin((x + y) / 200.0) + noise(random));
                p[0] = Clamp((x * 255.0 / Width + y * 255.0 / Height) / 2 + noise(random));
            }
        return out;
    }();
    return bits;
}

TPixelRows PhotoRows() {
    TPixelRows rows;
    rows.Bits = PhotoPixels().data();
    rows.Width = Width;
    rows.Height = Height;
    rows.BitCount = 24;
    rows.RowBytes = RowBytes;
    return rows;
}

// Packs each pixel's three bytes into one 24-bit key. It runs outside the timed loop, so it adds
// no time.
double DistinctColors() {
    std::unordered_set<uint32_t> seen;
    const std::vector<uint8_t>& bits = PhotoPixels();
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            const uint8_t* p = bits.data() + size_t(y) * RowBytes + 3 * size_t(x);
            seen.insert(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16);
        }
    return double(seen.size());
}

void Reduce(benchmark::State& state, TReductionMethod method) {
    const TPixelRows rows = PhotoRows();
    // The reducer is made once, so the loop times only Reduce, and DoNotOptimize keeps each result
    // from being discarded.
    const TColorReducer reducer(method);
    for (auto _ : state)
        benchmark::DoNotOptimize(reducer.Reduce(rows));
    // The iteration-invariant rate multiplies the pixel count by the iterations and divides by
    // elapsed time, giving pixels per second.
    state.counters["pixels/s"] = benchmark::Counter(double(Width) * Height,
                                                    benchmark::Counter::kIsIterationInvariantRate);
    state.counters["colors"] = DistinctColors();
}

BENCHMARK_CAPTURE(Reduce, popularity_photo_1920x1080, rmPopularity)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Reduce, grey_photo_1920x1080, rmGrey)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
