/*
 * Tests the registry calls and the TRegistry class against an in-memory TRegistryMap installed as
 * the host's registry source. SampleRegistry builds a few machine values, a read-only key and an
 * .htm association. The fixture member FHost installs them for each test that uses the fixture.
 * HostRegistry uses no fixture, so it sees the default source.
 */
#include "platform/system/Registry.h"
#include "platform/system/RegistryMap.h"

#include <gtest/gtest.h>

namespace {

const char* const NTKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

class RegistryTest : public testing::Test {
  protected:
    // Installs the map's Lookup() as the Registry source and keeps every other source at its
    // default.
    static THostSources WithRegistry(const TRegistryMap& registry) {
        THostSources sources = DefaultHostSources();
        sources.Registry = registry.Lookup();
        return sources;
    }

    // InstallDate is a four-byte DWORD so the tests can show that ReadString refuses a non-string
    // value. Locked is marked ReadOnly so that opening it with full access fails.
    static TRegistryMap SampleRegistry() {
        TRegistryMap registry;
        registry.SetString(HKEY_LOCAL_MACHINE, NTKey, "RegisteredOwner", "Ada Lovelace");
        registry.SetValue(HKEY_LOCAL_MACHINE, NTKey, "InstallDate",
                          {REG_DWORD, std::string(4, '\x01')});
        registry.AddKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Locked").ReadOnly = true;
        registry.SetString(HKEY_CLASSES_ROOT, ".htm", "", "htmlfile");
        registry.SetString(HKEY_CLASSES_ROOT, "htmlfile\\shell\\open\\command", "",
                           "\"C:\\Browser\\browser.exe\" -url \"%1\"");
        return registry;
    }

    TScopedHostSources FHost{WithRegistry(SampleRegistry())};
};

// A new TRegistry asks for KEY_ALL_ACCESS. The leading backslash marks the path as absolute, and
// CurrentPath gives it without that backslash. A missing value reads as empty text, while a value
// of the wrong type throws ERegistryException.
TEST_F(RegistryTest, ReadsPresentAndMissingValues) {
    TRegistry registry;
    EXPECT_EQ(registry.Access(), KEY_ALL_ACCESS);
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(registry.OpenKey("\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", false));
    EXPECT_EQ(registry.CurrentPath(), NTKey);
    EXPECT_TRUE(registry.ValueExists("registeredowner")); // names ignore case
    EXPECT_EQ(registry.ReadString("RegisteredOwner"), "Ada Lovelace");
    EXPECT_FALSE(registry.ValueExists("RegisteredOrganization"));
    EXPECT_EQ(registry.ReadString("RegisteredOrganization"), "");
    EXPECT_THROW(registry.ReadString("InstallDate"), ERegistryException);
}

// Key names ignore case, and CurrentPath keeps the spelling that was given. A failed open, even
// with create set, leaves the earlier key open.
TEST_F(RegistryTest, MissingKeysDoNotOpenAndKeepTheOpenKey) {
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(registry.OpenKey("\\software\\MICROSOFT", false));
    EXPECT_FALSE(registry.OpenKey("\\SOFTWARE\\Nobody", false));
    EXPECT_FALSE(registry.OpenKey("\\SOFTWARE\\Nobody", true)); // the view creates nothing
    EXPECT_EQ(registry.CurrentPath(), "software\\MICROSOFT");
    // A relative path counts from the open key.
    ASSERT_TRUE(registry.OpenKey("Windows NT\\CurrentVersion", false));
    EXPECT_EQ(registry.ReadString("RegisteredOwner"), "Ada Lovelace");
}

// An empty path opens the root itself, which holds no RegisteredOwner value.
TEST_F(RegistryTest, RootOpensWithAnEmptyPath) {
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(registry.OpenKey("", false));
    EXPECT_EQ(registry.ReadString("RegisteredOwner"), "");
}

// Full access, the default, is refused for the read-only key, while KEY_READ is allowed.
// RegOpenKeyExA reports access denied and leaves the handle at 0.
TEST_F(RegistryTest, FullAccessToReadOnlyKeyIsRefused) {
    TRegistry full;
    full.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(full.OpenKey("\\SOFTWARE\\Locked", false));
    TRegistry reader(KEY_READ);
    reader.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_TRUE(reader.OpenKey("\\SOFTWARE\\Locked", false));
    HKEY key = 0;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Locked", 0, KEY_ALL_ACCESS, &key),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(key, 0u);
}

// A null subkey reads the default value of the open key. size becomes 9, the 8 characters of
// htmlfile plus the zero. Closing the same handle a second time fails as invalid.
TEST_F(RegistryTest, DefaultValueOfKeyAndSubKey) {
    HKEY key = 0;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, ".htm", 0, KEY_QUERY_VALUE, &key), ERROR_SUCCESS);
    char buffer[260] = {};
    int32_t size = sizeof(buffer);
    EXPECT_EQ(RegQueryValueA(key, nullptr, buffer, &size), ERROR_SUCCESS);
    EXPECT_STREQ(buffer, "htmlfile");
    EXPECT_EQ(size, 9);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);

    size = sizeof(buffer);
    EXPECT_EQ(RegQueryValueA(HKEY_CLASSES_ROOT, "htmlfile\\shell\\open\\command", buffer, &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(buffer, "\"C:\\Browser\\browser.exe\" -url \"%1\"");

    // A key without a default value reads as an empty text.
    std::fill(std::begin(buffer), std::end(buffer), 'x');
    size = sizeof(buffer);
    EXPECT_EQ(RegQueryValueA(HKEY_CLASSES_ROOT, "htmlfile\\shell", buffer, &size), ERROR_SUCCESS);
    EXPECT_STREQ(buffer, "");
}

// A missing key leaves the buffer alone. A 4-byte buffer for a 9-byte value gives ERROR_MORE_DATA,
// sets size to the 9 needed and writes nothing. A handle value that no open returned is invalid.
TEST_F(RegistryTest, QueriesThatFail) {
    char buffer[4] = {'k', 'e', 'e', 'p'};
    int32_t size = sizeof(buffer);
    EXPECT_EQ(RegQueryValueA(HKEY_CLASSES_ROOT, ".gif", buffer, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(buffer[0], 'k'); // untouched
    EXPECT_EQ(RegQueryValueA(HKEY_CLASSES_ROOT, ".htm", buffer, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 9);
    EXPECT_EQ(buffer[0], 'k');
    HKEY key = 0;
    EXPECT_EQ(RegOpenKeyExA(0x1234, "x", 0, KEY_READ, &key), ERROR_INVALID_HANDLE);
}

// With the default source, the version key does not open, and the root opens but has no
// RegisteredOwner.
TEST(HostRegistry, HasEmptyRootsAndNoMachineKeys) {
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(registry.OpenKey("\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", false));
    ASSERT_TRUE(registry.OpenKey("", false));
    EXPECT_FALSE(registry.ValueExists("RegisteredOwner"));
}

} // namespace
