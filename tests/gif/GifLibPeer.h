#pragma once
// Test helpers around giflib, the independent decoder the writer's output is checked with.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <gif_lib.h>
#include <string>
#include <vector>

namespace giflibpeer {

// A colour table entry as red | green << 8 | blue << 16, the platform's colour layout.
using TPeerColor = uint32_t;

// One extension block: its label and the bytes of its sub-blocks, one string each (giflib
// hands the fixed part of an application block over as the first of them).
struct TPeerExtension {
    int Label = 0;
    std::vector<std::string> Blocks;
};

struct TDecodedFrame {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    bool Interlace = false;
    std::vector<uint8_t> Indices;  // top row first, one byte per pixel
    std::vector<TPeerColor> LocalColors;  // empty without a local table
    std::vector<TPeerExtension> Extensions;  // the blocks before the image, in stream order
    // From the frame's graphic control extension, when it has one.
    bool HasGraphicControl = false;
    int DelayHundredths = 0;
    int TransparentIndex = -1;
    int Disposal = 0;
};

struct TDecodedGif {
    bool Ok = false;
    std::string Error;
    int ScreenWidth = 0, ScreenHeight = 0;
    int BackgroundIndex = 0;
    std::vector<TPeerColor> GlobalColors;  // empty without a global table
    std::vector<TDecodedFrame> Frames;
    std::vector<TPeerExtension> TrailingExtensions;  // after the last image
};

struct TMemoryInput {
    const std::vector<uint8_t>* Bytes;
    size_t Position;
};

inline int ReadFromMemory(GifFileType* gif, GifByteType* buffer, int count) {
    auto* input = static_cast<TMemoryInput*>(gif->UserData);
    const size_t available = input->Bytes->size() - input->Position;
    const size_t n = std::min(available, size_t(count));
    std::memcpy(buffer, input->Bytes->data() + input->Position, n);
    input->Position += n;
    return int(n);
}

inline std::vector<TPeerColor> ColorsOf(const ColorMapObject* map) {
    std::vector<TPeerColor> colors;
    if (map == nullptr)
        return colors;
    for (int i = 0; i < map->ColorCount; ++i) {
        const GifColorType& c = map->Colors[i];
        colors.push_back(TPeerColor(c.Red) | TPeerColor(c.Green) << 8 | TPeerColor(c.Blue) << 16);
    }
    return colors;
}

// giflib keeps an extension as its first block with the label and the following ones as
// continuation blocks.
inline std::vector<TPeerExtension> ExtensionsOf(const ExtensionBlock* blocks, int count) {
    std::vector<TPeerExtension> extensions;
    for (int i = 0; i < count; ++i) {
        const ExtensionBlock& block = blocks[i];
        if (block.Function != CONTINUE_EXT_FUNC_CODE || extensions.empty())
            extensions.push_back(TPeerExtension{block.Function, {}});
        extensions.back().Blocks.emplace_back(reinterpret_cast<const char*>(block.Bytes),
                                              size_t(block.ByteCount));
    }
    return extensions;
}

// Decodes a whole GIF stream with giflib.
inline TDecodedGif DecodeGif(const std::vector<uint8_t>& bytes) {
    TDecodedGif result;
    TMemoryInput input{&bytes, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&input, ReadFromMemory, &error);
    if (gif == nullptr) {
        result.Error = GifErrorString(error);
        return result;
    }
    if (DGifSlurp(gif) != GIF_OK) {
        result.Error = GifErrorString(gif->Error);
        DGifCloseFile(gif, &error);
        return result;
    }
    result.ScreenWidth = gif->SWidth;
    result.ScreenHeight = gif->SHeight;
    result.BackgroundIndex = gif->SBackGroundColor;
    result.GlobalColors = ColorsOf(gif->SColorMap);
    result.TrailingExtensions = ExtensionsOf(gif->ExtensionBlocks, gif->ExtensionBlockCount);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        TDecodedFrame frame;
        frame.Left = image.ImageDesc.Left;
        frame.Top = image.ImageDesc.Top;
        frame.Width = image.ImageDesc.Width;
        frame.Height = image.ImageDesc.Height;
        frame.Interlace = image.ImageDesc.Interlace;
        frame.Indices.assign(image.RasterBits,
                             image.RasterBits + size_t(frame.Width) * size_t(frame.Height));
        frame.LocalColors = ColorsOf(image.ImageDesc.ColorMap);
        frame.Extensions = ExtensionsOf(image.ExtensionBlocks, image.ExtensionBlockCount);
        GraphicsControlBlock control;
        if (DGifSavedExtensionToGCB(gif, i, &control) == GIF_OK &&
            std::any_of(frame.Extensions.begin(), frame.Extensions.end(),
                        [](const TPeerExtension& e) { return e.Label == GRAPHICS_EXT_FUNC_CODE; })) {
            frame.HasGraphicControl = true;
            frame.DelayHundredths = control.DelayTime;
            frame.TransparentIndex = control.TransparentColor;
            frame.Disposal = control.DisposalMode;
        }
        result.Frames.push_back(std::move(frame));
    }
    result.Ok = true;
    DGifCloseFile(gif, &error);
    return result;
}

inline void PutWord(std::vector<uint8_t>& out, int value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

// The smallest GIF stream around one frame's compressed data: a grey global table of
// 2^bitCount entries and one image block.
inline std::vector<uint8_t> WrapFrame(const std::vector<uint8_t>& codeStream, int width,
                                      int height, int bitCount) {
    std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
    PutWord(out, width);
    PutWord(out, height);
    out.push_back(uint8_t(0x80 | (bitCount - 1)));
    out.push_back(0);  // background index
    out.push_back(0);  // pixel aspect
    for (int i = 0; i < (1 << bitCount); ++i)
        out.insert(out.end(), 3, uint8_t(i * 255 / ((1 << bitCount) - 1)));
    out.push_back(0x2C);
    PutWord(out, 0);
    PutWord(out, 0);
    PutWord(out, width);
    PutWord(out, height);
    out.push_back(0);
    out.insert(out.end(), codeStream.begin(), codeStream.end());
    out.push_back(0x3B);
    return out;
}

}  // namespace giflibpeer
