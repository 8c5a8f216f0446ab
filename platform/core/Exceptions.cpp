/*
 * Builds each exception's message text and throws it from one out-of-line function per kind; the
 * file errors append the system's text for the error number.
 */
#include "platform/core/Exceptions.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

std::string FormatText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    // The first vsnprintf call consumes its argument list, so it measures with a copy and the
    // second call formats with the original.
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // A negative length (a formatting failure) gives an empty string; for "%d" with 42 the length
    // is 2, and the call below is told 3 bytes so that the terminating null fits where the string
    // already has room for it.
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    return text;
}

void RaiseAbort() { throw EAbort("Operation aborted"); }
void RaiseReadError() { throw EReadError("Stream read error"); }
void RaiseWriteError() { throw EWriteError("Stream write error"); }

void RaiseFileOpenError(const std::string& fileName, int systemError) {
    throw EFOpenError(
        FormatText("Cannot open file \"%s\". %s", fileName.c_str(), std::strerror(systemError)));
}

void RaiseFileCreateError(const std::string& fileName, int systemError) {
    throw EFCreateError(
        FormatText("Cannot create file \"%s\". %s", fileName.c_str(), std::strerror(systemError)));
}

void RaiseFileWriteError(const std::string& fileName, int systemError) {
    // A refused write raises EWriteError, the same class as a plain stream write error.
    throw EWriteError(
        FormatText("Cannot write file \"%s\". %s", fileName.c_str(), std::strerror(systemError)));
}

void RaiseListIndexError(long long index) {
    throw EListError(FormatText("List index out of bounds (%lld)", index));
}

void RaiseAssignError(const std::string& sourceClass, const std::string& destClass) {
    throw EConvertError(
        FormatText("Cannot assign a %s to a %s", sourceClass.c_str(), destClass.c_str()));
}

void RaiseOutOfMemory() { throw EOutOfMemory("Out of memory"); }
void RaiseOutOfResources(const std::string& message) { throw EOutOfResources(message); }
void RaiseInvalidOperation(const std::string& message) { throw EInvalidOperation(message); }
void RaiseInvalidGraphic(const std::string& message) { throw EInvalidGraphic(message); }
void RaiseInvalidGraphicOperation(const std::string& message) {
    throw EInvalidGraphicOperation(message);
}
