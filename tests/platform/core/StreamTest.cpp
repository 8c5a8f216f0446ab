/*
 * Tests the stream layer: ReadBuffer and WriteBuffer gather or reject short transfers, and the
 * memory stream grows, seeks and copies. File streams report errors with the file name and the
 * system's reason, and the safe file writer writes a temporary file that replaces the target only
 * on commit. TTrickleStream and TFullStream give short reads and writes on top of a memory stream.
 * FileStreamTest gives each test an empty folder named after the process id and removes it
 * afterwards.
 */
#include "platform/core/Stream.h"

#include "platform/core/Exceptions.h"
#include "platform/core/TempFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <cstring>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Hands out at most one byte per Read, like a slow pipe: ReadBuffer must keep asking.
class TTrickleStream : public TMemoryStream {
public:
    int64_t Read(void* buffer, int64_t count) override {
        // A zero count stays zero, so a request for nothing is not turned into a one-byte read.
        return TMemoryStream::Read(buffer, count > 0 ? 1 : 0);
    }
};

// Accepts a fixed number of bytes, then writes nothing more.
class TFullStream : public TMemoryStream {
public:
    explicit TFullStream(int64_t room) : FRoom(room) {}
    int64_t Write(const void* buffer, int64_t count) override {
        // Once the room is used up every write returns 0, which WriteBuffer must treat as failure.
        const int64_t n = std::min(count, FRoom);
        FRoom -= n;
        return n > 0 ? TMemoryStream::Write(buffer, n) : 0;
    }

private:
    int64_t FRoom;
};

// ReadBuffer keeps calling Read until all 6 bytes arrive, one per call here.
TEST(Stream, ReadBufferGathersShortReads) {
    TTrickleStream stream;
    stream.WriteBuffer("abcdef", 6);
    stream.SetPosition(0);
    char text[6];
    stream.ReadBuffer(text, 6);
    EXPECT_EQ(std::string(text, 6), "abcdef");
}

TEST(Stream, ReadBufferPastTheEndFails) {
    TMemoryStream stream;
    stream.WriteBuffer("abc", 3);
    // Only 2 of the 3 bytes remain past position 1, so asking for 3 fails.
    stream.SetPosition(1);
    char text[3];
    try {
        stream.ReadBuffer(text, 3);
        ADD_FAILURE() << "no error";
    } catch (const EReadError& error) {
        EXPECT_EQ(error.Message(), "Stream read error");
    }
    EXPECT_THROW(stream.ReadByte(), EReadError);
}

TEST(Stream, WriteBufferThatCannotFinishFails) {
    TFullStream stream(2);
    try {
        // Two bytes fit, then the third is refused and WriteBuffer raises.
        stream.WriteBuffer("abc", 3);
        ADD_FAILURE() << "no error";
    } catch (const EWriteError& error) {
        EXPECT_EQ(error.Message(), "Stream write error");
    }
}

TEST(Stream, MemoryStreamGrowsSeeksAndCopies) {
    TMemoryStream stream;
    stream.SetPosition(4);
    stream.WriteByte(9);
    EXPECT_EQ(stream.Size(), 5);
    EXPECT_EQ(stream.Memory()[0], 0) << "the gap reads as zeros";
    // The stream is 5 bytes long, so 2 back from the end is position 3.
    EXPECT_EQ(stream.Seek(-2, soEnd), 3);
    TMemoryStream copy;
    // A count of 0 copies the whole source from its start, whatever its position: 5 bytes here
    // although the position was 3.
    EXPECT_EQ(copy.CopyFrom(stream, 0), 5);
    EXPECT_EQ(copy.Memory()[4], 9);
    stream.SetPosition(3);
    // Three bytes are asked for from position 3 of 5, but only 2 exist.
    EXPECT_THROW(copy.CopyFrom(stream, 3), EReadError);
}

TEST(Stream, LargeReadFromKeepsTheBytesAroundIt) {
    // Large reads have their pages mapped first; the pages they share with bytes already
    // written must keep those bytes.
    TMemoryStream source;
    std::vector<uint8_t> bytes(3 * 1024 * 1024 + 5);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7 + i / 4096);
    source.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    source.SetPosition(0);
    TMemoryStream stream;
    stream.WriteBuffer("abc", 3);
    // ReadFrom appends at the current position, 3, after the bytes already there.
    stream.ReadFrom(source, int64_t(bytes.size()));
    ASSERT_EQ(stream.Size(), int64_t(bytes.size()) + 3);
    EXPECT_EQ(std::memcmp(stream.Memory(), "abc", 3), 0);
    EXPECT_EQ(std::memcmp(stream.Memory() + 3, bytes.data(), bytes.size()), 0);
}

class FileStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        FFolder = std::filesystem::path(::testing::TempDir()) /
                  ("velcor-stream-" + std::to_string(::getpid()));
        std::filesystem::create_directories(FFolder);
    }
    void TearDown() override { std::filesystem::remove_all(FFolder); }
    std::string Read(const std::filesystem::path& path) {
        std::ifstream file(path, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    size_t FileCount() const {
        return size_t(std::distance(std::filesystem::directory_iterator(FFolder), {}));
    }
    std::filesystem::path FFolder;
};

// Each message quotes the path and adds the system's text for the error: a missing file, the
// folder itself, and a file in a folder that does not exist.
TEST_F(FileStreamTest, OpenAndCreateErrorsNameTheFileAndTheReason) {
    const std::string missing = (FFolder / "missing.bin").string();
    try {
        TFileStream stream(missing, fmOpenRead);
        ADD_FAILURE() << "no error";
    } catch (const EFOpenError& error) {
        EXPECT_EQ(error.Message(), "Cannot open file \"" + missing + "\". No such file or directory");
    }
    try {
        TFileStream stream(FFolder.string(), fmOpenRead);
        ADD_FAILURE() << "no error";
    } catch (const EFOpenError& error) {
        EXPECT_EQ(error.Message(), "Cannot open file \"" + FFolder.string() + "\". Is a directory");
    }
    const std::string nowhere = (FFolder / "no" / "file.bin").string();
    try {
        TFileStream stream(nowhere, fmCreate);
        ADD_FAILURE() << "no error";
    } catch (const EFCreateError& error) {
        EXPECT_EQ(error.Message(), "Cannot create file \"" + nowhere + "\". No such file or directory");
    }
}

TEST_F(FileStreamTest, WritesAndReadsBack) {
    const auto path = FFolder / "data.bin";
    {
        TFileStream stream(path, fmCreate);
        stream.WriteBuffer("hello", 5);
        EXPECT_EQ(stream.Size(), 5);
    }
    TFileStream stream(path, fmOpenRead);
    char text[5];
    stream.ReadBuffer(text, 5);
    EXPECT_EQ(std::string(text, 5), "hello");
    // Reading past the end of a file raises EReadError, as a memory stream does.
    EXPECT_THROW(stream.ReadByte(), EReadError);
}

TEST_F(FileStreamTest, SafeWriterReplacesOnlyOnCommit) {
    const auto path = FFolder / "target.bin";
    std::ofstream(path) << "old";
    {
        // The writer fills a temporary file beside the target; the target is touched only by
        // Commit.
        TSafeFileWriter writer(path);
        writer.Stream().WriteBuffer("new", 3);
        EXPECT_EQ(Read(path), "old") << "untouched until the commit";
        // Destroyed without a commit, as when an exception leaves the save.
    }
    EXPECT_EQ(Read(path), "old");
    EXPECT_EQ(FileCount(), 1u) << "the temporary file is gone";
    {
        TSafeFileWriter writer(path);
        writer.Stream().WriteBuffer("new", 3);
        writer.Commit();
    }
    EXPECT_EQ(Read(path), "new");
    EXPECT_EQ(FileCount(), 1u);
    // A writer whose folder does not exist fails as it is made, before any write.
    EXPECT_THROW(TSafeFileWriter((FFolder / "no" / "x").string()), EFCreateError);
}

TEST_F(FileStreamTest, WithoutReplaceTheCommitRefusesAFileThatAppeared) {
    const auto path = FFolder / "target.bin";
    // rmNoReplace makes the commit refuse to overwrite an existing target.
    TSafeFileWriter writer(path.string(), rmNoReplace);
    writer.Stream().WriteBuffer("mine", 4);
    // The target appears after the writer was made, so only the commit can find it.
    std::ofstream(path) << "theirs";  // another writer got there first
    try {
        writer.Commit();
        ADD_FAILURE() << "no error";
    } catch (const EFCreateError& error) {
        EXPECT_EQ(error.Message(), "Cannot create file \"" + path.string() + "\". File exists");
    }
    EXPECT_EQ(Read(path), "theirs");
    {
        TSafeFileWriter fresh((FFolder / "fresh.bin").string(), rmNoReplace);
        fresh.Stream().WriteBuffer("new", 3);
        fresh.Commit();
    }
    EXPECT_EQ(Read(FFolder / "fresh.bin"), "new");
}

TEST_F(FileStreamTest, WriteErrorsCarryTheSystemsReason) {
    // /dev/full fails every write with "No space left on device", as a full disk does.
    TFileStream stream("/dev/full", fmCreate);
    // Messages then name strip.dib rather than /dev/full.
    stream.NameInMessages("strip.dib");
    try {
        stream.WriteBuffer("abc", 3);
        ADD_FAILURE() << "no error";
    } catch (const EWriteError& error) {
        EXPECT_EQ(error.Message(),
                  "Cannot write file \"strip.dib\". " + std::string(std::strerror(ENOSPC)));
    }
}

TEST_F(FileStreamTest, TemporaryNamesStayWithinTheNameLimit) {
    const std::string folder = FFolder.string() + "/";
    EXPECT_EQ(TempFilePattern(folder + "walk.dib"), folder + "walk.dib.tmp-XXXXXX");
    const std::string longName(250, 'n');
    const std::string pattern = TempFilePattern(folder + longName);
    // The suffix .tmp-XXXXXX takes 11 characters, so a 250-character name is cut to 244 to keep
    // the whole name at 255.
    EXPECT_EQ(pattern, folder + std::string(244, 'n') + ".tmp-XXXXXX");
    // A writer of the longest name works, and its temporary file is gone afterwards.
    const std::string longest = folder + std::string(255, 'l');
    {
        TSafeFileWriter writer(longest);
        writer.Stream().WriteBuffer("x", 1);
        writer.Commit();
    }
    EXPECT_EQ(Read(longest), "x");
    EXPECT_EQ(FileCount(), 1u);
}

TEST_F(FileStreamTest, SafeWriterGivesTheTargetTheModeOfANewFile) {
    // The temporary file becomes the target, so it is made with 0666 less the umask, as a
    // file created directly would be (not the 0600 of mkstemp).
    for (const mode_t mask : {mode_t(022), mode_t(027), mode_t(0)}) {
        // The umask is process-wide, so it is put back right after the writer is done.
        const mode_t before = ::umask(mask);
        const auto path = FFolder / ("mode-" + std::to_string(mask));
        {
            TSafeFileWriter writer(path.string());
            writer.Stream().WriteBuffer("x", 1);
            writer.Commit();
        }
        ::umask(before);
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        // For umask 027 the file is 0640; for 0 it is 0666.
        EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask) << "umask " << std::oct << mask;
    }
}

TEST_F(FileStreamTest, TemporaryFilesGetNamesNotTaken) {
    const std::string pattern = TempFilePattern((FFolder / "sheet.png").string());
    std::set<std::string> names;
    // Each call replaces only the last six characters of the pattern, and 300 calls from one
    // pattern give 300 different files.
    for (int i = 0; i < 300; ++i) {
        std::string name = pattern;
        const int handle = CreateTempFile(name);
        ASSERT_GE(handle, 0) << std::strerror(errno);
        ::close(handle);
        EXPECT_EQ(name.substr(0, name.size() - 6), pattern.substr(0, pattern.size() - 6));
        EXPECT_NE(name, pattern);
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 300u);
    EXPECT_EQ(FileCount(), 300u);
    std::string plain = (FFolder / "no-pattern").string();
    errno = 0;
    // A name without the placeholder suffix is refused: -1 with errno EINVAL.
    EXPECT_EQ(CreateTempFile(plain), -1);
    EXPECT_EQ(errno, EINVAL);
}

TEST_F(FileStreamTest, RegisteredTemporaryFilesAreRemovedAtOnce) {
    // What a signal handler does: every file still being written goes.
    TSafeFileWriter writer((FFolder / "target.bin").string());
    writer.Stream().WriteBuffer("partial", 7);
    ASSERT_EQ(FileCount(), 1u);
    RemoveTempFilesNow();
    // The target never existed, so removing the writer's temporary file leaves the folder empty
    // while the writer is still alive.
    EXPECT_EQ(FileCount(), 0u);
}

} // namespace
