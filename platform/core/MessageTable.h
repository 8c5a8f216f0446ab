#pragma once
// A table of user-visible messages with translations chosen by the user's locale.
// The locale is read once, the first time a text is asked for (LC_ALL, LC_MESSAGES, LANG).
#include <map>
#include <string>
#include <vector>

class TMessageTable {
public:
    // english: the texts, indexed by message number.
    explicit TMessageTable(std::vector<std::string> english);
    // Adds the texts for a language ("de", "fr_CA", ...). Missing entries fall back to English.
    void AddTranslation(const std::string& language, std::vector<std::string> texts);
    const std::string& Text(size_t id) const;

    // The user's language code, such as "de" or "pt_BR", or "" for none / the C locale.
    static const std::string& UserLanguage();

private:
    std::vector<std::string> FEnglish;
    std::map<std::string, std::vector<std::string>> FTranslations;
};
