/*
 * Decode builds a decoder over the caller's code stream and runs it. Run reads the minimum code
 * size byte, then takes codes one at a time from ReadCode and expands each through the prefix and
 * suffix tables into a stack. It passes the resulting indices to PutPixel, which packs them into
 * bottom-up rows, in interlace order when asked. Running out of bytes in NextByte raises
 * EReadError, which Decode catches, so the pixels written so far come back with ReadError set.
 */
#pragma once
// A plain, slow LZW decoder written step by step from the decoding rules (a byte buffer that
// is refilled one sub-block at a time, a stack walk for every code, one PutPixel per index),
// with the codec's choices where the rules leave room: data that ends early ends the frame
// (damaged), a stream without a leading clear code starts as if it had one, clear codes back
// to back act as one, and an end code right after a clear code ends the frame.
// Tests and the differential fuzz target compare the real decoder with it.
#include "platform/core/Exceptions.h"

#include <cstdint>
#include <cstring>
#include <vector>

struct TReferenceResult {
    std::vector<uint8_t> Pixels; // the buffer, bottom-up rows as the decoder fills it
    bool Damaged = false;
    bool ReadError = false;    // EReadError was raised
    std::vector<int> Percents; // the psRunning percentages, one per code of the loop
};

class TReferenceDecoder {
  public:
    static TReferenceResult Decode(const std::vector<uint8_t>& codeStream, int width, int height,
                                   int bits, bool interlaced, int colorBits) {
        TReferenceDecoder decoder(codeStream, width, height, bits, interlaced, colorBits);
        try {
            decoder.Run();
        } catch (const EReadError&) {
            decoder.FResult.ReadError = true;
        }
        return decoder.FResult;
    }

  private:
    static constexpr uint32_t EndOfData = 0xFFFF;

    TReferenceDecoder(const std::vector<uint8_t>& codeStream, int width, int height, int bits,
                      bool interlaced, int colorBits)
        : FData(codeStream), FWidth(width), FHeight(height), FBits(bits), FInterlaced(interlaced),
          FColorBits(colorBits) {
        // Rows are padded to whole 32-bit words: 4 bits by 5 pixels is 20 bits, (20 + 31) / 32 = 1
        // word, 4 bytes; 8 bits by 9 pixels is 3 words, 12 bytes.
        FRowBytes = ((int64_t(bits) * width + 31) / 32) * 4;
        FResult.Pixels.assign(size_t(FRowBytes * height), 0);
    }

    uint8_t NextByte() {
        if (FPosition >= FData.size())
            RaiseReadError();
        return FData[FPosition++];
    }

    uint32_t ReadCode() {
        // Refills while the unread bits are fewer than one code and bytes remain. The used whole
        // bytes are dropped by moving three bytes down to the start, then one sub-block, length
        // byte first, is appended after the bits still held; an empty sub-block adds nothing.
        while (FBitPosition + FCodeSize > FBitsHeld && FPosition < FData.size()) {
            const int k = FBitPosition / 8;
            std::memmove(FBuffer, FBuffer + k, 3);
            FBitPosition %= 8;
            FBitsHeld -= 8 * k;
            const int length = NextByte();
            for (int i = 0; i < length; ++i)
                FBuffer[FBitsHeld / 8 + i] = NextByte();
            FBitsHeld += 8 * length;
        }
        if (FBitPosition + FCodeSize > FBitsHeld)
            return EndOfData;
        const int k = FBitPosition / 8;
        // Codes are packed least significant bit first. An offset of up to 7 plus an 8-bit code
        // fits in two bytes, while a 12-bit code can span 7 + 12 = 19 bits, hence the third byte.
        uint32_t value = FBuffer[k] | FBuffer[k + 1] << 8;
        if (FCodeSize > 8)
            value |= uint32_t(FBuffer[k + 2]) << 16;
        value >>= FBitPosition % 8;
        FBitPosition += FCodeSize;
        return value & FCodeMask;
    }

    int NextInterlacedRow(int row) {
        // Passes 0 and 1 step by 8, pass 2 by 4 and pass 3 by 2. A pass whose first row (4, then
        // 2) lies past the frame is skipped, and leaving pass 3 returns a row at or past FHeight,
        // which ends the frame. With height 1: row 0, then 4 and 2 are skipped, and row 1 ends it.
        const int step = FPass <= 1 ? 8 : FPass == 2 ? 4 : 2;
        row += step;
        if (row < FHeight)
            return row;
        if (FPass == 0) {
            FPass = 1;
            row = 4;
            if (FHeight > 4)
                return row;
        }
        if (FPass == 1) {
            FPass = 2;
            row = 2;
            if (FHeight > 2)
                return row;
        }
        if (FPass == 2) {
            FPass = 3;
            row = 1;
        }
        return row;
    }

    void PutPixel(uint32_t index) {
        if (FRow >= FHeight)
            return;
        if (FWidth > 0) {
            uint8_t* row = FResult.Pixels.data() + int64_t(FHeight - 1 - FRow) * FRowBytes;
            if (FBits == 1) {
                uint8_t& byte = row[FColumn / 8];
                // The first pixel of a byte overwrites all of it, clearing bits left from before;
                // later ones are ORed in, high bits first.
                byte = FColumn % 8 == 0 ? uint8_t(index << 7)
                                        : uint8_t(byte | index << (7 - FColumn % 8));
            } else if (FBits == 4) {
                uint8_t& byte = row[FColumn / 2];
                byte = FColumn % 2 == 0 ? uint8_t(index << 4) : uint8_t(byte | index);
            } else if (FBits == 8) {
                row[FColumn] = uint8_t(index);
            }
        }
        if (++FColumn >= FWidth) {
            FColumn = 0;
            FRow = FInterlaced ? NextInterlacedRow(FRow) : FRow + 1;
        }
    }

    void Run() {
        bool& damaged = FResult.Damaged;
        int m = NextByte();
        if (m < 2 || m > 9) {
            damaged = true;
            m = m < 2 ? 2 : 9;
        }
        FCodeSize = m + 1;
        FCodeMask = (1u << (m + 1)) - 1;
        // With m = 2: clear is 4, end is 5, the first free entry is 6, and codes start at 3 bits
        // with room for 8 entries.
        const uint32_t clear = 1u << m;
        const uint32_t end = clear + 1;
        uint32_t nextFree = clear + 2;
        uint32_t capacity = 1u << (m + 1);
        const uint32_t pixelMask = (1u << FColorBits) - 1;
        bool tableFull = false;
        uint32_t oldCode = 0;
        uint32_t first = 0;
        std::vector<uint16_t> prefix(4096), suffix(4096), stack;

        uint32_t code = ReadCode();
        // Without a leading clear code, the stream starts as if it had one.
        if (code != clear && code != end && code != EndOfData && FRow < FHeight) {
            oldCode = code;
            first = code & pixelMask;
            PutPixel(first);
            code = ReadCode();
            FResult.Percents.push_back(int(double(FPosition) / double(FData.size()) * 100.0));
        }
        while (code != end && code != EndOfData && FRow < FHeight) {
            if (code == clear) {
                FCodeSize = m + 1;
                capacity = 1u << (m + 1);
                FCodeMask = capacity - 1;
                nextFree = clear + 2;
                uint32_t c = ReadCode();
                while (c == clear)
                    c = ReadCode();
                oldCode = c;
                if (c == EndOfData)
                    break;
                if (c == end) {
                    code = end;
                    break;
                }
                first = c & pixelMask;
                PutPixel(first);
                tableFull = false;
            } else {
                const uint32_t in = code;
                stack.clear();
                // A code not yet in the table is the previous string plus that string's first
                // index. After literal 1 with m = 2, code 6 pushes 1, walks code 1 and outputs 1,
                // 1, and entry 6 becomes (1, 1).
                if (code >= nextFree) {
                    stack.push_back(uint16_t(first));
                    code = oldCode;
                }
                while (code >= clear) {
                    // Codes stay below 4096, so more than 4096 steps means the chain revisits a
                    // code; that loop marks the frame damaged and stops it.
                    if (stack.size() > 4096) {
                        damaged = true;
                        break;
                    }
                    stack.push_back(suffix[code]);
                    code = prefix[code];
                }
                if (damaged)
                    break;
                first = code & pixelMask;
                stack.push_back(uint16_t(first));
                while (!stack.empty()) {
                    PutPixel(stack.back());
                    stack.pop_back();
                }
                if (!tableFull) {
                    prefix[nextFree] = uint16_t(oldCode);
                    suffix[nextFree] = uint16_t(first);
                    ++nextFree;
                    // When the next free entry reaches the capacity, codes widen by one bit (3 to
                    // 4 bits at entry 8 for m = 2). At 12 bits the table stops growing until the
                    // next clear code.
                    if (nextFree >= capacity) {
                        if (FCodeSize >= 12) {
                            tableFull = true;
                        } else {
                            ++FCodeSize;
                            capacity *= 2;
                            FCodeMask = (1u << FCodeSize) - 1;
                        }
                    }
                }
                // The previous code is the code as read, not the literal its walk ended on.
                oldCode = in;
            }
            code = ReadCode();
            FResult.Percents.push_back(int(double(FPosition) / double(FData.size()) * 100.0));
        }
        // A frame that fills its last row stops without an end code and is not marked damaged.
        if (code == EndOfData && FRow < FHeight)
            damaged = true;
    }

    const std::vector<uint8_t>& FData;
    size_t FPosition = 0;
    int FWidth, FHeight, FBits;
    bool FInterlaced;
    int FColorBits;
    int64_t FRowBytes = 0;
    int FColumn = 0, FRow = 0;
    uint32_t FPass = 0;
    uint8_t FBuffer[264] = {};
    int FBitPosition = 0, FBitsHeld = 0, FCodeSize = 0;
    uint32_t FCodeMask = 0;
    TReferenceResult FResult;
};
