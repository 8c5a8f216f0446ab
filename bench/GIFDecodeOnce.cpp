// Decodes one GIF file once with one decoder, for instruction counts under callgrind
// (bench/gif-decode-instructions.sh collects only inside the *DecodeAllFrames functions).
// Usage: gif_decode_once velcor|wuffs|giflib FILE
#include "GIFDecoders.h"
#include "WuffsGIFPeer.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s velcor|wuffs|giflib FILE\n", argv[0]);
        return 2;
    }
    const std::string decoder = argv[1];
    std::ifstream in(argv[2], std::ios::binary);
    const TBytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in.eof() && !in) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 1;
    }
    int64_t pixels = -1;
    if (decoder == "velcor")
        pixels = VelcorDecodeAllFrames(bytes);
    else if (decoder == "wuffs")
        pixels = WuffsDecodeAllFrames(bytes.data(), bytes.size());
    else if (decoder == "giflib")
        pixels = GiflibDecodeAllFrames(bytes);
    if (pixels < 0) {
        std::fprintf(stderr, "%s could not decode %s\n", decoder.c_str(), argv[2]);
        return 1;
    }
    std::printf("%lld\n", static_cast<long long>(pixels));
    return 0;
}
