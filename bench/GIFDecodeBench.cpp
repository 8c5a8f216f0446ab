// Decoding speed of GIF pictures, Velcor against Wuffs and giflib, in decoded pixels per second.
//
// For every GIF of the corpus (see LoadCorpus; make the noise file with
// ../shared/corpus/make-synthetic.sh BUILD_DIR/corpus): Velcor loads the file from memory
// (TGIFImage::LoadFromStream) and decodes every frame into its bitmap of colour indices, one
// after the other on one thread (AsBitmap; DecodeAll would run large frames two at a time);
// Wuffs decodes every frame from memory into indices; giflib decodes every frame from memory
// (DGifSlurp). Pixels are the frames' own widths times heights. The three run one after the
// other per file, five times each (add --benchmark_enable_random_interleaving=true on a busy
// machine); the run ends with a table of the median rates and Velcor's ratio to each peer.
// Instruction counts, which a busy machine does not change, come from
// bench/gif-decode-instructions.sh.
#include "GIFDecoders.h"
#include "WuffsGIFPeer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

// Prints the usual table, then the rates and Velcor's rate over each peer's for each file.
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
        std::printf("\n%-28s %10s %10s %10s %12s %12s\n", "file (Mpx/s)", "Velcor", "Wuffs",
                    "giflib", "Velcor/Wuffs", "Velcor/giflib");
        for (const auto& [file, rates] : FRates) {
            const double velcor = Rate(rates, "velcor"), wuffs = Rate(rates, "wuffs"),
                         giflib = Rate(rates, "giflib");
            std::printf("%-28s %10.1f %10.1f %10.1f %12.2f %12.2f\n", file.c_str(), velcor / 1e6,
                        wuffs / 1e6, giflib / 1e6, wuffs > 0 ? velcor / wuffs : 0.0,
                        giflib > 0 ? velcor / giflib : 0.0);
        }
    }

  private:
    static double Rate(const std::map<std::string, double>& rates, const std::string& name) {
        const auto found = rates.find(name);
        return found == rates.end() ? 0.0 : found->second;
    }
    std::map<std::string, std::map<std::string, double>> FRates;
};

template <typename Decode>
void Register(const std::string& decoder, const TCorpusFile& file, Decode decode) {
    benchmark::RegisterBenchmark((decoder + "/" + file.Name).c_str(),
                                 [&file, decode](benchmark::State& state) {
                                     for (auto _ : state)
                                         benchmark::DoNotOptimize(decode(file.Bytes));
                                     state.SetItemsProcessed(state.iterations() * file.Pixels);
                                 })
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    static const std::vector<TCorpusFile> corpus = LoadCorpus();
    for (const TCorpusFile& file : corpus) {
        Register("velcor", file, VelcorDecodeAllFrames);
        Register("wuffs", file, [](const TBytes& bytes) {
            return WuffsDecodeAllFrames(bytes.data(), bytes.size());
        });
        Register("giflib", file, GiflibDecodeAllFrames);
    }
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
