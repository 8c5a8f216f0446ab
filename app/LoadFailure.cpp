/*
 * Turns a failed load into a plain headline and then into the full error text. The exception's
 * type is checked first: a file that could not be opened, or a lack of resources or memory, is
 * named without looking at the file. Otherwise the file's first six bytes are read again to tell
 * an unreadable, empty or non-GIF file from a GIF. For a GIF, the frame count and the kind of read
 * error separate a file that ends before its first frame or is cut off from other failures.
 * LoadFailureText puts the reader's own message after a blank line.
 */
#include "app/LoadFailure.h"

#include "gif/GIFMessages.h"
#include "platform/core/Exceptions.h"

#include <filesystem>
#include <fstream>

namespace {

std::string BaseName(const std::string& fileName) {
    return std::filesystem::path(fileName).filename().string();
}

// What the file's first bytes say it is.
enum TFileStart { fsUnreadable, fsEmpty, fsGIF, fsOther };

// Reads at most six bytes, so a short file that is not empty, such as a 3-byte one, matches
// neither signature and counts as fsOther.
TFileStart StartOf(const std::string& fileName) {
    std::ifstream file(fileName, std::ios::binary);
    if (!file)
        return fsUnreadable;
    char signature[6] = {};
    file.read(signature, sizeof signature);
    const std::streamsize got = file.gcount();
    if (got == 0)
        return fsEmpty;
    const std::string start(signature, size_t(got));
    return start == "GIF87a" || start == "GIF89a" ? fsGIF : fsOther;
}

} // namespace

std::string LoadFailureHeadline(const std::string& fileName, const std::exception& error,
                                int framesRead) {
    const std::string name = BaseName(fileName);
    if (dynamic_cast<const EFOpenError*>(&error) != nullptr)
        return name + " cannot be opened.";
    if (dynamic_cast<const EOutOfResources*>(&error) != nullptr ||
        dynamic_cast<const EOutOfMemory*>(&error) != nullptr)
        return name + " is too large to make a strip of.";
    switch (StartOf(fileName)) {
    case fsUnreadable:
        return name + " cannot be read.";
    case fsEmpty:
        return name + " is empty.";
    case fsOther:
        return name + " is not a GIF picture.";
    case fsGIF:
        break;
    }
    // Only a real GIF gets here, so no frames means the stream stopped before a frame was
    // complete.
    if (framesRead == 0)
        return name + " ends before its first frame.";
    // The reader reports a file that ends inside a block either way.
    if (dynamic_cast<const EReadError*>(&error) != nullptr ||
        error.what() == GIFMessage(gmStreamReadError))
        return name + " is cut off: it ends in the middle of its data.";
    return name + " could not be loaded.";
}

std::string LoadFailureText(const std::string& fileName, const std::exception& error,
                            int framesRead) {
    return LoadFailureHeadline(fileName, error, framesRead) + "\n\n" + error.what();
}
