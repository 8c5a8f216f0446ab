/*
 * Parses the "|"-separated filter text into description and mask entries and turns an entry into
 * the name-filter form Qt reads. It also appends a default extension to names that have none. Both
 * dialogs run through the application's modal service and then apply that extension rule.
 */
#include "platform/ui/FileDialogs.h"

#include "platform/ui/Application.h"

#include <filesystem>

namespace {

// Always returns at least one part: empty text gives one empty string, and "a|" gives "a" and "".
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

}  // namespace

std::vector<TFileFilter> ParseFileFilter(const std::string& filter) {
    std::vector<TFileFilter> entries;
    const std::vector<std::string> parts = Split(filter, '|');
    // Parts are read in pairs, so the empty part after a trailing "|" has no partner and is
    // dropped; "GIF|*.gif|" splits into three parts and yields one entry.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        TFileFilter entry;
        entry.Description = parts[i];
        for (const std::string& mask : Split(parts[i + 1], ';'))
            if (!mask.empty())
                entry.Masks.push_back(mask);
        if (!entry.Masks.empty())
            entries.push_back(std::move(entry));
    }
    return entries;
}

std::string QtNameFilter(const TFileFilter& filter) {
    std::string masks;
    for (const std::string& mask : filter.Masks)
        masks += (masks.empty() ? "" : " ") + mask;
    const std::string suffix = "(" + masks + ")";
    const std::string& description = filter.Description;
    // Qt reads the masks from the parenthesised part at the end of the text.
    if (description.size() >= suffix.size() &&
        description.compare(description.size() - suffix.size(), suffix.size(), suffix) == 0)
        return description;
    return description.empty() ? suffix : description + " " + suffix;
}

std::string WithDefaultExt(const std::string& fileName, const std::string& ext) {
    if (fileName.empty() || ext.empty())
        return fileName;
    // Only '/' separates path parts. A dot anywhere in the last part, even a leading one as in
    // ".profile", counts as an extension.
    const size_t nameStart = fileName.find_last_of('/');
    const std::string name = fileName.substr(nameStart == std::string::npos ? 0 : nameStart + 1);
    if (name.empty() || name.find('.') != std::string::npos)
        return fileName;
    return fileName + "." + ext;
}

void TOpenDialog::ApplyDefaultExt() { FileName = WithDefaultExt(FileName, DefaultExt); }

bool TOpenDialog::Execute() {
    if (!Application->ModalService().ExecuteOpenDialog(*this))
        return false;
    // A file chosen as it stands keeps its name; a typed name without an extension means
    // the file with the default extension.
    std::error_code error;
    if (!std::filesystem::exists(FileName, error))
        ApplyDefaultExt();
    return true;
}

bool TSaveDialog::Execute() {
    if (!Application->ModalService().ExecuteSaveDialog(*this))
        return false;
    ApplyDefaultExt();
    return true;
}
