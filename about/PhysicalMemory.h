#pragma once
// The text the about box shows for the machine's memory.
#include <string>

// The total physical memory in kilobytes (truncated), grouped in threes with the user's
// thousands separator, followed by " KB": "262,144 KB" for 256 MB. The full 64-bit total is
// used, so machines with 4 GB or more show their real size.
std::string PhysicalMemoryText();
