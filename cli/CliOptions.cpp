/*
 * Turns velcor-cli's argument words into TCliOptions. ParseCommandLine reads the command word
 * first and then walks the remaining words once. Plain words, "-" and empty words become inputs,
 * and each option is split into a name and an attached value, read and checked by the helpers
 * here; sheet options go to ParseSheetOption. Every problem is thrown as TUsageError, with
 * EConvertError from the sheet checks rethrown as one, so the caller handles a single kind of
 * error. Convert's options are checked against one another only once the whole line has been read,
 * because -o and the inputs may come in any order.
 */
#include "cli/CliOptions.h"

#include "platform/core/Exceptions.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>

namespace {

int ParseJobs(const std::string& text) {
    char* end = nullptr;
    // The whole text must be consumed: *end rejects "4x", and the empty check rejects ""; strtol
    // still accepts a leading sign or whitespace, so "+8" gives 8.
    const long jobs = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || jobs < 1 || jobs > 1024)
        throw TUsageError{"-j wants a number of jobs from 1 to 1024, not '" + text + "'"};
    return static_cast<int>(jobs);
}

// "--max-memory 512M": bytes, or a number with K, M, G or T (powers of 1024, "iB" or "B"
// may follow); at least 16 MiB.
int64_t ParseMemory(const std::string& text) {
    char* end = nullptr;
    // A fraction is allowed: "1.5G" gives 1.5 x 2^30 bytes.
    const double number = std::strtod(text.c_str(), &end);
    std::string unit(end);
    for (char& c : unit)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    // After upper-casing, a trailing "B" or "IB" is cut from a one-letter unit, so "MiB", "mb" and
    // "M" all become "M"; a lone "B" stays and means bytes.
    if (unit.size() > 1 && (unit.substr(1) == "B" || unit.substr(1) == "IB"))
        unit.resize(1);
    int shift = -1;
    if (unit.empty() || unit == "B")
        shift = 0;
    else if (unit.size() == 1 && std::string("KMGT").find(unit[0]) != std::string::npos)
        shift = 10 * int(std::string("KMGT").find(unit[0]) + 1);
    const double bytes = number * double(int64_t(1) << std::max(shift, 0));
    // The negated >= also refuses NaN, and the 9e18 ceiling keeps the conversion inside int64_t;
    // "512M" gives 536,870,912, and "10M" is refused for being below 16 MiB.
    if (text.empty() || end == text.c_str() || shift < 0 || !(bytes >= double(16 << 20)) ||
        bytes > 9.0e18)
        throw TUsageError{"--max-memory wants a size of at least 16M, such as 512M or 4G, not '" +
                          text + "'"};
    return int64_t(bytes);
}

// Takes the value of an option given as "--name VALUE", "--name=VALUE" or "-xVALUE"; an empty
// value is refused, since it would name no file or folder.
std::string OptionValue(const std::vector<std::string>& arguments, size_t& index,
                        const std::string& name, const std::optional<std::string>& attached) {
    std::string value;
    if (attached) {
        value = *attached;
    } else {
        if (index + 1 >= arguments.size())
            throw TUsageError{name + " needs a value"};
        // The pre-increment moves the caller's index past the value word, so the main loop does
        // not read it again as an input.
        value = arguments[++index];
    }
    if (value.empty())
        throw TUsageError{name + " needs a value that is not empty"};
    return value;
}

// Runs after the whole line is parsed, since the inputs and -o may come in any order.
void CheckConvertOptions(const TCliOptions& options) {
    if (options.Inputs.empty())
        throw TUsageError{"convert needs at least one INPUT.gif"};
    if (!options.OutputFile.empty() && options.Inputs.size() > 1)
        throw TUsageError{"-o names one output; use --out-dir for several inputs"};
    if (!options.OutputFile.empty() && !options.OutputDir.empty())
        throw TUsageError{"-o and --out-dir cannot be used together"};
    try {
        // The sheet checks throw EConvertError; it is turned into a usage error so the caller
        // handles a single kind.
        CheckSheetOptions(options.Sheet);
    } catch (const EConvertError& error) {
        throw TUsageError{error.Message()};
    }
    const TSheetOptions& sheet = options.Sheet;
    // SheetFormatFor is given -o's name, or "strip.dib" when there is no -o, together with the
    // sheet options.
    const std::string output = options.OutputFile.empty() ? "strip.dib" : options.OutputFile;
    if (sheet.BackgroundGiven && sheet.BackgroundTransparent &&
        SheetFormatFor(sheet, output) != TSheetFormat::Png)
        throw TUsageError{"--background transparent needs a PNG sheet (--format png)"};
    if (!sheet.DataFile.empty() && options.Inputs.size() > 1)
        throw TUsageError{"--data=FILE names one data file; use --data alone for several inputs"};
}

// A sheet option: "--name VALUE" or "--name=VALUE"; "--data" takes its file only as
// "--data=FILE", since a separate word after it is an input.
void ParseSheetArgument(TCliOptions& options, const std::vector<std::string>& arguments,
                        size_t& index, const std::string& name,
                        const std::optional<std::string>& attached) {
    const std::string option = name.substr(2);
    std::string value;
    if (option == "data") {
        if (attached && attached->empty())
            throw TUsageError{"--data= needs a file name"};
        // A bare "--data" passes an empty value on to ParseSheetOption, while "--data=" with
        // nothing after it was refused just above.
        value = attached.value_or("");
    } else {
        value = OptionValue(arguments, index, name, attached);
    }
    try {
        ParseSheetOption(options.Sheet, option, value);
    } catch (const EConvertError& error) {
        throw TUsageError{error.Message()};
    }
}

} // namespace

TCliOptions ParseCommandLine(const std::vector<std::string>& arguments) {
    TCliOptions options;
    if (arguments.empty())
        throw TUsageError{"a command is missing"};
    const std::string& command = arguments[0];
    // Help given as the command returns before any other word is read, with Command left at its
    // default.
    if (command == "--help" || command == "-h" || command == "help")
        return options;
    if (command == "--version") {
        options.Command = TCliCommand::Version;
        return options;
    }
    if (command == "convert")
        options.Command = TCliCommand::Convert;
    else if (command == "info")
        options.Command = TCliCommand::Info;
    else
        throw TUsageError{"unknown command '" + command + "'"};

    bool onlyInputs = false;
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Once "--" has been seen, every word is an input, even one starting with '-'.
        if (onlyInputs || argument == "-" || argument.empty() || argument[0] != '-') {
            options.Inputs.push_back(argument);
            continue;
        }
        const bool longOption = argument.rfind("--", 0) == 0;
        const size_t equals = argument.find('=');
        // A long name runs up to '=' or takes the whole word, and a short name is its first two
        // characters: "-j4" gives "-j" with "4" attached, and "--jobs=4" gives "--jobs" with "4"
        // attached.
        const std::string name = argument.substr(0, longOption ? equals : 2);
        std::optional<std::string> attached;
        if (longOption && equals != std::string::npos)
            attached = argument.substr(equals + 1);
        else if (!longOption && argument.size() > 2)
            attached = argument.substr(2);
        // "-o=x.dib" would otherwise name a file "=x.dib".
        if (!longOption && attached && (*attached)[0] == '=')
            throw TUsageError{"write '" + name + " " + attached->substr(1) + "' or '" + name +
                              attached->substr(1) + "', not '" + argument + "'"};
        const bool convert = options.Command == TCliCommand::Convert;
        // Flags are matched on the whole word, so "-f", "--quiet" and "--" take no attached value.
        if (argument == "--") {
            onlyInputs = true;
        } else if (argument == "--help" || argument == "-h") {
            options.Command = TCliCommand::Help;
            return options;
        } else if (convert && (name == "-o" || name == "--output")) {
            options.OutputFile = OptionValue(arguments, i, name, attached);
        } else if (convert && name == "--out-dir") {
            options.OutputDir = OptionValue(arguments, i, name, attached);
        } else if (convert && (argument == "-f" || argument == "--force")) {
            options.Force = true;
        } else if (convert && (name == "-j" || name == "--jobs")) {
            options.Jobs = ParseJobs(OptionValue(arguments, i, name, attached));
        } else if (convert && (argument == "-q" || argument == "--quiet")) {
            options.Quiet = true;
        } else if (convert && name.rfind("--", 0) == 0 && IsSheetOption(name.substr(2))) {
            ParseSheetArgument(options, arguments, i, name, attached);
        } else if (name == "--max-memory") {
            options.MaxMemory = ParseMemory(OptionValue(arguments, i, name, attached));
        } else if (!convert && argument == "--json") {
            options.Json = true;
        } else {
            throw TUsageError{"unknown option '" + argument + "' for " + command};
        }
    }
    // Info's only check after parsing is that at least one input was given.
    if (options.Command == TCliCommand::Convert)
        CheckConvertOptions(options);
    else if (options.Inputs.empty())
        throw TUsageError{"info needs at least one INPUT"};
    return options;
}

const char* UsageText() {
    return "Usage: velcor-cli convert [options] INPUT.gif...\n"
           "       velcor-cli info [--json] INPUT...\n"
           "       velcor-cli --help | --version\n"
           "\n"
           "convert writes each GIF's frames side by side into one 24-bit sprite strip, saved\n"
           "as a .dib file (Windows bitmap format) beside the input: walk.gif gives walk.dib.\n"
           "  -o, --output FILE   the output file (one input only)\n"
           "      --out-dir DIR   write the outputs into DIR\n"
           "  -f, --force         replace output files that exist\n"
           "  -j, --jobs N        convert up to N files at once (default: one per core)\n"
           "  -q, --quiet         no progress line\n"
           "      --max-memory SIZE  the memory one input may take (default 1G), such as 4G\n"
           "\n"
           "Sprite sheets for game engines (any of these makes a sheet instead of the strip):\n"
           " Frames\n"
           "      --frames raw|composed     raw: each frame's own rectangle (default);\n"
           "                                composed: each frame as a viewer shows it\n"
           "      --range LIST              only these frames, such as 3-10 or 0,2,4\n"
           " Layout\n"
           "      --layout horizontal|vertical|grid\n"
           "      --columns N               a grid of N columns (--layout grid alone: as\n"
           "                                square as possible)\n"
           "      --max-width PX            a grid of as many columns as fit in PX pixels\n"
           "      --spacing PX              pixels between cells\n"
           "      --margin PX               pixels around the sheet\n"
           "      --scale N                 enlarge N times, keeping pixels sharp\n"
           " Output\n"
           "      --format dib|bmp|png      default: from the output's extension, else dib\n"
           "      --background COLOR|transparent\n"
           "                                for transparent pixels and empty space: #rrggbb,\n"
           "                                black, white or transparent (PNG only); default:\n"
           "                                transparent in a PNG, else the GIF's transparent\n"
           "                                colour or black\n"
           "      --data[=FILE]             also write the frame data file (JSON; default:\n"
           "                                the sheet's name with .json)\n"
           "      --data-format hash|array  frames keyed \"0\"..\"N-1\" (default) or listed\n"
           "\n"
           "info describes GIF files (version, size, loops, comment, every frame) and .dib\n"
           "files (size, bit count, compression, colours).\n"
           "      --json          one JSON object per input, one per line\n"
           "      --max-memory SIZE  as for convert\n"
           "\n"
           "Outputs are written under a temporary name (OUTPUT.tmp-XXXXXX) and take their place\n"
           "only when complete; an interrupted run removes them.\n"
           "Exit status: 0 when every input succeeded, 1 when any failed, 2 for a usage error,\n"
           "128 + N when stopped by signal N.\n";
}
