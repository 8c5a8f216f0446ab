/*
 * Finds the desktop's default application for a MIME type by reading XDG association files in
 * priority order: the Default Applications groups of the desktop-specific and generic mimeapps
 * lists (then defaults.list), then their Added Associations, then mimeinfo.cache. Each listed id
 * is resolved to an entry file under the application folders, and the first installed, visible
 * application wins. An entry's Exec line is split into arguments and its field codes turned into a
 * command line with %1 for the document. DesktopRegistryLookup rebuilds on each query a few
 * HKEY_CLASSES_ROOT keys that name the default HTML browser and its open command.
 */
#include "platform/system/DesktopAssociations.h"

#include "platform/system/Launch.h"
#include "platform/system/RegistryMap.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <utility>

namespace {

// Association lists and entries are small; a larger file is not one of them.
constexpr std::streamsize MaxDesktopFileSize = 1 << 20;

// ASCII letters only; other bytes, such as UTF-8 sequences, pass through unchanged.
std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Carriage returns are trimmed too, so files with CRLF line ends parse like LF ones.
std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

std::optional<std::string> ReadSmallFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    // Reads one byte past the limit: a file of exactly 1 MiB gives got equal to the limit and is
    // kept, while a longer one gives one more byte and is refused.
    std::string text(static_cast<size_t>(MaxDesktopFileSize) + 1, '\0');
    file.read(text.data(), MaxDesktopFileSize + 1);
    const std::streamsize got = file.gcount();
    if (got > MaxDesktopFileSize)
        return std::nullopt;
    text.resize(static_cast<size_t>(got));
    return text;
}

// The key=value lines of every group with this name, in file order.
std::vector<std::pair<std::string, std::string>> GroupEntries(const std::string& text,
                                                              const std::string& group) {
    std::vector<std::pair<std::string, std::string>> entries;
    bool inGroup = false;
    size_t start = 0;
    // Each line is trimmed; a header switches inGroup on or off, so several groups of the same
    // name all contribute. Lines without '=' are skipped. "Name = Foo" becomes the pair ("Name",
    // "Foo").
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = Trim(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[') {
            inGroup = line == '[' + group + ']';
            continue;
        }
        const size_t equals = line.find('=');
        if (inGroup && equals != std::string::npos)
            entries.emplace_back(Trim(line.substr(0, equals)), Trim(line.substr(equals + 1)));
    }
    return entries;
}

// The escapes of a string value: \s \n \t \r and \\.
std::string UnescapeValue(const std::string& value) {
    std::string text;
    for (size_t i = 0; i < value.size(); ++i) {
        // A trailing lone backslash is kept as is; an unknown escape keeps both characters, so
        // "\x" stays "\x".
        if (value[i] != '\\' || i + 1 == value.size()) {
            text += value[i];
            continue;
        }
        switch (value[++i]) {
        case 's':
            text += ' ';
            break;
        case 'n':
            text += '\n';
            break;
        case 't':
            text += '\t';
            break;
        case 'r':
            text += '\r';
            break;
        case '\\':
            text += '\\';
            break;
        default:
            text += '\\';
            text += value[i];
            break;
        }
    }
    return text;
}

// Splits an entry's command into its arguments: blanks separate, double quotes group, and
// inside quotes a backslash takes the next quote, backquote, dollar or backslash literally.
std::vector<std::string> SplitExec(const std::string& exec) {
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false;
    bool inQuotes = false;
    for (size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (inQuotes) {
            // Any other backslash inside quotes stays, along with the character after it: "\a"
            // gives \a.
            if (c == '\\' && i + 1 < exec.size() &&
                std::string("\"`$\\").find(exec[i + 1]) != std::string::npos)
                current += exec[++i];
            else if (c == '"')
                inQuotes = false;
            else
                current += c;
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (inArgument)
                arguments.push_back(std::move(current));
            current.clear();
            inArgument = false;
        } else {
            inArgument = true;
            if (c == '"')
                inQuotes = true;
            else
                current += c;
        }
    }
    if (inArgument)
        arguments.push_back(std::move(current));
    return arguments;
}

// The entry files that map MIME types to applications, most important first.
std::vector<std::string> AssociationLists(const TXdgDirectories& dirs) {
    // For each folder, desktop-specific lists precede the generic one: with Desktops {"gnome"}, a
    // config home gives gnome-mimeapps.list and then mimeapps.list there, before any other folder.
    std::vector<std::string> folders;
    if (!dirs.ConfigHome.empty())
        folders.push_back(dirs.ConfigHome);
    folders.insert(folders.end(), dirs.ConfigDirs.begin(), dirs.ConfigDirs.end());
    if (!dirs.DataHome.empty())
        folders.push_back(dirs.DataHome + "/applications");
    for (const std::string& dataDir : dirs.DataDirs)
        folders.push_back(dataDir + "/applications");
    std::vector<std::string> lists;
    for (const std::string& folder : folders) {
        for (const std::string& desktop : dirs.Desktops)
            lists.push_back(folder + '/' + desktop + "-mimeapps.list");
        lists.push_back(folder + "/mimeapps.list");
    }
    return lists;
}

std::vector<std::string> ApplicationFolders(const TXdgDirectories& dirs) {
    std::vector<std::string> folders;
    if (!dirs.DataHome.empty())
        folders.push_back(dirs.DataHome + "/applications");
    for (const std::string& dataDir : dirs.DataDirs)
        folders.push_back(dataDir + "/applications");
    return folders;
}

// The first installed entry among the ids that the files' group lists for the MIME type.
std::optional<TDesktopEntry> FirstInstalled(const TXdgDirectories& dirs,
                                            const std::vector<std::string>& files,
                                            const std::string& group, const std::string& mimeType) {
    for (const std::string& file : files) {
        const std::optional<std::string> text = ReadSmallFile(file);
        if (!text)
            continue;
        // Keys are lowercased here because DefaultApplication passes an already lowercased type.
        for (const auto& [key, value] : GroupEntries(*text, group)) {
            if (Lower(key) != mimeType)
                continue;
            size_t start = 0;
            // The <= lets a value without a trailing ';' still yield its last id;
            // "a.desktop;;b.desktop" gives a.desktop and b.desktop, skipping the empty id.
            while (start <= value.size()) {
                size_t end = value.find(';', start);
                if (end == std::string::npos)
                    end = value.size();
                const std::string id = Trim(value.substr(start, end - start));
                start = end + 1;
                if (id.empty())
                    continue;
                // A listed id whose entry is missing, hidden or not an application gives no entry,
                // so the next id or file is tried.
                if (std::optional<TDesktopEntry> entry = FindDesktopEntry(dirs, id))
                    return entry;
            }
        }
    }
    return std::nullopt;
}

// An unset or empty variable gives the fallback, but a set one with only relative entries gives an
// empty list, not the fallback.
std::vector<std::string> PathList(const char* variable, std::vector<std::string> fallback) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0')
        return fallback;
    std::vector<std::string> paths;
    const std::string text = value;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(':', start);
        if (end == std::string::npos)
            end = text.size();
        std::string path = text.substr(start, end - start);
        // Relative entries are not valid here and are ignored.
        if (!path.empty() && path.front() == '/')
            paths.push_back(std::move(path));
        start = end + 1;
    }
    return paths;
}

std::string HomePath(const char* variable, const char* underHome) {
    // Without an absolute value or an absolute HOME the result is empty, and callers then skip
    // that folder.
    if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/')
        return value;
    const char* home = std::getenv("HOME");
    return home != nullptr && home[0] == '/' ? std::string(home) + underHome : std::string();
}

} // namespace

TXdgDirectories TXdgDirectories::FromEnvironment() {
    TXdgDirectories dirs;
    dirs.ConfigHome = HomePath("XDG_CONFIG_HOME", "/.config");
    dirs.ConfigDirs = PathList("XDG_CONFIG_DIRS", {"/etc/xdg"});
    dirs.DataHome = HomePath("XDG_DATA_HOME", "/.local/share");
    dirs.DataDirs = PathList("XDG_DATA_DIRS", {"/usr/local/share", "/usr/share"});
    // Names are lowercased, colon-separated, and empty ones or ones with a slash are dropped so
    // they cannot become path parts: "GNOME:ubuntu" gives gnome and ubuntu.
    if (const char* desktops = std::getenv("XDG_CURRENT_DESKTOP")) {
        const std::string text = Lower(desktops);
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find(':', start);
            if (end == std::string::npos)
                end = text.size();
            if (end > start && text.find('/', start) >= end)
                dirs.Desktops.push_back(text.substr(start, end - start));
            start = end + 1;
        }
    }
    return dirs;
}

std::optional<TDesktopEntry> ParseDesktopEntry(const std::string& id, const std::string& text) {
    TDesktopEntry entry;
    entry.Id = id;
    std::string type;
    bool hidden = false;
    // The first Name and Exec win; for Type and Hidden the last line wins. Localised keys such as
    // Name[de] differ from "Name" and are not read.
    for (const auto& [key, value] : GroupEntries(text, "Desktop Entry")) {
        if (key == "Name" && entry.Name.empty())
            entry.Name = UnescapeValue(value);
        else if (key == "Exec" && entry.Exec.empty())
            entry.Exec = UnescapeValue(value);
        else if (key == "Type")
            type = value;
        else if (key == "Hidden")
            hidden = value == "true";
    }
    // A missing Type is accepted; an entry without Exec cannot be launched and is refused.
    if (hidden || (!type.empty() && type != "Application") || entry.Exec.empty())
        return std::nullopt;
    return entry;
}

std::optional<TDesktopEntry> FindDesktopEntry(const TXdgDirectories& dirs, const std::string& id) {
    // An id names a file below the application folders; one that could leave them is no id.
    if (id.empty() || id.find_first_of("/\\") != std::string::npos ||
        id.find("..") != std::string::npos)
        return std::nullopt;
    // Entries in sub-folders have ids with a dash in place of the slash.
    std::vector<std::string> names = {id};
    // Only the first dash is replaced: "kde-foo-bar.desktop" is also tried as
    // "kde/foo-bar.desktop". Folders form the outer loop, so both forms in a higher folder are
    // tried before any lower folder.
    if (const size_t dash = id.find('-'); dash != std::string::npos)
        names.push_back(id.substr(0, dash) + '/' + id.substr(dash + 1));
    for (const std::string& folder : ApplicationFolders(dirs)) {
        for (const std::string& name : names) {
            // The first folder that holds the entry decides, also when it hides it.
            if (std::optional<std::string> text = ReadSmallFile(folder + '/' + name))
                return ParseDesktopEntry(id, *text);
        }
    }
    return std::nullopt;
}

std::optional<TDesktopEntry> DefaultApplication(const TXdgDirectories& dirs,
                                                const std::string& mimeType) {
    // Lowercased once so it matches the lowercased keys compared in FirstInstalled.
    const std::string type = Lower(mimeType);
    std::vector<std::string> defaultLists = AssociationLists(dirs);
    // defaults.list files come after every mimeapps list, so any mimeapps default takes precedence
    // over them.
    for (const std::string& folder : ApplicationFolders(dirs))
        defaultLists.push_back(folder + "/defaults.list"); // the older name of the list
    if (auto entry = FirstInstalled(dirs, defaultLists, "Default Applications", type))
        return entry;
    // Added associations are read only from the mimeapps lists, not from defaults.list.
    if (auto entry = FirstInstalled(dirs, AssociationLists(dirs), "Added Associations", type))
        return entry;
    std::vector<std::string> caches;
    for (const std::string& folder : ApplicationFolders(dirs))
        caches.push_back(folder + "/mimeinfo.cache");
    // The cache is consulted last, when no list names an installed application.
    return FirstInstalled(dirs, caches, "MIME Cache", type);
}

std::string CommandLineFromExec(const std::string& exec) {
    std::vector<std::string> arguments;
    bool placed = false;
    // Field codes are expanded per argument: %% becomes %, the first %f, %F, %u or %U becomes %1,
    // and every other code is dropped. "app %i %U" gives app and %1; "app %u %U" also gives app
    // and %1, since the second code finds the document already placed.
    for (const std::string& argument : SplitExec(exec)) {
        std::string expanded;
        bool hadCode = false;
        for (size_t i = 0; i < argument.size(); ++i) {
            if (argument[i] != '%' || i + 1 == argument.size()) {
                expanded += argument[i];
                continue;
            }
            const char code = argument[++i];
            if (code == '%') {
                expanded += '%';
                continue;
            }
            hadCode = true;
            if (std::string("fFuU").find(code) != std::string::npos && !placed) {
                expanded += "%1";
                placed = true;
            }
        }
        // An argument made only of codes that expanded to nothing is dropped, but "--name=%c"
        // keeps "--name=". A trailing lone % is kept literally.
        if (!(hadCode && expanded.empty()))
            arguments.push_back(std::move(expanded));
    }
    return JoinCommandLine(arguments);
}

// The directories are captured by value; each query rereads the association files, so a changed
// default browser shows up on the next lookup. Only HKEY_CLASSES_ROOT with a non-empty path is
// answered, and no browser means no key at all.
TRegistryLookup DesktopRegistryLookup(TXdgDirectories dirs) {
    return [dirs = std::move(dirs)](HKEY root,
                                    const std::string& path) -> std::optional<TRegistryKey> {
        if (root != HKEY_CLASSES_ROOT || path.empty())
            return std::nullopt;
        const std::optional<TDesktopEntry> browser = DefaultApplication(dirs, "text/html");
        if (!browser)
            return std::nullopt;
        // .htm and .html point at the entry id, the id key holds the entry's name, and its
        // shell\open\command key holds the expanded Exec line, which is then looked up by path in
        // this map.
        TRegistryMap registry;
        registry.SetString(HKEY_CLASSES_ROOT, ".htm", "", browser->Id);
        registry.SetString(HKEY_CLASSES_ROOT, ".html", "", browser->Id);
        registry.SetString(HKEY_CLASSES_ROOT, browser->Id, "", browser->Name);
        registry.SetString(HKEY_CLASSES_ROOT, browser->Id + "\\shell\\open\\command", "",
                           CommandLineFromExec(browser->Exec));
        return registry.Find(root, path);
    };
}
