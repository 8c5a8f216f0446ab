#pragma once
// The user-visible texts of the GIF unit, in the user's language (English when there is no
// translation).
#include <string>

enum TGIFMessage {
    gmUnknownVersion,        // "Unknown GIF version"
    gmUnrecognizedExtension, // "Unrecognized extension block: %.2X" (the label byte)
    gmWrongColorCount,       // "Wrong number of colors; must be a power of 2"
    gmCannotChangeSize,      // "Cannot change the Size of a GIF image"
    gmStreamReadError,       // "Stream read error"
    gmNoDataToWrite,         // "No GIF Data to write"
    gmEncodingError,         // "GIF image encoding error"
    gmBitmapCannotBeMade,    // "Bitmap cannot be made"
    gmMessageCount
};

const std::string& GIFMessage(TGIFMessage message);
