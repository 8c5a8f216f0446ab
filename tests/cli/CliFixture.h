#pragma once
// Runs the built velcor-cli in a folder of its own, capturing its output streams.
#include "gif/GIFBuilder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

struct TRun {
    int Status = -1;  // the exit status; -1 when stopped by a signal
    int Signal = 0;   // the signal that stopped it
    std::string Out;
    std::string Err;
};

inline std::string ReadFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const fs::path& path, const TBytes& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline void WriteFile(const fs::path& path, const std::string& text) {
    WriteFile(path, TBytes(text.begin(), text.end()));
}

#ifdef VELCOR_CLI_SANITIZED
constexpr bool AddressSpaceCanBeLimited = false;
#else
constexpr bool AddressSpaceCanBeLimited = true;
#endif

// Limits for a run: address space in bytes (0: none; ignored where it cannot be limited). Every run ends within Seconds: a run
// that hangs is stopped by SIGALRM, which the test then sees.
struct TRunLimits {
    long long AddressSpace = 0;
    unsigned Seconds = 60;
};

class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        FDir = fs::temp_directory_path() /
               ("velcor-cli-test-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(FDir);
        fs::create_directories(FDir);
    }
    void TearDown() override { fs::remove_all(FDir); }

    // Starts the program with the arguments; its output streams go to files in the folder.
    pid_t Start(std::vector<std::string> arguments, const TRunLimits& limits = {},
                const std::string& tag = "") {
        const fs::path out = FDir / ("stdout" + tag + ".txt"), err = FDir / ("stderr" + tag + ".txt");
        arguments.insert(arguments.begin(), VELCOR_CLI);
        const pid_t child = ::fork();
        if (child == 0) {
            const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(outFd, 1);
            ::dup2(errFd, 2);
            if (limits.AddressSpace > 0 && AddressSpaceCanBeLimited) {
                const rlimit limit{rlim_t(limits.AddressSpace), rlim_t(limits.AddressSpace)};
                ::setrlimit(RLIMIT_AS, &limit);
            }
            ::alarm(limits.Seconds);  // survives exec
            std::vector<char*> argv;
            for (std::string& argument : arguments)
                argv.push_back(argument.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        return child;
    }

    TRun Finish(pid_t child, const std::string& tag = "") {
        const fs::path out = FDir / ("stdout" + tag + ".txt"), err = FDir / ("stderr" + tag + ".txt");
        int status = 0;
        ::waitpid(child, &status, 0);
        TRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                 WIFSIGNALED(status) ? WTERMSIG(status) : 0, ReadFile(out), ReadFile(err)};
        fs::remove(out);
        fs::remove(err);
        return run;
    }

    // Runs the program with the arguments, capturing both output streams.
    TRun Run(std::vector<std::string> arguments, const TRunLimits& limits = {}) {
        return Finish(Start(std::move(arguments), limits));
    }

    fs::path Path(const std::string& name) const { return FDir / name; }
    fs::path FDir;
};
