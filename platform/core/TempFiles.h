#pragma once
// The temporary files a process is writing, kept where a signal handler can reach them: a
// process stopped by SIGINT, SIGTERM or SIGHUP removes them before it ends. SIGKILL cannot be
// caught, so temporary files carry a recognisable suffix (TempFileSuffix) instead.
#include <csignal>
#include <string>

// Between a file's name and the six random characters of a temporary file beside it.
constexpr const char* TempFileSuffix = ".tmp-";

// The name of a new temporary file beside fileName: "NAME.tmp-XXXXXX", the X's to be replaced
// by CreateTempFile. A name that would grow past the file system's limit is shortened at its
// end first.
std::string TempFilePattern(const std::string& fileName);

// Creates a new file from a pattern of TempFilePattern, replacing its X's with random letters
// and digits until the name is one not taken, and opens it for writing (close-on-exec). Unlike
// mkstemp it gives the file the permissions of any new file (0666 less the umask), so it needs
// no second call to set them. Returns the handle, or -1 with errno set.
int CreateTempFile(std::string& pattern);

// Registers a temporary file for removal on a signal; returns its slot, or -1 when every
// slot is taken (the file is then only removed by its writer).
int RegisterTempFile(const std::string& name);
void UnregisterTempFile(int slot);

// Holds back SIGINT, SIGTERM and SIGHUP while it lives (in this thread), so that a temporary
// file can be created and registered in one step that no handler interrupts.
class TCleanupSignalsHeld {
public:
    TCleanupSignalsHeld();
    ~TCleanupSignalsHeld();
    TCleanupSignalsHeld(const TCleanupSignalsHeld&) = delete;
    TCleanupSignalsHeld& operator=(const TCleanupSignalsHeld&) = delete;

private:
    sigset_t FBefore;
};

// Removes every registered temporary file. Async-signal-safe: only unlink is called.
void RemoveTempFilesNow();

// Installs handlers for SIGINT, SIGTERM and SIGHUP that remove the registered temporary
// files, call beforeExit (when not null; it must be async-signal-safe too) and end the
// process by the same signal, so that the caller sees the usual 128 + signal status.
void RemoveTempFilesOnSignals(void (*beforeExit)(int signal) = nullptr);
