#include "platform/core/TempFiles.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

namespace {

// A fixed table: a signal handler may neither allocate nor lock. A process writes one file at
// a time (workers are processes of their own), so a few slots are plenty.
constexpr int SlotCount = 16;

enum TSlotState { ssFree, ssFilling, ssRegistered };

struct TSlot {
    std::atomic<int> State{ssFree};
    char Name[PATH_MAX] = {};
};

TSlot Slots[SlotCount];
void (*BeforeExit)(int) = nullptr;

void HandleSignal(int signal) {
    RemoveTempFilesNow();
    if (BeforeExit)
        BeforeExit(signal);
    // Ends the process the way the signal would have, for the caller's exit status.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// The longest name the folder holding fileName accepts (255 on the usual file systems).
size_t NameLimit(const std::string& fileName) {
    const size_t slash = fileName.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : fileName.substr(0, slash + 1);
    const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? size_t(limit) : 255;
}

// Random bits for temporary names; the clock stands in when the kernel's generator is not
// ready, since the names only have to be unlikely to collide.
uint64_t RandomBits() {
    uint64_t bits = 0;
    if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) == sizeof bits)
        return bits;
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    static std::atomic<uint64_t> calls{0};
    return (uint64_t(now.tv_nsec) ^ uint64_t(now.tv_sec) << 30 ^ uint64_t(::getpid()) << 40) +
           0x9E3779B97F4A7C15 * ++calls;
}

void FillRandomLetters(char* letters, size_t count) {
    static constexpr char Alphabet[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    uint64_t bits = RandomBits();
    for (size_t i = 0; i < count; ++i, bits /= 62)
        letters[i] = Alphabet[bits % 62];
}

} // namespace

std::string TempFilePattern(const std::string& fileName) {
    const size_t slash = fileName.find_last_of('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::string ending = std::string(TempFileSuffix) + "XXXXXX";
    const size_t limit = NameLimit(fileName);
    std::string name = fileName.substr(nameStart);
    if (name.size() + ending.size() > limit)
        name.resize(limit > ending.size() ? limit - ending.size() : 0);
    return fileName.substr(0, nameStart) + name + ending;
}

int CreateTempFile(std::string& pattern) {
    constexpr size_t RandomCount = 6;
    if (pattern.size() < RandomCount ||
        pattern.compare(pattern.size() - RandomCount, RandomCount, "XXXXXX") != 0) {
        errno = EINVAL;
        return -1;
    }
    char* const letters = pattern.data() + pattern.size() - RandomCount;
    // 62^6 names: a taken one is rare, a hundred in a row means something else is wrong.
    for (int attempt = 0; attempt < 100; ++attempt) {
        FillRandomLetters(letters, RandomCount);
        const int handle =
            ::open(pattern.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (handle >= 0 || errno != EEXIST)
            return handle;
    }
    errno = EEXIST;
    return -1;
}

int RegisterTempFile(const std::string& name) {
    if (name.size() >= PATH_MAX)
        return -1;
    for (int slot = 0; slot < SlotCount; ++slot) {
        int expected = ssFree;
        if (!Slots[slot].State.compare_exchange_strong(expected, ssFilling))
            continue;
        std::memcpy(Slots[slot].Name, name.c_str(), name.size() + 1);
        Slots[slot].State.store(ssRegistered);  // only now may a handler read the name
        return slot;
    }
    return -1;
}

void UnregisterTempFile(int slot) {
    if (slot >= 0 && slot < SlotCount)
        Slots[slot].State.store(ssFree);
}

TCleanupSignalsHeld::TCleanupSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&held, signal);
    ::pthread_sigmask(SIG_BLOCK, &held, &FBefore);
}

TCleanupSignalsHeld::~TCleanupSignalsHeld() {
    ::pthread_sigmask(SIG_SETMASK, &FBefore, nullptr);
}

void RemoveTempFilesNow() {
    for (TSlot& slot : Slots)
        if (slot.State.load() == ssRegistered)
            ::unlink(slot.Name);
}

void RemoveTempFilesOnSignals(void (*beforeExit)(int signal)) {
    BeforeExit = beforeExit;
    struct sigaction action {};
    action.sa_handler = HandleSignal;
    sigemptyset(&action.sa_mask);
    // One handler at a time: a second signal waits until the first has cleaned up.
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&action.sa_mask, signal);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}
