// The LZW encoder against giflib's encoder on the corpus frames, side by side in one run:
// pixels per second and bytes of compressed image data for each.
//
// The frames' colour indices come from our own reader (the decoded frame bitmaps), so both
// encoders get the same input. A frame takes 1, 4 or 8 bits per pixel as its decoded bitmap
// has them, and giflib gets a colour map of the same size, so both use the same minimum code
// size.
#include "gif/GIFCodec.h"
#include "gif/LZWEncoder.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Stream.h"

#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

struct TBenchFrame {
    int Width = 0;
    int Height = 0;
    int BitCount = 8;
    std::vector<uint8_t> Indices;  // top row first, as giflib takes them
    std::vector<uint8_t> Rows;     // bottom row first, packed and padded, as EncodeFrame takes them
};

struct TBenchFile {
    std::vector<TBenchFrame> Frames;
    int64_t Pixels = 0;
};

void PackRows(TBenchFrame& frame) {
    const int rowBytes = (frame.Width * frame.BitCount + 31) / 32 * 4;
    frame.Rows.assign(size_t(rowBytes) * frame.Height, 0);
    for (int y = 0; y < frame.Height; ++y) {
        uint8_t* row = frame.Rows.data() + size_t(frame.Height - 1 - y) * rowBytes;
        const uint8_t* in = frame.Indices.data() + size_t(y) * frame.Width;
        for (int x = 0; x < frame.Width; ++x) {
            if (frame.BitCount == 8)
                row[x] = in[x];
            else if (frame.BitCount == 4)
                row[x / 2] |= x % 2 ? in[x] : uint8_t(in[x] << 4);
            else
                row[x / 8] |= uint8_t(in[x] << (7 - x % 8));
        }
    }
}

int BitCountFor(int colorCount, uint8_t highestIndex) {
    const int needed = std::max(colorCount, int(highestIndex) + 1);
    return needed <= 2 ? 1 : needed <= 16 ? 4 : 8;
}

void AddFrame(TBenchFile& file, TBenchFrame frame, int colorCount) {
    const uint8_t highest = frame.Indices.empty()
                                ? 0
                                : *std::max_element(frame.Indices.begin(), frame.Indices.end());
    frame.BitCount = BitCountFor(colorCount, highest);
    PackRows(frame);
    file.Pixels += int64_t(frame.Width) * frame.Height;
    file.Frames.push_back(std::move(frame));
}

// Spreads the bottom-up, padded rows of the decoded bitmap out to one byte per pixel, top row
// first, as giflib takes them.
void UnpackRows(TBenchFrame& frame, int rowBytes) {
    frame.Indices.resize(size_t(frame.Width) * frame.Height);
    for (int y = 0; y < frame.Height; ++y) {
        const uint8_t* row = frame.Rows.data() + size_t(frame.Height - 1 - y) * rowBytes;
        uint8_t* out = frame.Indices.data() + size_t(y) * frame.Width;
        for (int x = 0; x < frame.Width; ++x) {
            if (frame.BitCount == 8)
                out[x] = row[x];
            else if (frame.BitCount == 4)
                out[x] = x % 2 ? row[x / 2] & 0x0F : row[x / 2] >> 4;
            else
                out[x] = (row[x / 8] >> (7 - x % 8)) & 1;
        }
    }
}

// Every frame as our reader decodes it. A decoded frame bitmap keeps the decoder's 1-, 4- or
// 8-bit rows, which are what the encoder takes.
TBenchFile LoadCorpusFile(const std::string& path) {
    TBenchFile file;
    TGIFImage picture;
    try {
        TMemoryStream stream;
        stream.LoadFromFile(path);
        picture.LoadFromStream(stream);
        picture.DecodeAll();
    } catch (const Exception& error) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.Message().c_str());
        return file;
    }
    for (int i = 0; i < picture.FrameCount(); ++i) {
        const TSurface* surface = picture.FrameAt(i).AsBitmap().Surface();
        if (surface == nullptr || surface->BitCount() > 8)
            continue;
        TBenchFrame frame;
        frame.Width = surface->Width();
        frame.Height = surface->Height();
        frame.BitCount = surface->BitCount();
        frame.Rows.assign(surface->Bits(), surface->Bits() + surface->ImageSize());
        UnpackRows(frame, surface->RowBytes());
        file.Pixels += int64_t(frame.Width) * frame.Height;
        file.Frames.push_back(std::move(frame));
    }
    return file;
}

TBenchFile SyntheticFile(bool noise) {
    TBenchFile file;
    TBenchFrame frame;
    frame.Width = 1920;
    frame.Height = 1080;
    frame.Indices.assign(size_t(frame.Width) * frame.Height, 200);
    if (noise) {
        std::mt19937 random(5);
        for (uint8_t& index : frame.Indices)
            index = uint8_t(random());
    }
    AddFrame(file, std::move(frame), 256);
    return file;
}

void EncodeWithVelcor(benchmark::State& state, const TBenchFile* file) {
    TMemoryStream stream;
    int64_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (const TBenchFrame& frame : file->Frames) {
            stream.Clear();
            EncodeFrame(stream, frame.Width, frame.Height, frame.BitCount, frame.Rows.data(), {});
            bytes += stream.Size();
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["pixels/s"] =
        benchmark::Counter(double(file->Pixels), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytes"] = double(bytes);
}

int WriteOutput(GifFileType* gif, const GifByteType* data, int count) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + count);
    return count;
}

// The compressed image data giflib writes for one frame: its whole output less the header,
// screen descriptor, colour table, image descriptor and trailer around it.
int64_t EncodeFrameWithGiflib(const TBenchFrame& frame, const ColorMapObject* map,
                              std::vector<uint8_t>& out) {
    out.clear();
    int error = 0;
    GifFileType* gif = EGifOpen(&out, WriteOutput, &error);
    EGifPutScreenDesc(gif, frame.Width, frame.Height, 8, 0, map);
    EGifPutImageDesc(gif, 0, 0, frame.Width, frame.Height, false, nullptr);
    for (int y = 0; y < frame.Height; ++y)
        EGifPutLine(gif, const_cast<GifPixelType*>(frame.Indices.data() + size_t(y) * frame.Width),
                    frame.Width);
    EGifCloseFile(gif, &error);
    return int64_t(out.size()) - (6 + 7 + 3 * map->ColorCount + 10 + 1);
}

void EncodeWithGiflib(benchmark::State& state, const TBenchFile* file) {
    std::map<int, ColorMapObject*> maps;
    for (int bits : {1, 4, 8}) {
        std::vector<GifColorType> colors(size_t(1) << bits);
        for (size_t i = 0; i < colors.size(); ++i)
            colors[i] = GifColorType{uint8_t(i), uint8_t(i), uint8_t(i)};
        maps[bits] = GifMakeMapObject(int(colors.size()), colors.data());
    }
    std::vector<uint8_t> out;
    int64_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (const TBenchFrame& frame : file->Frames)
            bytes += EncodeFrameWithGiflib(frame, maps[frame.BitCount], out);
        benchmark::DoNotOptimize(bytes);
    }
    for (auto& [bits, map] : maps)
        GifFreeMapObject(map);
    state.counters["pixels/s"] =
        benchmark::Counter(double(file->Pixels), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytes"] = double(bytes);
}

// Loaded once, alive for the whole run.
std::map<std::string, TBenchFile>& Files() {
    static std::map<std::string, TBenchFile> files;
    return files;
}

void RegisterPair(const std::string& name, TBenchFile file) {
    if (file.Frames.empty())
        return;
    const TBenchFile* stored = &(Files()[name] = std::move(file));
    benchmark::RegisterBenchmark(("Encode/velcor/" + name).c_str(), EncodeWithVelcor, stored)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Encode/giflib/" + name).c_str(), EncodeWithGiflib, stored)
        ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
    // VELCOR_CORPUS_DIR points a build outside the main checkout at the corpus.
    const char* corpusOverride = std::getenv("VELCOR_CORPUS_DIR");
    const std::filesystem::path corpus =
        corpusOverride ? std::filesystem::path(corpusOverride)
                       : std::filesystem::path(VELCOR_SOURCE_DIR) / ".." / "shared" / "corpus";
    std::vector<std::filesystem::path> paths;
    if (std::filesystem::is_directory(corpus)) {
        for (const auto& entry : std::filesystem::directory_iterator(corpus))
            if (entry.path().extension() == ".gif")
                paths.push_back(entry.path());
    } else {
        std::fprintf(stderr, "No corpus at %s; only the synthetic frames run.\n",
                     corpus.string().c_str());
    }
    std::sort(paths.begin(), paths.end());
    for (const auto& path : paths)
        RegisterPair(path.filename().string(), LoadCorpusFile(path.string()));
    RegisterPair("synthetic-noise-1920x1080", SyntheticFile(true));
    RegisterPair("synthetic-flat-1920x1080", SyntheticFile(false));

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
