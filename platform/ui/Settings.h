#pragma once
// TSettings: the program's settings that last between runs (an ini file in the user's
// configuration folder, through QSettings). Values are read with a default for when they are
// missing or unreadable, so a damaged or older file never stops the program.
#include <memory>
#include <string>
#include <vector>

class QSettings;

class TSettings {
  public:
    // The settings of one section ("" for the top level).
    explicit TSettings(const std::string& section = "");
    ~TSettings();
    TSettings(const TSettings&) = delete;
    TSettings& operator=(const TSettings&) = delete;

    bool Contains(const std::string& key) const;
    std::string ReadString(const std::string& key, const std::string& fallback = "") const;
    int ReadInteger(const std::string& key, int fallback = 0) const;
    bool ReadBool(const std::string& key, bool fallback = false) const;
    std::vector<std::string> ReadStrings(const std::string& key) const;
    void WriteString(const std::string& key, const std::string& value);
    void WriteInteger(const std::string& key, int value);
    void WriteBool(const std::string& key, bool value);
    void WriteStrings(const std::string& key, const std::vector<std::string>& values);

  private:
    std::unique_ptr<QSettings> FSettings;
};
