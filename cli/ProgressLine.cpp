/*
 * Keeps the last status even while disabled. Error erases the line, prints its message, and
 * redraws the status if it was on screen, and the destructor erases it.
 */
#include "cli/ProgressLine.h"

#include <cstdio>

TProgressLine::TProgressLine(int total, bool enabled) : FTotal(total), FEnabled(enabled) {}

TProgressLine::~TProgressLine() { Clear(); }

void TProgressLine::Show(int done, const std::string& current) {
    FDone = done;
    FCurrent = current;
    if (!FEnabled)
        return;
    // A carriage return and an erase-line sequence replace the previous status in place.
    std::fprintf(stderr, "\r\033[K[%d/%d] %s", done, FTotal, current.c_str());
    std::fflush(stderr);
    FShown = true;
}

void TProgressLine::Error(const std::string& file, const std::string& message) {
    const bool wasShown = FShown;
    Clear();
    std::fprintf(stderr, "velcor-cli: %s: %s\n", file.c_str(), message.c_str());
    if (wasShown)
        Show(FDone, FCurrent);
    std::fflush(stderr);
}

void TProgressLine::Clear() {
    if (FShown)
        std::fprintf(stderr, "\r\033[K");
    FShown = false;
}
