#pragma once
// JSON output of the command line: the text of one value on one line.
#include <nlohmann/json.hpp>

#include <string>

// Keys keep the order they are added in, so the output reads in a fixed, documented order.
using TJson = nlohmann::ordered_json;

// A JSON string from raw bytes; bytes of 0x80 and above are taken as Latin-1, so any comment or
// file name gives valid JSON.
TJson Latin1Json(const std::string& bytes);

// The value as compact ASCII JSON followed by a line end.
std::string JsonLine(const TJson& value);
