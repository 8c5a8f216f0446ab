/*
 * Answers the host queries in the program's buffer-and-record style, and supplies the default
 * answers read from the running system. Each public query takes its function from HostSources(),
 * treats a missing function like a failed query, and copies the result into the caller's buffer or
 * record. The HostInfoSources functions are what DefaultHostSources() installs: they ask the
 * kernel, the password database, the os-release files and the locale. The parsing helpers turn a
 * kernel release and os-release text into the version record and the name.
 */
#include "platform/system/HostInfo.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <langinfo.h>
#include <locale.h>
#include <pwd.h>
#include <sstream>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

namespace {

// Copies text and its terminating zero into buffer when both fit into capacity bytes.
bool CopyWithZero(const std::string& text, char* buffer, uint32_t capacity) {
    if (buffer == nullptr || text.size() + 1 > capacity)
        return false;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

// A null buffer fails the copy like a short one, so a caller can pass null with *size 0 to learn
// the size needed. Example: "host" with *size 4 fails and sets *size to 5; with *size 5 it copies
// and sets *size to 4, or to 5 when countZero is set.
bool GetNameInto(const TTextSource& source, char* buffer, uint32_t* size, bool countZero) {
    if (size == nullptr || !source)
        return false;
    const std::optional<std::string> name = source();
    if (!name)
        return false;
    if (!CopyWithZero(*name, buffer, *size)) {
        *size = static_cast<uint32_t>(name->size() + 1);
        return false;
    }
    *size = static_cast<uint32_t>(name->size() + (countZero ? 1 : 0));
    return true;
}

// An empty path counts as unknown and gives 0. Example: "/etc" with size 4 writes nothing and
// returns 5; with size 5 it copies and returns 4.
uint32_t GetDirectoryInto(const TTextSource& source, char* buffer, uint32_t size) {
    if (!source)
        return 0;
    const std::optional<std::string> path = source();
    if (!path || path->empty())
        return 0;
    if (!CopyWithZero(*path, buffer, size))
        return static_cast<uint32_t>(path->size() + 1);
    return static_cast<uint32_t>(path->size());
}

std::string ReadWholeFile(const char* path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return {};
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Reads a decimal number at pos, saturating at the largest 32-bit value.
uint32_t ReadNumber(const std::string& text, size_t& pos) {
    // Clamping at every step keeps value at most UINT32_MAX, so value * 10 cannot overflow 64
    // bits; "99999999999" reads as 4294967295.
    uint64_t value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        value = std::min<uint64_t>(value * 10 + static_cast<uint64_t>(text[pos] - '0'), UINT32_MAX);
        ++pos;
    }
    return static_cast<uint32_t>(value);
}

bool IsDigitAt(const std::string& text, size_t pos) {
    return pos < text.size() && text[pos] >= '0' && text[pos] <= '9';
}

// Single quotes are stripped with no escapes. Inside double quotes a backslash keeps the next
// character, unless that character is the closing quote; the value "a\"b", quotes included, gives
// a"b.
std::string Unquote(const std::string& value) {
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'')
        return value.substr(1, value.size() - 2);
    if (value.size() < 2 || value.front() != '"' || value.back() != '"')
        return value;
    std::string text;
    for (size_t i = 1; i + 1 < value.size(); ++i) {
        if (value[i] == '\\' && i + 2 < value.size())
            ++i;
        text += value[i];
    }
    return text;
}

} // namespace

bool GetComputerNameA(char* buffer, uint32_t* size) {
    return GetNameInto(HostSources().ComputerName, buffer, size, false);
}

bool GetUserNameA(char* buffer, uint32_t* size) {
    return GetNameInto(HostSources().UserName, buffer, size, true);
}

uint32_t GetSystemDirectoryA(char* buffer, uint32_t size) {
    return GetDirectoryInto(HostSources().SystemDirectory, buffer, size);
}

uint32_t GetWindowsDirectoryA(char* buffer, uint32_t size) {
    return GetDirectoryInto(HostSources().WindowsDirectory, buffer, size);
}

bool GetVersionExA(OSVERSIONINFOA* info) {
    if (info == nullptr || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA))
        return false;
    const auto& source = HostSources().VersionRecord;
    const std::optional<TVersionRecord> record = source ? source() : std::nullopt;
    if (!record)
        return false;
    info->dwMajorVersion = record->MajorVersion;
    info->dwMinorVersion = record->MinorVersion;
    info->dwBuildNumber = record->BuildNumber;
    info->dwPlatformId = record->PlatformId;
    // Clearing the whole field first leaves its last byte zero, since at most 127 bytes are
    // copied.
    std::memset(info->szCSDVersion, 0, sizeof(info->szCSDVersion));
    const size_t length = std::min(record->CSDVersion.size(), sizeof(info->szCSDVersion) - 1);
    std::memcpy(info->szCSDVersion, record->CSDVersion.data(), length);
    return true;
}

std::string GetDistributionName() {
    const auto& source = HostSources().DistributionName;
    return source ? source() : std::string();
}

bool GlobalMemoryStatusEx(MEMORYSTATUSEX* status) {
    if (status == nullptr || status->dwLength != sizeof(MEMORYSTATUSEX))
        return false;
    const auto& source = HostSources().TotalPhysicalMemory;
    const std::optional<uint64_t> total = source ? source() : std::nullopt;
    if (!total)
        return false;
    *status = MEMORYSTATUSEX{};
    status->dwLength = sizeof(MEMORYSTATUSEX);
    status->ullTotalPhys = *total;
    return true;
}

TVersionRecord VersionRecordFromKernelRelease(const std::string& release) {
    TVersionRecord record;
    record.PlatformId = VER_PLATFORM_LINUX;
    size_t pos = 0;
    record.MajorVersion = ReadNumber(release, pos);
    // A dot counts only when a digit follows. So "6.x" reads major 6, the dot is then dropped as
    // the separator, and the text is "x".
    if (pos < release.size() && release[pos] == '.' && IsDigitAt(release, pos + 1)) {
        ++pos;
        record.MinorVersion = ReadNumber(release, pos);
        if (pos < release.size() && release[pos] == '.' && IsDigitAt(release, pos + 1)) {
            ++pos;
            record.BuildNumber = ReadNumber(release, pos);
        }
    }
    // The numbers are shown apart from the rest, so the one separator between them goes.
    if (pos > 0 && pos < release.size() && std::strchr("-._+~", release[pos]) != nullptr)
        ++pos;
    // When the release starts with no digit, pos is still 0 and nothing is dropped: "abc" gives
    // zero numbers and the text "abc".
    record.CSDVersion = release.substr(pos);
    return record;
}

std::string OsReleaseField(const std::string& text, const std::string& key) {
    std::istringstream lines(text);
    std::string line;
    const std::string prefix = key + "=";
    // The first line starting with exactly KEY= wins, so "NAME" does not match a PRETTY_NAME line.
    // A trailing carriage return is removed before the match.
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.compare(0, prefix.size(), prefix) == 0)
            return Unquote(line.substr(prefix.size()));
    }
    return {};
}

namespace HostInfoSources {

std::optional<std::string> ComputerName() {
    char name[256] = {};
    // The last byte is never handed to gethostname, so the zero-filled array stays terminated even
    // when the name is cut.
    if (gethostname(name, sizeof(name) - 1) != 0)
        return std::nullopt;
    return std::string(name);
}

std::optional<std::string> UserName() {
    long bufferSize = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when there is no limit; a 16384-byte buffer is used then.
    std::vector<char> buffer(bufferSize > 0 ? static_cast<size_t>(bufferSize) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return std::string(found->pw_name);
    // When the password database has no entry for the effective user, a non-empty USER variable is
    // taken instead.
    if (const char* user = std::getenv("USER"); user != nullptr && *user != '\0')
        return std::string(user);
    return std::nullopt;
}

std::optional<std::string> WindowsDirectory() {
    return std::string("/etc");
}

std::optional<std::string> SystemDirectory() {
    return std::string("/usr/lib");
}

std::optional<TVersionRecord> VersionRecord() {
    utsname names{};
    if (uname(&names) != 0)
        return std::nullopt;
    return VersionRecordFromKernelRelease(names.release);
}

std::string DistributionName() {
    // When neither os-release file can be read, both fields come out empty and the name is
    // "Linux".
    std::string text = ReadWholeFile("/etc/os-release");
    if (text.empty())
        text = ReadWholeFile("/usr/lib/os-release");
    for (const char* key : {"PRETTY_NAME", "NAME"}) {
        std::string name = OsReleaseField(text, key);
        if (!name.empty())
            return name;
    }
    return "Linux";
}

std::optional<uint64_t> TotalPhysicalMemory() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return std::nullopt;
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

std::string ThousandSeparator() {
    std::string separator;
    // An empty locale name takes the numeric category from the environment. newlocale gives a null
    // object on failure, which leaves the separator empty.
    if (locale_t userLocale = newlocale(LC_NUMERIC_MASK, "", locale_t{});
        userLocale != locale_t{}) {
        // The text is copied into separator before freelocale, since it belongs to the locale
        // object.
        separator = nl_langinfo_l(THOUSEP, userLocale);
        freelocale(userLocale);
    }
    // The C locale groups nothing; a grouped figure reads better than a run of digits.
    return separator.empty() ? std::string(",") : separator;
}

} // namespace HostInfoSources
