/*
 * Implements the byte streams and the safe file writer. TStream's exact-count ReadBuffer and
 * WriteBuffer loop over the subclasses' partial Read and Write, and the size, copy and
 * little-endian helpers build on them. TMemoryStream keeps a block grown with realloc or borrowed
 * through SetPointer, and zeroes every byte it exposes beyond what was written. TFileStream wraps
 * a POSIX descriptor. TSafeFileWriter creates and registers a temporary file with signals held,
 * writes through a TFileStream, and on Commit closes it and renames or links it over the target,
 * otherwise removing it.
 */
#include "platform/core/Stream.h"

#include "platform/core/BackgroundCloser.h"
#include "platform/core/ByteOrder.h"

#include "platform/core/Exceptions.h"
#include "platform/core/MemoryPages.h"
#include "platform/core/TempFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// Measures by seeking to the end and back, so a stream at 10 of 40 bytes returns 40 and stays at
// 10.
int64_t TStream::Size() {
    const int64_t position = Seek(0, soCurrent);
    const int64_t size = Seek(0, soEnd);
    Seek(position, soBeginning);
    return size;
}

void TStream::SetSize(int64_t) { RaiseWriteError(); }

void TStream::ReadBuffer(void* buffer, int64_t count) {
    auto* bytes = static_cast<uint8_t*>(buffer);
    while (count > 0) {
        const int64_t got = Read(bytes, count);
        // A zero Read means the source ended early and a negative one failed; either raises
        // instead of looping forever.
        if (got <= 0)
            RaiseReadError();
        bytes += got;
        count -= got;
    }
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    while (count > 0) {
        // Write may take fewer bytes than asked, so the rest is offered again; a zero return, as
        // from a full borrowed block, becomes EWriteError.
        const int64_t put = Write(bytes, count);
        if (put <= 0)
            RaiseWriteError();
        bytes += put;
        count -= put;
    }
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
    // Count 0 rewinds the source first, so a source left at 30 of 100 bytes still copies all 100.
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    if (auto* memory = dynamic_cast<TMemoryStream*>(&source)) {
        // Straight from the source's memory: no intermediate buffer.
        const int64_t position = memory->Position();
        // The whole count is checked up front, so a short source raises before anything is
        // written.
        if (count > memory->Size() - position)
            RaiseReadError();
        WriteBuffer(memory->Memory() + position, count);
        // Advances the source as a Read would, so later reads continue after the copied bytes.
        memory->SetPosition(position + count);
        return count;
    }
    if (auto* memory = dynamic_cast<TMemoryStream*>(this)) {
        memory->ReadFrom(source, count);
        return count;
    }
    // Other pairs go through a buffer of at most 64 KiB, smaller for smaller copies: 100 bytes use
    // a 100-byte buffer, 200000 bytes take four chunks.
    constexpr int64_t chunk = 1 << 16;
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min(count, chunk)));
    int64_t left = count;
    while (left > 0) {
        const int64_t n = std::min(left, chunk);
        source.ReadBuffer(buffer.data(), n);
        WriteBuffer(buffer.data(), n);
        left -= n;
    }
    return count;
}

uint8_t TStream::ReadByte() {
    uint8_t value = 0;
    ReadBuffer(&value, 1);
    return value;
}

uint32_t TStream::ReadDWord() {
    uint8_t bytes[4];
    ReadBuffer(bytes, sizeof bytes);
    return LoadLE32(bytes);
}

void TStream::WriteWord(uint16_t value) {
    uint8_t bytes[2];
    StoreLE16(bytes, value);
    WriteBuffer(bytes, sizeof bytes);
}

void TStream::WriteDWord(uint32_t value) {
    uint8_t bytes[4];
    StoreLE32(bytes, value);
    WriteBuffer(bytes, sizeof bytes);
}

// ---- TMemoryStream ----

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
    // Reading at or past the end, including a position Seek left beyond it, returns 0, which
    // ReadBuffer turns into EReadError.
    if (count <= 0 || FPosition >= FSize)
        return 0;
    const int64_t n = std::min(count, FSize - FPosition);
    std::memcpy(buffer, FMemory + FPosition, static_cast<size_t>(n));
    FPosition += n;
    return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
    if (count <= 0)
        return 0;
    const int64_t end = FPosition + count;
    if (end > FSize) {
        // Borrowed memory cannot grow; returning 0 makes WriteBuffer raise EWriteError.
        if (FExternal)
            return 0;
        // Reserve grows only the capacity; FSize moves to the end of the write once the block is
        // big enough.
        Reserve(end);
        if (FPosition > FSize)  // a gap left by seeking past the end reads as zeros
            std::memset(FMemory + FSize, 0, static_cast<size_t>(FPosition - FSize));
        FSize = end;
    }
    std::memcpy(FMemory + FPosition, buffer, static_cast<size_t>(count));
    FPosition = end;
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
    switch (origin) {
    case soBeginning: FPosition = offset; break;
    case soCurrent: FPosition += offset; break;
    case soEnd: FPosition = FSize + offset; break;
    }
    // Positions past the end are kept and show as a zeroed gap on the next write; with 10 bytes,
    // Seek(-20, soEnd) gives 0 and Seek(5, soEnd) gives 15.
    if (FPosition < 0)
        FPosition = 0;
    return FPosition;
}

void TMemoryStream::SetSize(int64_t newSize) {
    if (newSize < 0)
        newSize = 0;
    if (FExternal) {
        if (newSize > FSize)
            RaiseWriteError();
    } else {
        Reserve(newSize);
        // New bytes from realloc are uncleared, so they are zeroed before they become visible.
        if (newSize > FSize)
            std::memset(FMemory + FSize, 0, static_cast<size_t>(newSize - FSize));
    }
    FSize = newSize;
    if (FPosition > FSize)
        FPosition = FSize;
}

void TMemoryStream::Reserve(int64_t capacity) {
    if (capacity <= FCapacity)
        return;
    // Grow geometrically so that many small writes stay linear overall.
    const int64_t grown = std::max<int64_t>(capacity, FCapacity * 3 / 2);
    // Capacity 1000 asked for 1001 grows to 1500, asked for 4000 grows to 4000; a failed realloc
    // leaves the old block owned and unchanged.
    auto* block = static_cast<uint8_t*>(std::realloc(FOwned.get(), static_cast<size_t>(grown)));
    if (block == nullptr)
        RaiseOutOfMemory();
    (void)FOwned.release();
    FOwned.reset(block);
    FCapacity = grown;
    FMemory = block;
}

void TMemoryStream::ShrinkToFit() {
    // Borrowed blocks are not ours to realloc, and an empty stream keeps its block because realloc
    // to zero bytes may free it or return null.
    if (FExternal || FCapacity <= FSize || FSize == 0)
        return;
    auto* block = static_cast<uint8_t*>(std::realloc(FOwned.get(), static_cast<size_t>(FSize)));
    if (block == nullptr)
        return;  // the larger block stays
    (void)FOwned.release();
    FOwned.reset(block);
    FCapacity = FSize;
    FMemory = block;
}

void TMemoryStream::ReadFrom(TStream& source, int64_t count) {
    if (count <= 0)
        return;
    // Borrowed memory must already hold all count bytes from the position.
    if (FExternal) {
        if (count > FSize - FPosition)
            RaiseWriteError();
    } else {
        Reserve(FPosition + count);
        if (FPosition > FSize)  // a gap left by seeking past the end reads as zeros
            std::memset(FMemory + FSize, 0, static_cast<size_t>(FPosition - FSize));
    }
    MapPagesForWriting(FMemory + FPosition, size_t(count));
    source.ReadBuffer(FMemory + FPosition, count);
    FPosition += count;
    // The size only grows: reading into the middle leaves a longer tail in place.
    FSize = std::max(FSize, FPosition);
}

void TMemoryStream::Clear() {
    // An owned block is freed, a borrowed one only forgotten; afterwards the stream may grow its
    // own block again.
    FOwned.reset();
    FCapacity = 0;
    FMemory = nullptr;
    FSize = 0;
    FPosition = 0;
    FExternal = false;
}

void TMemoryStream::SetPointer(uint8_t* memory, int64_t size) {
    FOwned.reset();
    FCapacity = 0;
    FMemory = memory;
    // A null pointer gives an empty stream that is not borrowed, so later writes grow an owned
    // block.
    FSize = memory ? size : 0;
    FPosition = 0;
    FExternal = memory != nullptr;
}

void TMemoryStream::LoadFromStream(TStream& source) {
    source.SetPosition(0);
    const int64_t count = source.Size();
    // SetSize brings the block to the source's size so one ReadBuffer fills it; a borrowed block
    // that is too small raises EWriteError.
    SetSize(count);
    if (count > 0)
        source.ReadBuffer(FMemory, count);
    FPosition = 0;
}

void TMemoryStream::SaveToStream(TStream& destination) {
    if (FSize > 0)
        destination.WriteBuffer(FMemory, FSize);
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
    TFileStream file(fileName, fmOpenRead);
    LoadFromStream(file);
}

void TMemoryStream::SaveToFile(const std::string& fileName) {
    TFileStream file(fileName, fmCreate);
    SaveToStream(file);
}

// ---- TFileStream ----

TFileStream::TFileStream(const std::string& fileName, TFileMode mode)
    : FFileName(fileName), FShownName(fileName) {
    if (mode == fmOpenRead) {
        FHandle = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
        if (FHandle < 0)
            RaiseFileOpenError(fileName, errno);
        struct stat info {};
        // Opening a folder for reading succeeds, so that case is turned into an EISDIR open error.
        if (::fstat(FHandle, &info) == 0 && S_ISDIR(info.st_mode)) {
            ::close(FHandle);
            RaiseFileOpenError(fileName, EISDIR);
        }
        // Other readers may share the file; a writer holding an exclusive lock keeps us out.
        if (::flock(FHandle, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            // errno is saved before close can change it; any flock failure other than a held
            // exclusive lock is ignored and the file opens unlocked.
            const int error = errno;
            ::close(FHandle);
            RaiseFileOpenError(fileName, error);
        }
    } else {
        FHandle = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (FHandle < 0)
            RaiseFileCreateError(fileName, errno);
    }
}

// The stream takes over the handle; Close or the destructor closes it.
TFileStream::TFileStream(int handle, const std::string& fileName)
    : FFileName(fileName), FShownName(fileName), FHandle(handle) {}

TFileStream::~TFileStream() {
    if (FHandle >= 0)
        ::close(FHandle);
}

int TFileStream::Close() {
    if (FHandle < 0)
        return 0;
    const int result = ::close(FHandle);
    // The handle is marked closed whatever close reported, so the destructor never closes it
    // again; an interrupted close counts as success.
    FHandle = -1;
    return result == 0 || errno == EINTR ? 0 : errno;
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
    if (count <= 0)
        return 0;
    for (;;) {
        // Only interrupted reads are retried; any other failure returns 0, which ReadBuffer
        // reports as EReadError.
        const ssize_t n = ::read(FHandle, buffer, static_cast<size_t>(count));
        if (n >= 0)
            return n;
        if (errno != EINTR)
            return 0;
    }
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
    if (count <= 0)
        return 0;
    for (;;) {
        const ssize_t n = ::write(FHandle, buffer, static_cast<size_t>(count));
        if (n >= 0)
            return n;
        // Errors are raised under FShownName, so a temporary file is reported under its target's
        // name.
        if (errno != EINTR)
            RaiseFileWriteError(FShownName, errno);
    }
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
    const int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
    const off_t position = ::lseek(FHandle, offset, whence);
    // A refused seek, such as one before the start, leaves the offset and returns the current
    // position.
    return position < 0 ? ::lseek(FHandle, 0, SEEK_CUR) : position;
}

void TFileStream::SetSize(int64_t newSize) {
    if (::ftruncate(FHandle, newSize) != 0)
        RaiseWriteError();
    // ftruncate does not move the offset, so a position beyond the new end is pulled back to it.
    if (Position() > newSize)
        SetPosition(newSize);
}

// ---- TSafeFileWriter ----

TSafeFileWriter::TSafeFileWriter(const std::string& fileName, TReplaceMode mode)
    : FFileName(fileName), FMode(mode) {
    // CreateTempFile fills the pattern's X's in place, so pattern holds the real name afterwards.
    std::string pattern = TempFilePattern(fileName);
    int handle = -1;
    {
        // A signal between making the file and registering it would leave the file behind.
        const TCleanupSignalsHeld held;
        handle = CreateTempFile(pattern);
        if (handle < 0)
            RaiseFileCreateError(fileName, errno);
        FTempName = pattern;
        // A slot of -1, when all are taken, still works; only signal cleanup is lost for this
        // file.
        FTempSlot = RegisterTempFile(FTempName);
    }
    // If the stream cannot be made, the file is closed, removed and unregistered before the error
    // goes on.
    try {
        FStream = std::make_unique<TFileStream>(handle, FTempName);
    } catch (...) {
        ::close(handle);
        ::unlink(FTempName.c_str());
        UnregisterTempFile(FTempSlot);
        throw;
    }
    FStream->NameInMessages(FFileName);
}

TSafeFileWriter::~TSafeFileWriter() {
    // The handle is closed before unlinking; after a commit the temporary name no longer exists,
    // so nothing is removed.
    FStream.reset();
    if (!FCommitted)
        ::unlink(FTempName.c_str());
    // Unregistered only after the unlink, so a signal in between still removes the file.
    UnregisterTempFile(FTempSlot);
}

void TSafeFileWriter::Reserve(int64_t size) {
    // fallocate with mode 0 also extends the file to size; unsupported file systems and
    // interrupted calls are ignored, and the file grows as written.
    if (size <= 0 || ::fallocate(FStream->Handle(), 0, 0, size) == 0)
        return;
    if (errno != EOPNOTSUPP && errno != ENOSYS && errno != EINTR)
        RaiseFileCreateError(FFileName, errno);
}

void TSafeFileWriter::Commit() {
    // No forced flush to disk: the rename alone replaces the target in one step, so a failing
    // or killed process never leaves a half-written file, and a forced flush would cost tens
    // of milliseconds per file in batch conversions.
    // A delayed write error (network file systems report one here) fails the commit.
    const int error = FStream->Close();
    // The stream is gone before any error is raised, leaving the destructor only a closed
    // temporary file to unlink.
    FStream.reset();
    if (error != 0)
        RaiseFileWriteError(FFileName, error);
    MoveIntoPlace();
    // Set only after a successful move; on any earlier failure the destructor removes the
    // temporary file.
    FCommitted = true;
}

void TSafeFileWriter::ReplaceTarget() {
    // With a closer installed, a handle on the file being replaced keeps it alive past the
    // rename, so that its space is freed when the closer closes the handle, not here.
    TBackgroundCloser* const closer = ReplacedFileCloser();
    // Opened before the rename so the handle still refers to the old file; -1 when there is no
    // closer or no target.
    const int replaced =
        closer ? ::open(FFileName.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC) : -1;
    if (::rename(FTempName.c_str(), FFileName.c_str()) != 0) {
        const int error = errno;
        if (replaced >= 0)
            ::close(replaced);
        RaiseFileCreateError(FFileName, error);
    }
    if (replaced >= 0)
        closer->Close(replaced);
}

void TSafeFileWriter::MoveIntoPlace() {
    if (FMode == rmReplace) {
        ReplaceTarget();
        return;
    }
    // RENAME_NOREPLACE refuses an existing target with EEXIST.
    if (::renameat2(AT_FDCWD, FTempName.c_str(), AT_FDCWD, FFileName.c_str(),
                    RENAME_NOREPLACE) == 0)
        return;
    // These three errors mean the flag or call is unsupported; any other, EEXIST included, fails
    // the commit.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        RaiseFileCreateError(FFileName, errno);
    // A file system without the flag: a hard link also fails when the name is taken.
    if (::link(FTempName.c_str(), FFileName.c_str()) != 0)
        RaiseFileCreateError(FFileName, errno);
    ::unlink(FTempName.c_str());
}
