#pragma once
#include "cli/CliOptions.h"

#include <string>

// Converts one GIF into its strip file, or into a sprite sheet (and its data file) when sheet
// asks for more than the plain strip, within maxMemory bytes for the input and what is made of
// it; returns "" on success, else the message to show. Without force an existing output is
// never replaced, even one that appears while the file is written. Warnings go to standard
// error at once.
std::string ConvertOneFile(const std::string& input, const std::string& output, bool force,
                           const TSheetOptions& sheet = {}, int64_t maxMemory = DefaultMaxMemory);

// For a signal handler: sends the signal on to the running worker processes and waits for
// them to end (they remove their own temporary files). Async-signal-safe.
void StopWorkers(int signal);

// Runs `convert` over all inputs (in up to Jobs worker processes); returns the exit status.
int RunConvert(const TCliOptions& options);
