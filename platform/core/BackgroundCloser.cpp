#include "platform/core/BackgroundCloser.h"

#include "platform/core/TempFiles.h"

#include <atomic>
#include <new>
#include <system_error>
#include <unistd.h>

namespace {

std::atomic<TBackgroundCloser*> Installed{nullptr};

// Handles queued or being closed at most; beyond it the caller closes its own. Queued
// handles count against the process's open-file limit, and a disk slower than the
// conversions would otherwise let them pile up.
constexpr int MaxPending = 64;

} // namespace

TBackgroundCloser::~TBackgroundCloser() {
    if (!FThread.joinable())
        return;
    {
        const std::lock_guard lock(FLock);
        FStop = true;
    }
    FQueued.notify_one();
    FThread.join();
}

void TBackgroundCloser::Close(int handle) {
    // The thread starts with the first handle: a second thread makes malloc and the rest of
    // the C library take their locks, which costs a batch that replaces nothing a few percent.
    if (!FThread.joinable()) {
        try {
            // Born with the cleanup signals blocked, so that they reach the program's own
            // threads, which hold them back while they make and register a temporary file.
            const TCleanupSignalsHeld held;
            FThread = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
            ::close(handle);  // no thread to be had: close it here, as without a closer
            return;
        }
    }
    bool queued = false;
    {
        const std::lock_guard lock(FLock);
        if (FPending < MaxPending) {
            try {
                FHandles.push_back(handle);
                ++FPending;
                queued = true;
            } catch (const std::bad_alloc&) {
            }
        }
    }
    if (!queued) {
        ::close(handle);
        return;
    }
    FQueued.notify_one();
}

void TBackgroundCloser::Run() {
    std::vector<int> closing;
    std::unique_lock lock(FLock);
    for (;;) {
        FQueued.wait(lock, [this] { return FStop || !FHandles.empty(); });
        if (FHandles.empty())
            return;  // stopped, and nothing is left
        closing.swap(FHandles);
        lock.unlock();
        for (const int handle : closing)
            ::close(handle);
        lock.lock();
        FPending -= int(closing.size());
        closing.clear();
    }
}

TBackgroundCloser* SetReplacedFileCloser(TBackgroundCloser* closer) {
    return Installed.exchange(closer);
}

TBackgroundCloser* ReplacedFileCloser() { return Installed.load(); }
