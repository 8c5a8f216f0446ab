#pragma once
// The LZW encoder of the GIF writer: turns one frame's colour indices into the compressed
// data of a GIF image block (minimum code size byte, data sub-blocks, terminator).
#include "gif/LZWProgress.h"

#include <cstdint>

class TStream;

// Compresses one frame and appends its data to the destination. pixels holds height rows,
// bottom row first, each padded to a multiple of 4 bytes; bitCount is 1, 4 or 8 (anything
// else raises EInvalidGraphicOperation "GIF image encoding error"). Rows are encoded from the
// top of the picture down. Progress: psStarting, then psRunning after every row, then
// psEnding (100 %, or 0 % with the message of a failure passing through).
void EncodeFrame(TStream& destination, int width, int height, int bitCount,
                 const uint8_t* pixels, const TLZWProgress& progress);
