#include "strip/PieceDeflater.h"

#include "platform/core/Exceptions.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <utility>

namespace {

// The Adler-32 of a piece through libdeflate, which uses the processor's vector units: zlib's
// own runs at 2.7 GB/s here and took 12% of the time of gifplayer-muybridge.gif's PNG sheet
// (214 MB of pixels).
uLong Adler32(const uint8_t* data, size_t size) {
    return libdeflate_adler32(1, data, size);
}

constexpr size_t WindowBytes = 32768;
// The piece being filled and the one being compressed: one compressor a core on a two-core
// machine, while the calling thread makes the next piece's input.
constexpr size_t PiecesInFlight = 2;

// Runs one raw deflate call to the end of its input or flush into out from written on, growing
// out as needed; returns the bytes of out in use.
size_t DeflateAll(z_stream& stream, TDeflateOutput& out, size_t written, int flush) {
    for (;;) {
        if (written == out.size())
            out.resize(std::max<size_t>(out.size() * 2, 1024));
        stream.next_out = out.data() + written;
        stream.avail_out = uInt(std::min<size_t>(out.size() - written, 1u << 30));
        const uInt room = stream.avail_out;
        const int status = deflate(&stream, flush);
        if (status == Z_STREAM_ERROR)
            RaiseOutOfMemory();
        written += room - stream.avail_out;
        if (status == Z_STREAM_END || stream.avail_out != 0)
            return written;
    }
}

} // namespace

// A raw deflate stream (no zlib header) whose end frees it.
class TPieceDeflater::TRawDeflate {
public:
    explicit TRawDeflate(const TDeflateSettings& settings) {
        if (deflateInit2(&FStream, settings.Level, Z_DEFLATED, -15, settings.MemLevel,
                         Z_DEFAULT_STRATEGY) != Z_OK)
            RaiseOutOfMemory();
        Tune(settings);
    }
    ~TRawDeflate() { deflateEnd(&FStream); }
    TRawDeflate(const TRawDeflate&) = delete;
    TRawDeflate& operator=(const TRawDeflate&) = delete;

    // Ready for a new stream, with the same settings (a reset brings back the level's limits).
    void Reset(const TDeflateSettings& settings) {
        if (deflateReset(&FStream) != Z_OK)
            RaiseOutOfMemory();
        Tune(settings);
    }

    z_stream& Stream() { return FStream; }

private:
    void Tune(const TDeflateSettings& settings) {
        if (settings.MaxChain > 0 &&
            deflateTune(&FStream, settings.GoodLength, settings.MaxLazy, settings.NiceLength,
                        settings.MaxChain) != Z_OK)
            RaiseOutOfMemory();
    }

    z_stream FStream{};
};

TPieceDeflater::TPieceDeflater(const TDeflateSettings& settings, size_t pieceBytes, TSink sink)
    : FSettings(settings), FPieceBytes(pieceBytes), FSink(std::move(sink)) {
    FPending.Input.reserve(FPieceBytes);
    // The zlib header: deflate with a 32 KiB window, no preset dictionary for the stream.
    const uint8_t header[2] = {0x78, 0x9C};
    FSink(header, sizeof header);
}

TPieceDeflater::~TPieceDeflater() = default;

void TPieceDeflater::Write(const uint8_t* data, size_t size) {
    while (size > 0) {
        std::vector<uint8_t>& input = FPending.Input;
        const size_t take = std::min(size, FPieceBytes - input.size());
        input.insert(input.end(), data, data + take);
        data += take;
        size -= take;
        if (input.size() == FPieceBytes)
            Submit();
    }
}

void TPieceDeflater::Finish() {
    if (FRunning.empty()) {
        FinishInOneCall();
        return;
    }
    if (!FPending.Input.empty()) {
        Submit();
    }
    Deliver(0);
    TRawDeflate last(FSettings);
    TDeflateOutput end(16);
    end.resize(DeflateAll(last.Stream(), end, 0, Z_FINISH));
    for (int shift = 24; shift >= 0; shift -= 8)
        end.push_back(uint8_t(FAdler >> shift));
    FSink(end.data(), end.size());
}

// Input smaller than one piece is all there is: libdeflate compresses it whole, final block
// included, without a thread or zlib's streams, and at zlib's level takes about half its time
// for files of about the same size (on a one-frame GIF's sheet, a fifth of velcor-cli's run).
void TPieceDeflater::FinishInOneCall() {
    const std::vector<uint8_t>& input = FPending.Input;
    const std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> compressor(
        libdeflate_alloc_compressor(std::clamp(FSettings.Level, 1, 12)), &libdeflate_free_compressor);
    if (!compressor)
        RaiseOutOfMemory();
    TDeflateOutput output(libdeflate_deflate_compress_bound(compressor.get(), input.size()) + 4);
    size_t size = libdeflate_deflate_compress(compressor.get(), input.data(), input.size(),
                                              output.data(), output.size() - 4);
    const uint32_t adler = Adler32(input.data(), input.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        output[size++] = uint8_t(adler >> shift);
    FSink(output.data(), size);
}

// A piece to fill: a delivered one's buffers if there is one, else new ones.
TPieceDeflater::TPiece TPieceDeflater::NextPiece() {
    if (FSpare.empty()) {
        TPiece piece;
        piece.Input.reserve(FPieceBytes);
        return piece;
    }
    TPiece piece = std::move(FSpare.back());
    FSpare.pop_back();
    piece.Input.clear();
    return piece;
}

void TPieceDeflater::Submit() {
    Deliver(PiecesInFlight - 1);
    TPiece piece = std::exchange(FPending, NextPiece());
    // The next piece's dictionary is the end of this one's input.
    const size_t keep = std::min(piece.Input.size(), WindowBytes);
    FPending.Dictionary.assign(piece.Input.end() - long(keep), piece.Input.end());
    FRunning.push_back(std::async(std::launch::async, &TPieceDeflater::Compress, FSettings,
                                  std::move(piece)));
}

// Hands finished pieces to the sink in order until no more than stillRunning are left.
void TPieceDeflater::Deliver(size_t stillRunning) {
    while (FRunning.size() > stillRunning) {
        TPiece piece = FRunning.front().get();
        FRunning.pop_front();
        FAdler = adler32_combine(FAdler, piece.Adler, z_off_t(piece.Input.size()));
        FSink(piece.Compressed.data(), piece.CompressedSize);
        FSpare.push_back(std::move(piece));
    }
}

TPieceDeflater::TPiece TPieceDeflater::Compress(TDeflateSettings settings, TPiece piece) {
    if (piece.Deflate)
        piece.Deflate->Reset(settings);
    else
        piece.Deflate = std::make_unique<TRawDeflate>(settings);
    z_stream& stream = piece.Deflate->Stream();
    if (!piece.Dictionary.empty() &&
        deflateSetDictionary(&stream, piece.Dictionary.data(), uInt(piece.Dictionary.size())) !=
            Z_OK)
        RaiseOutOfMemory();
    piece.Adler = Adler32(piece.Input.data(), piece.Input.size());
    const size_t bound = deflateBound(&stream, uLong(piece.Input.size())) + 64;
    if (piece.Compressed.size() < bound)
        piece.Compressed.resize(bound);
    stream.next_in = piece.Input.data();
    stream.avail_in = uInt(piece.Input.size());
    piece.CompressedSize = DeflateAll(stream, piece.Compressed, 0, Z_SYNC_FLUSH);
    return piece;
}
