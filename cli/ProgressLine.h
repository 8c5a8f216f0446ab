#pragma once
// One status line on a terminal: "[done/total] current file". Error messages are printed
// above it. When standard error is not a terminal, or when quiet, only errors are printed.
#include <string>

class TProgressLine {
public:
    TProgressLine(int total, bool enabled);
    ~TProgressLine();
    void Show(int done, const std::string& current);
    // Prints "velcor-cli: FILE: MESSAGE" on its own line.
    void Error(const std::string& file, const std::string& message);

private:
    void Clear();
    int FTotal;
    bool FEnabled;
    bool FShown = false;
    int FDone = 0;
    std::string FCurrent;
};
