#include "cli/ConvertCommand.h"

#include "cli/ErrorMessage.h"
#include "cli/FileIdentity.h"
#include "cli/InputFile.h"
#include "cli/ProgressLine.h"
#include "platform/core/BackgroundCloser.h"
#include "platform/core/Exceptions.h"
#include "gif/GIFCodec.h"
#include "platform/core/Stream.h"
#include "strip/SheetConversion.h"
#include "strip/StripFile.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <map>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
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

// Writes all of data to a blocking socket; false when the other end is gone (without the
// SIGPIPE that would end this process).
bool WriteAll(int fd, const void* data, size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::send(fd, bytes, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Reads exactly size bytes from a blocking socket; false at its end or on an error.
bool ReadAll(int fd, void* data, size_t size) {
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = ::read(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Messages between the parent and a worker: a 32-bit length, then that many bytes. Each
// message goes out in one send, so that a job costs the worker a single wake-up.
void AppendMessage(std::string& packet, const std::string& message) {
    const auto length = static_cast<uint32_t>(message.size());
    packet.append(reinterpret_cast<const char*>(&length), sizeof length);
    packet.append(message);
}

bool SendMessages(int fd, std::initializer_list<const std::string*> messages) {
    std::string packet;
    for (const std::string* message : messages)
        AppendMessage(packet, *message);
    return WriteAll(fd, packet.data(), packet.size());
}

bool ReceiveMessage(int fd, std::string& message) {
    uint32_t length = 0;
    if (!ReadAll(fd, &length, sizeof length))
        return false;
    message.resize(length);
    return ReadAll(fd, message.data(), length);
}

// A file this small may wait in a worker's socket behind the one it converts: the worker then
// goes on without waiting for the parent to be scheduled, and the file waits only briefly
// where another worker could have taken it. Larger files go to a worker that is free.
constexpr int64_t QueuedInputLimit = 256 * 1024;
constexpr size_t JobsPerWorker = 2;

bool IsSmallFile(const std::string& name) {
    struct stat info {};
    return ::stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= QueuedInputLimit;
}

// Long-lived worker processes, up to `jobs`, each fed one file after the other over a socket
// of its own: the parent sends the input and output names, the worker answers with its message
// (empty on success), so that the parent alone writes to the terminal. The parent sleeps in
// poll until some worker answers or ends; a worker ends when its socket is closed, and one
// that dies is replaced while files are left; files it had not started go to another worker.
class TWorkerPool {
public:
    TWorkerPool(int jobs, TProgressLine& progress, const TSheetOptions& sheet)
        : FJobs(jobs), FProgress(progress), FSheet(sheet) {}

    ~TWorkerPool() {
        for (TWorker& worker : FWorkers)
            Retire(worker);
    }

    TWorkerPool(const TWorkerPool&) = delete;
    TWorkerPool& operator=(const TWorkerPool&) = delete;

    int Run(const std::vector<TJob>& jobs, bool force, int64_t maxMemory) {
        FJobsToDo = &jobs;
        FForce = force;
        FMaxMemory = maxMemory;
        size_t convertible = 0;
        for (const TJob& job : jobs)
            convertible += job.Conflict.empty() ? 1 : 0;
        const size_t workers = std::min(static_cast<size_t>(FJobs), convertible);
        for (size_t i = 0; i < workers; ++i)
            if (StartWorker())
                GiveJobs(FWorkers.back());
        FailJobsLeft();  // when no worker could be started at all
        while (Busy() > 0) {
            std::vector<pollfd> fds;
            for (const TWorker& worker : FWorkers)
                fds.push_back({worker.Sent.empty() ? -1 : worker.Channel, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR)
                    continue;
                Fail("velcor-cli", std::strerror(errno));
                break;
            }
            // Workers may be added while answers are handled, so indices, not references.
            const size_t count = fds.size();
            for (size_t i = 0; i < count; ++i)
                if (fds[i].revents != 0)
                    HandleAnswer(i);
            FailJobsLeft();
        }
        return FFailed ? 1 : 0;
    }

private:
    struct TWorker {
        pid_t Pid = -1;
        int Channel = -1;               // the parent's end of the worker's socket
        std::deque<const TJob*> Sent;  // not answered yet, in the order sent: front converts
    };

    size_t Busy() const {
        size_t busy = 0;
        for (const TWorker& worker : FWorkers)
            busy += worker.Sent.empty() ? 0 : 1;
        return busy;
    }

    bool StartWorker() {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) {
            FStartError = std::strerror(errno);
            return false;
        }
        const pid_t child = ::fork();
        if (child < 0) {
            FStartError = std::strerror(errno);
            ::close(ends[0]);
            ::close(ends[1]);
            return false;
        }
        if (child == 0) {
            ForgetWorkers();
            ::close(ends[0]);
            // The other workers' sockets stay with the parent alone, so that closing one
            // ends its worker.
            for (const TWorker& worker : FWorkers)
                if (worker.Channel >= 0)
                    ::close(worker.Channel);
            ServeJobs(ends[1], FForce, FSheet, FMaxMemory);
        }
        ::close(ends[1]);
        AddWorker(child);
        FWorkers.push_back(TWorker{child, ends[0], {}});
        return true;
    }

    // The worker's life: a job is the input's and the output's names; the answer is the
    // conversion's message. It ends when the parent closes the socket.
    [[noreturn]] static void ServeJobs(int channel, bool force, const TSheetOptions& sheet,
                                       int64_t maxMemory) {
        {
            TBackgroundCloser closer;
            const TReplacedFileCloserScope replacedFiles(closer);
            std::string input, output;
            while (ReceiveMessage(channel, input) && ReceiveMessage(channel, output)) {
                const std::string message = ConvertOneFile(input, output, force, sheet, maxMemory);
                if (!SendMessages(channel, {&message}))
                    break;
            }
        }
        ::_exit(0);
    }

    // The next job to hand out: first those a lost worker had not started, then the plan's.
    const TJob* NextJob() {
        if (!FReturned.empty()) {
            const TJob* job = FReturned.front();
            FReturned.pop_front();
            return job;
        }
        return FNext < FJobsToDo->size() ? &(*FJobsToDo)[FNext++] : nullptr;
    }

    // Hands the worker files to convert (failing conflicting ones on the way): one when it is
    // free, a second small one behind it; retires it when none is left.
    void GiveJobs(TWorker& worker) {
        while (worker.Sent.size() < JobsPerWorker) {
            const TJob* job = NextJob();
            if (job == nullptr)
                break;
            if (!job->Conflict.empty()) {
                Fail(job->Input, job->Conflict);
                FProgress.Show(++FDone, job->Input);
                continue;
            }
            if (!worker.Sent.empty() && !IsSmallFile(job->Input)) {
                FReturned.push_front(job);
                return;
            }
            if (worker.Sent.empty())
                FProgress.Show(FDone, job->Input);
            if (!SendMessages(worker.Channel, {&job->Input, &job->Output})) {
                // The worker is gone: the file waits for a worker that is not. A worker that
                // still holds files is seen ending by poll.
                FReturned.push_front(job);
                if (worker.Sent.empty())
                    Replace(worker);
                return;
            }
            worker.Sent.push_back(job);
        }
        if (worker.Sent.empty())
            Retire(worker);
    }

    void HandleAnswer(size_t index) {
        std::string message;
        if (ReceiveMessage(FWorkers[index].Channel, message)) {
            const TJob* job = FWorkers[index].Sent.front();
            FWorkers[index].Sent.pop_front();
            if (!message.empty())
                Fail(job->Input, message);
            FProgress.Show(++FDone, "");
            if (!FWorkers[index].Sent.empty())
                FProgress.Show(FDone, FWorkers[index].Sent.front()->Input);
            GiveJobs(FWorkers[index]);
            return;
        }
        // The worker ended in the middle of a file; the files behind it were not started.
        std::deque<const TJob*> unanswered;
        unanswered.swap(FWorkers[index].Sent);
        const int status = Retire(FWorkers[index]);
        if (unanswered.empty())
            return;
        const TJob* lost = unanswered.front();
        unanswered.pop_front();
        FReturned.insert(FReturned.begin(), unanswered.begin(), unanswered.end());
        if (WIFSIGNALED(status))
            Fail(lost->Input, std::string("stopped by signal: ") + strsignal(WTERMSIG(status)));
        else
            Fail(lost->Input, "failed");
        FProgress.Show(++FDone, "");
        if (JobsLeft() && StartWorker())
            GiveJobs(FWorkers.back());
    }

    bool JobsLeft() const {
        return !FReturned.empty() || FNext < FJobsToDo->size();
    }

    void Replace(TWorker& worker) {
        Retire(worker);
        if (StartWorker())
            GiveJobs(FWorkers.back());
    }

    // Closes the worker's socket, which ends it, and waits for it; returns its wait status.
    static int Retire(TWorker& worker) {
        int status = 0;
        if (worker.Channel >= 0)
            ::close(worker.Channel);
        worker.Channel = -1;
        worker.Sent.clear();
        if (worker.Pid > 0) {
            while (::waitpid(worker.Pid, &status, 0) < 0 && errno == EINTR) {
            }
            RemoveWorker(worker.Pid);
        }
        worker.Pid = -1;
        return status;
    }

    // Files no worker will take, when none runs and none can be started.
    void FailJobsLeft() {
        if (Busy() > 0)
            return;
        while (const TJob* job = NextJob()) {
            Fail(job->Input, job->Conflict.empty() ? FStartError : job->Conflict);
            FProgress.Show(++FDone, job->Input);
        }
    }

    void Fail(const std::string& input, const std::string& message) {
        FFailed = true;
        FProgress.Error(input, message);
    }

    int FJobs;
    TProgressLine& FProgress;
    const TSheetOptions& FSheet;
    const std::vector<TJob>* FJobsToDo = nullptr;
    bool FForce = false;
    int64_t FMaxMemory = 0;
    size_t FNext = 0;
    std::deque<const TJob*> FReturned;
    int FDone = 0;
    std::vector<TWorker> FWorkers;
    std::string FStartError = "no worker process could be started";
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

// Reads the input within the budget, refusing what is not a GIF before reading on, and hands
// read its bytes as a stream and their count. The picture's budget is what the file leaves,
// while the file's bytes are held.
template <typename TRead>
void ReadInput(TGIFImage& picture, const std::string& input, int64_t maxMemory, TRead read) {
    TInputFile file(input);
    CheckGIFSignature(file.Head(6));
    // Frame 0 is decoded by the strip, after the strip's size has been checked.
    if (file.Size() >= 0) {
        // A regular file is read through a buffer: only what the picture keeps is held.
        if (file.Size() > maxMemory)
            RaiseOutOfResources(FormatText(
                "The file is larger than the memory budget of %lld MiB allows (see --max-memory)",
                (long long)(maxMemory >> 20)));
        TInputFileStream stream(file);
        picture.SetMemoryBudget(maxMemory);
        read(file.Size(), stream);
        return;
    }
    TMemoryStream bytes;
    file.ReadAll(bytes, maxMemory);
    picture.SetMemoryBudget(maxMemory - bytes.Size());
    read(bytes.Size(), bytes);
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
        try {
            TSheetResult result;
            const TReplaceMode mode = force ? rmReplace : rmNoReplace;
            // The sheet is written while the input is read. (The plain strip has no
            // warnings, so it needs no plan of the sheet.)
            ReadInput(picture, input, maxMemory, [&](int64_t count, TStream& stream) {
                if (plainStrip)
                    ReadStripFile(picture, count, stream, output, DefaultStripBandBytes, mode);
                else
                    result = ReadGIFSheet(picture, count, stream, input, output, sheet, mode);
            });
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
    // The number of cores is asked only for several files: it is a file read (sysfs), a few
    // percent of a one-file run.
    const int workers = jobs.size() <= 1 ? 1 : options.Jobs > 0 ? options.Jobs : DefaultJobs();
    TProgressLine progress(static_cast<int>(jobs.size()), !options.Quiet && ::isatty(2));
    if (workers == 1) {
        // In-process: no fork for the common single-file case.
        // Files replaced along a batch are let go beside the next conversion; a single file
        // would only pay for the thread.
        std::optional<TBackgroundCloser> closer;
        std::optional<TReplacedFileCloserScope> replacedFiles;
        if (jobs.size() > 1) {
            closer.emplace();
            replacedFiles.emplace(*closer);
        }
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
