// The ".dib" writer and reader against plain stdio on the same bytes: a 24-bit strip of
// 2048 frames of 128 x 128 pixels (about 100 MB), written with SaveToStream into a file
// stream and read back with LoadFromStream, next to fwrite/fread of the identical file.
#include "dib/DIB.h"
#include "platform/core/Stream.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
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

// Each benchmark runs nine times, the runs of all of them shuffled together (random
// interleaving), so that a busy spell of the machine or the page cache's state falls on both
// sides of a pair alike; medians are compared. A run of one after the other printed 0.67x on a
// busy machine where interleaved runs give 1.47x.
void Register(const char* name, void (*function)(benchmark::State&)) {
    benchmark::RegisterBenchmark(name, function)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(0.3)
        ->Repetitions(9)
        ->ReportAggregatesOnly(true);
}

// Prints the usual table, then the DIB unit's median rate over plain stdio's for each pair.
class TPairReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto rate = run.counters.find("bytes_per_second");
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" &&
                rate != run.counters.end())
                FRates[run.run_name.function_name] = rate->second.value;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-10s %12s %12s %8s\n", "", "DIB MB/s", "stdio MB/s", "ratio");
        for (const char* pair : {"Write", "Read", "WriteRead"}) {
            const double dib = FRates[std::string("BM_DIB") + pair];
            const double plain = FRates[std::string("BM_Plain") + pair];
            std::printf("%-10s %12.0f %12.0f %8.2f\n", pair, dib / 1e6, plain / 1e6,
                        plain > 0 ? dib / plain : 0.0);
        }
    }

  private:
    std::map<std::string, double> FRates;
};

}  // namespace

int main(int argc, char** argv) {
    // Interleaved unless the caller says otherwise.
    std::vector<char*> arguments(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    bool given = false;
    for (int i = 1; i < argc; ++i)
        given = given || std::string(argv[i]).rfind("--benchmark_enable_random_interleaving", 0) == 0;
    if (!given)
        arguments.push_back(interleave.data());
    int count = int(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    Register("BM_DIBWrite", BM_DIBWrite);
    Register("BM_PlainWrite", BM_PlainWrite);
    Register("BM_DIBRead", BM_DIBRead);
    Register("BM_PlainRead", BM_PlainRead);
    Register("BM_DIBWriteRead", BM_DIBWriteRead);
    Register("BM_PlainWriteRead", BM_PlainWriteRead);
    TPairReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
