#include "gif/LZWEncoder.h"

#include "gif/GIFMessages.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Stream.h"
#include "platform/graphics/BitmapFile.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

namespace {

constexpr unsigned HashSlots = 17777;
// The highest code handed out before the table starts again; 4095 stays unused so that the
// code width never has to reach 13 bits.
constexpr unsigned LastUsableCode = 4094;
constexpr int SubBlockBytes = 255;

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

// Sends the packer's first 255 bytes as one data sub-block and keeps what is left over.
void WriteFullSubBlock(TStream& destination, TCodePacker& packer) {
    uint8_t block[SubBlockBytes + 1];
    block[0] = SubBlockBytes;
    std::memcpy(block + 1, packer.Buffer, SubBlockBytes);
    destination.WriteBuffer(block, sizeof block);
    packer.Buffer[0] = packer.Buffer[255];
    packer.Buffer[1] = packer.Buffer[256];
    std::memset(packer.Buffer + 2, 0, 255);
    packer.PendingBits -= SubBlockBytes * 8;
}

// Appends a code of packer.CodeWidth bits; a full sub-block goes to the destination.
inline void WriteCode(TStream& destination, TCodePacker& packer, unsigned code) {
    const uint32_t shifted = uint32_t(code) << (packer.PendingBits & 7);
    uint8_t* at = packer.Buffer + (packer.PendingBits >> 3);
    at[0] |= uint8_t(shifted);
    at[1] |= uint8_t(shifted >> 8);
    at[2] |= uint8_t(shifted >> 16);
    packer.PendingBits += packer.CodeWidth;
    if (packer.PendingBits >= SubBlockBytes * 8)
        WriteFullSubBlock(destination, packer);
}

// Writes the bits still pending as a last, shorter sub-block, then the zero-length
// terminator block.
void FlushCodes(TStream& destination, TCodePacker& packer) {
    const int count = (packer.PendingBits + 7) / 8;
    if (count > 0) {
        destination.WriteByte(uint8_t(count));
        destination.WriteBuffer(packer.Buffer, count);
    }
    destination.WriteByte(0);
}

// The hash of a string of one pixel; it is not reduced yet, only multiplied on.
inline uint32_t StartHash(uint32_t pixel) { return (pixel + 3) * 301; }

// Spreads a row of 1- or 4-bit indices out to one byte each, left to right.
void UnpackRow(const uint8_t* row, int width, int bitCount, uint8_t* out) {
    if (bitCount == 4) {
        for (int x = 0; x + 1 < width; x += 2) {
            out[x] = row[x >> 1] >> 4;
            out[x + 1] = row[x >> 1] & 0x0F;
        }
        if (width & 1)
            out[width - 1] = row[width >> 1] >> 4;
    } else {
        for (int x = 0; x < width; ++x)
            out[x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
    }
}

// The working tables of one frame, zero-filled.
struct TDictionary {
    std::vector<uint16_t> Slots = std::vector<uint16_t>(HashSlots);  // 0: empty, else a code
    std::vector<TCodeEntry> Entries = std::vector<TCodeEntry>(LastUsableCode + 2);  // code c at c
    // The code that last extended each code; checked against Entries before use, so values
    // left from before a clear do no harm and need no reset.
    std::vector<uint16_t> LastExtension = std::vector<uint16_t>(LastUsableCode + 2);
};

void Report(const TLZWProgress& progress, TProgressStage stage, uint8_t percentDone,
            const std::string& message = std::string()) {
    if (progress)
        progress(stage, percentDone, message);
}

// Everything after the minimum code size byte: the codes of the pixels, top row first, in
// sub-blocks, and the terminator.
void EncodePixels(TStream& destination, int width, int height, int bitCount, int minCodeSize,
                  const uint8_t* pixels, const TLZWProgress& progress) {
    const int64_t rowBytes = BitmapRowBytes(width, bitCount);
    const uint32_t clear = 1u << minCodeSize;
    const uint32_t end = clear + 1;
    const uint32_t firstLimit = 1u << (minCodeSize + 1);
    TDictionary dictionary;
    uint16_t* const slots = dictionary.Slots.data();
    TCodeEntry* const entries = dictionary.Entries.data();
    uint16_t* const lastExtension = dictionary.LastExtension.data();
    TCodePacker packer;
    packer.CodeWidth = minCodeSize + 1;
    uint32_t last = end;          // the last code given out
    uint32_t limit = firstLimit;  // the code that needs one bit more
    uint32_t prefix = 0;          // code of the pending string
    uint32_t hash = 0;            // hash of the pending string
    uint32_t length = 0;          // pixels in the pending string
    std::vector<uint8_t> unpacked(bitCount == 8 ? 0 : size_t(width));

    WriteCode(destination, packer, clear);
    for (int row = 0; row < height; ++row) {
        const uint8_t* indices = pixels + int64_t(height - 1 - row) * rowBytes;
        if (bitCount != 8) {
            UnpackRow(indices, width, bitCount, unpacked.data());
            indices = unpacked.data();
        }
        for (int x = 0; x < width; ++x) {
            const uint32_t pixel = indices[x];
            if (length == 0) {
                prefix = pixel;
                hash = StartHash(pixel);
                length = 1;
                continue;
            }
            ++length;
            hash = ((pixel + length + 4) * hash) % HashSlots;
            // Flat areas make long strings, and the hashes of long strings crowd into a few
            // slots (17777 = 29 x 613: once a factor has come in, it stays). Probing those
            // chains made a flat 1920x1080 frame take 390 ms instead of 8. Most codes there
            // have a single extension, remembered here; the table is asked only when that is
            // not the one wanted. The table would find the same code, so the output is the same.
            const uint32_t remembered = lastExtension[prefix];
            if (remembered > end && remembered <= last && entries[remembered].Prefix == prefix &&
                entries[remembered].Pixel == pixel) {
                prefix = remembered;
                continue;
            }
            uint32_t slot = hash;
            uint32_t code;
            while ((code = slots[slot]) != 0 &&
                   (entries[code].Prefix != prefix || entries[code].Pixel != pixel)) {
                if (++slot == HashSlots)
                    slot = 0;
            }
            if (code != 0) {
                lastExtension[prefix] = uint16_t(code);
                prefix = code;  // the string grows by this pixel
                continue;
            }
            WriteCode(destination, packer, prefix);
            ++last;
            entries[last] = TCodeEntry{uint16_t(prefix), uint16_t(last), uint8_t(pixel)};
            slots[slot] = uint16_t(last);
            lastExtension[prefix] = uint16_t(last);
            prefix = pixel;
            hash = StartHash(pixel);
            length = 1;
            if (last >= limit) {
                limit *= 2;
                ++packer.CodeWidth;
            } else if (last >= LastUsableCode) {
                // The table is full: the pending pixel goes out alone and coding starts over.
                WriteCode(destination, packer, prefix);
                WriteCode(destination, packer, clear);
                length = 0;
                last = end;
                packer.CodeWidth = minCodeSize + 1;
                limit = firstLimit;
                std::fill(dictionary.Slots.begin(), dictionary.Slots.end(), 0);
            }
        }
        Report(progress, psRunning, uint8_t(int64_t(row + 1) * 100 / height));
    }
    if (length > 0)
        WriteCode(destination, packer, prefix);
    WriteCode(destination, packer, end);
    FlushCodes(destination, packer);
}

std::string MessageOf(const std::exception& failure) {
    if (auto* exception = dynamic_cast<const Exception*>(&failure))
        return exception->Message();
    return failure.what();
}

}  // namespace

void EncodeFrame(TStream& destination, int width, int height, int bitCount,
                 const uint8_t* pixels, const TLZWProgress& progress) {
    if ((bitCount != 1 && bitCount != 4 && bitCount != 8) || width < 0 || height < 0 ||
        (pixels == nullptr && width > 0 && height > 0))
        RaiseInvalidGraphicOperation(GIFMessage(gmEncodingError));
    const int minCodeSize = bitCount == 1 ? 2 : bitCount;
    try {
        destination.WriteByte(uint8_t(minCodeSize));
        Report(progress, psStarting, 0);
        EncodePixels(destination, width, height, bitCount, minCodeSize, pixels, progress);
    } catch (const std::exception& failure) {
        Report(progress, psEnding, 0, MessageOf(failure));
        throw;
    }
    Report(progress, psEnding, 100);
}
