/*
 * Looks up message texts by id in the user's language, falling back to the English list given at
 * construction.
 */
#include "platform/core/MessageTable.h"

#include <cstdlib>

TMessageTable::TMessageTable(std::vector<std::string> english) : FEnglish(std::move(english)) {}

void TMessageTable::AddTranslation(const std::string& language, std::vector<std::string> texts) {
    FTranslations[language] = std::move(texts);
}

const std::string& TMessageTable::Text(size_t id) const {
    const std::string& language = UserLanguage();
    if (!language.empty()) {
        // "pt_BR" first, then "pt".
        for (const std::string& key : {language, language.substr(0, language.find('_'))}) {
            auto found = FTranslations.find(key);
            if (found != FTranslations.end() && id < found->second.size() &&
                !found->second[id].empty())
                return found->second[id];
        }
    }
    // An id beyond the English list returns this empty string, so the returned reference stays
    // valid.
    static const std::string none;
    return id < FEnglish.size() ? FEnglish[id] : none;
}

const std::string& TMessageTable::UserLanguage() {
    // Computed once from the first non-empty variable; encoding and modifier are dropped, so
    // "de_DE.UTF-8" becomes "de_DE", and C or POSIX mean English.
    static const std::string language = [] {
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            const char* value = std::getenv(name);
            if (value && *value) {
                std::string text = value;
                text = text.substr(0, text.find_first_of(".@"));
                return (text == "C" || text == "POSIX") ? std::string() : text;
            }
        }
        return std::string();
    }();
    return language;
}
