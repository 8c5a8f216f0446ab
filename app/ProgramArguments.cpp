/*
 * Reads the program's arguments in two passes. First the whole list before any "--" is searched
 * for help and version, so "velcor a.gif b.gif -h" prints help instead of a usage error. Then one
 * walk takes the arguments in order. A "--" turns off option parsing, so "velcor -- -x.gif" loads
 * "-x.gif". Any other word starting with "-" is refused, and at most one file name is kept.
 */
#include "app/ProgramArguments.h"

#include <algorithm>

namespace {

// An option given anywhere before "--" (after it every argument is a file name).
bool HasOption(const std::vector<std::string>& arguments, const std::string& option) {
    const auto optionsEnd = std::find(arguments.begin(), arguments.end(), "--");
    return std::find(arguments.begin(), optionsEnd, option) != optionsEnd;
}

TProgramArguments UsageError(const std::string& error) {
    TProgramArguments result;
    result.Action = TProgramArguments::paUsageError;
    result.Error = error;
    return result;
}

}  // namespace

TProgramArguments ParseProgramArguments(const std::vector<std::string>& arguments) {
    TProgramArguments result;
    // Help is tested before version, so giving both prints help.
    if (HasOption(arguments, "--help") || HasOption(arguments, "-h")) {
        result.Action = TProgramArguments::paHelp;
        return result;
    }
    if (HasOption(arguments, "--version")) {
        result.Action = TProgramArguments::paVersion;
        return result;
    }
    bool onlyFiles = false;
    for (const std::string& argument : arguments) {
        if (!onlyFiles && argument == "--") {
            onlyFiles = true;
            continue;
        }
        // A lone "-" has size 1 and is taken as a file name, not an option.
        if (!onlyFiles && argument.size() > 1 && argument[0] == '-')
            return UsageError("unknown option '" + argument + "'");
        if (argument.empty())
            return UsageError("an empty file name");
        // This holds after "--" as well, so "velcor -- a.gif b.gif" is still an error.
        if (!result.FileName.empty())
            return UsageError("one file at a time; use velcor-cli to convert several");
        result.FileName = argument;
    }
    return result;
}

const char* ProgramUsageText() {
    return "Usage: velcor [options] [FILE.gif]\n"
           "\n"
           "The desktop converter: File > Load a GIF, watch it play while the sprite strip\n"
           "fills, File > Save as... a .dib file. Given FILE.gif, it loads that file at once,\n"
           "as File > Load does.\n"
           "  -h, --help          show this help and exit\n"
           "      --version       show the version and exit\n"
           "\n"
           "Qt's own options, such as -platform offscreen, are accepted as well.\n";
}
