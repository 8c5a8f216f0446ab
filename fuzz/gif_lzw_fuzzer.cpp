// The LZW decoder against the plain reference decoder of the tests: for any code stream and
// frame shape both must give the same pixels, damage, errors and progress.
#include "gif/LZWDecoder.h"
#include "gif/ReferenceDecoder.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Stream.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

std::vector<int> percents;

void RecordPercent(TProgressStage stage, uint8_t percent, const std::string&) {
    if (stage == psRunning)
        percents.push_back(percent);
}

} // namespace

// Input: width (0..63), height (0..63), a flags byte (bit 0 interlaced, bits 1..3 colour bits
// minus 1, bit 4 one byte per pixel for 1-bit frames, bit 5 a width 16 times as large, so
// that frames outgrow what the decoder gathers before it fills rows), then the code stream.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3)
        return 0;
    const int width = (data[0] % 64) * ((data[2] & 32) ? 16 : 1), height = data[1] % 64;
    const bool interlaced = data[2] & 1;
    const int colorBits = 1 + (data[2] >> 1 & 7);
    const int bits = colorBits == 1 ? ((data[2] & 16) ? 8 : 1) : colorBits <= 4 ? 4 : 8;
    const std::vector<uint8_t> codeStream(data + 3, data + size);

    const TReferenceResult expected =
        TReferenceDecoder::Decode(codeStream, width, height, bits, interlaced, colorBits);

    TMemoryStream stream;
    if (!codeStream.empty())
        stream.WriteBuffer(codeStream.data(), int64_t(codeStream.size()));
    stream.SetPosition(0);
    std::vector<uint8_t> pixels(expected.Pixels.size(), 0);
    bool damaged = false, readError = false;
    percents.clear();
    try {
        const TLZWTarget target{pixels.data(), width, height, bits, colorBits, interlaced};
        damaged = DecodeFrame(stream, target, RecordPercent).Damaged;
    } catch (const EReadError&) {
        readError = true;
    }
    if (readError != expected.ReadError)
        std::abort();
    if (!readError &&
        (damaged != expected.Damaged || pixels != expected.Pixels || percents != expected.Percents))
        std::abort();
    return 0;
}
