#include "platform/core/TempFiles.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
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
