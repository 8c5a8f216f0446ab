#pragma once
// The small records of the GIF picture model: colour tables, extension kinds with their
// labels, and format versions with their signature texts.
#include "platform/graphics/Colors.h"

#include <cstdint>

// One colour table as the file holds it: Count entries of red, green, blue. Count is 0 (no
// table) or a power of two from 2 to 256; entries from Count on are 0.
struct TGIFColorSet {
    int32_t Count = 0;
    uint8_t RGB[256][3] = {};

    // The platform colour of an entry: red | green << 8 | blue << 16.
    TColor ColorAt(int index) const {
        return RGBColor(RGB[index][0], RGB[index][1], RGB[index][2]);
    }
};

enum TExtensionKind : uint8_t {
    ekGraphicControl = 0,
    ekPlainText = 1,
    ekApplication = 2,
    ekComment = 3
};

// The bytes that start each block of a GIF stream, and the end of its data sub-blocks.
inline constexpr uint8_t GIFExtensionIntroducer = 0x21; // "!"
inline constexpr uint8_t GIFImageSeparator = 0x2C;      // ","
inline constexpr uint8_t GIFTrailer = 0x3B;             // ";"
inline constexpr uint8_t GIFBlockTerminator = 0x00;
inline constexpr int GIFMaxSubBlockBytes = 255;

// The label byte that follows the extension introducer, indexed by kind.
inline constexpr uint8_t ExtensionLabels[4] = {0xF9, 0x01, 0xFF, 0xFE};
// The fixed part of each kind as it stands in the stream, block-size byte included, indexed
// by kind. The graphic control's terminator is the last of its six; a comment has none.
inline constexpr int ExtensionFixedBytes[4] = {6, 13, 12, 0};

enum TGIFFormatVersion : uint8_t { fvUnknown = 0, fv87a = 1, fv89a = 2 };

// The version text after "GIF" in a stream's signature, indexed by version.
inline constexpr const char* GIFVersionTexts[3] = {"", "87a", "89a"};

// Bits per pixel of a colour count: 1 for 2 colours up to 8 for 256. Any other count raises
// EInvalidGraphicOperation "Wrong number of colors; must be a power of 2".
int ColorBitsOf(int count);

// The first entry of the table (of its Count entries) whose red, green and blue are those of
// color, a system colour being resolved first; -1 for clNone or when no entry matches.
int ColorIndexOf(const TGIFColorSet& colors, TColor color);
