#include "cli/ConvertCommand.h"

#include "cli/ErrorMessage.h"
#include "cli/FileIdentity.h"
#include "cli/InputFile.h"
#include "cli/ProgressLine.h"
#include "platform/core/Exceptions.h"
#include "gif/GIFCodec.h"
#include "platform/core/Stream.h"
#include "strip/SheetConversion.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <atomic>
#include <map>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct TJob {
    std::string Input;
    std::string Output;
    std::string Conflict;  // set when another input already writes to the same output
};

std::string OutputFor(const TCliOptions& options, const std::string& input) {
    if (!options.OutputFile.empty())
        return options.OutputFile;
    const std::string output = SheetFileNameFor(input, options.Sheet);
    if (options.OutputDir.empty())
        return output;
    const size_t slash = output.find_last_of('/');
    const std::string name = slash == std::string::npos ? output : output.substr(slash + 1);
    const std::string& dir = options.OutputDir;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

std::vector<TJob> PlanJobs(const TCliOptions& options) {
    std::vector<TJob> jobs;
    // output -> the input that writes it; outputs are compared as files, so that "a.dib" and
    // "./a.dib" are one (a name whose folder cannot be found stays a name).
    std::map<TFileIdentity, std::string> writers;
    for (const std::string& input : options.Inputs) {
        TJob job{input, OutputFor(options, input), ""};
        const TFileIdentity key = OutputIdentity(job.Output).value_or(TFileIdentity{0, 0, job.Output});
        auto [found, added] = writers.emplace(key, input);
        if (!added)
            job.Conflict = job.Output + " is already the output of " + found->second;
        jobs.push_back(job);
    }
    return jobs;
}

bool FileExists(const std::string& name) {
    struct stat info {};
    return ::lstat(name.c_str(), &info) == 0;
}

// The running workers, where a signal handler can reach them: a fixed table of process ids
// (0 for a free place), changed only by the parent outside its handler.
constexpr int MaxWorkers = 1024;
std::atomic<pid_t> WorkerIds[MaxWorkers];

void AddWorker(pid_t child) {
    for (auto& id : WorkerIds) {
        pid_t free = 0;
        if (id.compare_exchange_strong(free, child))
            return;
    }
}

void RemoveWorker(pid_t child) {
    for (auto& id : WorkerIds) {
        pid_t expected = child;
        if (id.compare_exchange_strong(expected, 0))
            return;
    }
}

// A worker has no workers of its own: it forgets the table it inherited.
void ForgetWorkers() {
    for (auto& id : WorkerIds)
        id.store(0);
}

int DefaultJobs() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : static_cast<int>(cores);
}

// One worker process per file, up to `jobs` at once. Each child sends its message (empty on
// success) back through a pipe, so that the parent alone writes to the terminal.
class TWorkerPool {
public:
    TWorkerPool(int jobs, TProgressLine& progress, const TSheetOptions& sheet)
        : FJobs(jobs), FProgress(progress), FSheet(sheet) {}

    int Run(const std::vector<TJob>& jobs, bool force, int64_t maxMemory) {
        size_t next = 0;
        int done = 0;
        while (next < jobs.size() || !FRunning.empty()) {
            while (next < jobs.size() && static_cast<int>(FRunning.size()) < FJobs) {
                const TJob& job = jobs[next++];
                if (!job.Conflict.empty()) {
                    Fail(job.Input, job.Conflict);
                    FProgress.Show(++done, job.Input);
                    continue;
                }
                FProgress.Show(done, job.Input);
                Start(job, force, maxMemory);
            }
            if (!FRunning.empty()) {
                WaitForOne();
                FProgress.Show(++done, "");
            }
        }
        return FFailed ? 1 : 0;
    }

private:
    struct TRunning {
        std::string Input;
        int Pipe;
    };

    void Start(const TJob& job, bool force, int64_t maxMemory) {
        int fds[2];
        if (::pipe(fds) != 0) {
            Fail(job.Input, std::strerror(errno));
            return;
        }
        const pid_t child = ::fork();
        if (child < 0) {
            ::close(fds[0]);
            ::close(fds[1]);
            Fail(job.Input, std::strerror(errno));
            return;
        }
        if (child == 0) {
            ForgetWorkers();
            ::close(fds[0]);
            const std::string message = ConvertOneFile(job.Input, job.Output, force, FSheet, maxMemory);
            size_t written = 0;
            while (written < message.size()) {
                const ssize_t n = ::write(fds[1], message.data() + written, message.size() - written);
                if (n <= 0)
                    break;
                written += static_cast<size_t>(n);
            }
            ::_exit(message.empty() ? 0 : 1);
        }
        ::close(fds[1]);
        AddWorker(child);
        FRunning.emplace(child, TRunning{job.Input, fds[0]});
    }

    void WaitForOne() {
        // Drain the children's pipes while waiting, so that a long message cannot block a child.
        for (;;) {
            int status = 0;
            const pid_t child = ::waitpid(-1, &status, WNOHANG);
            if (child > 0) {
                RemoveWorker(child);
                Finish(child, status);
                return;
            }
            std::vector<pollfd> fds;
            for (auto& [pid, running] : FRunning)
                fds.push_back({running.Pipe, POLLIN, 0});
            ::poll(fds.data(), fds.size(), 50);
            for (const pollfd& fd : fds)
                if (fd.revents & POLLIN)
                    Drain(fd.fd);
        }
    }

    void Drain(int pipe) {
        char buffer[4096];
        const ssize_t n = ::read(pipe, buffer, sizeof buffer);
        if (n > 0)
            FMessages[pipe].append(buffer, static_cast<size_t>(n));
    }

    void Finish(pid_t child, int status) {
        auto found = FRunning.find(child);
        if (found == FRunning.end())
            return;
        const TRunning running = found->second;
        FRunning.erase(found);
        for (;;) {  // the rest of the message
            char buffer[4096];
            const ssize_t n = ::read(running.Pipe, buffer, sizeof buffer);
            if (n <= 0)
                break;
            FMessages[running.Pipe].append(buffer, static_cast<size_t>(n));
        }
        ::close(running.Pipe);
        std::string message = std::move(FMessages[running.Pipe]);
        FMessages.erase(running.Pipe);
        if (WIFSIGNALED(status))
            message = std::string("stopped by signal: ") + strsignal(WTERMSIG(status));
        else if (message.empty() && WEXITSTATUS(status) != 0)
            message = "failed";
        if (!message.empty())
            Fail(running.Input, message);
    }

    void Fail(const std::string& input, const std::string& message) {
        FFailed = true;
        FProgress.Error(input, message);
    }

    int FJobs;
    TProgressLine& FProgress;
    const TSheetOptions& FSheet;
    std::map<pid_t, TRunning> FRunning;
    std::map<int, std::string> FMessages;
    bool FFailed = false;
};

} // namespace

void StopWorkers(int signal) {
    for (auto& id : WorkerIds)
        if (const pid_t child = id.load(); child > 0)
            ::kill(child, signal);
    for (auto& id : WorkerIds)
        if (const pid_t child = id.load(); child > 0)
            ::waitpid(child, nullptr, 0);
}

namespace {

// Reads the input within the budget, refusing what is not a GIF before reading on. The
// picture's budget is what the file leaves, while the file's bytes are held.
void LoadInput(TGIFImage& picture, const std::string& input, int64_t maxMemory) {
    TInputFile file(input);
    CheckGIFSignature(file.Head(6));
    TMemoryStream bytes;
    file.ReadAll(bytes, maxMemory);
    picture.SetMemoryBudget(maxMemory - bytes.Size());
    // Frame 0 is decoded by the strip, after the strip's size has been checked.
    picture.ReadStream(bytes.Size(), bytes, false);
    picture.SetMemoryBudget(maxMemory);
}

} // namespace

std::string ConvertOneFile(const std::string& input, const std::string& output, bool force,
                           const TSheetOptions& sheet, int64_t maxMemory) {
    try {
        std::string problem = OutputProblem(input, output, force);
        if (!problem.empty())
            return problem;
        const bool plainStrip = IsPlainStrip(sheet, output);
        if (!plainStrip && sheet.WriteData) {
            problem = OutputProblem(input, DataFileFor(output, sheet), force);
            if (!problem.empty())
                return problem;
        }
        TGIFImage picture;
        LoadInput(picture, input, maxMemory);
        try {
            const TSheetResult result =
                WriteGIFSheet(picture, input, output, sheet, force ? rmReplace : rmNoReplace);
            for (const std::string& warning : result.Warnings)
                std::fprintf(stderr, "velcor-cli: %s: warning: %s\n", input.c_str(), warning.c_str());
        } catch (const EFCreateError&) {
            // Another process wrote an output while this one was made.
            if (!force && FileExists(output))
                return output + " exists; use --force to replace it";
            if (!force && !plainStrip && sheet.WriteData && FileExists(DataFileFor(output, sheet)))
                return DataFileFor(output, sheet) + " exists; use --force to replace it";
            throw;
        }
        return "";
    } catch (...) {
        return CurrentErrorMessage();
    }
}

int RunConvert(const TCliOptions& options) {
    const std::vector<TJob> jobs = PlanJobs(options);
    const int workers = options.Jobs > 0 ? options.Jobs : DefaultJobs();
    TProgressLine progress(static_cast<int>(jobs.size()), !options.Quiet && ::isatty(2));
    if (workers == 1 || jobs.size() == 1) {
        // In-process: no fork for the common single-file case.
        bool failed = false;
        int done = 0;
        for (const TJob& job : jobs) {
            progress.Show(done, job.Input);
            const std::string message =
                job.Conflict.empty()
                    ? ConvertOneFile(job.Input, job.Output, options.Force, options.Sheet, options.MaxMemory)
                    : job.Conflict;
            if (!message.empty()) {
                failed = true;
                progress.Error(job.Input, message);
            }
            progress.Show(++done, "");
        }
        return failed ? 1 : 0;
    }
    TWorkerPool pool(workers, progress, options.Sheet);
    return pool.Run(jobs, options.Force, options.MaxMemory);
}
