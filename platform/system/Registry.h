#pragma once
// A read-only view of a registry: keys under the predefined roots, opened by path, holding
// named values. The keys come from HostSources().Registry; on this host only the keys that
// have a counterpart exist (see DesktopAssociations.h), and every root exists but is empty.
// Keys are opened and read; nothing is ever created or written. User-interface thread only.
#include "platform/core/Exceptions.h"
#include "platform/system/HostSources.h"

#include <cstdint>
#include <string>

// Result codes of the registry calls.
constexpr int32_t ERROR_SUCCESS = 0;
constexpr int32_t ERROR_FILE_NOT_FOUND = 2;
constexpr int32_t ERROR_ACCESS_DENIED = 5;
constexpr int32_t ERROR_INVALID_HANDLE = 6;
constexpr int32_t ERROR_INVALID_PARAMETER = 87;
constexpr int32_t ERROR_MORE_DATA = 234;

// Access rights.
constexpr uint32_t KEY_QUERY_VALUE = 0x0001;
constexpr uint32_t KEY_SET_VALUE = 0x0002;
constexpr uint32_t KEY_CREATE_SUB_KEY = 0x0004;
constexpr uint32_t KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr uint32_t KEY_READ = 0x20019;
constexpr uint32_t KEY_ALL_ACCESS = 0xF003F;

// Opens the key subKey below key (a root or an open key; a null or empty subKey opens key
// itself again). Asking for a right that changes the key (setting values, creating keys) of a
// read-only key gives ERROR_ACCESS_DENIED; a missing key ERROR_FILE_NOT_FOUND.
int32_t RegOpenKeyExA(HKEY key, const char* subKey, uint32_t options, uint32_t access,
                      HKEY* result);
int32_t RegCloseKey(HKEY key);
// Reads a value of an open key. type and data may be null. With data, *size is the buffer's
// size on entry; when the value does not fit, ERROR_MORE_DATA. On return *size holds the
// value's size (string values with their terminating zero).
int32_t RegQueryValueExA(HKEY key, const char* valueName, uint32_t* reserved, uint32_t* type,
                         uint8_t* data, uint32_t* size);
// Reads the default value of key\subKey (or of key itself for a null or empty subKey) as text
// into value, *size bytes long; a key without a default value reads as "".
int32_t RegQueryValueA(HKEY key, const char* subKey, char* value, int32_t* size);

// Raised when a value exists but cannot be read as asked.
class ERegistryException : public Exception {
  public:
    using Exception::Exception;
};

// A registry session: a root key and at most one open key below it.
class TRegistry {
  public:
    TRegistry(); // full access (KEY_ALL_ACCESS)
    explicit TRegistry(uint32_t access);
    ~TRegistry();
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    HKEY RootKey() const { return FRootKey; }
    // Closes the open key and switches to another root (HKEY_CURRENT_USER at start).
    void SetRootKey(HKEY rootKey);
    uint32_t Access() const { return FAccess; }
    HKEY CurrentKey() const { return FCurrentKey; }
    const std::string& CurrentPath() const { return FCurrentPath; }

    // Opens a key: a path starting with a backslash counts from the root, any other from the
    // open key (or the root when none is open). The view creates nothing, so canCreate only
    // matters for keys that exist. False when the key cannot be opened; the previous key stays
    // open then.
    bool OpenKey(const std::string& key, bool canCreate);
    void CloseKey();
    bool ValueExists(const std::string& name) const;
    // The text of a string value; "" when it does not exist. A value of another type raises
    // ERegistryException.
    std::string ReadString(const std::string& name) const;

  private:
    HKEY FRootKey = HKEY_CURRENT_USER;
    HKEY FCurrentKey = 0;
    std::string FCurrentPath;
    uint32_t FAccess;
};
