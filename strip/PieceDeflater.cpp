#include "strip/PieceDeflater.h"

#include "platform/core/Exceptions.h"

#include <zlib.h>

#include <algorithm>

namespace {

constexpr size_t WindowBytes = 32768;
// The piece being filled and the one being compressed: one compressor a core on a two-core
// machine, while the calling thread makes the next piece's input.
constexpr size_t PiecesInFlight = 2;

// Runs one raw deflate call to the end of its input or flush, growing out as needed.
void DeflateAll(z_stream& stream, std::vector<uint8_t>& out, int flush) {
    for (;;) {
        const size_t written = out.size() - stream.avail_out;
        if (stream.avail_out == 0) {
            out.resize(std::max<size_t>(out.size() * 2, 1024));
            stream.next_out = out.data() + written;
            stream.avail_out = uInt(out.size() - written);
        }
        const int status = deflate(&stream, flush);
        if (status == Z_STREAM_ERROR)
            RaiseOutOfMemory();
        if (status == Z_STREAM_END || stream.avail_out != 0)
            break;
    }
    out.resize(out.size() - stream.avail_out);
}

// A raw deflate stream (no zlib header) whose end frees it.
class TRawDeflate {
public:
    explicit TRawDeflate(int level) {
        if (deflateInit2(&FStream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            RaiseOutOfMemory();
    }
    ~TRawDeflate() { deflateEnd(&FStream); }
    TRawDeflate(const TRawDeflate&) = delete;
    TRawDeflate& operator=(const TRawDeflate&) = delete;

    z_stream& Stream() { return FStream; }

private:
    z_stream FStream{};
};

} // namespace

TPieceDeflater::TPieceDeflater(int level, size_t pieceBytes, TSink sink)
    : FLevel(level), FPieceBytes(pieceBytes), FSink(std::move(sink)) {
    FPending.reserve(FPieceBytes);
    // The zlib header: deflate with a 32 KiB window, no preset dictionary for the stream.
    const uint8_t header[2] = {0x78, 0x9C};
    FSink(header, sizeof header);
}

void TPieceDeflater::Write(const uint8_t* data, size_t size) {
    while (size > 0) {
        const size_t take = std::min(size, FPieceBytes - FPending.size());
        FPending.insert(FPending.end(), data, data + take);
        data += take;
        size -= take;
        if (FPending.size() == FPieceBytes)
            Submit();
    }
}

void TPieceDeflater::Finish() {
    if (FRunning.empty()) {
        // Input smaller than one piece: a thread would only cost its start.
        FRunning.push_back(std::async(std::launch::deferred, &TPieceDeflater::Compress, FLevel,
                                      std::move(FDictionary), std::move(FPending)));
    } else if (!FPending.empty()) {
        Submit();
    }
    Deliver(0);
    TRawDeflate last(FLevel);
    std::vector<uint8_t> end(16);
    last.Stream().next_out = end.data();
    last.Stream().avail_out = uInt(end.size());
    DeflateAll(last.Stream(), end, Z_FINISH);
    for (int shift = 24; shift >= 0; shift -= 8)
        end.push_back(uint8_t(FAdler >> shift));
    FSink(end.data(), end.size());
}

void TPieceDeflater::Submit() {
    Deliver(PiecesInFlight - 1);
    std::vector<uint8_t> input;
    input.swap(FPending);
    FPending.reserve(FPieceBytes);
    std::vector<uint8_t> dictionary = std::move(FDictionary);
    const size_t keep = std::min(input.size(), WindowBytes);
    FDictionary.assign(input.end() - long(keep), input.end());
    FRunning.push_back(std::async(std::launch::async, &TPieceDeflater::Compress, FLevel,
                                  std::move(dictionary), std::move(input)));
}

// Hands finished pieces to the sink in order until no more than stillRunning are left.
void TPieceDeflater::Deliver(size_t stillRunning) {
    while (FRunning.size() > stillRunning) {
        TPiece piece = FRunning.front().get();
        FRunning.pop_front();
        FAdler = adler32_combine(FAdler, piece.Adler, z_off_t(piece.InputSize));
        FSink(piece.Compressed.data(), piece.Compressed.size());
    }
}

TPieceDeflater::TPiece TPieceDeflater::Compress(int level, std::vector<uint8_t> dictionary,
                                                std::vector<uint8_t> input) {
    TRawDeflate deflater(level);
    z_stream& stream = deflater.Stream();
    if (!dictionary.empty() &&
        deflateSetDictionary(&stream, dictionary.data(), uInt(dictionary.size())) != Z_OK)
        RaiseOutOfMemory();
    TPiece piece;
    piece.InputSize = input.size();
    piece.Adler = adler32(1, input.data(), uInt(input.size()));
    piece.Compressed.resize(deflateBound(&stream, uLong(input.size())) + 64);
    stream.next_in = input.data();
    stream.avail_in = uInt(input.size());
    stream.next_out = piece.Compressed.data();
    stream.avail_out = uInt(piece.Compressed.size());
    DeflateAll(stream, piece.Compressed, Z_SYNC_FLUSH);
    return piece;
}
