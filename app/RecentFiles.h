#pragma once
// TRecentFiles: the files loaded last, newest first, kept between runs in the settings. A file
// loaded again moves to the front; the list holds at most MaxCount names.
#include <string>
#include <vector>

class TRecentFiles {
  public:
    static constexpr size_t MaxCount = 8;

    // Reads the list from the settings.
    void Load();
    // Puts fileName first and writes the list to the settings.
    void Add(const std::string& fileName);
    // Takes fileName off the list (a file that has gone) and writes the list.
    void Remove(const std::string& fileName);
    void Clear();
    const std::vector<std::string>& Files() const { return FFiles; }

  private:
    void Save() const;

    std::vector<std::string> FFiles;
};
