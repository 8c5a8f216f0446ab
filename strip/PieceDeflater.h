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
#include <vector>

class TPieceDeflater {
public:
    // Receives the compressed stream in order, on the thread that calls Write and Finish.
    using TSink = std::function<void(const uint8_t* data, size_t size)>;

    TPieceDeflater(int level, size_t pieceBytes, TSink sink);
    // Waits for pieces still being compressed; their output is dropped.
    ~TPieceDeflater() = default;

    void Write(const uint8_t* data, size_t size);
    // Compresses what is left and ends the stream.
    void Finish();

private:
    struct TPiece {
        std::vector<uint8_t> Compressed;
        unsigned long Adler = 1;
        size_t InputSize = 0;
    };

    void Submit();
    void Deliver(size_t stillRunning);
    static TPiece Compress(int level, std::vector<uint8_t> dictionary, std::vector<uint8_t> input);

    int FLevel;
    size_t FPieceBytes;
    TSink FSink;
    std::vector<uint8_t> FPending;
    std::vector<uint8_t> FDictionary;
    unsigned long FAdler = 1;
    // Declared last so that it is destroyed first: the futures of std::async wait for
    // their pieces, which own everything they use.
    std::deque<std::future<TPiece>> FRunning;
};
