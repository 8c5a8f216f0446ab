#pragma once
// One thread that runs one job at a time for its owner: Start hands a job over, Wait blocks
// until it is done. Jobs must not throw (catch inside and hand the error back). The thread is
// made with the object and joined when it is destroyed, after the job in hand.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class TWorkerThread {
public:
    TWorkerThread();
    ~TWorkerThread();
    TWorkerThread(const TWorkerThread&) = delete;
    TWorkerThread& operator=(const TWorkerThread&) = delete;

    // Waits for the job before, then starts this one.
    void Start(std::function<void()> job);
    void Wait();

private:
    void Run();

    std::mutex FLock;
    std::condition_variable FChanged;
    std::function<void()> FJob;
    bool FBusy = false;
    bool FStop = false;
    std::thread FThread;  // last: started once the fields above are made
};

// Waits for a worker's job when it goes out of scope, so that a job never outlives what it
// works on, also when an exception leaves the scope.
class TWorkerWait {
public:
    explicit TWorkerWait(TWorkerThread& worker) : FWorker(worker) {}
    ~TWorkerWait() { FWorker.Wait(); }
    TWorkerWait(const TWorkerWait&) = delete;
    TWorkerWait& operator=(const TWorkerWait&) = delete;

private:
    TWorkerThread& FWorker;
};
