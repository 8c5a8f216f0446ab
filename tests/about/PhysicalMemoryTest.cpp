/*
 * Checks PhysicalMemoryText, which reports total physical memory in whole kilobytes with thousands
 * grouped by the host's separator and " KB" appended. Each case swaps in a memory total and a
 * separator through THostSources, installed by TScopedHostSources for that case only. A last test
 * reads the real machine.
 */
#include "about/PhysicalMemory.h"

#include "platform/system/HostSources.h"

#include <gtest/gtest.h>

namespace {

struct MemoryCase {
    const char* Name;
    // An empty optional means the memory query failed.
    std::optional<uint64_t> TotalBytes;
    const char* Separator;
    const char* Text;
};

class PhysicalMemoryTextTest : public testing::TestWithParam<MemoryCase> {};

TEST_P(PhysicalMemoryTextTest, KilobytesGroupedInThrees) {
    const MemoryCase& c = GetParam();
    THostSources sources = DefaultHostSources();
    // Captured by value, so the lambda keeps returning this case's total after c goes out of
    // scope.
    sources.TotalPhysicalMemory = [total = c.TotalBytes] { return total; };
    sources.ThousandSeparator = [separator = std::string(c.Separator)] { return separator; };
    TScopedHostSources host(sources);
    EXPECT_EQ(PhysicalMemoryText(), c.Text);
}

// Bytes are divided by 1024 and truncated: (999 << 10) + 1023 gives 999, and 4294967295 gives
// 4194303. A zero result, as from 1023 bytes, shows no digits at all, the same as a failed query.
INSTANTIATE_TEST_SUITE_P(
    Totals, PhysicalMemoryTextTest,
    testing::Values(MemoryCase{"QuarterGigabyte", 256ull << 20, ",", "262,144 KB"},
                    MemoryCase{"Truncated", (999ull << 10) + 1023, ",", "999 KB"},
                    MemoryCase{"ExactThousand", 1000ull << 10, ",", "1,000 KB"},
                    MemoryCase{"BelowOneKilobyte", 1023, ",", " KB"},
                    MemoryCase{"LargestThirtyTwoBit", 4294967295ull, ",", "4,194,303 KB"},
                    MemoryCase{"SixteenGigabytes", 16ull << 30, ",", "16,777,216 KB"},
                    MemoryCase{"OneTerabyte", 1ull << 40, ",", "1,073,741,824 KB"},
                    MemoryCase{"DotSeparator", 16ull << 30, ".", "16.777.216 KB"},
                    MemoryCase{"NarrowNoBreakSpace", 16ull << 30, "\u202f",
                               "16\u202f777\u202f216 KB"},
                    MemoryCase{"QueryFails", std::nullopt, ",", " KB"}),
    [](const auto& info) { return std::string(info.param.Name); });

// Only the suffix is checked here, because the real total differs from one machine to the next.
TEST(PhysicalMemoryText, ShowsThisMachine) {
    const std::string text = PhysicalMemoryText();
    ASSERT_GT(text.size(), 3u);
    EXPECT_EQ(text.substr(text.size() - 3), " KB");
}

} // namespace
