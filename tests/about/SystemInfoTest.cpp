/*
 * Checks TSystemInfo, which gathers computer and user names, directories, platform name and
 * version, and registered owner and company when it is constructed. Each test builds a fake host
 * with WindowsMachine or DefaultHostSources, installs it with TScopedHostSources, and only then
 * constructs TSystemInfo, because the values are read at construction. The platform table checks
 * how a version record is turned into a platform class, a name, a version string and the registry
 * key the owner is read from. Other tests cover length limits, swallowed and thrown failures,
 * ownership by a component, and the real Linux host.
 */
#include "about/SystemInfo.h"

#include "platform/system/HostInfo.h"
#include "platform/system/Registry.h"
#include "platform/system/RegistryMap.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/utsname.h>

// Lets the tests reach GetPlatformName and FPlatformId, which TSystemInfo's public accessors do
// not return.
class TSystemInfoInspector {
  public:
    static int PlatformName(const TSystemInfo& info, std::string& name) {
        return info.GetPlatformName(name);
    }
    static uint32_t PlatformId(const TSystemInfo& info) { return info.FPlatformId; }
};

namespace {

// NTKey is where the NT family's registration is read from, and Win95Key is where the 95 family's
// is read from.
const char* const NTKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
const char* const Win95Key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";

// A machine of the other platform: the given version record, and a registry in which each
// platform's key names its owner after the platform.
THostSources WindowsMachine(std::optional<TVersionRecord> record) {
    // DistributionName is set to a marker so that a test would fail if a Windows record ever took
    // its platform name from it.
    THostSources sources = DefaultHostSources();
    sources.ComputerName = [] { return std::optional<std::string>("OFFICE-PC"); };
    sources.UserName = [] { return std::optional<std::string>("ada"); };
    sources.SystemDirectory = [] { return std::optional<std::string>("C:\\WINDOWS\\system32"); };
    sources.WindowsDirectory = [] { return std::optional<std::string>("C:\\WINDOWS"); };
    sources.VersionRecord = [record] { return record; };
    sources.DistributionName = [] { return std::string("must not show"); };
    TRegistryMap registry;
    registry.SetString(HKEY_LOCAL_MACHINE, NTKey, "RegisteredOwner", "NT owner");
    registry.SetString(HKEY_LOCAL_MACHINE, NTKey, "RegisteredOrganization", "NT company");
    // The 95 key is given no organization, so RegCompany is empty for 95-family records.
    registry.SetString(HKEY_LOCAL_MACHINE, Win95Key, "RegisteredOwner", "95 owner");
    sources.Registry = registry.Lookup();
    return sources;
}

// PlatformClass is what GetPlatformName returns. The table uses 2 for NT, 1 for the 95 family and
// 0 for anything unrecognised.
struct PlatformCase {
    const char* Name;
    TVersionRecord Record;
    int PlatformClass;
    const char* PlatformName; // what GetPlatformName gives
    const char* OSPlatform;
    const char* OSVersion;
    const char* RegOwner;
};

class PlatformTable : public testing::TestWithParam<PlatformCase> {};

TEST_P(PlatformTable, NamesAndVersion) {
    const PlatformCase& c = GetParam();
    TScopedHostSources host(WindowsMachine(c.Record));
    const TSystemInfo info;
    // The starting value shows that GetPlatformName overwrites name rather than appending to it.
    std::string name = "stale";
    EXPECT_EQ(TSystemInfoInspector::PlatformName(info, name), c.PlatformClass);
    EXPECT_EQ(name, c.PlatformName);
    EXPECT_EQ(info.OSPlatform(), c.OSPlatform);
    EXPECT_EQ(info.OSVersion(), c.OSVersion);
    // The platform id is kept only when the record was recognised, and is 0 otherwise.
    EXPECT_EQ(TSystemInfoInspector::PlatformId(info),
              c.PlatformClass == 0 ? 0u : c.Record.PlatformId);
    EXPECT_EQ(info.RegOwner(), c.RegOwner);
}

constexpr uint32_t NT = VER_PLATFORM_WIN32_NT;
constexpr uint32_t W95 = VER_PLATFORM_WIN32_WINDOWS;

// OSVersion is "major.minor (build low 16 bits.CSD)". For example, 0x04000457 & 0xFFFF = 1111 and
// 0x00012345 & 0xFFFF = 9029. A non-empty CSD is appended to the name after a space, so " B" gives
// two spaces, and an NT version with no known name (3.50, 4.1, 5.3, 10.0, 2.0) still gets "
// Service Pack 1". NT 6.1 to 6.3 are all named Vista. When the class is 0, GetPlatformName may
// still produce " X", but OSPlatform, OSVersion and the owner are all left empty.
INSTANTIATE_TEST_SUITE_P(
    Records, PlatformTable,
    testing::Values(
        PlatformCase{"XPServicePack3",
                     {NT, 5, 1, 2600, "Service Pack 3"},
                     2,
                     "Windows XP Service Pack 3",
                     "Windows XP Service Pack 3",
                     "5.1 (2600.Service Pack 3)",
                     "NT owner"},
        PlatformCase{"XPNoServicePack",
                     {NT, 5, 1, 2600, ""},
                     2,
                     "Windows XP",
                     "Windows XP",
                     "5.1 (2600.)",
                     "NT owner"},
        PlatformCase{"NT351",
                     {NT, 3, 51, 1057, ""},
                     2,
                     "Windows NT 3.51",
                     "Windows NT 3.51",
                     "3.51 (1057.)",
                     "NT owner"},
        PlatformCase{"NT350", {NT, 3, 50, 807, ""}, 2, "", "", "3.50 (807.)", "NT owner"},
        PlatformCase{"NT4",
                     {NT, 4, 0, 1381, "Service Pack 6"},
                     2,
                     "Windows NT 4 Service Pack 6",
                     "Windows NT 4 Service Pack 6",
                     "4.0 (1381.Service Pack 6)",
                     "NT owner"},
        PlatformCase{"NT41", {NT, 4, 1, 1, ""}, 2, "", "", "4.1 (1.)", "NT owner"},
        PlatformCase{"Windows2000",
                     {NT, 5, 0, 2195, ""},
                     2,
                     "Windows 2000",
                     "Windows 2000",
                     "5.0 (2195.)",
                     "NT owner"},
        PlatformCase{"NetServer",
                     {NT, 5, 2, 3790, ""},
                     2,
                     "Windows .NET Server",
                     "Windows .NET Server",
                     "5.2 (3790.)",
                     "NT owner"},
        PlatformCase{"NT53", {NT, 5, 3, 1, ""}, 2, "", "", "5.3 (1.)", "NT owner"},
        PlatformCase{"Vista60",
                     {NT, 6, 0, 6000, ""},
                     2,
                     "Windows Vista",
                     "Windows Vista",
                     "6.0 (6000.)",
                     "NT owner"},
        PlatformCase{"Six1ServicePack",
                     {NT, 6, 1, 7601, "Service Pack 1"},
                     2,
                     "Windows Vista Service Pack 1",
                     "Windows Vista Service Pack 1",
                     "6.1 (7601.Service Pack 1)",
                     "NT owner"},
        PlatformCase{"Six3",
                     {NT, 6, 3, 9600, ""},
                     2,
                     "Windows Vista",
                     "Windows Vista",
                     "6.3 (9600.)",
                     "NT owner"},
        PlatformCase{"Ten", {NT, 10, 0, 19045, ""}, 2, "", "", "10.0 (19045.)", "NT owner"},
        PlatformCase{"TenServicePack",
                     {NT, 10, 0, 19045, "Service Pack 1"},
                     2,
                     " Service Pack 1",
                     " Service Pack 1",
                     "10.0 (19045.Service Pack 1)",
                     "NT owner"},
        PlatformCase{"NTMajor2", {NT, 2, 0, 1, ""}, 2, "", "", "2.0 (1.)", "NT owner"},
        PlatformCase{"BuildAbove65535",
                     {NT, 6, 2, 0x00012345, ""},
                     2,
                     "Windows Vista",
                     "Windows Vista",
                     "6.2 (9029.)",
                     "NT owner"},
        PlatformCase{"Windows95",
                     {W95, 4, 0, 950, ""},
                     1,
                     "Windows 95",
                     "Windows 95",
                     "4.0 (950.)",
                     "95 owner"},
        PlatformCase{"Windows95B",
                     {W95, 4, 0, 0x04000457, " B"},
                     1,
                     "Windows 95  B",
                     "Windows 95  B",
                     "4.0 (1111. B)",
                     "95 owner"},
        PlatformCase{"Windows98",
                     {W95, 4, 10, 0x040A08AE, ""},
                     1,
                     "Windows 98",
                     "Windows 98",
                     "4.10 (2222.)",
                     "95 owner"},
        PlatformCase{"WindowsMe",
                     {W95, 4, 90, 0x045A0BB8, ""},
                     1,
                     "Windows Me",
                     "Windows Me",
                     "4.90 (3000.)",
                     "95 owner"},
        PlatformCase{"Family95UnknownMinor", {W95, 4, 3, 1, ""}, 1, "", "", "4.3 (1.)", "95 owner"},
        PlatformCase{"Family95Major5", {W95, 5, 0, 1, "X"}, 0, " X", "", "", ""},
        PlatformCase{"Win32s", {0, 3, 10, 1, ""}, 0, "", "", "", ""},
        PlatformCase{"IdentifierThree", {3, 5, 0, 1, "CE"}, 0, " CE", "", "", ""},
        PlatformCase{"IdentifierNine", {9, 6, 0, 1, ""}, 0, "", "", "", ""}),
    [](const auto& info) { return std::string(info.param.Name); });

// A failed version query behaves like an unrecognised record: class 0, an empty name and every
// version field empty.
TEST(SystemInfo, FailedVersionQueryLeavesVersionEmpty) {
    TScopedHostSources host(WindowsMachine(std::nullopt));
    const TSystemInfo info;
    std::string name = "stale";
    EXPECT_EQ(TSystemInfoInspector::PlatformName(info, name), 0);
    EXPECT_EQ(name, "");
    EXPECT_EQ(info.OSVersion(), "");
    EXPECT_EQ(info.OSPlatform(), "");
    EXPECT_EQ(TSystemInfoInspector::PlatformId(info), 0u);
    EXPECT_EQ(info.RegOwner(), "");
}

TEST(SystemInfo, NamesAndDirectories) {
    TScopedHostSources host(WindowsMachine(TVersionRecord{NT, 5, 1, 2600, ""}));
    const TSystemInfo info;
    EXPECT_EQ(info.ComputerName(), "OFFICE-PC");
    EXPECT_EQ(info.UserName(), "ada");
    EXPECT_EQ(info.SysDir(), "C:\\WINDOWS\\system32");
    EXPECT_EQ(info.WinDir(), "C:\\WINDOWS");
    EXPECT_EQ(info.RegOwner(), "NT owner");
    EXPECT_EQ(info.RegCompany(), "NT company");
}

// A computer name of 15 characters is kept. One of 16 characters is dropped entirely rather than
// cut short.
TEST(SystemInfo, ComputerNameOf15CharactersFitsLongerIsEmpty) {
    for (const auto& [name, expected] :
         {std::pair<std::string, std::string>{"ABCDEFGHIJKLMNO", "ABCDEFGHIJKLMNO"},
          std::pair<std::string, std::string>{"ABCDEFGHIJKLMNOP", ""}}) {
        THostSources sources = WindowsMachine(TVersionRecord{NT, 5, 1, 2600, ""});
        sources.ComputerName = [name = name] { return std::optional<std::string>(name); };
        TScopedHostSources host(sources);
        EXPECT_EQ(TSystemInfo().ComputerName(), expected) << name;
    }
}

// The same rule applies to the user name: 260 characters fit and 261 give an empty string.
TEST(SystemInfo, UserNameUpTo260Characters) {
    for (const auto& [length, fits] : {std::pair{260, true}, std::pair{261, false}}) {
        THostSources sources = WindowsMachine(TVersionRecord{NT, 5, 1, 2600, ""});
        sources.UserName = [length = length] {
            return std::optional<std::string>(std::string(length, 'u'));
        };
        TScopedHostSources host(sources);
        EXPECT_EQ(TSystemInfo().UserName().size(), fits ? size_t(length) : 0u);
    }
}

TEST(SystemInfo, FailuresWhileCollectingAreSwallowed) {
    THostSources sources = WindowsMachine(TVersionRecord{NT, 5, 1, 2600, ""});
    // Throwing, rather than returning an empty optional, exercises the exception path, which is
    // caught inside the constructor.
    const auto fail = []() -> std::optional<std::string> { throw std::runtime_error("broken"); };
    sources.ComputerName = fail;
    sources.UserName = fail;
    sources.WindowsDirectory = fail; // the second of the two directories
    TScopedHostSources host(sources);
    const TSystemInfo info;
    EXPECT_EQ(info.ComputerName(), "");
    EXPECT_EQ(info.UserName(), "");
    EXPECT_EQ(info.SysDir(), ""); // cleared with the other, although it had been read
    EXPECT_EQ(info.WinDir(), "");
    EXPECT_EQ(info.OSPlatform(), "Windows XP"); // the later steps still ran
    EXPECT_EQ(info.RegOwner(), "NT owner");
}

// An empty optional clears only the directory it belongs to. This differs from a throw, which
// clears both directories.
TEST(SystemInfo, DirectoryThatCannotBeHadStaysEmpty) {
    THostSources sources = WindowsMachine(TVersionRecord{NT, 5, 1, 2600, ""});
    sources.SystemDirectory = [] { return std::optional<std::string>(); };
    TScopedHostSources host(sources);
    const TSystemInfo info;
    EXPECT_EQ(info.SysDir(), "");
    EXPECT_EQ(info.WinDir(), "C:\\WINDOWS");
}

// Platform id 9 is unrecognised, so the owner comes from the root of HKEY_LOCAL_MACHINE (an empty
// subkey) and the NT key is ignored. The root has no organization, so the company is empty.
TEST(SystemInfo, UnknownPlatformReadsTheRootOfTheMachineKey) {
    THostSources sources = WindowsMachine(TVersionRecord{9, 1, 0, 1, ""});
    TRegistryMap registry;
    registry.SetString(HKEY_LOCAL_MACHINE, NTKey, "RegisteredOwner", "NT owner");
    registry.SetString(HKEY_LOCAL_MACHINE, "", "RegisteredOwner", "root owner");
    sources.Registry = registry.Lookup();
    TScopedHostSources host(sources);
    const TSystemInfo info;
    EXPECT_EQ(info.RegOwner(), "root owner");
    EXPECT_EQ(info.RegCompany(), "");
}

// Because the key cannot be opened, both owner and company stay empty, even though the key holds
// an owner value.
TEST(SystemInfo, RegistrationKeyThatCannotBeOpenedLeavesBothEmpty) {
    THostSources sources = WindowsMachine(TVersionRecord{NT, 5, 1, 2600, ""});
    TRegistryMap registry;
    TRegistryKey& key = registry.AddKey(HKEY_LOCAL_MACHINE, NTKey);
    key.Values["RegisteredOwner"] = {REG_SZ, "hidden owner"};
    key.ReadOnly = true; // as for a user without administrator rights
    sources.Registry = registry.Lookup();
    TScopedHostSources host(sources);
    const TSystemInfo info;
    EXPECT_EQ(info.RegOwner(), "");
    EXPECT_EQ(info.RegCompany(), "");
}

// Unlike the swallowed failures above, a registration value stored as REG_DWORD instead of a
// string makes construction throw ERegistryException.
TEST(SystemInfo, RegistrationValueOfAnotherTypeFailsTheCreation) {
    THostSources sources = WindowsMachine(TVersionRecord{NT, 5, 1, 2600, ""});
    TRegistryMap registry;
    registry.SetValue(HKEY_LOCAL_MACHINE, NTKey, "RegisteredOrganization", {REG_DWORD, "\1\0\0\0"});
    sources.Registry = registry.Lookup();
    TScopedHostSources host(sources);
    EXPECT_THROW(TSystemInfo info, ERegistryException);
}

// CreateComponent registers the object under its owner by name, so FindComponent finds it and the
// owner is expected to hold it.
TEST(SystemInfo, IsAComponentOfItsOwner) {
    TScopedHostSources host(WindowsMachine(TVersionRecord{NT, 5, 1, 2600, ""}));
    TComponent form;
    TSystemInfo* info = CreateComponent<TSystemInfo>(form, "SystemInfo1");
    EXPECT_EQ(info->Owner(), &form);
    EXPECT_EQ(form.FindComponent("SystemInfo1"), info);
    EXPECT_EQ(info->ClassName(), "TSystemInfo");
    EXPECT_EQ(info->OSVersion(), "5.1 (2600.)");
}

// On the real host, the version is rebuilt from uname's release in the same format, and the
// platform name is the distribution name. The directories are fixed at /etc and /usr/lib, and
// there is no registry, so owner and company are empty.
TEST(SystemInfo, DescribesThisHost) {
    const TSystemInfo info;
    utsname names{};
    ASSERT_EQ(uname(&names), 0);
    const TVersionRecord kernel = VersionRecordFromKernelRelease(names.release);
    std::ostringstream version;
    version << kernel.MajorVersion << '.' << kernel.MinorVersion << " ("
            << (kernel.BuildNumber & 0xFFFF) << '.' << kernel.CSDVersion << ')';
    EXPECT_EQ(info.OSVersion(), version.str());
    EXPECT_EQ(TSystemInfoInspector::PlatformId(info), VER_PLATFORM_LINUX);
    EXPECT_EQ(info.OSPlatform(), HostInfoSources::DistributionName());
    EXPECT_FALSE(info.OSPlatform().empty());
    EXPECT_EQ(info.WinDir(), "/etc");
    EXPECT_EQ(info.SysDir(), "/usr/lib");
    EXPECT_EQ(info.RegOwner(), "");
    EXPECT_EQ(info.RegCompany(), "");
}

TEST(SystemInfo, HostPlatformNameIsTheDistributionWithoutTheKernelSuffix) {
    THostSources sources = DefaultHostSources();
    sources.VersionRecord = [] {
        return std::optional<TVersionRecord>(VersionRecordFromKernelRelease("6.1.0-18-amd64"));
    };
    sources.DistributionName = [] { return std::string("Debian GNU/Linux 12 (bookworm)"); };
    TScopedHostSources host(sources);
    const TSystemInfo info;
    EXPECT_EQ(info.OSPlatform(), "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(info.OSVersion(), "6.1 (0.18-amd64)");
}

} // namespace
