#pragma once
// The desktop program's own command line: `velcor [FILE.gif]`, `--help`, `--version`. Qt's
// options (-platform, -style, ...) are taken out by the application object before the rest is
// read; help and version are answered before it exists, so that they work without a display.
#include <string>
#include <vector>

struct TProgramArguments {
    enum TAction { paRun, paHelp, paVersion, paUsageError };
    TAction Action = paRun;
    // The GIF to load at start; empty when none was given.
    std::string FileName;
    // What is wrong with the command line (paUsageError only).
    std::string Error;
};

// Reads the arguments after the program name. --help (-h) and --version win over anything
// else before "--"; more than one file or an unknown option is a usage error.
TProgramArguments ParseProgramArguments(const std::vector<std::string>& arguments);

// The text --help prints.
const char* ProgramUsageText();
