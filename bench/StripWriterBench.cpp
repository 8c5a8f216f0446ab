// Writing a strip file from a GIF, per frame, as the frame count grows: Velcor (ConvertOneFile,
// which is what velcor-cli convert runs for each file) against a plain giflib program that
// decodes every frame (DGifSlurp), draws them row by row through their colour tables into a
// 24-bit row and writes the rows with fwrite. Frames of 64 x 64 and 256 x 256 pixels, 100,
// 1,000 and 10,000 of them (256 x 256 stops at 5,000: 10,000 would make a strip of 2 GB, above
// MaxStripBytes). The GIFs are made here with giflib's encoder: a moving gradient with some
// noise, 256 colours, full frames. The run ends with a table of the times per frame, Velcor's
// over giflib's, and each tool's time per frame over its time per frame at 100 frames (times
// are the process's processor time, user and system; and in user mode alone). The repetitions of all runs are
// interleaved in random order, so that a busy spell of the machine falls on all of them alike.
#include "cli/ConvertCommand.h"

#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

std::filesystem::path WorkFolder() {
    static const std::filesystem::path folder = [] {
        char name[] = "/tmp/velcor-strip-bench-XXXXXX";
        return std::filesystem::path(mkdtemp(name));
    }();
    return folder;
}

std::string GIFPath(int size, int frames) {
    return (WorkFolder() / ("frames-" + std::to_string(size) + "x" + std::to_string(frames) +
                            ".gif"))
        .string();
}

// Writes the benchmark's GIF once per size and frame count.
const std::string& MakeGIF(int size, int frames) {
    static std::map<std::pair<int, int>, std::string> made;
    auto found = made.find({size, frames});
    if (found != made.end())
        return found->second;
    const std::string path = GIFPath(size, frames);
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    GifColorType colors[256];
    for (int i = 0; i < 256; ++i)
        colors[i] = {GifByteType(i), GifByteType(255 - i), GifByteType(i * 7)};
    ColorMapObject* map = GifMakeMapObject(256, colors);
    EGifPutScreenDesc(gif, size, size, 8, 0, map);
    std::mt19937 random(1);
    std::vector<GifPixelType> row(size_t(size), 0);
    for (int frame = 0; frame < frames; ++frame) {
        EGifPutImageDesc(gif, 0, 0, size, size, false, nullptr);
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x)
                row[size_t(x)] = GifPixelType((x + y + frame) / 4 + (random() % 8 == 0 ? 3 : 0));
            EGifPutLine(gif, row.data(), size);
        }
    }
    GifFreeMapObject(map);
    EGifCloseFile(gif, &error);
    return made.emplace(std::make_pair(size, frames), path).first->second;
}

bool VelcorStrip(const std::string& input, const std::string& output) {
    return ConvertOneFile(input, output, true).empty();
}

// The plain program: every frame decoded, the strip's rows (bottom row first) made from the
// frames' rows through the colour tables and written one by one.
bool GiflibStrip(const std::string& input, const std::string& output) {
    int error = 0;
    GifFileType* gif = DGifOpenFileName(input.c_str(), &error);
    if (!gif || DGifSlurp(gif) != GIF_OK)
        return false;
    const int cellWidth = gif->SavedImages[0].ImageDesc.Width;
    const int height = gif->SavedImages[0].ImageDesc.Height;
    const int frames = gif->ImageCount;
    const size_t rowBytes = (size_t(cellWidth) * frames * 3 + 3) / 4 * 4;
    std::FILE* file = std::fopen(output.c_str(), "wb");
    uint8_t header[54] = {'B', 'M'};
    std::fwrite(header, 1, sizeof header, file);
    std::vector<uint8_t> row(rowBytes, 0);
    for (int y = height - 1; y >= 0; --y) {
        for (int frame = 0; frame < frames; ++frame) {
            const SavedImage& image = gif->SavedImages[frame];
            const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap
                                                                 : gif->SColorMap;
            const GifByteType* indices = image.RasterBits + size_t(y) * image.ImageDesc.Width;
            uint8_t* out = row.data() + size_t(frame) * cellWidth * 3;
            for (int x = 0; x < cellWidth; ++x) {
                const GifColorType& color = map->Colors[indices[x]];
                out[3 * x] = color.Blue;
                out[3 * x + 1] = color.Green;
                out[3 * x + 2] = color.Red;
            }
        }
        std::fwrite(row.data(), 1, rowBytes, file);
    }
    std::fclose(file);
    DGifCloseFile(gif, &error);
    return true;
}

// The process's processor time in user mode: the work of the program itself, without the
// kernel's (mostly copying the strip into the page cache, which grows faster than the strip
// once it no longer fits the processor's caches, for every program alike).
double UserSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) * 1e-6;
}

std::map<std::string, std::map<std::string, double>> secondsPerFrame;
std::map<std::string, std::map<std::string, double>> userSecondsPerFrame;

void Register(const std::string& tool, int size, int frames) {
    const std::string key = std::to_string(size) + "x" + std::to_string(size) + "/" +
                            std::to_string(frames);
    benchmark::RegisterBenchmark(
        (tool + "/" + key).c_str(), [tool, size, frames](benchmark::State& state) {
            const std::string& input = MakeGIF(size, frames);
            const std::string output = (WorkFolder() / "strip.dib").string();
            const double userBefore = UserSeconds();
            for (auto _ : state) {
                if (tool == "velcor" ? !VelcorStrip(input, output) : !GiflibStrip(input, output))
                    state.SkipWithError((tool + " could not convert the GIF").c_str());
            }
            state.counters["user_per_frame"] =
                (UserSeconds() - userBefore) / (double(frames) * double(state.iterations()));
            state.counters["frames"] = frames;
            state.counters["per_frame"] = benchmark::Counter(
                double(frames) * double(state.iterations()),
                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        })
        ->Unit(benchmark::kMillisecond)
        // The process's processor time (user and system) is what the per-frame figures use:
        // on a shared machine the wall clock mostly measures the other processes.
        ->MeasureProcessCPUTime()
        ->Repetitions(frames >= 5000 ? 3 : 5)
        ->ReportAggregatesOnly(true);
}

class TPerFrameReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median")
                continue;
            const std::string name = run.run_name.function_name;
            const size_t slash = name.find('/');
            const auto perFrame = run.counters.find("per_frame");
            if (slash != std::string::npos && perFrame != run.counters.end())
                secondsPerFrame[name.substr(slash + 1)][name.substr(0, slash)] =
                    perFrame->second.value;
            const auto userPerFrame = run.counters.find("user_per_frame");
            if (slash != std::string::npos && userPerFrame != run.counters.end())
                userSecondsPerFrame[name.substr(slash + 1)][name.substr(0, slash)] =
                    userPerFrame->second.value;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-14s %12s %12s %12s %12s %12s %12s %12s\n", "frames", "Velcor us/fr",
                    "giflib us/fr", "Velcor/gif", "Velcor/100", "giflib/100", "V user/100",
                    "g user/100");
        for (const auto& [key, tools] : secondsPerFrame) {
            const std::string base = key.substr(0, key.find('/')) + "/100";
            const double velcor = At(tools, "velcor"), giflib = At(tools, "giflib");
            std::printf("%-14s %12.1f %12.1f %12.2f %12.2f %12.2f %12.2f %12.2f\n", key.c_str(),
                        velcor * 1e6, giflib * 1e6, giflib > 0 ? velcor / giflib : 0.0,
                        Ratio(secondsPerFrame, key, base, "velcor"),
                        Ratio(secondsPerFrame, key, base, "giflib"),
                        Ratio(userSecondsPerFrame, key, base, "velcor"),
                        Ratio(userSecondsPerFrame, key, base, "giflib"));
        }
    }

  private:
    static double At(const std::map<std::string, double>& values, const std::string& name) {
        const auto found = values.find(name);
        return found == values.end() ? 0.0 : found->second;
    }
    // The tool's time per frame at key over its time per frame at base; 0 when one is missing.
    static double Ratio(const std::map<std::string, std::map<std::string, double>>& times,
                        const std::string& key, const std::string& base, const std::string& tool) {
        const auto at = times.find(key);
        const auto first = times.find(base);
        if (at == times.end() || first == times.end())
            return 0.0;
        const double baseTime = At(first->second, tool);
        return baseTime > 0 ? At(at->second, tool) / baseTime : 0.0;
    }
};

} // namespace

int main(int argc, char** argv) {
    std::vector<char*> arguments(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleave.data());  // later flags may override it
    argc = int(arguments.size());
    arguments.push_back(nullptr);
    argv = arguments.data();
    benchmark::Initialize(&argc, argv);
    for (const int size : {64, 256})
        for (const int frames : {100, 1000, size == 64 ? 10000 : 5000}) {
            Register("velcor", size, frames);
            Register("giflib", size, frames);
        }
    TPerFrameReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::filesystem::remove_all(WorkFolder());
    return 0;
}
