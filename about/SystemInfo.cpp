/*
 * Fills TSystemInfo's texts from system calls when the object is made, with each Read method
 * writing its own fields. The computer name, user name and directory readers catch any exception
 * and leave their fields empty. ReadOSVersion uses GetPlatformName for the platform text and
 * stores the platform id. ReadRegistration then uses that id to pick the registry key holding the
 * owner and organisation, so the version must be read first.
 */
#include "about/SystemInfo.h"

#include "platform/core/Exceptions.h"
#include "platform/system/HostInfo.h"
#include "platform/system/Registry.h"

#include <cstring>

namespace {

// Bounds the length by the buffer size, so a buffer without a terminating zero still gives at most
// capacity characters.
std::string TextOf(const char* buffer, size_t capacity) {
    return std::string(buffer, strnlen(buffer, capacity));
}

// Maps NT-family version numbers to a name. Every major 6 gives the same name, and pairs not
// listed give an empty name.
const char* WindowsNTName(uint32_t major, uint32_t minor) {
    if (major == 3 && minor == 51)
        return "Windows NT 3.51";
    if (major == 4 && minor == 0)
        return "Windows NT 4";
    if (major == 5 && minor == 0)
        return "Windows 2000";
    if (major == 5 && minor == 1)
        return "Windows XP";
    if (major == 5 && minor == 2)
        return "Windows .NET Server";
    if (major == 6)
        return "Windows Vista";
    return "";
}

// Only minors 0, 10 and 90 are named; the caller has already checked that the major version is 4.
const char* Windows95FamilyName(uint32_t minor) {
    switch (minor) {
    case 0:
        return "Windows 95";
    case 10:
        return "Windows 98";
    case 90:
        return "Windows Me";
    default:
        return "";
    }
}

} // namespace

TSystemInfo::TSystemInfo() {
    ReadComputerName();
    ReadUserName();
    ReadDirectories();
    ReadOSVersion();
    ReadRegistration();
}

void TSystemInfo::ReadComputerName() {
    try {
        char buffer[16] = {};
        uint32_t size = sizeof(buffer);
        GetComputerNameA(buffer, &size); // a name that does not fit leaves the buffer empty
        FComputerName = TextOf(buffer, sizeof(buffer));
    } catch (...) {
        FComputerName.clear();
    }
}

// The buffer starts zeroed, so a failed call leaves an empty name.
void TSystemInfo::ReadUserName() {
    try {
        char buffer[MAX_PATH + 1] = {};
        uint32_t size = sizeof(buffer);
        GetUserNameA(buffer, &size);
        FUserName = TextOf(buffer, sizeof(buffer));
    } catch (...) {
        FUserName.clear();
    }
}

// Each buffer is cleared before its call, and a zero return, which these calls use for failure,
// leaves the field empty.
void TSystemInfo::ReadDirectories() {
    try {
        char buffer[MAX_PATH + 1];
        FSysDir.clear();
        std::memset(buffer, 0, sizeof(buffer));
        if (GetSystemDirectoryA(buffer, sizeof(buffer)) != 0)
            FSysDir = TextOf(buffer, sizeof(buffer));
        FWinDir.clear();
        std::memset(buffer, 0, sizeof(buffer));
        if (GetWindowsDirectoryA(buffer, sizeof(buffer)) != 0)
            FWinDir = TextOf(buffer, sizeof(buffer));
    } catch (...) {
        FSysDir.clear();
        FWinDir.clear();
    }
}

// NT and 95-family names get the service-pack text appended after a space. A platform id outside
// the three handled ones returns class 0.
int TSystemInfo::GetPlatformName(std::string& name) const {
    name.clear();
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof(info);
    // If the version cannot be read, the result is class 0 with an empty name.
    if (!GetVersionExA(&info))
        return 0;
    int platformClass = 0;
    switch (info.dwPlatformId) {
    case VER_PLATFORM_WIN32_WINDOWS:
        // Only major version 4 counts as the 95 family; other majors keep class 0.
        if (info.dwMajorVersion == 4) {
            platformClass = 1;
            name = Windows95FamilyName(info.dwMinorVersion);
        }
        break;
    case VER_PLATFORM_WIN32_NT:
        platformClass = 2;
        name = WindowsNTName(info.dwMajorVersion, info.dwMinorVersion);
        break;
    case VER_PLATFORM_LINUX:
        // The distribution names the platform; the kernel's own suffix, kept in the
        // service-pack text, shows in the version text instead.
        return (name = GetDistributionName(), 3);
    default:
        break;
    }
    const std::string servicePack = TextOf(info.szCSDVersion, sizeof(info.szCSDVersion));
    if (!servicePack.empty())
        name += " " + servicePack;
    return platformClass;
}

// Reads the version a second time to format the numbers. A class-0 platform leaves the version
// text, platform text and id at their defaults.
void TSystemInfo::ReadOSVersion() {
    std::string platformName;
    const int platformClass = GetPlatformName(platformName);
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof(info);
    if (!GetVersionExA(&info) || platformClass == 0)
        return;
    // Major 5, minor 1, build 2600 and service-pack text Service Pack 2 give 5.1 (2600.Service
    // Pack 2). Only the low 16 bits of the build number are kept.
    FOSVersion = FormatText("%d.%d (%d.%s)", static_cast<int>(info.dwMajorVersion),
                            static_cast<int>(info.dwMinorVersion),
                            static_cast<int>(info.dwBuildNumber & 0xFFFF),
                            TextOf(info.szCSDVersion, sizeof(info.szCSDVersion)).c_str());
    FPlatformId = info.dwPlatformId;
    FOSPlatform = platformName;
}

// FPlatformId comes from ReadOSVersion; an id of 0, or one of neither family, leaves the key
// empty.
void TSystemInfo::ReadRegistration() {
    std::string key;
    if (FPlatformId == VER_PLATFORM_WIN32_WINDOWS)
        key = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
    else if (FPlatformId == VER_PLATFORM_WIN32_NT)
        key = "\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
    TRegistry registry; // full access
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    // Passing false means the key is never created, and the two values are read only when it
    // opens.
    if (registry.OpenKey(key, false)) {
        FRegOwner = registry.ReadString("RegisteredOwner");
        FRegCompany = registry.ReadString("RegisteredOrganization");
    }
}
