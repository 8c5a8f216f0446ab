#pragma once
// The LZW encoder of the GIF writer: turns one frame's colour indices into the compressed
// data of a GIF image block (minimum code size byte, data sub-blocks, terminator).
#include "platform/graphics/Graphic.h"

#include <cstdint>
#include <functional>
#include <string>

class TStream;

// One dictionary entry: the string of code Prefix followed by Pixel has the code Code.
struct TCodeEntry {
    uint16_t Prefix;
    uint16_t Code;
    uint8_t Pixel;
};

// Codes waiting to become a data sub-block, packed least significant bit first. Buffer holds
// one full sub-block (255 bytes) plus room for the code that overflows it.
struct TCodePacker {
    int32_t PendingBits = 0;
    int CodeWidth = 0;
    uint8_t Buffer[260] = {};
};

// Where EncodeFrame reports its progress (the owner picture's progress notification).
// May be empty.
using TEncodeProgress =
    std::function<void(TProgressStage stage, uint8_t percentDone, const std::string& message)>;

// Sends the packer's first 255 bytes as one data sub-block and keeps what is left over.
void WriteFullSubBlock(TStream& destination, TCodePacker& packer);

// Appends a code of packer.CodeWidth bits; a full sub-block goes to the destination.
inline void WriteCode(TStream& destination, TCodePacker& packer, unsigned code) {
    const uint32_t shifted = uint32_t(code) << (packer.PendingBits & 7);
    uint8_t* at = packer.Buffer + (packer.PendingBits >> 3);
    at[0] |= uint8_t(shifted);
    at[1] |= uint8_t(shifted >> 8);
    at[2] |= uint8_t(shifted >> 16);
    packer.PendingBits += packer.CodeWidth;
    if (packer.PendingBits >= 255 * 8)
        WriteFullSubBlock(destination, packer);
}

// Writes the bits still pending as a last, shorter sub-block, then the zero-length
// terminator block.
void FlushCodes(TStream& destination, TCodePacker& packer);

// Compresses one frame and appends its data to the destination. pixels holds height rows,
// bottom row first, each padded to a multiple of 4 bytes; bitCount is 1, 4 or 8 (anything
// else raises EInvalidGraphicOperation "GIF image encoding error"). Rows are encoded from the
// top of the picture down. Progress: psStarting, then psRunning after every row, then
// psEnding (100 %, or 0 % with the message of a failure passing through).
void EncodeFrame(TStream& destination, int width, int height, int bitCount,
                 const uint8_t* pixels, const TEncodeProgress& progress);
