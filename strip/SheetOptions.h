#pragma once
// TSheetOptions: how a GIF picture becomes a sprite sheet. The defaults give the plain strip:
// raw frames side by side in a 24-bit bitmap file, no data file.
//
// ParseSheetOption takes the options' textual values, as velcor-cli and the Python module
// receive them; a bad value fails with EConvertError naming the option.
#include <cstdint>
#include <string>
#include <vector>

enum class TFrameMode {
    Raw,       // each frame's own rectangle at the top-left of a cell of frame 0's size
    Composed,  // each frame as a viewer shows it, on a cell of the logical screen's size
};
enum class TSheetArrangement { Horizontal, Vertical, Grid };
enum class TSheetFormat {
    Auto,  // from the output's extension: .png gives PNG, .bmp BMP, anything else DIB
    Dib,
    Bmp,
    Png,
};
enum class TDataFormat {
    Hash,   // "frames" is an object keyed "0" to "N-1"
    Array,  // "frames" is an array whose entries carry the same names under "filename"
};

// A part of a frame range: frames First to Last (both included).
struct TFrameSpan {
    int First = 0;
    int Last = 0;
};

struct TSheetColor {
    uint8_t R = 0, G = 0, B = 0;
};

struct TSheetOptions {
    TFrameMode Frames = TFrameMode::Raw;
    TSheetArrangement Layout = TSheetArrangement::Horizontal;
    bool LayoutGiven = false;  // Layout was asked for; else Columns or MaxWidth make a grid
    int Columns = 0;    // grid: the number of columns; 0 picks one (MaxWidth, else a square)
    int MaxWidth = 0;   // > 0: a grid with as many columns as fit in this many pixels
    int Spacing = 0;    // pixels between cells
    int Margin = 0;     // pixels around the sheet
    int Scale = 1;      // each pixel becomes Scale x Scale pixels
    std::vector<TFrameSpan> Range;  // empty: every frame; else these, in increasing order
    bool BackgroundGiven = false;   // else transparent where the format allows it
    bool BackgroundTransparent = false;
    TSheetColor Background;
    TSheetFormat Format = TSheetFormat::Auto;
    bool WriteData = false;
    std::string DataFile;  // empty: the sheet's name with ".json"
    TDataFormat DataFormat = TDataFormat::Hash;

    // Nothing set that the plain strip does not do (the format and the output name aside).
    bool PlainStrip() const;
};

// Sets the option called name (without the leading dashes: "frames", "layout", "columns",
// "max-width", "spacing", "margin", "scale", "range", "background", "format", "data",
// "data-format") from its textual value. EConvertError ("--scale wants ...") for a bad value
// or an unknown name.
void ParseSheetOption(TSheetOptions& options, const std::string& name, const std::string& value);

// Whether name is one of the options ParseSheetOption knows.
bool IsSheetOption(const std::string& name);

// The layout the options give: Columns or MaxWidth alone ask for a grid.
TSheetArrangement EffectiveLayout(const TSheetOptions& options);

// Checks the options together (after all are set): EConvertError for a combination that
// cannot work, such as --columns with --layout horizontal.
void CheckSheetOptions(const TSheetOptions& options);

// The format a sheet saved under fileName gets.
TSheetFormat SheetFormatFor(const TSheetOptions& options, const std::string& fileName);

// The extension (".dib", ".bmp", ".png") of a format; Auto gives ".dib".
std::string SheetExtension(TSheetFormat format);

// fileName with the part from its last dot (after the last '/') replaced by extension.
std::string ReplaceExtension(const std::string& fileName, const std::string& extension);

// The frames a range picks from a picture of frameCount frames, in order; every frame for an
// empty range. EConvertError when the range names a frame the picture does not have.
std::vector<int> SelectFrames(const TSheetOptions& options, int frameCount);
