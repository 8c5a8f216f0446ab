#pragma once
#include "cli/CliOptions.h"

#include <string>

// Converts one GIF into its strip file; returns "" on success, else the message to show.
std::string ConvertOneFile(const std::string& input, const std::string& output, bool force);

// Runs `convert` over all inputs (in up to Jobs worker processes); returns the exit status.
int RunConvert(const TCliOptions& options);
