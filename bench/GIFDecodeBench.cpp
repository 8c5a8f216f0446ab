// Decoding speed of GIF pictures, Velcor against giflib, in decoded pixels per second.
//
// For every GIF of the shared corpus (VELCOR_SOURCE_DIR/../shared/corpus/, or the folder named
// by the environment variable VELCOR_CORPUS_DIR; missing files and folders are skipped): Velcor
// loads the file from memory (TGIFImage::LoadFromStream) and decodes every frame into its bitmap,
// one after the other on one thread (AsBitmap; DecodeAll would run large frames two at a time);
// giflib decodes every frame from memory (DGifSlurp). Pixels are the frames' own
// widths times heights. Each benchmark runs five times (add
// --benchmark_enable_random_interleaving=true on a busy machine); the run ends with a table of the
// median rates and their ratio Velcor / giflib per file.
#include "gif/GIFCodec.h"
#include "platform/core/Stream.h"

#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using TBytes = std::vector<uint8_t>;

struct TMemorySource {
    const TBytes* Bytes;
    size_t Position;
};

int ReadFromMemory(GifFileType* file, GifByteType* buffer, int count) {
    auto* source = static_cast<TMemorySource*>(file->UserData);
    const size_t n = std::min(size_t(count), source->Bytes->size() - source->Position);
    std::memcpy(buffer, source->Bytes->data() + source->Position, n);
    source->Position += n;
    return int(n);
}

// giflib's decoding of all frames; returns the pixels decoded, -1 on failure.
int64_t SlurpWithGiflib(const TBytes& bytes) {
    TMemorySource source{&bytes, 0};
    int error = 0;
    GifFileType* file = DGifOpen(&source, ReadFromMemory, &error);
    if (!file)
        return -1;
    int64_t pixels = -1;
    if (DGifSlurp(file) == GIF_OK) {
        pixels = 0;
        for (int i = 0; i < file->ImageCount; ++i)
            pixels += int64_t(file->SavedImages[i].ImageDesc.Width) *
                      file->SavedImages[i].ImageDesc.Height;
    }
    DGifCloseFile(file, &error);
    return pixels;
}

int64_t DecodeWithVelcor(const TBytes& bytes) {
    TGIFImage picture;
    // Over the file's bytes, so that the benchmark measures decoding, not copying in.
    TBorrowedMemoryStream stream(const_cast<uint8_t*>(bytes.data()), int64_t(bytes.size()));
    picture.LoadFromStream(stream);
    for (int i = 0; i < picture.FrameCount(); ++i)
        picture.FrameAt(i).AsBitmap();
    int64_t pixels = 0;
    for (int i = 0; i < picture.FrameCount(); ++i) {
        const TPoint size = picture.FrameAt(i).FrameData().FFrameSize;
        pixels += int64_t(size.X) * size.Y;
    }
    return pixels;
}

struct TCorpusFile {
    std::string Name;
    TBytes Bytes;
    int64_t Pixels = 0;
};

std::filesystem::path CorpusFolder() {
    const char* folder = std::getenv("VELCOR_CORPUS_DIR");
    return folder && *folder ? std::filesystem::path(folder)
                             : std::filesystem::path(VELCOR_SOURCE_DIR "/../shared/corpus/");
}

std::vector<TCorpusFile> LoadCorpus() {
    std::vector<TCorpusFile> files;
    const std::filesystem::path folder = CorpusFolder();
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().extension() != ".gif")
            continue;
        TMemoryStream stream;
        stream.LoadFromFile(entry.path().string());
        TCorpusFile file;
        file.Name = entry.path().filename().string();
        file.Bytes.assign(stream.Memory(), stream.Memory() + stream.Size());
        file.Pixels = SlurpWithGiflib(file.Bytes);
        if (file.Pixels < 0 || DecodeWithVelcor(file.Bytes) != file.Pixels) {
            std::fprintf(stderr, "skipped %s: the decoders do not agree on it\n",
                         file.Name.c_str());
            continue;
        }
        files.push_back(std::move(file));
    }
    std::sort(files.begin(), files.end(),
              [](const TCorpusFile& a, const TCorpusFile& b) { return a.Name < b.Name; });
    return files;
}

// Prints the usual table, then Velcor's rate over giflib's for each file.
class TRatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // With repetitions the medians count, else the single runs.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (!median && (run.run_type != Run::RT_Iteration || run.repetitions > 1))
                continue;
            const std::string name = run.run_name.function_name;
            const auto rate = run.counters.find("items_per_second");
            const size_t slash = name.find('/');
            if (rate == run.counters.end() || slash == std::string::npos)
                continue;
            FRates[name.substr(slash + 1)][name.substr(0, slash)] = rate->second.value;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-32s %14s %14s %8s\n", "file", "Velcor Mpx/s", "giflib Mpx/s", "ratio");
        for (const auto& [file, rates] : FRates) {
            const auto velcor = rates.find("velcor"), giflib = rates.find("giflib");
            if (velcor == rates.end() || giflib == rates.end())
                continue;
            std::printf("%-32s %14.1f %14.1f %8.2f\n", file.c_str(), velcor->second / 1e6,
                        giflib->second / 1e6, velcor->second / giflib->second);
        }
    }

  private:
    std::map<std::string, std::map<std::string, double>> FRates;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    static const std::vector<TCorpusFile> corpus = LoadCorpus();
    if (corpus.empty())
        std::fprintf(stderr, "no corpus files found under %s\n", CorpusFolder().c_str());
    for (const TCorpusFile& file : corpus) {
        benchmark::RegisterBenchmark(("velcor/" + file.Name).c_str(),
                                     [&file](benchmark::State& state) {
                                         for (auto _ : state)
                                             benchmark::DoNotOptimize(DecodeWithVelcor(file.Bytes));
                                         state.SetItemsProcessed(state.iterations() * file.Pixels);
                                     })
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
        benchmark::RegisterBenchmark(("giflib/" + file.Name).c_str(),
                                     [&file](benchmark::State& state) {
                                         for (auto _ : state)
                                             benchmark::DoNotOptimize(SlurpWithGiflib(file.Bytes));
                                         state.SetItemsProcessed(state.iterations() * file.Pixels);
                                     })
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
    }
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
