#pragma once
// The command line of velcor-cli.
#include "strip/SheetOptions.h"

#include <cstdint>
#include <string>
#include <vector>

// The memory one input may take by default: the file as read, its frames and what the strip
// keeps of them (1 GiB).
constexpr int64_t DefaultMaxMemory = int64_t(1) << 30;

enum class TCliCommand { Help, Version, Convert, Info };

struct TCliOptions {
    TCliCommand Command = TCliCommand::Help;
    std::vector<std::string> Inputs;
    std::string OutputFile;  // -o: the one input's output
    std::string OutputDir;   // --out-dir
    bool Force = false;
    bool Quiet = false;
    bool Json = false;
    int Jobs = 0;  // 0: one per core
    TSheetOptions Sheet;  // convert: the sheet options (defaults: the plain strip)
    int64_t MaxMemory = DefaultMaxMemory;  // --max-memory, in bytes, for each input
};

// Thrown for a command line that cannot be used; the message says why.
struct TUsageError {
    std::string Message;
};

TCliOptions ParseCommandLine(const std::vector<std::string>& arguments);
const char* UsageText();
