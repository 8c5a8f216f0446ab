#pragma once
// The image files a sheet is written to, row by row from the top: a 24-bit Windows bitmap
// (".dib"/".bmp", rows stored bottom-up) or an 8-bit RGBA PNG. Transparent pixels (alpha 0)
// get the fill colour, unless the fill is transparent (PNG only). Each file is written under
// a temporary name; Commit renames it into place.
#include "platform/core/Stream.h"
#include "strip/FrameComposer.h"

#include <memory>
#include <string>

class TSheetImageFile {
public:
    virtual ~TSheetImageFile() = default;
    // The next count rows, each Width() pixels.
    virtual void WriteRows(const TRGBA* rows, int count) = 0;
    // Finishes the file and renames it into place.
    virtual void Commit() = 0;
    // Removes the file again after Commit (when a file written with it fails).
    virtual void Withdraw() = 0;
};

// fill.A == 0 keeps transparent pixels transparent (PNG only; a bitmap then fills black).
// With rmNoReplace, Commit fails when a file of that name exists by then.
std::unique_ptr<TSheetImageFile> CreateBitmapSheetFile(const std::string& fileName, int width,
                                                       int height, TRGBA fill,
                                                       TReplaceMode mode = rmReplace);
// How much of a sheet's pixels repeat what came before; a PNG's compression searches for the
// repeats only where there are many.
enum class TSheetRepeats { Few, Many };

std::unique_ptr<TSheetImageFile> CreatePngSheetFile(const std::string& fileName, int width,
                                                    int height, TRGBA fill,
                                                    TSheetRepeats repeats,
                                                    TReplaceMode mode = rmReplace);
