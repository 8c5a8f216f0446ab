#include "platform/ui/ThreadedTimer.h"

#include "platform/ui/Application.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <chrono>

namespace {

const QEvent::Type TickEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

class TTickEvent : public QEvent {
public:
    TTickEvent(uint64_t run, uint64_t serial) : QEvent(TickEventType), Run(run), Serial(serial) {}
    const uint64_t Run;
    const uint64_t Serial;
};

}  // namespace

// Receives the posted ticks on the user-interface thread. Freeing it drops ticks still queued.
class TThreadedTimer::TReceiver : public QObject {
public:
    explicit TReceiver(TThreadedTimer& timer) : FTimer(timer) {}

protected:
    void customEvent(QEvent* event) override {
        if (event->type() != TickEventType)
            return;
        const auto* tick = static_cast<TTickEvent*>(event);
        FTimer.Deliver(tick->Run, tick->Serial);
    }

private:
    TThreadedTimer& FTimer;
};

TThreadedTimer::TThreadedTimer() : FReceiver(std::make_unique<TReceiver>(*this)) {}

TThreadedTimer::~TThreadedTimer() { Stop(); }

int TThreadedTimer::Interval() const {
    std::lock_guard lock(FMutex);
    return FInterval;
}

void TThreadedTimer::SetInterval(int milliseconds) {
    std::lock_guard lock(FMutex);
    FInterval = milliseconds > 0 ? milliseconds : 0;
}

void TThreadedTimer::SetEnabled(bool enabled) {
    if (enabled == FEnabled)
        return;
    if (enabled)
        Start();
    else
        Stop();
}

void TThreadedTimer::RestartWait() {
    std::lock_guard lock(FMutex);
    ++FRestarts;
    FWake.notify_all();
}

bool TThreadedTimer::TickWaiting() const {
    std::lock_guard lock(FMutex);
    return FTickWaiting;
}

void TThreadedTimer::Start() {
    uint64_t run = 0;
    {
        std::lock_guard lock(FMutex);
        FStopping = false;
        FTickWaiting = false;
        run = ++FRun;
    }
    FEnabled = true;
    FThread = std::thread([this, run] { ThreadLoop(run); });
}

void TThreadedTimer::Stop() {
    {
        std::lock_guard lock(FMutex);
        FStopping = true;
        FTickWaiting = false;
        ++FRun;  // whatever tick is still queued is stale from now on
    }
    FWake.notify_all();
    // The thread only ever waits on FWake, which FStopping ends, so joining cannot block on
    // the user-interface thread.
    if (FThread.joinable())
        FThread.join();
    FEnabled = false;
    FHasDeferred = false;
}

void TThreadedTimer::ThreadLoop(uint64_t run) {
    std::unique_lock lock(FMutex);
    while (!FStopping) {
        const uint64_t restarts = FRestarts;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(FInterval);
        if (FWake.wait_until(lock, deadline,
                             [&] { return FStopping || FRestarts != restarts; }))
            continue;  // stopped, or the wait starts again
        FTickWaiting = true;
        const uint64_t serial = ++FTickSerial;
        // Posting only queues the event; it never waits for the user-interface thread.
        QCoreApplication::postEvent(FReceiver.get(), new TTickEvent(run, serial));
        FWake.wait(lock, [&] { return FStopping || !FTickWaiting; });
    }
}

void TThreadedTimer::Deliver(uint64_t run, uint64_t serial) {
    {
        std::lock_guard lock(FMutex);
        if (run != FRun || serial != FTickSerial || !FTickWaiting)
            return;  // stale: the timer was stopped or restarted since this tick was posted
    }
    if (FInTick) {
        // A handler still running (inside its own message processing) must finish first.
        FHasDeferred = true;
        FDeferredRun = run;
        FDeferredSerial = serial;
        return;
    }
    FInTick = true;
    if (Application != nullptr) {
        Application->RunHandler(OnTimer);
    } else if (OnTimer) {
        try {
            OnTimer();
        } catch (...) {
            // Without an application there is no error display; the tick is over.
        }
    }
    FInTick = false;
    {
        std::lock_guard lock(FMutex);
        if (run == FRun && serial == FTickSerial) {
            FTickWaiting = false;
            FWake.notify_all();
        }
    }
    if (FHasDeferred) {
        FHasDeferred = false;
        QCoreApplication::postEvent(FReceiver.get(), new TTickEvent(FDeferredRun, FDeferredSerial));
    }
}
