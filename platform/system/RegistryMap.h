#pragma once
// A registry held in memory: keys and values put in by code, answered through Lookup(). The
// host builds its view of the desktop's associations with it, and tests build the registries
// of other machines.
#include "platform/system/HostSources.h"

#include <map>
#include <memory>
#include <string>
#include <utility>

class TRegistryMap {
  public:
    TRegistryMap();

    // Adds a key and the keys above it (paths as in TRegistryLookup; a leading backslash is
    // ignored). Returns the key, so that values can be put in.
    TRegistryKey& AddKey(HKEY root, const std::string& path);
    // Adds the key when needed and sets one of its values ("" is the default value).
    void SetString(HKEY root, const std::string& path, const std::string& name,
                   const std::string& text);
    void SetValue(HKEY root, const std::string& path, const std::string& name,
                  TRegistryValue value);

    std::optional<TRegistryKey> Find(HKEY root, const std::string& path) const;
    // A lookup that answers from a copy of the keys as they are now.
    TRegistryLookup Lookup() const;

  private:
    using TKeyName = std::pair<HKEY, std::string>; // root and lower-case path
    std::map<TKeyName, TRegistryKey> FKeys;
};
