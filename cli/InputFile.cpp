/*
 * Reads an input through a raw descriptor. The constructor opens it without blocking, notes a
 * regular file's size and whether the input is a FIFO, then turns blocking back on. Head keeps the
 * first bytes in FHead, and Read and ReadAll both hand those bytes out before reading on, so Head
 * may be called before either. Each read path first waits once for a FIFO's writer.
 */
#include "cli/InputFile.h"

#include "gif/GIFMessages.h"
#include "gif/GIFTypes.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

TInputFile::TInputFile(const std::string& fileName) : FFileName(fileName) {
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
    FHandle = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (FHandle < 0)
        RaiseFileOpenError(fileName, errno);
    struct stat info {};
    if (::fstat(FHandle, &info) != 0 || S_ISDIR(info.st_mode)) {
        // When fstat fails, info stays zeroed and is not a folder, so fstat's errno is reported; a
        // folder reports EISDIR.
        const int error = S_ISDIR(info.st_mode) ? EISDIR : errno;
        ::close(FHandle);
        RaiseFileOpenError(fileName, error);
    }
    // Other inputs keep FSize at -1, which ReadAll treats as an unknown size.
    if (S_ISREG(info.st_mode))
        FSize = info.st_size;
    FWaitForWriter = S_ISFIFO(info.st_mode);
    // Reads wait for data again; a FIFO without a writer now reads as empty.
    ::fcntl(FHandle, F_SETFL, ::fcntl(FHandle, F_GETFL) & ~O_NONBLOCK);
}

TInputFile::~TInputFile() {
    if (FHandle >= 0)
        ::close(FHandle);
}

int64_t TInputFile::ReadSome(void* buffer, int64_t count) {
    for (;;) {
        const ssize_t n = ::read(FHandle, buffer, size_t(count));
        if (n >= 0)
            return n;
        // Interrupted and would-block reads are retried, so 0 is returned only at the input's end.
        if (errno != EINTR && errno != EAGAIN)
            throw EReadError(FormatText("Cannot read file \"%s\". %s", FFileName.c_str(),
                                        std::strerror(errno)));
    }
}

// A FIFO that no process has opened for writing yet would read as empty at once: its first
// bytes are waited for a while (poll reports data or a writer that came and went).
void TInputFile::WaitForWriter() {
    if (!FWaitForWriter)
        return;
    FWaitForWriter = false;
    pollfd fd{FHandle, POLLIN, 0};
    int ready = 0;
    do
        ready = ::poll(&fd, 1, FIFOWriterWaitMs);
    while (ready < 0 && errno == EINTR);
    // A result of 0 means the wait ran out with no event; any event lets the caller's read go
    // ahead.
    if (ready == 0)
        throw EReadError(FormatText("Cannot read file \"%s\". No process wrote to it within %d "
                                    "seconds",
                                    FFileName.c_str(), FIFOWriterWaitMs / 1000));
}

const std::string& TInputFile::Head(size_t count) {
    WaitForWriter();
    // Reads pieces of at most 64 bytes until count bytes are held or the input ends. A later call
    // with a smaller count returns the whole kept head, so Head(6) then Head(3) gives six bytes.
    while (FHead.size() < count) {
        char buffer[64];
        const int64_t n = ReadSome(buffer, int64_t(std::min(sizeof buffer, count - FHead.size())));
        if (n == 0)
            break;
        FHead.append(buffer, size_t(n));
    }
    return FHead;
}

int64_t TInputFile::Read(void* buffer, int64_t count) {
    WaitForWriter();
    int64_t n = 0;
    // Kept head bytes are served first, and one call never mixes them with fresh reads. With a
    // 6-byte head, Read(buf, 10) returns 6, and the next call reads the file.
    if (FGiven < int64_t(FHead.size())) {
        n = std::min(count, int64_t(FHead.size()) - FGiven);
        std::memcpy(buffer, FHead.data() + FGiven, size_t(n));
    } else if (count > 0) {
        n = ReadSome(buffer, count);
    }
    FGiven += n;
    return n;
}

int64_t TInputFileStream::Read(void* buffer, int64_t count) {
    const int64_t n = FFile.Read(buffer, count);
    FPosition += n;
    return n;
}

int64_t TInputFileStream::Write(const void*, int64_t) {
    RaiseWriteError();
}

int64_t TInputFileStream::Seek(int64_t offset, TSeekOrigin origin) {
    const int64_t target = origin == soBeginning ? offset
                           : origin == soCurrent ? FPosition + offset
                                                 : Size() + offset;
    // Any seek that does not land on the current position fails, so callers can ask for the
    // position without moving it.
    if (target != FPosition)
        RaiseReadError();
    return FPosition;
}

void TInputFile::ReadAll(TMemoryStream& stream, int64_t limit) {
    WaitForWriter();
    auto tooLarge = [&] {
        RaiseOutOfResources(FormatText(
            "The file is larger than the memory budget of %lld MiB allows (see --max-memory)",
            (long long)(limit >> 20)));
    };
    if (FSize > limit)
        tooLarge();
    const int64_t start = stream.Size();
    stream.SetPosition(start);
    if (FSize >= 0)
        stream.SetSize(start + std::max<int64_t>(FSize, int64_t(FHead.size())));  // one block
    stream.SetPosition(start);
    stream.WriteBuffer(FHead.data(), int64_t(FHead.size()));
    int64_t held = int64_t(FHead.size());
    constexpr int64_t Chunk = 1 << 20;
    for (;;) {
        // Asking for one byte more than the limit allows detects an oversized input. With limit 10
        // and a 6-byte head, want is 5: five bytes give 11 held and fail, while four give 10, and
        // the next want of 1 reads 0 and ends the loop.
        const int64_t want = std::min(Chunk, limit - held + 1);
        if (want <= 0)
            tooLarge();
        const int64_t position = stream.Position();
        if (stream.Size() < position + want)
            stream.SetSize(position + want);
        const int64_t n = ReadSome(stream.Memory() + position, want);
        held += n;
        stream.SetSize(position + n);
        stream.SetPosition(position + n);
        if (held > limit)
            tooLarge();
        if (n == 0)
            break;
    }
    stream.SetPosition(start);
}

void CheckGIFSignature(const std::string& head) {
    if (head.empty())
        RaiseInvalidGraphicOperation("The file is empty: it is not a GIF picture");
    // A head shorter than six bytes fails as an unknown version rather than as empty.
    const bool gif = head.size() >= 6 && ::strncasecmp(head.c_str(), "GIF", 3) == 0 &&
                     (::strncasecmp(head.c_str() + 3, GIFVersionTexts[fv87a], 3) == 0 ||
                      ::strncasecmp(head.c_str() + 3, GIFVersionTexts[fv89a], 3) == 0);
    if (!gif)
        RaiseInvalidGraphicOperation(GIFMessage(gmUnknownVersion));
}
