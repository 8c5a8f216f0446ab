#pragma once
// TThreadedTimer: a timer whose waiting runs on a thread of its own. Each tick is handed to
// the user-interface thread through the Qt event loop, and the thread waits until that tick
// has been handled before it starts the next wait. So ticks never overlap, they keep coming
// while a modal dialog runs its own event loop, and a slow handler delays the next tick
// instead of piling ticks up.
//
// Stopping never waits for a tick: the thread waits for "handled or stopped", so stopping
// (also from inside OnTimer, or while a tick is still queued) wakes it, and it ends; a tick
// still queued from before is recognised as stale and dropped.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class TThreadedTimer {
public:
    TThreadedTimer();
    ~TThreadedTimer();
    TThreadedTimer(const TThreadedTimer&) = delete;
    TThreadedTimer& operator=(const TThreadedTimer&) = delete;

    // Milliseconds between the end of one tick and the next; read at the start of each wait.
    int Interval() const;
    void SetInterval(int milliseconds);
    bool Enabled() const { return FEnabled; }
    // Starting begins a wait of Interval; stopping ends the thread at once.
    void SetEnabled(bool enabled);
    // Starts the wait under way again with the current interval (nothing happens while a tick
    // is being handled: the next wait starts afresh anyway).
    void RestartWait();

    // Called on the user-interface thread for each tick, through the application's error
    // display. A tick that arrives while OnTimer is still running (a handler that stopped
    // and restarted the timer and then processes messages) waits until it has returned.
    std::function<void()> OnTimer;

    // For tests: true while a tick has been handed over and not yet handled.
    bool TickWaiting() const;

private:
    class TReceiver;
    void Start();
    void Stop();
    void ThreadLoop(uint64_t run);
    void Deliver(uint64_t run, uint64_t serial);

    std::unique_ptr<TReceiver> FReceiver;  // lives on the user-interface thread
    std::thread FThread;
    mutable std::mutex FMutex;
    std::condition_variable FWake;
    // Shared with the thread, guarded by FMutex.
    int FInterval = 1000;
    bool FStopping = false;
    uint64_t FRun = 0;          // one number per start; ticks of earlier runs are stale
    uint64_t FRestarts = 0;     // a change restarts the wait
    uint64_t FTickSerial = 0;   // the tick last handed over
    bool FTickWaiting = false;  // handed over and not yet handled
    // User-interface thread only.
    bool FEnabled = false;
    bool FInTick = false;
    bool FHasDeferred = false;
    uint64_t FDeferredRun = 0;
    uint64_t FDeferredSerial = 0;
};
