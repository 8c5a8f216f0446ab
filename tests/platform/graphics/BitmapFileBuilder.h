#pragma once
// Builds small Windows bitmap files in memory, field by field, so that tests can say exactly
// which bytes a reader gets.
#include "platform/graphics/Raster.h"

#include <cstring>
#include <functional>
#include <vector>

struct TBitmapFileBuilder {
    uint32_t HeaderSize = 40;   // 12 (core), 40, 108 or 124
    int32_t Width = 1;
    int32_t Height = 1;         // negative: rows top-down
    uint16_t BitCount = 24;
    uint32_t Compression = BI_RGB;
    uint32_t ColorsUsed = 0;
    std::vector<uint32_t> Masks;       // written after a 40-byte header, or inside a larger one
    std::vector<TRGBQuad> Colors;      // written as they stand (3 bytes each for a core header)
    std::function<uint32_t(int x, int y)> Pixel = [](int, int) { return 0u; };  // y from the top
    std::vector<uint8_t> Gap;          // bytes between the colour table and the pixels
    int64_t OffBits = -1;              // -1: where the pixels really start
    size_t CutBytes = 0;               // bytes taken off the end
    uint16_t Signature = 0x4D42;

    std::vector<uint8_t> Build() const {
        std::vector<uint8_t> info;
        if (HeaderSize == 12) {
            Put16(info, 12), Put16(info, 0);  // the size is 32 bits; the upper half is 0
            Put16(info, uint16_t(Width)), Put16(info, uint16_t(Height)), Put16(info, 1),
                Put16(info, BitCount);
        } else {
            Put32(info, HeaderSize), Put32(info, uint32_t(Width)), Put32(info, uint32_t(Height));
            Put16(info, 1), Put16(info, BitCount);
            Put32(info, Compression), Put32(info, 0), Put32(info, 0), Put32(info, 0);
            Put32(info, ColorsUsed), Put32(info, 0);
            if (HeaderSize > 40) {
                for (uint32_t mask : Masks)
                    Put32(info, mask);
                info.resize(HeaderSize, 0);
            } else {
                for (uint32_t mask : Masks)
                    Put32(info, mask);
            }
        }
        for (const TRGBQuad& color : Colors) {
            info.push_back(color.rgbBlue), info.push_back(color.rgbGreen), info.push_back(color.rgbRed);
            if (HeaderSize != 12)
                info.push_back(color.rgbReserved);
        }
        info.insert(info.end(), Gap.begin(), Gap.end());

        const int rows = Height < 0 ? -Height : Height;
        const size_t rowBytes = size_t((int64_t(Width) * BitCount + 31) / 32 * 4);
        std::vector<uint8_t> pixels(rowBytes * size_t(rows), 0);
        for (int y = 0; y < rows; ++y) {
            uint8_t* row = pixels.data() + rowBytes * size_t(Height < 0 ? y : rows - 1 - y);
            for (int x = 0; x < Width; ++x)
                PutPixel(row, x, Pixel(x, y));
        }

        std::vector<uint8_t> file;
        const uint32_t offBits = OffBits >= 0 ? uint32_t(OffBits) : uint32_t(14 + info.size());
        Put16(file, Signature), Put32(file, uint32_t(14 + info.size() + pixels.size()));
        Put32(file, 0), Put32(file, offBits);
        file.insert(file.end(), info.begin(), info.end());
        file.insert(file.end(), pixels.begin(), pixels.end());
        file.resize(file.size() - CutBytes);
        return file;
    }

private:
    static void Put16(std::vector<uint8_t>& out, uint16_t value) {
        out.push_back(uint8_t(value)), out.push_back(uint8_t(value >> 8));
    }
    static void Put32(std::vector<uint8_t>& out, uint32_t value) {
        Put16(out, uint16_t(value)), Put16(out, uint16_t(value >> 16));
    }
    void PutPixel(uint8_t* row, int x, uint32_t value) const {
        switch (BitCount) {
        case 1: row[x / 8] |= uint8_t((value & 1) << (7 - x % 8)); break;
        case 4: row[x / 2] |= uint8_t((value & 0xF) << (x % 2 ? 0 : 4)); break;
        case 8: row[x] = uint8_t(value); break;
        default: std::memcpy(row + x * (BitCount / 8), &value, BitCount / 8); break;
        }
    }
};
