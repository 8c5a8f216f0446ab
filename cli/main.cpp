// velcor-cli: converts animated GIFs into sprite strips from scripts and batches.
#include "cli/CliOptions.h"
#include "cli/ConvertCommand.h"
#include "cli/InfoCommand.h"
#include "platform/core/TempFiles.h"

#include <cstdio>
#include <malloc.h>
#include <new>

namespace {

// Blocks of a megabyte or more (a frame's compressed data, its decoded pixels) are mapped on
// their own and given back whole when freed; the heap is trimmed only past 32 MiB free. With
// glibc's moving threshold, a frame's freed compressed data left holes between the pixels
// kept: the noise file's sheets peaked 8-10 MB higher, for no gain in time.
void SetMemoryPolicy() {
    ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 32 << 20);
}

} // namespace

int main(int argc, char** argv) {
    SetMemoryPolicy();
    // An interrupted run leaves no temporary file behind, in this process or its workers.
    RemoveTempFilesOnSignals(StopWorkers);
    try {
        const TCliOptions options = ParseCommandLine({argv + 1, argv + argc});
        switch (options.Command) {
        case TCliCommand::Help: std::fputs(UsageText(), stdout); return 0;
        case TCliCommand::Version: std::puts("velcor-cli " VELCOR_VERSION); return 0;
        case TCliCommand::Convert: return RunConvert(options);
        case TCliCommand::Info: return RunInfo(options);
        }
    } catch (const TUsageError& error) {
        std::fprintf(stderr, "velcor-cli: %s\nTry 'velcor-cli --help' for more information.\n",
                     error.Message.c_str());
        return 2;
    } catch (const std::bad_alloc&) {
        std::fputs("velcor-cli: Out of memory\n", stderr);
        return 1;
    }
    return 2;
}
