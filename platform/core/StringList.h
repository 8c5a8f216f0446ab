#pragma once
// A list of byte strings (the platform's string list). Strings hold raw bytes, not text
// in any particular encoding.
#include <string>
#include <vector>

using TStringList = std::vector<std::string>;
