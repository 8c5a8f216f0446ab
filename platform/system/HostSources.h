#pragma once
// Where the system queries get their answers. Every query of the host (names, folders, the
// version record, memory, the registry view, starting programs) goes through one set of
// sources, so that tests can put in records of other machines while the program itself shows
// the facts of the machine it runs on. User-interface thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

using HKEY = uintptr_t;

constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000;
constexpr HKEY HKEY_CURRENT_USER = 0x80000001;
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002;

// The operating system's version record.
struct TVersionRecord {
    uint32_t PlatformId = 0;
    uint32_t MajorVersion = 0;
    uint32_t MinorVersion = 0;
    uint32_t BuildNumber = 0;
    std::string CSDVersion; // the service-pack text
};

// Registry value types (the ones the view can hold).
constexpr uint32_t REG_NONE = 0;
constexpr uint32_t REG_SZ = 1;
constexpr uint32_t REG_EXPAND_SZ = 2;
constexpr uint32_t REG_BINARY = 3;
constexpr uint32_t REG_DWORD = 4;

struct TRegistryValue {
    uint32_t Type = REG_SZ;
    std::string Data; // the text for string types, the raw bytes otherwise
};

// Compares value and key names the way the registry does: ASCII letters without case.
struct TRegistryNameLess {
    bool operator()(const std::string& a, const std::string& b) const;
};

// One key of the registry view: its values by name ("" is the key's default value) and
// whether it may be opened for writing.
struct TRegistryKey {
    std::map<std::string, TRegistryValue, TRegistryNameLess> Values;
    bool ReadOnly = false;
};

// Answers one key: the root and the key's path below it, components joined by single
// backslashes, without a leading or trailing one ("" is the root itself). No value means the
// key does not exist.
using TRegistryLookup =
    std::function<std::optional<TRegistryKey>(HKEY root, const std::string& path)>;

// Starts a program with its arguments (argv[0] is the program, looked up on the search path),
// without waiting for it. Returns 0 when it started, otherwise the system's error number.
using TProgramStarter = std::function<int(const std::vector<std::string>& argv)>;

// A text source gives no value when the query fails.
using TTextSource = std::function<std::optional<std::string>()>;

struct THostSources {
    TTextSource ComputerName;
    TTextSource UserName;
    TTextSource SystemDirectory;
    TTextSource WindowsDirectory;
    std::function<std::optional<TVersionRecord>()> VersionRecord;
    // The distribution's name for the platform name of this host ("" when unknown).
    std::function<std::string()> DistributionName;
    std::function<std::optional<uint64_t>()> TotalPhysicalMemory; // bytes
    // The thousands separator of the user's number format.
    std::function<std::string()> ThousandSeparator;
    TRegistryLookup Registry;
    TProgramStarter StartProgram;
};

// The sources that answer from this machine.
THostSources DefaultHostSources();
// The sources in force: the host's unless a TScopedHostSources replaced them.
const THostSources& HostSources();

// Puts other sources in force for its lifetime and restores the previous ones afterwards.
class TScopedHostSources {
  public:
    explicit TScopedHostSources(THostSources sources);
    ~TScopedHostSources();
    TScopedHostSources(const TScopedHostSources&) = delete;
    TScopedHostSources& operator=(const TScopedHostSources&) = delete;

  private:
    THostSources FPrevious;
};
