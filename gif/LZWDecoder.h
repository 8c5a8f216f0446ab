#pragma once
// The LZW decoder of GIF frames: compressed data in, colour indices out. Only the frame code
// calls it (TGIFFrame).
#include "gif/LZWProgress.h"

#include <cstdint>

class TMemoryStream;

// Where a frame's indices go: Height rows of BitmapRowBytes(Width, Bits) bytes each, bottom
// row first, zero-filled by the caller, with Bits 1, 4 or 8 per pixel (most significant bits
// first within a byte). Rows arrive in the four-pass interlaced order when Interlaced is set.
// Every stored index is masked to ColorBits (1..8) bits.
struct TLZWTarget {
    uint8_t* Pixels = nullptr;
    int Width = 0;
    int Height = 0;
    int Bits = 8;
    int ColorBits = 8;
    bool Interlaced = false;
};

struct TLZWResult {
    // The frame could be shown, but its data was not sound (see DecodeFrame).
    bool Damaged = false;
};

// Decodes one frame's compressed data (the minimum code size byte, then data sub-blocks),
// read from codeStream's position on, into the target.
//
// Damaged data sets Damaged instead of failing wherever the frame can still be shown: a
// minimum code size outside 2..9, a chain of codes that loops, and data that ends before the
// last row. A missing code size byte, or a sub-block cut short whose bits are needed, raises
// EReadError. A stream that does not begin with a clear code starts as if it did; clear
// codes back to back act as one, and an end code right after them ends the frame.
//
// progress hears psStarting, psRunning after every code (with how far the code stream has
// been read) and psEnding.
TLZWResult DecodeFrame(TMemoryStream& codeStream, const TLZWTarget& target,
                       const TLZWProgress& progress = {});

// The image row that follows row in the interlaced order of a frame of the given height
// (pass 0: rows 0, 8, 16, ...; pass 1: 4, 12, ...; pass 2: 2, 6, ...; pass 3: 1, 3, 5, ...).
// Advances pass when a pass ends; passes without rows inside the frame are skipped. After the
// last row the result is at least height.
int NextInterlacedRow(int row, int height, uint32_t& pass);
