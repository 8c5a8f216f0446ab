#include "platform/core/BackgroundCloser.h"

#include "platform/core/Stream.h"
#include "platform/core/WorkerThread.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

size_t OpenHandleCount() {
    return size_t(std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}));
}

// Names of the files this process holds that are no longer in any folder.
std::vector<std::string> DeletedFilesHeld() {
    std::vector<std::string> held;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (!error && target.ends_with(" (deleted)"))
            held.push_back(target);
    }
    return held;
}

std::string Read(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The signals each thread of this process other than the calling one holds back, from the
// kernel's view of them ("SigBlk", in hexadecimal).
std::vector<uint64_t> OtherThreadsBlockedSignals() {
    std::vector<uint64_t> blocked;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        if (task.path().filename() == std::to_string(::gettid()))
            continue;
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("SigBlk:"))
                blocked.push_back(std::stoull(line.substr(7), nullptr, 16));
    }
    return blocked;
}

// A process-wide signal goes to a thread that does not block it. The cleanup signals must
// reach a thread that can hold them back while it makes and registers a temporary file, so
// helper threads never take them, whatever the creating thread's mask was.
TEST(BackgroundCloser, HelperThreadsLeaveTheCleanupSignalsToTheProgram) {
    uint64_t cleanup = 0;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        cleanup |= uint64_t(1) << (signal - 1);
    {
        TBackgroundCloser closer;
        closer.Close(::open("/dev/null", O_RDONLY | O_CLOEXEC));  // starts its thread
        TWorkerThread worker;
        const std::vector<uint64_t> blocked = OtherThreadsBlockedSignals();
        ASSERT_EQ(blocked.size(), 2u);
        for (const uint64_t mask : blocked)
            EXPECT_EQ(mask & cleanup, cleanup) << std::hex << mask;
    }
    sigset_t now;
    ::pthread_sigmask(SIG_BLOCK, nullptr, &now);
    EXPECT_FALSE(sigismember(&now, SIGINT)) << "the creating thread's mask is as it was";
}

TEST(BackgroundCloser, EveryHandleIsClosedByTheEnd) {
    // Far more than it keeps waiting at once: the rest are closed by the caller.
    const size_t before = OpenHandleCount();
    {
        TBackgroundCloser closer;
        for (int i = 0; i < 500; ++i) {
            const int handle = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            ASSERT_GE(handle, 0);
            closer.Close(handle);
        }
    }
    EXPECT_EQ(OpenHandleCount(), before);
}

// The safe file writer with a closer installed, in a folder of the test's own.
class ReplacedFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        FFolder = std::filesystem::path(::testing::TempDir()) /
                  ("velcor-closer-" + std::to_string(::getpid()));
        std::filesystem::create_directories(FFolder);
    }
    void TearDown() override { std::filesystem::remove_all(FFolder); }
    std::filesystem::path FFolder;
};

TEST_F(ReplacedFilesTest, ReplacedFilesGoThroughTheInstalledCloser) {
    const auto target = FFolder / "sheet.dib";
    std::ofstream(target) << "old";
    const size_t before = OpenHandleCount();
    {
        TBackgroundCloser closer;
        const TReplacedFileCloserScope scope(closer);
        EXPECT_EQ(ReplacedFileCloser(), &closer);
        for (const char* text : {"first", "second"}) {
            TSafeFileWriter writer(target.string());
            writer.Stream().WriteBuffer(text, int64_t(std::string(text).size()));
            writer.Commit();
            EXPECT_EQ(Read(target), text);
        }
    }
    EXPECT_EQ(ReplacedFileCloser(), nullptr);
    EXPECT_EQ(OpenHandleCount(), before);
    EXPECT_TRUE(DeletedFilesHeld().empty());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(FFolder), {}), 1)
        << "no temporary file is left";
}

TEST_F(ReplacedFilesTest, ANewFileNeedsNoThread) {
    // Writing a file where none was has nothing to hand over, so a batch of new files runs
    // on one thread.
    TBackgroundCloser closer;
    const TReplacedFileCloserScope scope(closer);
    TSafeFileWriter writer((FFolder / "fresh.dib").string());
    writer.Stream().WriteBuffer("x", 1);
    writer.Commit();
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("/proc/self/task"), {}), 1);
}

} // namespace
