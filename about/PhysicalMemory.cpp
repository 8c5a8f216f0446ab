/*
 * Produces the memory text for the about box. PhysicalMemoryText asks the system for its memory
 * status, turns the bytes into kilobytes and hands the number to FormatGrouped with the user's
 * separator.
 */
#include "about/PhysicalMemory.h"

#include "platform/system/HostInfo.h"

#include <cstdint>

namespace {

// The number pattern "#,###": digits grouped in threes, and no digit at all for zero.
std::string FormatGrouped(uint64_t value, const std::string& separator) {
    // Grouping counts from the right. For 262144 there are 6 digits, so a separator goes before
    // index 3 and the result is 262,144.
    const std::string digits = value == 0 ? std::string() : std::to_string(value);
    std::string text;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            text += separator;
        text += digits[i];
    }
    return text;
}

} // namespace

std::string PhysicalMemoryText() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof(status);
    // A failed status query reads as zero bytes, which the pattern shows with no digits.
    const uint64_t totalBytes = GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : 0;
    const auto& separator = HostSources().ThousandSeparator;
    // Shifting right by 10 divides by 1024, so 268435456 bytes become 262144. When no separator
    // source is set, a comma is used.
    return FormatGrouped(totalBytes >> 10, separator ? separator() : std::string(",")) + " KB";
}
