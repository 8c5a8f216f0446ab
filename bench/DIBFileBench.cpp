// The ".dib" writer and reader against plain stdio on the same bytes: a 24-bit strip of
// 2048 frames of 128 x 128 pixels (about 100 MB), written with SaveToStream into a file
// stream and read back with LoadFromStream, next to fwrite/fread of the identical file.
#include "dib/DIB.h"
#include "platform/core/Stream.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int FrameSize = 128;
constexpr int FrameCount = 2048;

struct TStripFixture {
    TDIB Strip;
    std::vector<uint8_t> FileBytes;  // the same file, for the stdio side
    std::string DIBPath;
    std::string PlainPath;

    TStripFixture() {
        Strip.SetSize(FrameSize * FrameCount, FrameSize, 24);
        uint8_t* pixels = Strip.PixelData();
        for (int64_t i = 0; i < Strip.ImageSize(); ++i)
            pixels[i] = uint8_t(i * 31 + (i >> 12));
        TMemoryStream memory;
        Strip.SaveToStream(memory);
        FileBytes.assign(memory.Memory(), memory.Memory() + memory.Size());
        const auto folder = std::filesystem::temp_directory_path();
        const std::string stem = "velcor-bench-dib-" + std::to_string(::getpid());
        DIBPath = (folder / (stem + ".dib")).string();
        PlainPath = (folder / (stem + ".raw")).string();
    }
    ~TStripFixture() {
        std::remove(DIBPath.c_str());
        std::remove(PlainPath.c_str());
    }
};

TStripFixture& Fixture() {
    static TStripFixture fixture;
    return fixture;
}

void WritePlain(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
        std::abort();
    std::fclose(file);
}

void ReadPlain(const std::string& path, size_t size) {
    FILE* file = std::fopen(path.c_str(), "rb");
    auto* buffer = static_cast<uint8_t*>(std::malloc(size));
    if (!file || !buffer || std::fread(buffer, 1, size, file) != size)
        std::abort();
    std::fclose(file);
    benchmark::DoNotOptimize(buffer[size - 1]);
    std::free(buffer);
}

void WriteDIB(TDIB& strip, const std::string& path) {
    TFileStream file(path, fmCreate);
    strip.SaveToStream(file);
}

void ReadDIB(const std::string& path) {
    TFileStream file(path, fmOpenRead);
    TDIB dib;
    dib.LoadFromStream(file);
    benchmark::DoNotOptimize(dib.TopRow()[0]);
}

void BM_DIBWrite(benchmark::State& state) {
    TStripFixture& fixture = Fixture();
    for (auto _ : state)
        WriteDIB(fixture.Strip, fixture.DIBPath);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fixture.FileBytes.size()));
}

void BM_PlainWrite(benchmark::State& state) {
    TStripFixture& fixture = Fixture();
    for (auto _ : state)
        WritePlain(fixture.PlainPath, fixture.FileBytes);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fixture.FileBytes.size()));
}

void BM_DIBRead(benchmark::State& state) {
    TStripFixture& fixture = Fixture();
    WriteDIB(fixture.Strip, fixture.DIBPath);
    for (auto _ : state)
        ReadDIB(fixture.DIBPath);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fixture.FileBytes.size()));
}

void BM_PlainRead(benchmark::State& state) {
    TStripFixture& fixture = Fixture();
    WritePlain(fixture.PlainPath, fixture.FileBytes);
    for (auto _ : state)
        ReadPlain(fixture.PlainPath, fixture.FileBytes.size());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fixture.FileBytes.size()));
}

void BM_DIBWriteRead(benchmark::State& state) {
    TStripFixture& fixture = Fixture();
    for (auto _ : state) {
        WriteDIB(fixture.Strip, fixture.DIBPath);
        ReadDIB(fixture.DIBPath);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 2 * int64_t(fixture.FileBytes.size()));
}

void BM_PlainWriteRead(benchmark::State& state) {
    TStripFixture& fixture = Fixture();
    for (auto _ : state) {
        WritePlain(fixture.PlainPath, fixture.FileBytes);
        ReadPlain(fixture.PlainPath, fixture.FileBytes.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 2 * int64_t(fixture.FileBytes.size()));
}

// Each pair runs back to back so that the page cache and the machine's state are alike.
BENCHMARK(BM_DIBWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_DIBRead)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_DIBWriteRead)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_PlainWriteRead)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
