#include "platform/core/WorkerThread.h"

#include "platform/core/TempFiles.h"

TWorkerThread::TWorkerThread() {
    // Born with the cleanup signals blocked, so that they reach the program's own threads,
    // which hold them back while they make and register a temporary file.
    const TCleanupSignalsHeld held;
    FThread = std::thread([this] { Run(); });
}

TWorkerThread::~TWorkerThread() {
    {
        std::unique_lock lock(FLock);
        FChanged.wait(lock, [this] { return !FBusy; });
        FStop = true;
    }
    FChanged.notify_all();
    FThread.join();
}

void TWorkerThread::Start(std::function<void()> job) {
    std::unique_lock lock(FLock);
    FChanged.wait(lock, [this] { return !FBusy; });
    FJob = std::move(job);
    FBusy = true;
    FChanged.notify_all();
}

void TWorkerThread::Wait() {
    std::unique_lock lock(FLock);
    FChanged.wait(lock, [this] { return !FBusy; });
}

void TWorkerThread::Run() {
    std::unique_lock lock(FLock);
    for (;;) {
        FChanged.wait(lock, [this] { return FBusy || FStop; });
        if (!FBusy)
            return;
        lock.unlock();
        FJob();
        lock.lock();
        FJob = nullptr;
        FBusy = false;
        FChanged.notify_all();
    }
}
