#pragma once
#include "cli/CliOptions.h"

#include <string>

// Describes one file (GIF or .dib) as text or as one line of JSON, within maxMemory bytes;
// throws on unreadable input.
std::string DescribeFile(const std::string& input, bool json,
                         int64_t maxMemory = DefaultMaxMemory);

// Runs `info` over all inputs; returns the exit status.
int RunInfo(const TCliOptions& options);
