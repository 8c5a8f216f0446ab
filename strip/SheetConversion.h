#pragma once
// One GIF file into its sheet, the way velcor-cli's convert and the Python module both do it.
#include "strip/SheetOptions.h"
#include "strip/SpriteSheet.h"

#include <string>

// Writes the sheet of a GIF picture read from the file input to output (and the data file
// when the options ask for one). Options that ask for nothing beyond the plain strip give the
// plain strip through SaveStripFile, byte for byte the desktop program's; anything else goes
// through WriteSheet. The result holds the layout, the frames and the data file's text (made
// also when no data file is written). The plain strip has no warnings, as it never had. With
// rmNoReplace an output that exists when it is renamed into place is not replaced
// (EFCreateError). Fails with the errors of SaveStripFile and WriteSheet.
TSheetResult WriteGIFSheet(TGIFImage& picture, const std::string& input,
                           const std::string& output, const TSheetOptions& options,
                           TReplaceMode mode = rmReplace);

// Reads the GIF stream in the next count bytes of source into picture and writes its sheet to
// output, as ReadStream (without decoding frame 0 first) and WriteGIFSheet would. The frames
// are decoded while the picture is read (ReadStripFile for the plain strip, ReadSheet for
// other sheets), so that neither the frames' compressed data nor their bitmaps are held.
TSheetResult ReadGIFSheet(TGIFImage& picture, int64_t count, TStream& source,
                          const std::string& input, const std::string& output,
                          const TSheetOptions& options, TReplaceMode mode = rmReplace);

// Reads the GIF input and writes its sheet to output, as ReadGIFSheet does.
TSheetResult ConvertGIFFile(const std::string& input, const std::string& output,
                            const TSheetOptions& options);

// Whether these options give the plain strip for a sheet saved under output.
bool IsPlainStrip(const TSheetOptions& options, const std::string& output);

// The name the sheet of a GIF file gets beside it: the GIF's name with ".dib", or with the
// extension of the format the options ask for.
std::string SheetFileNameFor(const std::string& input, const TSheetOptions& options);
