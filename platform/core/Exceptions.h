#pragma once
// The exception classes of the platform layer. Every failure carries its message text;
// the classes mirror the platform's so that callers can tell the kinds apart.
#include <exception>
#include <string>

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : FMessage(std::move(message)) {}
    const std::string& Message() const noexcept { return FMessage; }
    const char* what() const noexcept override { return FMessage.c_str(); }

private:
    std::string FMessage;
};

#define VELCOR_EXCEPTION(Name, Base)                                                               \
    class Name : public Base {                                                                     \
    public:                                                                                        \
        using Base::Base;                                                                          \
    }

// The silent abort: raised to end an operation without an error message (for example by a
// progress handler). Error displays ignore it.
VELCOR_EXCEPTION(EAbort, Exception);
VELCOR_EXCEPTION(EStreamError, Exception);
VELCOR_EXCEPTION(EReadError, EStreamError);
VELCOR_EXCEPTION(EWriteError, EStreamError);
VELCOR_EXCEPTION(EFOpenError, EStreamError);
VELCOR_EXCEPTION(EFCreateError, EStreamError);
VELCOR_EXCEPTION(EListError, Exception);
VELCOR_EXCEPTION(EConvertError, Exception);
VELCOR_EXCEPTION(EOutOfMemory, Exception);
VELCOR_EXCEPTION(EOutOfResources, Exception);
VELCOR_EXCEPTION(EInvalidOperation, Exception);
VELCOR_EXCEPTION(EInvalidGraphic, Exception);
VELCOR_EXCEPTION(EInvalidGraphicOperation, Exception);

#undef VELCOR_EXCEPTION

// printf-style formatting into a std::string.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// One out-of-line thrower per error kind keeps the throw sites small in hot code.
[[noreturn]] void RaiseAbort();
[[noreturn]] void RaiseReadError();   // EReadError "Stream read error"
[[noreturn]] void RaiseWriteError();  // EWriteError "Stream write error"
[[noreturn]] void RaiseFileOpenError(const std::string& fileName, int systemError);
[[noreturn]] void RaiseFileCreateError(const std::string& fileName, int systemError);
// EWriteError "Cannot write file "NAME". REASON": a write the system refused, with its reason.
[[noreturn]] void RaiseFileWriteError(const std::string& fileName, int systemError);
[[noreturn]] void RaiseListIndexError(long long index);  // "List index out of bounds (%d)"
[[noreturn]] void RaiseAssignError(const std::string& sourceClass, const std::string& destClass);
[[noreturn]] void RaiseOutOfMemory();  // "Out of memory"
[[noreturn]] void RaiseOutOfResources(const std::string& message);
[[noreturn]] void RaiseInvalidOperation(const std::string& message);
[[noreturn]] void RaiseInvalidGraphic(const std::string& message);
[[noreturn]] void RaiseInvalidGraphicOperation(const std::string& message);
