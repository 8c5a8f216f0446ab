#pragma once
// Closes file handles on a thread of its own. Closing the last handle of a file that was
// replaced frees the file's space, and some file systems make the closing thread wait for
// that (ext4 without a journal but with online discard sends the discard to the disk and
// waits for it); a program that writes file after file hands that wait to this thread.
//
// While one is installed (SetReplacedFileCloser), TSafeFileWriter gives it the handle of each
// file it replaces. Only a process that will not fork should install one: a child would
// inherit handles still queued and no thread to close them.
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

class TBackgroundCloser {
public:
    TBackgroundCloser() = default;
    // Closes what is still queued, then ends the thread.
    ~TBackgroundCloser();
    TBackgroundCloser(const TBackgroundCloser&) = delete;
    TBackgroundCloser& operator=(const TBackgroundCloser&) = delete;

    // Queues the handle (the thread starts with the first one); closes it at once instead
    // when many are still waiting. Called from one thread.
    void Close(int handle);

private:
    void Run();

    std::mutex FLock;
    std::condition_variable FQueued;
    std::vector<int> FHandles;  // queued
    int FPending = 0;           // queued or being closed
    bool FStop = false;
    std::thread FThread;
};

// The closer TSafeFileWriter hands replaced files to (null, the default: it closes them
// itself). Returns the one installed before.
TBackgroundCloser* SetReplacedFileCloser(TBackgroundCloser* closer);
TBackgroundCloser* ReplacedFileCloser();

// Installs a closer for as long as it lives, and the one before again afterwards.
class TReplacedFileCloserScope {
public:
    explicit TReplacedFileCloserScope(TBackgroundCloser& closer)
        : FBefore(SetReplacedFileCloser(&closer)) {}
    ~TReplacedFileCloserScope() { SetReplacedFileCloser(FBefore); }
    TReplacedFileCloserScope(const TReplacedFileCloserScope&) = delete;
    TReplacedFileCloserScope& operator=(const TReplacedFileCloserScope&) = delete;

private:
    TBackgroundCloser* FBefore;
};
