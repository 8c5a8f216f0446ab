/*
 * Serves reads of a fixed stretch of the source from one buffer that is refilled when used up, so
 * the source runs ahead of this stream's position FBufferStart + FAt, which FSourceStart maps back
 * to the source; Seek stays inside the buffer where it can.
 */
#include "platform/core/BufferedReadStream.h"

#include "platform/core/Exceptions.h"

#include <algorithm>
#include <cstring>

// A negative count gives an empty stretch, and the buffer always holds at least one byte.
TBufferedReadStream::TBufferedReadStream(TStream& source, int64_t count, int64_t bufferBytes)
    : FSource(source), FSourceStart(source.Position()), FCount(std::max<int64_t>(count, 0)),
      FBuffer(size_t(std::max<int64_t>(bufferBytes, 1))) {}

TBufferedReadStream::~TBufferedReadStream() {
    try {
        // Sets the source back from its read-ahead to where this stream's reader actually is.
        FSource.SetPosition(FSourceStart + FBufferStart + FAt);
    } catch (...) {
        // A source that cannot be positioned stays where reading left it.
    }
}

int64_t TBufferedReadStream::Read(void* buffer, int64_t count) {
    auto* out = static_cast<uint8_t*>(buffer);
    // Ten bytes before the end of the stretch, a request of 100 returns at most 10.
    count = std::clamp<int64_t>(count, 0, FCount - (FBufferStart + FAt));
    int64_t done = 0;
    while (done < count) {
        if (FAt == FFilled) {
            // The buffer is used up: the next part of the source goes into it (or straight
            // into the caller's memory when that is at least as large).
            const int64_t position = FBufferStart + FFilled;
            FBufferStart = position;
            FAt = FFilled = 0;
            const int64_t wanted = count - done;
            // With a 64 KiB buffer, a 200 KiB request bypasses it; the clamp above keeps wanted
            // inside the stretch.
            if (wanted >= int64_t(FBuffer.size())) {
                const int64_t n = FSource.Read(out + done, wanted);
                if (n <= 0)
                    break;
                done += n;
                FBufferStart += n;
                continue;
            }
            const int64_t n = FSource.Read(
                FBuffer.data(), std::min<int64_t>(int64_t(FBuffer.size()), FCount - position));
            if (n <= 0)
                break;
            FFilled = n;
        }
        const int64_t taken = std::min(count - done, FFilled - FAt);
        std::memcpy(out + done, FBuffer.data() + FAt, size_t(taken));
        FAt += taken;
        done += taken;
    }
    return done;
}

int64_t TBufferedReadStream::Write(const void*, int64_t) {
    RaiseWriteError();
}

int64_t TBufferedReadStream::Seek(int64_t offset, TSeekOrigin origin) {
    const int64_t current = FBufferStart + FAt;
    int64_t target = offset;
    if (origin == soCurrent)
        target = current + offset;
    else if (origin == soEnd)
        target = FCount + offset;
    target = std::clamp<int64_t>(target, 0, FCount);
    if (target == current)
        return current;
    // With FBufferStart 1000 and FFilled 500, target 1200 only sets FAt to 200, while 2000
    // repositions the source and empties the buffer.
    if (target >= FBufferStart && target <= FBufferStart + FFilled) {
        FAt = target - FBufferStart;
        return target;
    }
    FSource.SetPosition(FSourceStart + target);
    FBufferStart = target;
    FAt = FFilled = 0;
    return target;
}
