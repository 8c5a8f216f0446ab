/*
 * Tests the host information calls (computer and user name, system and Windows directory, version
 * record, memory status) against host sources swapped in through TScopedHostSources. It also tests
 * the parsers that turn a kernel release string and os-release text into values. NamedHost and the
 * per-test THostSources start from DefaultHostSources and replace single source functions, so only
 * the replaced source differs from the real machine. DescribesThisMachine uses the real sources
 * and compares the results with uname.
 */
#include "platform/system/HostInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sys/utsname.h>

namespace {

// The optionals are captured by value in the lambdas. Passing nullopt makes that source fail.
THostSources NamedHost(std::optional<std::string> computer, std::optional<std::string> user) {
    THostSources sources = DefaultHostSources();
    sources.ComputerName = [computer] { return computer; };
    sources.UserName = [user] { return user; };
    return sources;
}

// With a 16-byte buffer, a 15-character name plus its zero fits, and size becomes the name length
// of 15. A 16-character name fails, nothing is written, and size is set to 17, the length plus the
// zero.
TEST(GetComputerNameA, FifteenCharactersFitSixteenDoNot) {
    for (const auto& [name, fits] :
         {std::pair{std::string(15, 'N'), true}, std::pair{std::string(16, 'N'), false}}) {
        TScopedHostSources host(NamedHost(name, "user"));
        char buffer[16] = {};
        uint32_t size = sizeof(buffer);
        EXPECT_EQ(GetComputerNameA(buffer, &size), fits) << name.size();
        if (fits) {
            EXPECT_EQ(std::string(buffer), name);
            EXPECT_EQ(size, 15u); // the length, without the zero
        } else {
            EXPECT_EQ(buffer[0], '\0'); // nothing written
            EXPECT_EQ(size, 17u);       // what it would need
        }
    }
}

// Both sources return nullopt, so both calls fail and the buffer stays empty.
TEST(GetComputerNameA, FailingSourceFailsTheCall) {
    TScopedHostSources host(NamedHost(std::nullopt, std::nullopt));
    char buffer[16] = {};
    uint32_t size = sizeof(buffer);
    EXPECT_FALSE(GetComputerNameA(buffer, &size));
    EXPECT_FALSE(GetUserNameA(buffer, &size));
    EXPECT_EQ(buffer[0], '\0');
}

// Unlike GetComputerNameA, a successful GetUserNameA leaves size counting the zero, so "ada" gives
// 4. With size 3 the call fails and still reports the 4 it needs.
TEST(GetUserNameA, SizeCountsTheZeroOnSuccess) {
    TScopedHostSources host(NamedHost("pc", "ada"));
    char buffer[8] = {};
    uint32_t size = sizeof(buffer);
    ASSERT_TRUE(GetUserNameA(buffer, &size));
    EXPECT_STREQ(buffer, "ada");
    EXPECT_EQ(size, 4u);
    size = 3;
    EXPECT_FALSE(GetUserNameA(buffer, &size));
    EXPECT_EQ(size, 4u);
}

// On success GetSystemDirectoryA returns the length without the zero, which is 8 for /usr/lib.
// When the buffer is too small it returns the size needed with the zero, 9 for an 8-byte buffer,
// and leaves the buffer empty. It returns 0 when the source has no value.
TEST(GetDirectory, FitsDoesNotFitOrUnknown) {
    THostSources sources = DefaultHostSources();
    sources.SystemDirectory = [] { return std::optional<std::string>("/usr/lib"); };
    sources.WindowsDirectory = [] { return std::optional<std::string>(); };
    TScopedHostSources host(sources);
    char buffer[MAX_PATH + 1] = {};
    EXPECT_EQ(GetSystemDirectoryA(buffer, sizeof(buffer)), 8u);
    EXPECT_STREQ(buffer, "/usr/lib");
    char small[8] = {};
    EXPECT_EQ(GetSystemDirectoryA(small, sizeof(small)), 9u); // needed, with the zero
    EXPECT_EQ(small[0], '\0');
    EXPECT_EQ(GetWindowsDirectoryA(buffer, sizeof(buffer)), 0u);
}

// A larger dwOSVersionInfoSize is refused. The 200-character service pack text is cut to 127
// characters so it and its zero fit szCSDVersion.
TEST(GetVersionExA, ChecksTheRecordSizeAndCutsTheServicePackText) {
    THostSources sources = DefaultHostSources();
    sources.VersionRecord = [] {
        return std::optional<TVersionRecord>(
            {VER_PLATFORM_WIN32_NT, 5, 1, 2600, std::string(200, 'S')});
    };
    TScopedHostSources host(sources);
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = 156; // a larger record is not this one
    EXPECT_FALSE(GetVersionExA(&info));
    info.dwOSVersionInfoSize = sizeof(info);
    ASSERT_TRUE(GetVersionExA(&info));
    EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);
    EXPECT_EQ(info.dwMajorVersion, 5u);
    EXPECT_EQ(info.dwMinorVersion, 1u);
    EXPECT_EQ(info.dwBuildNumber, 2600u);
    EXPECT_EQ(std::strlen(info.szCSDVersion), 127u);
}

// One row: the release string and the expected major, minor, build and remaining text.
struct ReleaseCase {
    const char* Name;
    const char* Release;
    uint32_t Major, Minor, Build;
    const char* Rest;
};

class KernelRelease : public testing::TestWithParam<ReleaseCase> {};

TEST_P(KernelRelease, SplitsIntoVersionRecord) {
    const ReleaseCase& c = GetParam();
    const TVersionRecord record = VersionRecordFromKernelRelease(c.Release);
    EXPECT_EQ(record.PlatformId, VER_PLATFORM_LINUX);
    EXPECT_EQ(record.MajorVersion, c.Major);
    EXPECT_EQ(record.MinorVersion, c.Minor);
    EXPECT_EQ(record.BuildNumber, c.Build);
    EXPECT_EQ(record.CSDVersion, c.Rest);
}

// Up to three leading dot-separated numbers fill major, minor and build, and any missing ones are
// 0. The text after the separator that ends the numbers (a dash, or a fourth dot) becomes
// CSDVersion. A string with no leading number goes whole into CSDVersion, and a number too large
// for 32 bits saturates at 4294967295.
INSTANTIATE_TEST_SUITE_P(
    Releases, KernelRelease,
    testing::Values(ReleaseCase{"Debian", "6.1.0-18-amd64", 6, 1, 0, "18-amd64"},
                    ReleaseCase{"Patch", "6.18.44-fc-v1607", 6, 18, 44, "fc-v1607"},
                    ReleaseCase{"FourNumbers", "5.15.90.1-microsoft-standard-WSL2", 5, 15, 90,
                                "1-microsoft-standard-WSL2"},
                    ReleaseCase{"Plain", "6.8.0", 6, 8, 0, ""},
                    ReleaseCase{"TwoNumbers", "6.8", 6, 8, 0, ""},
                    ReleaseCase{"ReleaseCandidate", "6.10-rc3", 6, 10, 0, "rc3"},
                    ReleaseCase{"NoNumbers", "custom", 0, 0, 0, "custom"},
                    ReleaseCase{"Huge", "99999999999.1.2", 4294967295u, 1, 2, ""}),
    [](const auto& info) { return std::string(info.param.Name); });

// Values may be double-quoted with backslash escapes, or single-quoted with inner double quotes
// kept as they are. A trailing carriage return is dropped. An absent key, or a name that is only a
// prefix of a key such as "NAM", gives an empty string.
TEST(OsReleaseField, ReadsQuotedAndPlainValues) {
    const std::string text = "NAME=\"Debian GNU/Linux\"\n"
                             "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\r\n"
                             "ID=debian\n"
                             "VARIANT='Work \"station\"'\n"
                             "BUILD_ID=\"say \\\"hi\\\"\"\n";
    EXPECT_EQ(OsReleaseField(text, "PRETTY_NAME"), "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(OsReleaseField(text, "ID"), "debian");
    EXPECT_EQ(OsReleaseField(text, "VARIANT"), "Work \"station\"");
    EXPECT_EQ(OsReleaseField(text, "BUILD_ID"), "say \"hi\"");
    EXPECT_EQ(OsReleaseField(text, "VERSION_ID"), "");
    EXPECT_EQ(OsReleaseField(text, "NAM"), "");
}

// Runs against the real sources, so it only checks what the code fixes for this host. The version
// numbers match uname's release, a distribution name and a thousand separator exist, memory is
// non-zero, and the Windows directory is /etc with length 4.
TEST(HostInfo, DescribesThisMachine) {
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof(info);
    ASSERT_TRUE(GetVersionExA(&info));
    utsname names{};
    ASSERT_EQ(uname(&names), 0);
    const TVersionRecord expected = VersionRecordFromKernelRelease(names.release);
    EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_LINUX);
    EXPECT_EQ(info.dwMajorVersion, expected.MajorVersion);
    EXPECT_EQ(info.dwMinorVersion, expected.MinorVersion);
    EXPECT_FALSE(GetDistributionName().empty());

    MEMORYSTATUSEX status{};
    status.dwLength = sizeof(status);
    ASSERT_TRUE(GlobalMemoryStatusEx(&status));
    EXPECT_GT(status.ullTotalPhys, 0u);
    EXPECT_FALSE(HostInfoSources::ThousandSeparator().empty());

    char directory[MAX_PATH + 1] = {};
    EXPECT_EQ(GetWindowsDirectoryA(directory, sizeof(directory)), 4u);
    EXPECT_STREQ(directory, "/etc");
}

// 64 GiB does not fit in 32 bits, so this shows that ullTotalPhys keeps the full 64-bit total. A
// dwLength of 32 is refused.
TEST(GlobalMemoryStatusEx, KeepsTotalsAboveFourGigabytes) {
    THostSources sources = DefaultHostSources();
    sources.TotalPhysicalMemory = [] { return std::optional<uint64_t>(64ull << 30); };
    TScopedHostSources host(sources);
    MEMORYSTATUSEX status{};
    status.dwLength = 32; // the short record is not accepted
    EXPECT_FALSE(GlobalMemoryStatusEx(&status));
    status.dwLength = sizeof(status);
    ASSERT_TRUE(GlobalMemoryStatusEx(&status));
    EXPECT_EQ(status.ullTotalPhys, 64ull << 30);
}

} // namespace
