/*
 * Keeps the in-memory registry as one map keyed by root and normalised path, so paths that differ
 * only in case or in extra backslashes name the same key. Adding a key also adds every key above
 * it. Lookup hands out a copy, so later additions never reach a lookup that was already taken.
 */
#include "platform/system/RegistryMap.h"

namespace {

// Lower-case path with single backslashes between components, none at the ends.
std::string KeyPath(const std::string& path) {
    // For example, "\Software\\Foo\" becomes "software\foo". Only A to Z are lowered.
    std::string normal;
    for (char c : path) {
        if (c == '\\' && (normal.empty() || normal.back() == '\\'))
            continue;
        normal += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    if (!normal.empty() && normal.back() == '\\')
        normal.pop_back();
    return normal;
}

} // namespace

TRegistryMap::TRegistryMap() {
    // Each root exists from the start as an empty key, so Find answers for the roots too.
    for (HKEY root : {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
        FKeys[{root, ""}];
}

TRegistryKey& TRegistryMap::AddKey(HKEY root, const std::string& path) {
    const std::string normal = KeyPath(path);
    FKeys[{root, ""}];
    for (size_t slash = normal.find('\\'); slash != std::string::npos;
         slash = normal.find('\\', slash + 1))
        FKeys[{root, normal.substr(0, slash)}];
    return FKeys[{root, normal}];
}

void TRegistryMap::SetString(HKEY root, const std::string& path, const std::string& name,
                             const std::string& text) {
    SetValue(root, path, name, TRegistryValue{REG_SZ, text});
}

void TRegistryMap::SetValue(HKEY root, const std::string& path, const std::string& name,
                            TRegistryValue value) {
    AddKey(root, path).Values[name] = std::move(value);
}

std::optional<TRegistryKey> TRegistryMap::Find(HKEY root, const std::string& path) const {
    const auto found = FKeys.find({root, KeyPath(path)});
    if (found == FKeys.end())
        return std::nullopt;
    return found->second;
}

TRegistryLookup TRegistryMap::Lookup() const {
    auto keys = std::make_shared<const TRegistryMap>(*this);
    return [keys](HKEY root, const std::string& path) { return keys->Find(root, path); };
}
