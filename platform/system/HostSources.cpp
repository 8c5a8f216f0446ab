/*
 * Holds the one set of sources in force. The set is built by DefaultHostSources() on the first
 * call of HostSources() or of a TScopedHostSources constructor. A TScopedHostSources swaps in
 * another set for its lifetime; nested scopes restore in reverse order of destruction, each one
 * putting back the set it replaced.
 */
#include "platform/system/HostSources.h"

#include "platform/system/DesktopAssociations.h"
#include "platform/system/HostInfo.h"
#include "platform/system/Launch.h"

#include <algorithm>
#include <utility>

namespace {

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

THostSources& CurrentSources() {
    // The desktop registry view takes its folders from the environment as it is at this first
    // call.
    static THostSources sources = DefaultHostSources();
    return sources;
}

} // namespace

bool TRegistryNameLess::operator()(const std::string& a, const std::string& b) const {
    // Only A to Z fold to lower case, so "HTML" and "html" name one map entry, while other bytes
    // compare as they are.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return LowerAscii(x) < LowerAscii(y);
    });
}

THostSources DefaultHostSources() {
    THostSources sources;
    sources.ComputerName = HostInfoSources::ComputerName;
    sources.UserName = HostInfoSources::UserName;
    sources.SystemDirectory = HostInfoSources::SystemDirectory;
    sources.WindowsDirectory = HostInfoSources::WindowsDirectory;
    sources.VersionRecord = HostInfoSources::VersionRecord;
    sources.DistributionName = HostInfoSources::DistributionName;
    sources.TotalPhysicalMemory = HostInfoSources::TotalPhysicalMemory;
    sources.ThousandSeparator = HostInfoSources::ThousandSeparator;
    sources.Registry = DesktopRegistryLookup(TXdgDirectories::FromEnvironment());
    sources.StartProgram = SpawnProgram;
    return sources;
}

const THostSources& HostSources() {
    return CurrentSources();
}

TScopedHostSources::TScopedHostSources(THostSources sources)
    : FPrevious(std::exchange(CurrentSources(), std::move(sources))) {}

TScopedHostSources::~TScopedHostSources() {
    CurrentSources() = std::move(FPrevious);
}
