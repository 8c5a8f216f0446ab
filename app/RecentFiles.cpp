/*
 * Keeps the list under one settings key. Every change writes the whole list back. Load drops
 * empty, repeated and surplus names, so a stored list obeys the same rules as one built by Add.
 */
#include "app/RecentFiles.h"

#include "platform/ui/Settings.h"

#include <algorithm>

namespace {

const char* const Section = "RecentFiles";
const char* const Key = "Files";

} // namespace

void TRecentFiles::Load() {
    FFiles.clear();
    for (const std::string& file : TSettings(Section).ReadStrings(Key))
        if (!file.empty() && FFiles.size() < MaxCount &&
            std::find(FFiles.begin(), FFiles.end(), file) == FFiles.end())
            FFiles.push_back(file);
}

void TRecentFiles::Add(const std::string& fileName) {
    // Removing before inserting keeps each name once: with [a, b, c], Add(b) gives [b, a, c].
    FFiles.erase(std::remove(FFiles.begin(), FFiles.end(), fileName), FFiles.end());
    FFiles.insert(FFiles.begin(), fileName);
    if (FFiles.size() > MaxCount)
        FFiles.resize(MaxCount);
    Save();
}

void TRecentFiles::Remove(const std::string& fileName) {
    FFiles.erase(std::remove(FFiles.begin(), FFiles.end(), fileName), FFiles.end());
    Save();
}

void TRecentFiles::Clear() {
    FFiles.clear();
    Save();
}

void TRecentFiles::Save() const {
    TSettings(Section).WriteStrings(Key, FFiles);
}
