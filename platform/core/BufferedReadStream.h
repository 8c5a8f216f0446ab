#pragma once
// Reading a stretch of another stream front to back through a buffer: many small reads cost
// one read of the source per buffer, and nothing but the buffer is held. Made for readers that
// go through a file once (the GIF reader), instead of copying the whole file into memory.
#include "platform/core/Stream.h"

#include <cstdint>
#include <vector>

class TBufferedReadStream : public TStream {
public:
    // The count bytes of source from its position on; positions are counted from there. A
    // source that ends earlier (a file cut short while it is read) gives short reads.
    TBufferedReadStream(TStream& source, int64_t count, int64_t bufferBytes = 64 << 10);
    // Leaves the source right after what was read.
    ~TBufferedReadStream() override;
    TBufferedReadStream(const TBufferedReadStream&) = delete;
    TBufferedReadStream& operator=(const TBufferedReadStream&) = delete;

    int64_t Read(void* buffer, int64_t count) override;
    // Reading only: raises EWriteError.
    int64_t Write(const void* buffer, int64_t count) override;
    // Within the stretch; moving outside the buffer reads the source anew from there.
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return FCount; }

private:
    TStream& FSource;
    int64_t FSourceStart;  // the source's position of this stream's position 0
    int64_t FCount;
    std::vector<uint8_t> FBuffer;
    int64_t FBufferStart = 0;  // this stream's position of FBuffer[0]
    int64_t FFilled = 0;       // bytes of FBuffer that hold data
    int64_t FAt = 0;           // the next byte to read, in FBuffer
};
