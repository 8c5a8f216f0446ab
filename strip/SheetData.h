#pragma once
// The data file of a sprite sheet: each frame's rectangle on the sheet and its duration, in
// the JSON layout that sprite-sheet tools write and game-engine loaders read ("frames" with
// frame/rotated/trimmed/spriteSourceSize/sourceSize/duration, "meta" with the image, its
// format and size, and one frame tag for the whole animation).
#include "strip/SheetLayout.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

struct TSheetFrameFacts {
    int DurationMs = 0;  // as shown: a GIF delay of 0 shows for DefaultFrameMs
};

// Browsers show a frame without a delay for a tenth of a second; engines get the same.
constexpr int DefaultFrameMs = 100;

struct TSheetFacts {
    std::string Image;          // the sheet's file name, relative to the data file
    bool Alpha = false;         // RGBA8888, else RGB888
    std::string AnimationName;  // the frame tag's name
    int Scale = 1;
    bool Loops = false;         // the GIF asks to loop
    int LoopCount = 0;          // as the GIF states it (0: for ever)
};

nlohmann::ordered_json MakeSheetData(const TSheetLayout& layout,
                                     const std::vector<TSheetFrameFacts>& frames,
                                     const TSheetFacts& facts, TDataFormat format);
