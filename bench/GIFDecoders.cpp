/*
 * Decodes a GIF held in memory with Velcor's reader and with giflib, and gathers the benchmark
 * corpus from the corpus folders. Each decoder reports the sum of its frames' own width times
 * height. LoadCorpus reads every .gif once and decodes it with giflib, Velcor and the Wuffs peer.
 * It keeps a file only when all three report the same pixel count, so the benchmarks run on files
 * the three decoders read alike. The kept files come back sorted by name.
 */
#include "GIFDecoders.h"

#include "WuffsGIFPeer.h"
#include "gif/GIFCodec.h"
#include "platform/core/Stream.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>

namespace {

// Read state for giflib's memory callback: Bytes is borrowed, so the caller's vector must outlive
// the open GifFileType, and Position only ever moves forward.
struct TMemorySource {
    const TBytes* Bytes;
    size_t Position;
};

// Copies at most count bytes from Position on and advances it, so giflib sees a short read near
// the end and 0 once every byte is consumed; for example, with 10 bytes, Position 8 and count 4,
// it copies 2 and returns 2.
int ReadFromMemory(GifFileType* file, GifByteType* buffer, int count) {
    auto* source = static_cast<TMemorySource*>(file->UserData);
    const size_t n = std::min(size_t(count), source->Bytes->size() - source->Position);
    std::memcpy(buffer, source->Bytes->data() + source->Position, n);
    source->Position += n;
    return int(n);
}

// Splits VELCOR_CORPUS_DIR on ':' and drops empty entries, so "a::b" gives a and b; an unset or
// empty variable gives the two default folders instead.
std::vector<std::filesystem::path> CorpusFolders() {
    const char* list = std::getenv("VELCOR_CORPUS_DIR");
    if (!list || !*list)
        return {VELCOR_SOURCE_DIR "/../shared/corpus/", VELCOR_BINARY_DIR "/corpus/"};
    std::vector<std::filesystem::path> folders;
    std::stringstream entries(list);
    for (std::string folder; std::getline(entries, folder, ':');)
        if (!folder.empty())
            folders.emplace_back(folder);
    return folders;
}

} // namespace

// AsBitmap forces each frame's decode in turn; the count is taken afterwards from every frame's
// own size, not the canvas.
int64_t VelcorDecodeAllFrames(const TBytes& bytes) {
    TGIFImage picture;
    // Over the file's bytes, so that the benchmark measures decoding, not copying in.
    TBorrowedMemoryStream stream(const_cast<uint8_t*>(bytes.data()), int64_t(bytes.size()));
    picture.LoadFromStream(stream);
    for (int i = 0; i < picture.FrameCount(); ++i)
        picture.FrameAt(i).AsBitmap();
    int64_t pixels = 0;
    for (int i = 0; i < picture.FrameCount(); ++i) {
        const TPoint size = picture.FrameAt(i).FrameData().FFrameSize;
        // Widened before multiplying, since a large frame's width times height can exceed int.
        pixels += int64_t(size.X) * size.Y;
    }
    return pixels;
}

int64_t GiflibDecodeAllFrames(const TBytes& bytes) {
    TMemorySource source{&bytes, 0};
    int error = 0;
    // ReadFromMemory feeds giflib from the vector; an open that fails yields -1.
    GifFileType* file = DGifOpen(&source, ReadFromMemory, &error);
    if (!file)
        return -1;
    // Stays -1 when DGifSlurp fails; the file is closed on both paths.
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

std::vector<TCorpusFile> LoadCorpus() {
    std::vector<TCorpusFile> files;
    std::set<std::string> names;
    for (const std::filesystem::path& folder : CorpusFolders()) {
        std::error_code error;
        // The error_code overload makes a missing or unreadable folder yield no entries instead of
        // throwing.
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            // A file of the same name in a later folder (the synthetic files made again
            // beside the noise file) is the same picture.
            if (entry.path().extension() != ".gif" ||
                !names.insert(entry.path().filename().string()).second)
                continue;
            TMemoryStream stream;
            stream.LoadFromFile(entry.path().string());
            TCorpusFile file;
            file.Name = entry.path().filename().string();
            file.Bytes.assign(stream.Memory(), stream.Memory() + stream.Size());
            file.Pixels = GiflibDecodeAllFrames(file.Bytes);
            // Skipped unless giflib succeeds and both Velcor and Wuffs report exactly giflib's
            // pixel count.
            if (file.Pixels < 0 || VelcorDecodeAllFrames(file.Bytes) != file.Pixels ||
                WuffsDecodeAllFrames(file.Bytes.data(), file.Bytes.size()) != file.Pixels) {
                std::fprintf(stderr, "skipped %s: the decoders do not agree on it\n",
                             file.Name.c_str());
                continue;
            }
            files.push_back(std::move(file));
        }
    }
    // Sorting by name gives the same order whatever the folders' directory order was.
    std::sort(files.begin(), files.end(),
              [](const TCorpusFile& a, const TCorpusFile& b) { return a.Name < b.Name; });
    if (files.empty())
        std::fprintf(stderr, "no corpus files found\n");
    return files;
}
