/*
 * Keeps one process-wide clipboard in a function-local static state: the format/block pairs in the
 * order they were first set, two maps between registered names and their numbers, and the change
 * handler. Changing and reading data needs OpenClipboard first; EmptyClipboard and
 * SetClipboardData mark the open session as changed, and CloseClipboard clears that mark and runs
 * the handler once. A block handed to SetClipboardData is freed when another block replaces it or
 * when the clipboard is emptied. The format list and the availability check work whether or not
 * the clipboard is open.
 */
#include "platform/system/Clipboard.h"

#include <algorithm>
#include <map>
#include <utility>

namespace {

// Registered numbers run from here up to 0xFFFF, one per distinct name, in order of registration.
constexpr uint16_t FirstRegisteredFormat = 0xC000;

struct TClipboardState {
    bool Open = false;
    bool ChangedWhileOpen = false;
    // Kept in the order the formats were set, which is the order readers see them in.
    std::vector<std::pair<uint16_t, HGLOBAL>> Entries;
    std::map<std::string, uint16_t> FormatsByName;
    std::map<uint16_t, std::string> NamesByFormat;
    std::function<void()> ChangedHandler;
};

TClipboardState& State() {
    static TClipboardState state;
    return state;
}

auto FindEntry(uint16_t format) {
    auto& entries = State().Entries;
    return std::find_if(entries.begin(), entries.end(),
                        [format](const auto& entry) { return entry.first == format; });
}

void FreeEntries() {
    for (const auto& entry : State().Entries)
        GlobalFree(entry.second);
    State().Entries.clear();
}

} // namespace

uint16_t RegisterClipboardFormat(const std::string& name) {
    TClipboardState& state = State();
    if (name.empty())
        return 0;
    auto found = state.FormatsByName.find(name);
    if (found != state.FormatsByName.end())
        return found->second;
    const size_t count = state.FormatsByName.size();
    // Count 0x3FFF still yields 0xFFFF; with 16384 names registered the next would be 0x10000, so
    // the call gives 0 instead.
    if (count > 0xFFFF - FirstRegisteredFormat)
        return 0;
    const auto format = static_cast<uint16_t>(FirstRegisteredFormat + count);
    state.FormatsByName.emplace(name, format);
    state.NamesByFormat.emplace(format, name);
    return format;
}

std::string ClipboardFormatName(uint16_t format) {
    auto found = State().NamesByFormat.find(format);
    return found == State().NamesByFormat.end() ? std::string() : found->second;
}

bool OpenClipboard() {
    TClipboardState& state = State();
    if (state.Open)
        return false;
    state.Open = true;
    state.ChangedWhileOpen = false;
    return true;
}

bool CloseClipboard() {
    TClipboardState& state = State();
    if (!state.Open)
        return false;
    state.Open = false;
    // exchange clears the mark even when no handler is set, so a later session without changes
    // does not fire a stale notice.
    if (std::exchange(state.ChangedWhileOpen, false) && state.ChangedHandler)
        state.ChangedHandler();
    return true;
}

bool IsClipboardOpen() { return State().Open; }

bool EmptyClipboard() {
    TClipboardState& state = State();
    if (!state.Open)
        return false;
    FreeEntries();
    state.ChangedWhileOpen = true;
    return true;
}

HGLOBAL SetClipboardData(uint16_t format, HGLOBAL data) {
    TClipboardState& state = State();
    if (!state.Open || format == 0 || data == 0)
        return 0;
    auto found = FindEntry(format);
    if (found != state.Entries.end()) {
        // Setting the block already held must not free it, since it stays on the clipboard.
        if (found->second != data)
            GlobalFree(found->second);
        found->second = data;
    } else {
        state.Entries.emplace_back(format, data);
    }
    state.ChangedWhileOpen = true;
    return data;
}

HGLOBAL GetClipboardData(uint16_t format) {
    if (!State().Open)
        return 0;
    auto found = FindEntry(format);
    return found == State().Entries.end() ? 0 : found->second;
}

bool IsClipboardFormatAvailable(uint16_t format) { return FindEntry(format) != State().Entries.end(); }

std::vector<uint16_t> ClipboardFormats() {
    std::vector<uint16_t> formats;
    for (const auto& entry : State().Entries)
        formats.push_back(entry.first);
    return formats;
}

void SetClipboardChangedHandler(std::function<void()> handler) {
    State().ChangedHandler = std::move(handler);
}
