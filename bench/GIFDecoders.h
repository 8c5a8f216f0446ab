#pragma once
// The decoders the GIF decoding benchmarks compare, each decoding every frame of a GIF held in
// memory, and the corpus they run on.
#include <cstdint>
#include <string>
#include <vector>

using TBytes = std::vector<uint8_t>;

// Velcor: TGIFImage::LoadFromStream over the bytes, then every frame's bitmap of colour
// indices (AsBitmap), one frame after the other on this thread. Returns the frames' pixels
// (their own widths times heights).
int64_t VelcorDecodeAllFrames(const TBytes& bytes);
// giflib's DGifSlurp from memory; -1 on failure.
int64_t GiflibDecodeAllFrames(const TBytes& bytes);

struct TCorpusFile {
    std::string Name;
    TBytes Bytes;
    int64_t Pixels = 0;
};

// The GIFs of the shared corpus (VELCOR_SOURCE_DIR/../shared/corpus/) and of the build's own
// corpus folder (VELCOR_BINARY_DIR/corpus/, where the noise file is made), or of the folders
// listed in the environment variable VELCOR_CORPUS_DIR (separated by ':'). Files on which the
// decoders disagree are left out with a note.
std::vector<TCorpusFile> LoadCorpus();
