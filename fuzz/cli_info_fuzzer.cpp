// Any bytes through velcor-cli's `info` path, as a GIF or a .dib file, as text and as JSON:
// the input read as a stream, every frame decoded within a small memory budget and released,
// the facts written out. Errors are fine; crashes, hangs, leaks and out-of-bounds accesses
// are not.
#include "cli/InfoCommand.h"
#include "platform/core/Exceptions.h"

#include <cstdint>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// A budget that keeps each input fast: frames beyond it are refused, not decoded.
constexpr int64_t FuzzMemory = int64_t(32) << 20;

// The input as a file without touching the disk.
class TMemoryFile {
public:
    TMemoryFile(const uint8_t* data, size_t size) : FHandle(::memfd_create("input", 0)) {
        size_t written = 0;
        while (FHandle >= 0 && written < size) {
            const ssize_t n = ::write(FHandle, data + written, size - written);
            if (n <= 0)
                break;
            written += size_t(n);
        }
    }
    ~TMemoryFile() {
        if (FHandle >= 0)
            ::close(FHandle);
    }
    TMemoryFile(const TMemoryFile&) = delete;
    TMemoryFile& operator=(const TMemoryFile&) = delete;
    std::string Path() const { return "/proc/self/fd/" + std::to_string(FHandle); }

private:
    int FHandle;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const TMemoryFile file(data, size);
    for (const bool json : {true, false}) {
        try {
            const std::string text = DescribeFile(file.Path(), json, FuzzMemory);
            if (text.empty() || text.back() != '\n')
                __builtin_trap();  // every description ends its line
        } catch (const Exception&) {
        }
    }
    return 0;
}
