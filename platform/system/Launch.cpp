/*
 * Splits command lines into argument lists and joins them back, reading the program name by
 * simpler rules than the arguments that follow it. WinExec and ShellExecuteA start programs
 * through HostSources().StartProgram and turn its error number into their result codes.
 * SpawnProgram is the default starter: it forks twice so that the program runs detached, and it
 * learns through a close-on-exec pipe whether exec failed.
 */
#include "platform/system/Launch.h"

#include "platform/system/HostSources.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

size_t SkipBlanks(const std::string& text, size_t pos) {
    while (pos < text.size() && IsBlank(text[pos]))
        ++pos;
    return pos;
}

// The program name: quotes group and are dropped, backslashes stay as they are.
std::string ReadProgramName(const std::string& text, size_t& pos) {
    std::string name;
    bool inQuotes = false;
    for (; pos < text.size() && (inQuotes || !IsBlank(text[pos])); ++pos) {
        if (text[pos] == '"')
            inQuotes = !inQuotes;
        else
            name += text[pos];
    }
    return name;
}

std::string ReadArgument(const std::string& text, size_t& pos) {
    std::string argument;
    bool inQuotes = false;
    while (pos < text.size() && (inQuotes || !IsBlank(text[pos]))) {
        const char c = text[pos];
        // A run of backslashes is halved only when a quote follows, and an odd count makes that
        // quote literal: a\\\"b gives a\"b, while C:\dir stays as it is.
        if (c == '\\') {
            size_t end = pos;
            while (end < text.size() && text[end] == '\\')
                ++end;
            const size_t count = end - pos;
            if (end < text.size() && text[end] == '"') {
                argument.append(count / 2, '\\');
                if (count % 2 == 1) {
                    argument += '"';
                    ++end;
                }
            } else {
                argument.append(count, '\\');
            }
            pos = end;
        } else if (c == '"') {
            // Inside quotes, a doubled quote gives one literal quote and the argument stays in
            // quotes.
            if (inQuotes && pos + 1 < text.size() && text[pos + 1] == '"') {
                argument += '"';
                pos += 2;
            } else {
                inQuotes = !inQuotes;
                ++pos;
            }
        } else {
            argument += c;
            ++pos;
        }
    }
    return argument;
}

std::string QuoteArgument(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos)
        return argument;
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote itself escaped.
        quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        quoted += c;
        backslashes = 0;
    }
    quoted.append(2 * backslashes, '\\'); // they stand before the closing quote
    return quoted + '"';
}

// Success maps to 33 and each listed error number to its code. Any other error, ENOSYS from a
// missing starter included, gives 0.
uint32_t StartResult(int error) {
    switch (error) {
    case 0:
        return 33;
    case ENOENT:
        return 2;
    case ENOTDIR:
        return 3;
    case EACCES:
    case EPERM:
        return 5;
    case ENOEXEC:
        return 11;
    default:
        return 0;
    }
}

int Start(const std::vector<std::string>& argv) {
    const TProgramStarter& start = HostSources().StartProgram;
    return start ? start(argv) : ENOSYS;
}

bool ReadAll(int fd, void* data, size_t size) {
    auto* bytes = static_cast<char*>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t got = read(fd, bytes + done, size - done);
        // A read cut short by a signal is retried; end of file before size bytes counts as
        // failure.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

// Runs in the forked children, where only async-signal-safe calls are allowed.
[[noreturn]] void ReportAndExit(int fd, int error, int status) {
    ssize_t ignored = write(fd, &error, sizeof(error));
    (void)ignored;
    _exit(status);
}

void AppendArguments(const std::string& text, size_t pos, std::vector<std::string>& arguments) {
    for (pos = SkipBlanks(text, pos); pos < text.size(); pos = SkipBlanks(text, pos))
        arguments.push_back(ReadArgument(text, pos));
}

} // namespace

std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
    std::vector<std::string> arguments;
    size_t pos = SkipBlanks(commandLine, 0);
    // An empty line, or one of blanks only, gives no arguments; only space and tab count as
    // blanks.
    if (pos == commandLine.size())
        return arguments;
    arguments.push_back(ReadProgramName(commandLine, pos));
    AppendArguments(commandLine, pos, arguments);
    return arguments;
}

std::string JoinCommandLine(const std::vector<std::string>& arguments) {
    std::string commandLine;
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0) {
            commandLine += ' ' + QuoteArgument(arguments[i]);
            continue;
        }
        // The program name cannot hold a quote; blanks in it are grouped by quotes.
        std::string program;
        for (char c : arguments[0])
            if (c != '"')
                program += c;
        // An empty name is written as "" so that SplitCommandLine still finds a program name in
        // its place.
        const bool needsQuotes =
            program.empty() || program.find_first_of(" \t") != std::string::npos;
        commandLine += needsQuotes ? '"' + program + '"' : program;
    }
    return commandLine;
}

uint32_t WinExec(const std::string& commandLine, int /*showCommand*/) {
    const std::vector<std::string> argv = SplitCommandLine(commandLine);
    // An empty program name, as from the line "", fails as not found without starting anything.
    if (argv.empty() || argv[0].empty())
        return 2;
    return StartResult(Start(argv));
}

uintptr_t ShellExecuteA(void* /*window*/, const char* operation, const char* file,
                        const char* parameters, const char* /*directory*/, int /*showCommand*/) {
    // A null or empty operation means open; any other operation gives 31 without starting
    // anything.
    if (operation != nullptr && *operation != '\0' && std::strcmp(operation, "open") != 0)
        return 31;
    if (file == nullptr || *file == '\0')
        return 2;
    // The file goes to xdg-open, and the parameters are split as further arguments, with no
    // program name of their own; success is then reported as 42.
    std::vector<std::string> argv = {"xdg-open", file};
    if (parameters != nullptr)
        AppendArguments(parameters, 0, argv);
    const uint32_t result = StartResult(Start(argv));
    return result == 33 ? 42 : result;
}

int SpawnProgram(const std::vector<std::string>& argv) {
    if (argv.empty() || argv[0].empty())
        return ENOENT;
    std::vector<char*> args;
    // execvp takes non-const pointers but does not write through them. The pointers stay valid
    // while argv lives.
    for (const std::string& argument : argv)
        args.push_back(const_cast<char*>(argument.c_str()));
    args.push_back(nullptr);

    // The started program reports a failed exec through this pipe; a successful exec closes
    // it unwritten.
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return errno;
    const pid_t child = fork();
    if (child < 0) {
        const int error = errno;
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        return error;
    }
    if (child == 0) {
        // The middle process starts the program and leaves at once, so the program is handed
        // to the system's reaper and we never keep a finished child around.
        close(pipeEnds[0]);
        setsid();
        const pid_t grandchild = fork();
        if (grandchild < 0)
            ReportAndExit(pipeEnds[1], errno, 1);
        if (grandchild == 0) {
            execvp(args[0], args.data());
            ReportAndExit(pipeEnds[1], errno, 127);
        }
        // This exit lets the parent's waitpid return without waiting for the program, and the
        // write end held here closes with it.
        _exit(0);
    }
    // The parent must close its own write end, or the read below would never see end of file.
    close(pipeEnds[1]);
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    // The read ends when the last write end closes: at the program's exec, or after a failing
    // child has written its error number. When nothing is read, exec succeeded and 0 is returned.
    if (!ReadAll(pipeEnds[0], &error, sizeof(error)))
        error = 0;
    close(pipeEnds[0]);
    return error;
}
