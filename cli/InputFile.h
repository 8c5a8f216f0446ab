#pragma once
// Reading an input of velcor-cli: a regular file, a pipe, a FIFO or a device, always as a
// stream, so that inputs without a size work, a FIFO without a writer fails after a short wait
// instead of hanging, and the first bytes are seen before anything large is read.
#include "platform/core/Stream.h"

#include <cstdint>
#include <string>

class TInputFile {
public:
    // Opens the input; EFOpenError naming it and the system's reason (a folder included).
    explicit TInputFile(const std::string& fileName);
    ~TInputFile();
    TInputFile(const TInputFile&) = delete;
    TInputFile& operator=(const TInputFile&) = delete;

    // The first count bytes, or fewer when the input is shorter; read once and kept.
    const std::string& Head(size_t count);
    // Appends the whole input, head included, to stream. An input of more than limit bytes
    // fails with EOutOfResources before more than limit bytes are held.
    void ReadAll(TMemoryStream& stream, int64_t limit);
    // A regular file's size; -1 for inputs without one (pipes, FIFOs, devices).
    int64_t Size() const { return FSize; }
    // The input from its first byte on, head included, count bytes at a time at most; fewer at
    // its end. Made for reading a regular file through a buffer instead of whole.
    int64_t Read(void* buffer, int64_t count);

    // How long a FIFO's first bytes are waited for.
    static constexpr int FIFOWriterWaitMs = 3000;

private:
    int64_t ReadSome(void* buffer, int64_t count);
    void WaitForWriter();

    std::string FFileName;
    int FHandle = -1;
    int64_t FSize = -1;  // a regular file's size; -1 for streams without one
    bool FWaitForWriter = false;
    std::string FHead;
    int64_t FGiven = 0;  // bytes Read has given
};

// A regular input file as a stream to read front to back (the GIF reader reads it through a
// buffer); its position is where reading has come to, and it does not move.
class TInputFileStream : public TStream {
public:
    explicit TInputFileStream(TInputFile& file) : FFile(file) {}
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    // Only the position reading has come to; moving elsewhere raises EReadError.
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return FFile.Size(); }

private:
    TInputFile& FFile;
    int64_t FPosition = 0;
};

// Fails with EInvalidGraphicOperation ("Unknown GIF version", as the GIF reader says) unless
// the head is a GIF signature ("GIF87a" or "GIF89a", letters in either case); an empty input
// says that it is empty.
void CheckGIFSignature(const std::string& head);
