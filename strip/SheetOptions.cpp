/*
 * Parses the sheet options' textual values one at a time into TSheetOptions, then answers
 * questions about the finished options: whether they make a grid, whether they combine, which
 * format and extension a file name gets, and which frames a range selects. Every refused value
 * goes through Refuse, so each message reads "--name wants ..., not 'value'". ParseRange keeps
 * spans strictly increasing, which lets SelectFrames check only each span's Last.
 */
#include "strip/SheetOptions.h"

#include "platform/core/Exceptions.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {

// Must list exactly the names ParseSheetOption handles, because IsSheetOption searches only this
// table.
const char* const OptionNames[] = {"frames", "layout",     "columns", "max-width",
                                   "spacing", "margin",    "scale",   "range",
                                   "background", "format", "data",    "data-format"};

// Being noreturn lets ParseChoice end after calling it, without a return.
[[noreturn]] void Refuse(const std::string& name, const std::string& wants,
                         const std::string& value) {
    throw EConvertError("--" + name + " wants " + wants + ", not '" + value + "'");
}

// A whole decimal number from low to high, nothing else.
int ParseNumber(const std::string& name, const std::string& value, int low, int high,
                const std::string& wants) {
    // Signs, spaces and an empty value are refused here, so strtol below sees only digits.
    if (value.empty() || !std::all_of(value.begin(), value.end(),
                                      [](unsigned char c) { return std::isdigit(c) != 0; }))
        Refuse(name, wants, value);
    // Leading zeros are dropped before the length check, so '0065535' passes; an all-zero value
    // leaves no digits and reads as 0.
    const std::string digits = value.substr(std::min(value.find_first_not_of('0'), value.size()));
    // Nine digits stay below 10^9, which fits a long on any platform, so strtol cannot overflow;
    // longer values are refused without parsing.
    if (digits.size() > 9)
        Refuse(name, wants, value);
    const long number = digits.empty() ? 0 : std::strtol(digits.c_str(), nullptr, 10);
    if (number < low || number > high)
        Refuse(name, wants, value);
    return int(number);
}

template <typename T>
T ParseChoice(const std::string& name, const std::string& value,
              std::initializer_list<std::pair<const char*, T>> choices) {
    // Collects the choices as 'raw|composed' for the message while searching; a match returns
    // before the list is used.
    std::string wants;
    for (const auto& [text, choice] : choices) {
        if (value == text)
            return choice;
        wants += wants.empty() ? "" : "|";
        wants += text;
    }
    Refuse(name, wants, value);
}

// "3-10", "0,2,4" or a mix ("0,5-9"), frame numbers from 0, in increasing order.
std::vector<TFrameSpan> ParseRange(const std::string& value) {
    const std::string wants = "frame numbers from 0 in increasing order, such as 3-10 or 0,2,4";
    std::vector<TFrameSpan> spans;
    size_t at = 0;
    // Runs while at <= size, so an empty value or a trailing comma yields an empty part, which
    // ParseNumber refuses.
    while (at <= value.size()) {
        const size_t comma = std::min(value.find(',', at), value.size());
        const std::string part = value.substr(at, comma - at);
        const size_t dash = part.find('-');
        TFrameSpan span;
        // For '5-9' the parts are '5' and '9'; '3-' leaves an empty part and '3-4-5' a part with a
        // dash in it, and both are refused.
        span.First = ParseNumber("range", part.substr(0, dash), 0, 65535, wants);
        span.Last = dash == std::string::npos
                        ? span.First
                        : ParseNumber("range", part.substr(dash + 1), 0, 65535, wants);
        // Refuses a span that runs backwards ('9-5') and one that starts at or before the previous
        // span's end ('3-5,5').
        if (span.Last < span.First || (!spans.empty() && span.First <= spans.back().Last))
            Refuse("range", wants, value);
        spans.push_back(span);
        // When no comma is left, comma equals size, so at passes size and the loop ends.
        at = comma + 1;
    }
    return spans;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = char(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// "transparent", "black", "white", "#RRGGBB", "RRGGBB" or "#RGB".
void ParseBackground(TSheetOptions& options, const std::string& value) {
    const std::string wants = "a colour such as #ff00ff, black, white or transparent";
    options.BackgroundGiven = true;
    options.BackgroundTransparent = value == "transparent";
    if (options.BackgroundTransparent)
        return;
    if (value == "black") {
        options.Background = {0, 0, 0};
        return;
    }
    if (value == "white") {
        options.Background = {255, 255, 255};
        return;
    }
    // The '#' is optional, so 'ff00ff' and '#ff00ff' give the same colour.
    const std::string hex = !value.empty() && value[0] == '#' ? value.substr(1) : value;
    if ((hex.size() != 6 && hex.size() != 3) ||
        !std::all_of(hex.begin(), hex.end(), [](char c) { return HexDigit(c) >= 0; }))
        Refuse("background", wants, value);
    uint8_t channels[3];
    // Three digits each count twice, so '#f80' gives 15*17 = 255, 8*17 = 136 and 0.
    for (int i = 0; i < 3; ++i)
        channels[i] = hex.size() == 6 ? uint8_t(HexDigit(hex[2 * i]) * 16 + HexDigit(hex[2 * i + 1]))
                                      : uint8_t(HexDigit(hex[i]) * 17);
    options.Background = {channels[0], channels[1], channels[2]};
}

bool EndsWith(const std::string& text, const std::string& end) {
    if (text.size() < end.size())
        return false;
    // Only the given text is lowered, so end must be passed in lower case, as '.png' and '.bmp'
    // are; 'A.PNG' then matches.
    return std::equal(end.rbegin(), end.rend(), text.rbegin(), [](char wanted, char given) {
        return std::tolower(static_cast<unsigned char>(given)) == wanted;
    });
}

} // namespace

bool TSheetOptions::PlainStrip() const {
    // LayoutGiven is not tested, so an explicit --layout horizontal still counts as the plain
    // strip; DataFile and DataFormat matter only with WriteData, which must be off.
    return Frames == TFrameMode::Raw && Layout == TSheetArrangement::Horizontal && Columns == 0 &&
           MaxWidth == 0 && Spacing == 0 && Margin == 0 && Scale == 1 && Range.empty() &&
           !BackgroundGiven && !WriteData;
}

bool IsSheetOption(const std::string& name) {
    return std::find(std::begin(OptionNames), std::end(OptionNames), name) !=
           std::end(OptionNames);
}

void ParseSheetOption(TSheetOptions& options, const std::string& name, const std::string& value) {
    const std::string pixels = "a number of pixels from 0 to 65535";
    // Each call overwrites its option, so a repeated option keeps its last value, and --range
    // replaces the whole list.
    if (name == "frames")
        options.Frames = ParseChoice<TFrameMode>(
            name, value, {{"raw", TFrameMode::Raw}, {"composed", TFrameMode::Composed}});
    else if (name == "layout")
        options.LayoutGiven = true, options.Layout = ParseChoice<TSheetArrangement>(
            name, value,
            {{"horizontal", TSheetArrangement::Horizontal},
             {"vertical", TSheetArrangement::Vertical},
             {"grid", TSheetArrangement::Grid}});
    else if (name == "columns")
        options.Columns = ParseNumber(name, value, 1, 65535, "a number of columns from 1 to 65535");
    else if (name == "max-width")
        options.MaxWidth = ParseNumber(name, value, 1, 1 << 30, "a width in pixels from 1");
    else if (name == "spacing")
        options.Spacing = ParseNumber(name, value, 0, 65535, pixels);
    else if (name == "margin")
        options.Margin = ParseNumber(name, value, 0, 65535, pixels);
    else if (name == "scale")
        options.Scale = ParseNumber(name, value, 1, 64, "a whole factor from 1 to 64");
    else if (name == "range")
        options.Range = ParseRange(value);
    else if (name == "background")
        ParseBackground(options, value);
    else if (name == "format")
        options.Format = ParseChoice<TSheetFormat>(
            name, value,
            {{"dib", TSheetFormat::Dib}, {"bmp", TSheetFormat::Bmp}, {"png", TSheetFormat::Png}});
    else if (name == "data") {
        // Any value is taken, even an empty one, which DataFileFor turns into the sheet's name
        // with ".json".
        options.WriteData = true;
        options.DataFile = value;
    } else if (name == "data-format")
        options.DataFormat = ParseChoice<TDataFormat>(
            name, value, {{"hash", TDataFormat::Hash}, {"array", TDataFormat::Array}});
    else
        throw EConvertError("unknown sheet option '--" + name + "'");
}

TSheetArrangement EffectiveLayout(const TSheetOptions& options) {
    // --columns or --max-width without --layout make a grid; with an explicit --layout the
    // asked-for layout stands, and CheckSheetOptions refuses it unless it is a grid.
    if (!options.LayoutGiven && (options.Columns > 0 || options.MaxWidth > 0))
        return TSheetArrangement::Grid;
    return options.Layout;
}

void CheckSheetOptions(const TSheetOptions& options) {
    // Checked first, so giving both options reports this error rather than a layout mismatch.
    if (options.Columns > 0 && options.MaxWidth > 0)
        throw EConvertError("--columns and --max-width cannot be used together");
    if ((options.Columns > 0 || options.MaxWidth > 0) &&
        EffectiveLayout(options) != TSheetArrangement::Grid)
        throw EConvertError(std::string(options.Columns > 0 ? "--columns" : "--max-width") +
                            " needs --layout grid");
}

TSheetFormat SheetFormatFor(const TSheetOptions& options, const std::string& fileName) {
    if (options.Format != TSheetFormat::Auto)
        return options.Format;
    // Matched without regard to case; any other extension, or none, gives a DIB.
    if (EndsWith(fileName, ".png"))
        return TSheetFormat::Png;
    if (EndsWith(fileName, ".bmp"))
        return TSheetFormat::Bmp;
    return TSheetFormat::Dib;
}

std::string SheetExtension(TSheetFormat format) {
    switch (format) {
    case TSheetFormat::Png: return ".png";
    case TSheetFormat::Bmp: return ".bmp";
    // Covers both Dib and Auto.
    default: return ".dib";
    }
}

std::string ReplaceExtension(const std::string& fileName, const std::string& extension) {
    const size_t separator = fileName.find_last_of('/');
    const size_t dot = fileName.rfind('.');
    // A dot counts only after the last '/', so 'out/a.b/sheet' becomes 'out/a.b/sheet.json', while
    // 'sheet.dib' becomes 'sheet.json'.
    const bool dotInName =
        dot != std::string::npos && (separator == std::string::npos || dot > separator);
    return (dotInName ? fileName.substr(0, dot) : fileName) + extension;
}

std::vector<int> SelectFrames(const TSheetOptions& options, int frameCount) {
    std::vector<int> frames;
    // An empty range selects 0 to frameCount-1, and nothing for a picture without frames.
    if (options.Range.empty()) {
        for (int index = 0; index < frameCount; ++index)
            frames.push_back(index);
        return frames;
    }
    for (const TFrameSpan& span : options.Range) {
        // Spans from ParseRange increase, so checking Last alone covers every frame number, and
        // the result is ascending without duplicates.
        if (span.Last >= frameCount)
            throw EConvertError(FormatText("--range names frame %d, but the picture has %d "
                                           "frames (0 to %d)",
                                           span.Last, frameCount, frameCount - 1));
        for (int index = span.First; index <= span.Last; ++index)
            frames.push_back(index);
    }
    return frames;
}
