#pragma once
// TPieceDeflater: one zlib stream compressed in pieces on two threads, the way a parallel gzip
// does it. Each piece is deflated on its own, with the 32 KiB of input before it as its preset
// dictionary, and ends on a byte boundary (a sync flush); the pieces joined in order, after
// the zlib header and before one empty final block and the Adler-32 of the whole input, are
// one ordinary zlib stream. The dictionary keeps matches across the joins: on the corpus's
// sheets, with 1 MiB pieces, the files came out between 0.1% smaller and 0.4% larger than
// with one deflate call over the whole input.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

// Makes vector elements without value-initialising them: a buffer that deflate writes into
// is then not zeroed first, and its pages past the output are never touched (a piece's
// output buffer is as large as its input, 1 MiB, and its output mostly far smaller).
template <typename T> struct TNoInitAllocator : std::allocator<T> {
    template <typename U> struct rebind {
        using other = TNoInitAllocator<U>;
    };
    TNoInitAllocator() = default;
    template <typename U> TNoInitAllocator(const TNoInitAllocator<U>&) noexcept {}
    template <typename U> void construct(U* place) noexcept(
        std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(place)) U;
    }
    template <typename U, typename... TArgs> void construct(U* place, TArgs&&... args) {
        ::new (static_cast<void*>(place)) U(std::forward<TArgs>(args)...);
    }
};
using TDeflateOutput = std::vector<uint8_t, TNoInitAllocator<uint8_t>>;

// How zlib compresses: the level, the size of its hash table (memLevel) and, where not 0,
// deflateTune's limits in place of the level's own.
struct TDeflateSettings {
    int Level = 6;
    int MemLevel = 8;
    int GoodLength = 0;
    int MaxLazy = 0;
    int NiceLength = 0;
    int MaxChain = 0;
};

class TPieceDeflater {
public:
    // Receives the compressed stream in order, on the thread that calls Write and Finish.
    using TSink = std::function<void(const uint8_t* data, size_t size)>;

    TPieceDeflater(const TDeflateSettings& settings, size_t pieceBytes, TSink sink);
    TPieceDeflater(int level, size_t pieceBytes, TSink sink)
        : TPieceDeflater(TDeflateSettings{level}, pieceBytes, std::move(sink)) {}
    // Waits for pieces still being compressed; their output is dropped.
    ~TPieceDeflater();

    void Write(const uint8_t* data, size_t size);
    // Compresses what is left and ends the stream.
    void Finish();

private:
    class TRawDeflate;

    // A piece owns everything its compression uses. Its buffers and its zlib stream come back
    // with it and serve the pieces after it: a fresh 1 MiB buffer and a fresh stream for each
    // piece cost their page faults and clearing again, a tenth of the time on long sheets.
    struct TPiece {
        std::vector<uint8_t> Input;
        std::vector<uint8_t> Dictionary;
        TDeflateOutput Compressed;  // its first CompressedSize bytes hold the output
        size_t CompressedSize = 0;
        unsigned long Adler = 1;
        std::unique_ptr<TRawDeflate> Deflate;
    };

    void FinishInOneCall();
    void Submit();
    void Deliver(size_t stillRunning);
    TPiece NextPiece();
    static TPiece Compress(TDeflateSettings settings, TPiece piece);

    TDeflateSettings FSettings;
    size_t FPieceBytes;
    TSink FSink;
    TPiece FPending;
    std::vector<TPiece> FSpare;  // delivered pieces whose buffers and stream can be used again
    unsigned long FAdler = 1;
    // Declared last so that it is destroyed first: the futures of std::async wait for
    // their pieces, which own everything they use.
    std::deque<std::future<TPiece>> FRunning;
};
