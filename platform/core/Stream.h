#pragma once
// Byte streams: the abstract TStream, an in-memory stream and a file stream.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
public:
    virtual ~TStream() = default;

    // Reads up to count bytes; returns how many were read (0 at the end).
    virtual int64_t Read(void* buffer, int64_t count) = 0;
    // Writes up to count bytes; returns how many were written.
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    // Moves the position; returns the new position.
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;

    virtual int64_t Size();
    virtual void SetSize(int64_t newSize);
    int64_t Position() { return Seek(0, soCurrent); }
    void SetPosition(int64_t position) { Seek(position, soBeginning); }

    // Read or write exactly count bytes, or fail with EReadError / EWriteError.
    void ReadBuffer(void* buffer, int64_t count);
    void WriteBuffer(const void* buffer, int64_t count);
    // Copies count bytes from source at its position; count 0 copies all of source from its start.
    int64_t CopyFrom(TStream& source, int64_t count);

    // Little helpers for the fixed-size fields of file formats (little-endian).
    uint8_t ReadByte();
    uint32_t ReadDWord();
    void WriteByte(uint8_t value) { WriteBuffer(&value, 1); }
    void WriteWord(uint16_t value);
    void WriteDWord(uint32_t value);
};

// A stream over a block of memory. TMemoryStream owns and grows its block; a subclass may
// point the stream at memory it does not own with SetPointer (then the stream cannot grow).
class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    TMemoryStream(const TMemoryStream&) = delete;
    TMemoryStream& operator=(const TMemoryStream&) = delete;

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return FSize; }
    void SetSize(int64_t newSize) override;

    void Clear();
    // Gives back the memory grown beyond the stream's size.
    void ShrinkToFit();
    // Reads count bytes from source into the stream at its position, growing the block once
    // (no intermediate buffer); raises EReadError when the source has fewer.
    void ReadFrom(TStream& source, int64_t count);
    uint8_t* Memory() { return FMemory; }
    const uint8_t* Memory() const { return FMemory; }
    void LoadFromStream(TStream& source);
    void SaveToStream(TStream& destination);
    void LoadFromFile(const std::string& fileName);
    void SaveToFile(const std::string& fileName);

protected:
    // Uses external memory of the given size; nothing is copied or owned.
    void SetPointer(uint8_t* memory, int64_t size);

private:
    void Reserve(int64_t capacity);

    struct TFreeBlock {
        void operator()(uint8_t* block) const { std::free(block); }
    };
    // Grown with realloc: large blocks move without copying, and new bytes are not cleared
    // (the stream zeroes what it exposes).
    std::unique_ptr<uint8_t, TFreeBlock> FOwned;
    int64_t FCapacity = 0;
    uint8_t* FMemory = nullptr;
    int64_t FSize = 0;
    int64_t FPosition = 0;
    bool FExternal = false;
};

// A memory stream over bytes it does not own; they must outlive it, and it cannot grow.
class TBorrowedMemoryStream : public TMemoryStream {
public:
    TBorrowedMemoryStream(uint8_t* memory, int64_t size) { SetPointer(memory, size); }
};

enum TFileMode {
    fmOpenRead,  // read only; other readers allowed, writers denied
    fmCreate,    // create or truncate for writing
};

class TFileStream : public TStream {
public:
    // Raises EFOpenError or EFCreateError naming the file and the system's reason.
    TFileStream(const std::string& fileName, TFileMode mode);
    // Takes over a handle already open for writing the named file.
    TFileStream(int handle, const std::string& fileName);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    int64_t Read(void* buffer, int64_t count) override;
    // A write the system refuses (a full disk, a file too large) raises EWriteError with the
    // system's reason, under the name given to NameInMessages (the file's own by default).
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    void SetSize(int64_t newSize) override;
    const std::string& FileName() const { return FFileName; }
    int Handle() const { return FHandle; }
    void NameInMessages(const std::string& name) { FShownName = name; }
    // Closes the file now; returns 0 or the system's error (a write it could not finish).
    int Close();

private:
    std::string FFileName;
    std::string FShownName;
    int FHandle = -1;
};

enum TReplaceMode {
    rmReplace,    // the commit replaces a file of that name
    rmNoReplace,  // the commit fails with EFCreateError ("File exists") when one is there
};

// Writes a file safely: the data goes to a temporary file in the same folder (named by
// TempFilePattern: "NAME.tmp-XXXXXX"), which takes the target's place only when everything
// was written. On any failure, and on SIGINT, SIGTERM or SIGHUP once RemoveTempFilesOnSignals
// is installed, the temporary file is removed and an existing target stays as it was. A
// replaced file is let go through the installed TBackgroundCloser, if any.
class TSafeFileWriter {
public:
    // EFCreateError on failure.
    explicit TSafeFileWriter(const std::string& fileName, TReplaceMode mode = rmReplace);
    ~TSafeFileWriter();                                      // removes the temp file unless committed
    TSafeFileWriter(const TSafeFileWriter&) = delete;
    TSafeFileWriter& operator=(const TSafeFileWriter&) = delete;

    TStream& Stream() { return *FStream; }
    // Announces the file's final size, so that the file system places it in one go (replacing
    // a file by renaming then costs no extra work) and a full disk shows before anything is
    // written. Ignored where the file system cannot do it; EFCreateError otherwise.
    void Reserve(int64_t size);
    // Closes the file and moves it into place in one step. Without rmReplace the step itself
    // refuses an existing target, so two writers racing for one name cannot both succeed.
    // EFCreateError / EWriteError.
    void Commit();

private:
    void MoveIntoPlace();
    void ReplaceTarget();

    std::string FFileName;
    TReplaceMode FMode;
    std::string FTempName;
    int FTempSlot = -1;
    std::unique_ptr<TFileStream> FStream;
    bool FCommitted = false;
};
