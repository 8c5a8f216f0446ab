#pragma once
// Facts about the machine and the operating system, asked the way the program asks them:
// fixed-size 8-bit buffers, a version record, a memory status record. The answers come from
// HostSources(); on this host the default sources read the running system (HostInfoSources).
#include "platform/system/HostSources.h"

#include <cstdint>
#include <optional>
#include <string>

// Platform identifiers of the version record.
constexpr uint32_t VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr uint32_t VER_PLATFORM_WIN32_NT = 2;
// This host: a Linux kernel with a distribution on top. Chosen apart from the identifiers
// other systems use, so that their records keep their meaning.
constexpr uint32_t VER_PLATFORM_LINUX = 0x4C58;

// Buffer length used for paths.
constexpr uint32_t MAX_PATH = 260;

// The name fits when it and its terminating zero fit into *size bytes: then it is copied,
// *size becomes its length and the result is true. Otherwise nothing is written, *size
// becomes the length needed (with the zero) and the result is false.
bool GetComputerNameA(char* buffer, uint32_t* size);
// As GetComputerNameA, except that on success *size counts the terminating zero too.
bool GetUserNameA(char* buffer, uint32_t* size);
// Copies the folder's path when it fits with its zero into size bytes and returns its length;
// when it does not fit, writes nothing and returns the length needed (with the zero); returns
// 0 when the folder is unknown.
uint32_t GetSystemDirectoryA(char* buffer, uint32_t size);
uint32_t GetWindowsDirectoryA(char* buffer, uint32_t size);

struct OSVERSIONINFOA {
    uint32_t dwOSVersionInfoSize; // must be sizeof(OSVERSIONINFOA), 148
    uint32_t dwMajorVersion;
    uint32_t dwMinorVersion;
    uint32_t dwBuildNumber;
    uint32_t dwPlatformId;
    char szCSDVersion[128];
};
static_assert(sizeof(OSVERSIONINFOA) == 148);

// Fills the record; false when its size field is wrong or the version cannot be had.
// A service-pack text longer than 127 bytes is cut.
bool GetVersionExA(OSVERSIONINFOA* info);

// The distribution's name for the platform name of this host ("" when unknown).
std::string GetDistributionName();

struct MEMORYSTATUSEX {
    uint32_t dwLength; // must be sizeof(MEMORYSTATUSEX), 64
    uint32_t dwMemoryLoad;
    uint64_t ullTotalPhys;
    uint64_t ullAvailPhys;
    uint64_t ullTotalPageFile;
    uint64_t ullAvailPageFile;
    uint64_t ullTotalVirtual;
    uint64_t ullAvailVirtual;
    uint64_t ullAvailExtendedVirtual;
};
static_assert(sizeof(MEMORYSTATUSEX) == 64);

// Fills the total physical memory in bytes, at its full 64-bit size; the other fields are 0.
// False when the length field is wrong or the total cannot be had.
bool GlobalMemoryStatusEx(MEMORYSTATUSEX* status);

// The host's own answers, used by DefaultHostSources().
namespace HostInfoSources {
std::optional<std::string> ComputerName(); // the host name
std::optional<std::string> UserName();     // the login name of the effective user
// The system's configuration folder stands in for the Windows folder, its library folder for
// the system folder.
std::optional<std::string> WindowsDirectory(); // "/etc"
std::optional<std::string> SystemDirectory();  // "/usr/lib"
std::optional<TVersionRecord> VersionRecord(); // from the running kernel's release
std::string DistributionName();                // PRETTY_NAME of os-release, else NAME, else "Linux"
std::optional<uint64_t> TotalPhysicalMemory();
std::string ThousandSeparator(); // of the user's locale; "," when it has none
} // namespace HostInfoSources

// Reads a kernel release such as "6.1.0-18-amd64" into a version record of this host:
// major 6, minor 1, build 0 and the rest, "18-amd64", as the service-pack text (one separator
// between the numbers and the rest is dropped). Missing numbers count as 0.
TVersionRecord VersionRecordFromKernelRelease(const std::string& release);

// One field of an os-release file's text (KEY=value lines, the value possibly quoted),
// unquoted; "" when the field is missing.
std::string OsReleaseField(const std::string& text, const std::string& key);
