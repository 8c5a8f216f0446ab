#pragma once
// The sprite sheet: the frames of a GIF picture, raw or composed, laid out in cells, written
// as a 24-bit bitmap or an RGBA PNG, optionally with a data file describing every cell. The
// sheet is written a band of rows at a time, so only the decoded frames (one byte a pixel),
// one screen and one band of the sheet are held, never the whole sheet.
#include "platform/core/Stream.h"
#include "strip/SheetData.h"
#include "strip/SheetLayout.h"

#include <string>
#include <vector>

class TGIFImage;

struct TSheetResult {
    TSheetLayout Layout;
    std::vector<int> Frames;            // the GIF's frame in each cell
    std::string DataFile;               // where the data went; empty when none was written
    std::vector<std::string> Warnings;  // for example a sheet too large for most GPUs
    // What the data file says, also when none is written; SheetDataText makes its text.
    std::vector<TSheetFrameFacts> FrameFacts;
    TSheetFacts Facts;
    TDataFormat DataFormat = TDataFormat::Hash;
};

// The text of the data file of a planned or written sheet. Made only on demand: for a sheet
// of many small frames it costs as much as a tenth of writing the sheet.
std::string SheetDataText(const TSheetResult& result);

// A band holds about this many bytes of sheet rows (at least one pixel row): small enough to
// stay in the processor's cache between composing and writing. (4 MiB bands took a quarter
// more time for the 24-bit sheet of sprite-64x64x120.gif, mostly faulting in their pages.)
constexpr long long DefaultSheetBandBytes = 256LL << 10;

// What WriteSheet works out before it writes anything: the layout (checked against the size
// limit), the frame of each cell, what the data file says and the warnings. Fails as WriteSheet
// does for the options and the picture; writes nothing.
TSheetResult PlanSheet(TGIFImage& picture, const std::string& sheetFile,
                       const TSheetOptions& options, const std::string& animationName);

// Writes the sheet of picture to sheetFile, and its data file when options.WriteData is set
// (options.DataFile, or sheetFile's name with ".json"). animationName names the frame tag
// (the GIF's base name, as a rule). Both files are written under temporary names and renamed
// into place at the end; when either fails, neither is left behind. Fails with
// EInvalidGraphicOperation for a picture without frames or pixels, EOutOfResources for a
// sheet over MaxSheetBytes (before anything is allocated or written), EConvertError for a
// range or option that does not fit the picture, and the file errors of writing.
// With rmNoReplace neither file replaces one that exists when it is renamed into place
// (EFCreateError).
TSheetResult WriteSheet(TGIFImage& picture, const std::string& sheetFile,
                        const TSheetOptions& options, const std::string& animationName,
                        long long bandBytes = DefaultSheetBandBytes,
                        TReplaceMode mode = rmReplace);

// Reads the GIF stream in the next count bytes of source into picture (as ReadStream does,
// without decoding frame 0 first) and writes its sheet as WriteSheet would: the same files,
// and the same errors, as WriteSheet after the read. The frames are decoded while they are
// read, and only what shows of them is kept, so that neither their compressed data nor their
// bitmaps are held; afterwards the picture's frames have neither (sizes, placements, colours,
// timing and extensions stay).
TSheetResult ReadSheet(TGIFImage& picture, int64_t count, TStream& source,
                       const std::string& sheetFile, const TSheetOptions& options,
                       const std::string& animationName,
                       long long bandBytes = DefaultSheetBandBytes,
                       TReplaceMode mode = rmReplace);

// The data file that goes with sheetFile: options.DataFile, or sheetFile's name with ".json".
std::string DataFileFor(const std::string& sheetFile, const TSheetOptions& options);

// The name of the GIF file without its folder and extension: "walk" for "art/walk.gif".
std::string AnimationNameFor(const std::string& gifFileName);
