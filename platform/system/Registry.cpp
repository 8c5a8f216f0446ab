/*
 * Implements the registry calls over the lookup in HostSources().Registry. Opening a key asks the
 * lookup once and copies the key's data into a table of open handles, so later reads of that
 * handle see the key as it was when it was opened. Handles of the predefined roots need no
 * opening, and their data is asked for again at each read. RegQueryValueA and TRegistry are built
 * on RegOpenKeyExA, RegQueryValueExA and RegCloseKey. TRegistry keeps at most one handle open and
 * closes it before it takes another or changes root.
 */
#include "platform/system/Registry.h"

#include <cstring>
#include <map>
#include <optional>
#include <vector>

namespace {

constexpr int32_t ERROR_INVALID_DATA = 13;

// Rights that would change a key or its values.
constexpr uint32_t KeyWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | 0x0020 /* create link */ |
                                    0x10000 /* delete */ | 0x40000 /* write DAC */ |
                                    0x80000 /* write owner */;

// What an open handle stands for: its root and its already joined path, so that a key opened below
// it can be joined onto that path.
struct TOpenKey {
    HKEY Root;
    std::string Path;
    TRegistryKey Data; // as it was when the key was opened
};

// Open handles by number. An entry lives from RegOpenKeyExA until RegCloseKey erases it.
std::map<HKEY, TOpenKey>& OpenKeys() {
    static std::map<HKEY, TOpenKey> keys;
    return keys;
}

// The counter is never reset and closed handles are never reused, so a stale handle finds no entry
// rather than another key.
HKEY NextHandle() {
    static HKEY next = 0x100;
    return next++;
}

bool IsRoot(HKEY key) {
    return key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE;
}

// Joins the components of both paths with single backslashes, dropping empty components.
std::string JoinPath(const std::string& base, const std::string& sub) {
    // For example, base "Software" and sub "\A\\B\" give "Software\A\B": the leading, doubled and
    // trailing backslashes only make empty components, and those are skipped.
    std::string path;
    for (const std::string* part : {&base, &sub}) {
        size_t start = 0;
        // The loop runs up to start == size so that the last component is taken, whether it
        // follows a backslash or the part has none.
        while (start <= part->size()) {
            size_t end = part->find('\\', start);
            if (end == std::string::npos)
                end = part->size();
            if (end > start) {
                if (!path.empty())
                    path += '\\';
                path.append(*part, start, end - start);
            }
            start = end + 1;
        }
    }
    return path;
}

std::optional<TRegistryKey> LookUp(HKEY root, const std::string& path) {
    const TRegistryLookup& lookup = HostSources().Registry;
    // A host with no registry source answers no path at all.
    std::optional<TRegistryKey> key = lookup ? lookup(root, path) : std::nullopt;
    // The roots always exist, even when the view has nothing in them.
    if (!key && path.empty())
        key = TRegistryKey{};
    return key;
}

// The root and path of a root or open key; no value for an unknown handle.
std::optional<std::pair<HKEY, std::string>> Locate(HKEY key) {
    // Roots are recognised before the table is searched, so they never need opening.
    if (IsRoot(key))
        return std::make_pair(key, std::string());
    const auto found = OpenKeys().find(key);
    if (found == OpenKeys().end())
        return std::nullopt;
    return std::make_pair(found->second.Root, found->second.Path);
}

std::optional<TRegistryKey> KeyData(HKEY key) {
    // A root reads the lookup again; an open key returns the copy taken when it was opened.
    if (IsRoot(key))
        return LookUp(key, "");
    const auto found = OpenKeys().find(key);
    if (found == OpenKeys().end())
        return std::nullopt;
    return found->second.Data;
}

bool IsStringType(uint32_t type) {
    return type == REG_SZ || type == REG_EXPAND_SZ;
}

// The bytes a value occupies when read: strings up to their first zero, plus one zero.
std::string StoredBytes(const TRegistryValue& value) {
    if (!IsStringType(value.Type))
        return value.Data;
    // c_str stops at the first zero, so a string stored as a, b, zero, c, d reads as a, b, zero: 3
    // bytes.
    std::string text(value.Data.c_str());
    text += '\0';
    return text;
}

} // namespace

int32_t RegOpenKeyExA(HKEY key, const char* subKey, uint32_t /*options*/, uint32_t access,
                      HKEY* result) {
    if (result == nullptr)
        return ERROR_INVALID_PARAMETER;
    *result = 0;
    const auto parent = Locate(key);
    if (!parent)
        return ERROR_INVALID_HANDLE;
    // A null subKey joins as "", which reopens the parent's own key.
    std::string path = JoinPath(parent->second, subKey ? subKey : "");
    std::optional<TRegistryKey> data = LookUp(parent->first, path);
    if (!data)
        return ERROR_FILE_NOT_FOUND;
    // Only a read-only key refuses write rights. For example, KEY_ALL_ACCESS fails on such a key
    // because it holds KEY_SET_VALUE, while KEY_READ shares no bit with KeyWriteRights and
    // succeeds.
    if (data->ReadOnly && (access & KeyWriteRights) != 0)
        return ERROR_ACCESS_DENIED;
    const HKEY handle = NextHandle();
    OpenKeys().emplace(handle, TOpenKey{parent->first, std::move(path), std::move(*data)});
    *result = handle;
    return ERROR_SUCCESS;
}

int32_t RegCloseKey(HKEY key) {
    if (IsRoot(key))
        return ERROR_SUCCESS;
    // Closing a root does nothing; an unknown or already closed handle gives ERROR_INVALID_HANDLE.
    return OpenKeys().erase(key) == 1 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

int32_t RegQueryValueExA(HKEY key, const char* valueName, uint32_t* /*reserved*/, uint32_t* type,
                         uint8_t* data, uint32_t* size) {
    if (data != nullptr && size == nullptr)
        return ERROR_INVALID_PARAMETER;
    const std::optional<TRegistryKey> keyData = KeyData(key);
    if (!keyData)
        return ERROR_INVALID_HANDLE;
    // A null name reads the default value, which is stored under "".
    const auto value = keyData->Values.find(valueName ? valueName : "");
    if (value == keyData->Values.end())
        return ERROR_FILE_NOT_FOUND;
    const std::string bytes = StoredBytes(value->second);
    if (type != nullptr)
        *type = value->second.Type;
    // Without size, only existence and type are reported; ValueExists passes only null pointers
    // and relies on this.
    if (size == nullptr)
        return ERROR_SUCCESS;
    // For example, the string "abc" is 4 bytes. With *size 3 and a buffer, *size becomes 4,
    // ERROR_MORE_DATA is returned and nothing is copied; with no buffer the call succeeds with
    // *size 4, and this is how ReadString sizes its buffer.
    const uint32_t capacity = *size;
    *size = static_cast<uint32_t>(bytes.size());
    if (data == nullptr)
        return ERROR_SUCCESS;
    if (bytes.size() > capacity)
        return ERROR_MORE_DATA;
    std::memcpy(data, bytes.data(), bytes.size());
    return ERROR_SUCCESS;
}

int32_t RegQueryValueA(HKEY key, const char* subKey, char* value, int32_t* size) {
    if (value != nullptr && size == nullptr)
        return ERROR_INVALID_PARAMETER;
    HKEY target = key;
    const bool openedHere = subKey != nullptr && *subKey != '\0';
    if (openedHere) {
        if (const int32_t error = RegOpenKeyExA(key, subKey, 0, KEY_QUERY_VALUE, &target))
            return error;
    }
    const std::optional<TRegistryKey> keyData = KeyData(target);
    // The data was copied out above, so closing the temporary handle here loses nothing.
    if (openedHere)
        RegCloseKey(target);
    if (!keyData)
        return ERROR_INVALID_HANDLE;

    std::string text(1, '\0'); // a key without a default value reads as ""
    if (const auto found = keyData->Values.find(""); found != keyData->Values.end()) {
        // A default value that is not a string gives ERROR_INVALID_DATA rather than its bytes.
        if (!IsStringType(found->second.Type))
            return ERROR_INVALID_DATA;
        text = StoredBytes(found->second);
    }
    if (size == nullptr)
        return ERROR_SUCCESS;
    const int32_t capacity = *size;
    *size = static_cast<int32_t>(text.size());
    if (value == nullptr)
        return ERROR_SUCCESS;
    // A negative capacity counts as too small.
    if (capacity < 0 || text.size() > static_cast<size_t>(capacity))
        return ERROR_MORE_DATA;
    std::memcpy(value, text.data(), text.size());
    return ERROR_SUCCESS;
}

TRegistry::TRegistry() : TRegistry(KEY_ALL_ACCESS) {}

TRegistry::TRegistry(uint32_t access) : FAccess(access) {}

TRegistry::~TRegistry() {
    CloseKey();
}

void TRegistry::SetRootKey(HKEY rootKey) {
    if (rootKey == FRootKey)
        return;
    CloseKey();
    FRootKey = rootKey;
}

bool TRegistry::OpenKey(const std::string& key, bool /*canCreate*/) {
    // An empty key is relative, so OpenKey("") reopens the current key, or the root when no key is
    // open.
    const bool relative = key.empty() || key.front() != '\\';
    const std::string path = JoinPath(relative && FCurrentKey != 0 ? FCurrentPath : "", key);
    HKEY opened = 0;
    // The new key is opened before the old one is closed, so a failure returns here with the old
    // key still open.
    if (RegOpenKeyExA(FRootKey, path.c_str(), 0, FAccess, &opened) != ERROR_SUCCESS)
        return false;
    CloseKey();
    FCurrentKey = opened;
    FCurrentPath = path;
    return true;
}

void TRegistry::CloseKey() {
    if (FCurrentKey != 0)
        RegCloseKey(FCurrentKey);
    FCurrentKey = 0;
    FCurrentPath.clear();
}

bool TRegistry::ValueExists(const std::string& name) const {
    // With no key open, values are read from the root itself.
    const HKEY key = FCurrentKey != 0 ? FCurrentKey : FRootKey;
    return RegQueryValueExA(key, name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

std::string TRegistry::ReadString(const std::string& name) const {
    const HKEY key = FCurrentKey != 0 ? FCurrentKey : FRootKey;
    uint32_t type = REG_NONE;
    uint32_t size = 0;
    // The first call asks only for type and size; a missing value gives "" without an exception.
    if (RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return {};
    if (!IsStringType(type))
        throw ERegistryException(FormatText("Invalid data type for '%s'", name.c_str()));
    // The extra zero byte keeps the buffer terminated, and the string is then cut at its first
    // zero.
    std::vector<uint8_t> buffer(size + 1, 0);
    if (RegQueryValueExA(key, name.c_str(), nullptr, &type, buffer.data(), &size) != ERROR_SUCCESS)
        return {};
    return std::string(reinterpret_cast<const char*>(buffer.data()));
}
