#pragma once
// The command line of velcor-cli.
#include "strip/SheetOptions.h"

#include <string>
#include <vector>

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
};

// Thrown for a command line that cannot be used; the message says why.
struct TUsageError {
    std::string Message;
};

TCliOptions ParseCommandLine(const std::vector<std::string>& arguments);
const char* UsageText();
