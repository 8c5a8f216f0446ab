#pragma once
// The desktop's default applications, read from its MIME association lists and application
// entries, and the registry keys that stand for them on this host:
//   HKEY_CLASSES_ROOT\.htm and \.html        default value: the web browser's entry id
//   HKEY_CLASSES_ROOT\<id>                   default value: the browser's name
//   HKEY_CLASSES_ROOT\<id>\shell\open\command default value: its command line, with the
//                                             address placeholder written as %1
// No other key of the registry has a counterpart here.
#include "platform/system/HostSources.h"

#include <optional>
#include <string>
#include <vector>

// The folders the desktop keeps its configuration and data in.
struct TXdgDirectories {
    std::string ConfigHome;              // user configuration, e.g. ~/.config
    std::vector<std::string> ConfigDirs; // e.g. /etc/xdg
    std::string DataHome;                // user data, e.g. ~/.local/share
    std::vector<std::string> DataDirs;   // e.g. /usr/local/share, /usr/share
    std::vector<std::string> Desktops;   // current desktop names, lower case

    // From the XDG_* variables and HOME, with the usual defaults.
    static TXdgDirectories FromEnvironment();
};

// What the program needs of an application entry.
struct TDesktopEntry {
    std::string Id; // e.g. "firefox-esr.desktop"
    std::string Name;
    std::string Exec; // the command, field codes and quoting as in the entry
};

// Reads the [Desktop Entry] group of an entry file's text. No value when the entry is hidden,
// is not an application or has no command.
std::optional<TDesktopEntry> ParseDesktopEntry(const std::string& id, const std::string& text);

// The installed entry with this id, from the first application folder that holds it.
std::optional<TDesktopEntry> FindDesktopEntry(const TXdgDirectories& dirs, const std::string& id);

// The default application for a MIME type: the first installed entry named by the association
// lists' defaults (the current desktops' lists first, user before system), else by their added
// associations, else by the installed applications' cache.
std::optional<TDesktopEntry> DefaultApplication(const TXdgDirectories& dirs,
                                                const std::string& mimeType);

// Turns an entry's command into a command line as SplitCommandLine reads it: the first file or
// address field code (%f %F %u %U) becomes the placeholder %1, "%%" a percent sign, and every
// other field code is dropped (an argument that held only such codes goes with it).
std::string CommandLineFromExec(const std::string& exec);

// The registry keys above, answered from the desktop found in dirs at every lookup.
TRegistryLookup DesktopRegistryLookup(TXdgDirectories dirs);
