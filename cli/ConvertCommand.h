#pragma once
#include "cli/CliOptions.h"

#include <string>

// Converts one GIF into its strip file, or into a sprite sheet (and its data file) when sheet
// asks for more than the plain strip; returns "" on success, else the message to show.
// Warnings go to standard error at once.
std::string ConvertOneFile(const std::string& input, const std::string& output, bool force,
                           const TSheetOptions& sheet = {});

// Runs `convert` over all inputs (in up to Jobs worker processes); returns the exit status.
int RunConvert(const TCliOptions& options);
