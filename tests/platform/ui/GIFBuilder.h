#pragma once
// Builds small GIF files in tests, so that each test shows the picture it needs in its own
// code. The LZW data uses root codes only, with a clear code before the table would grow
// to the next code width, so the compressed stream is trivially correct.
#include "platform/graphics/Colors.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

struct TGIFFramePlan {
    int Left = 0, Top = 0, Width = 1, Height = 1;
    std::vector<uint8_t> Indices;  // Width x Height colour indices, row by row
    int DelayCs = 10;              // display time in hundredths of a second
    int Disposal = 0;
    int TransparentIndex = -1;     // -1: none
    std::vector<TColor> LocalColors;  // empty: the global table
};

struct TGIFPlan {
    int Width = 1, Height = 1;  // logical screen
    std::vector<TColor> GlobalColors{clBlack, clWhite, clRed, clBlue};
    std::vector<TGIFFramePlan> Frames;
};

namespace gifbuilder {

inline int ColorBits(size_t count) {
    int bits = 1;
    while ((size_t(1) << bits) < count)
        ++bits;
    return bits;
}

inline void Put16(std::string& out, int value) {
    out += char(value & 0xFF);
    out += char((value >> 8) & 0xFF);
}

inline void PutColors(std::string& out, const std::vector<TColor>& colors) {
    const size_t count = size_t(1) << ColorBits(colors.size());
    for (size_t i = 0; i < count; ++i) {
        const TColor color = i < colors.size() ? colors[i] : clBlack;
        out += char(GetRValue(color));
        out += char(GetGValue(color));
        out += char(GetBValue(color));
    }
}

// LZW data of root codes: clear, then at most 2^m - 2 pixels, clear again, ... end.
inline void PutImageData(std::string& out, const std::vector<uint8_t>& indices, int colorBits) {
    const int m = colorBits < 2 ? 2 : colorBits;
    const int clear = 1 << m;
    const int width = m + 1;
    std::vector<int> codes;
    const size_t chunk = size_t(clear - 2);
    for (size_t i = 0; i < indices.size(); ++i) {
        if (i % chunk == 0)
            codes.push_back(clear);
        codes.push_back(indices[i]);
    }
    codes.push_back(clear + 1);
    std::string bytes;
    uint32_t bitBuffer = 0;
    int bitCount = 0;
    for (int code : codes) {
        bitBuffer |= uint32_t(code) << bitCount;
        bitCount += width;
        while (bitCount >= 8) {
            bytes += char(bitBuffer & 0xFF);
            bitBuffer >>= 8;
            bitCount -= 8;
        }
    }
    if (bitCount > 0)
        bytes += char(bitBuffer & 0xFF);
    out += char(m);
    for (size_t at = 0; at < bytes.size(); at += 255) {
        const size_t length = std::min<size_t>(255, bytes.size() - at);
        out += char(length);
        out += bytes.substr(at, length);
    }
    out += char(0);
}

}  // namespace gifbuilder

// The bytes of a GIF89a file.
inline std::string BuildGIF(const TGIFPlan& plan) {
    using namespace gifbuilder;
    std::string out = "GIF89a";
    Put16(out, plan.Width);
    Put16(out, plan.Height);
    const bool global = !plan.GlobalColors.empty();
    const int globalBits = global ? ColorBits(plan.GlobalColors.size()) : 1;
    out += char((global ? 0x80 : 0) | ((globalBits - 1) << 4) | (globalBits - 1));
    out += char(0);  // background index
    out += char(0);  // pixel aspect
    if (global)
        PutColors(out, plan.GlobalColors);
    for (const TGIFFramePlan& frame : plan.Frames) {
        // Graphic control extension: disposal, transparency, delay.
        out += "\x21\xF9\x04";
        out += char((frame.Disposal << 2) | (frame.TransparentIndex >= 0 ? 1 : 0));
        Put16(out, frame.DelayCs);
        out += char(frame.TransparentIndex >= 0 ? frame.TransparentIndex : 0);
        out += char(0);
        // Image descriptor.
        out += ',';
        Put16(out, frame.Left);
        Put16(out, frame.Top);
        Put16(out, frame.Width);
        Put16(out, frame.Height);
        const bool local = !frame.LocalColors.empty();
        const int localBits = local ? ColorBits(frame.LocalColors.size()) : 0;
        out += char(local ? (0x80 | (localBits - 1)) : 0);
        if (local)
            PutColors(out, frame.LocalColors);
        std::vector<uint8_t> indices = frame.Indices;
        indices.resize(size_t(frame.Width) * size_t(frame.Height), 0);
        PutImageData(out, indices, local ? localBits : globalBits);
    }
    out += ';';
    return out;
}

// A frame of one colour index.
inline TGIFFramePlan SolidFrame(int width, int height, uint8_t index, int delayCs = 10) {
    TGIFFramePlan frame;
    frame.Width = width;
    frame.Height = height;
    frame.Indices.assign(size_t(width) * size_t(height), index);
    frame.DelayCs = delayCs;
    return frame;
}

inline void WriteBytes(const std::string& fileName, const std::string& bytes) {
    std::ofstream(fileName, std::ios::binary) << bytes;
}
