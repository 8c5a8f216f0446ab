#pragma once
// The LZW decoder of GIF frames: compressed data in, colour indices out. Only the frame code
// calls it (TGIFFrame::BuildBitmapStream).
#include "platform/graphics/Graphic.h"

#include <cstdint>
#include <string>

class TMemoryStream;

// Receives the decoder's progress; picture is the picture handed to DecodeFrame.
using TGIFProgressProc = void (*)(TGraphic* picture, TProgressStage stage, uint8_t percentDone,
                                  const std::string& message);

// Decodes one frame's compressed data (the minimum code size byte, then data sub-blocks),
// read from codeStream's position on, into pixels: height rows of
// BitmapRowBytes(width, bits) bytes each, bottom row first, zero-filled by the caller, with
// bits 1, 4 or 8 per pixel (most significant bits first within a byte). Rows arrive in the
// four-pass interlaced order when interlaced is set. Every stored index is masked to
// colorBits (1..8) bits.
//
// Damaged data sets damaged instead of failing wherever the frame can still be shown: a
// minimum code size outside 2..9, a chain of codes that loops, and data that ends before the
// last row. A missing code size byte, or a sub-block cut short whose bits are needed, raises
// EReadError. A stream that does not begin with a clear code starts as if it did; clear
// codes back to back act as one, and an end code right after them ends the frame.
//
// progress may be null. It is called with psStarting, with psRunning after every code and
// with psEnding (100 %, or 0 % and the message of an exception passing through).
void DecodeFrame(TMemoryStream& codeStream, int width, int height, int bits, bool interlaced,
                 TGIFProgressProc progress, TGraphic* picture, bool& damaged, uint8_t* pixels,
                 int colorBits);

// The image row that follows row in the interlaced order of a frame of the given height
// (pass 0: rows 0, 8, 16, ...; pass 1: 4, 12, ...; pass 2: 2, 6, ...; pass 3: 1, 3, 5, ...).
// Advances pass when a pass ends; passes without rows inside the frame are skipped. After the
// last row the result is at least height.
int NextInterlacedRow(int row, int height, uint32_t& pass);
