#pragma once
// Helpers shared by the picture-level GIF tests.
#include "gif/GIFBuilder.h"
#include "gif/GIFCodec.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Stream.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

// A memory stream holding bytes, positioned at its start.
struct TByteStream : TMemoryStream {
    explicit TByteStream(const TBytes& bytes) {
        if (!bytes.empty())
            WriteBuffer(bytes.data(), int64_t(bytes.size()));
        SetPosition(0);
    }
};

inline void Load(TGIFImage& picture, const TBytes& bytes) {
    TByteStream stream(bytes);
    picture.LoadFromStream(stream);
}

// Counts the picture's change notifications.
struct TChangeCounter {
    explicit TChangeCounter(TGraphic& picture) {
        picture.OnChange = [this](TPersistent*) { ++Count; };
    }
    int Count = 0;
};

// Runs action and returns the message of the exception of class E it raises ("" if none).
template <class E> std::string MessageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const E& error) {
        return error.Message();
    }
    return "";
}

// A one-frame GIF of the given size whose pixels are 0, 1, 2, ... (mod colors).
inline TBytes CountingGIF(uint16_t width, uint16_t height, int colors) {
    std::vector<uint8_t> indices;
    for (int i = 0; i < width * height; ++i)
        indices.push_back(uint8_t(i % colors));
    int minCodeSize = 2;
    while ((1 << minCodeSize) < colors)
        ++minCodeSize;
    return TGIFBuilder()
        .Start(width, height, colors)
        .Frame(width, height, indices, minCodeSize)
        .Trailer()
        .Bytes();
}

inline TColor TestColor(int index) {
    const TRGB c = TestColors(256)[size_t(index)];
    return RGBColor(c.R, c.G, c.B);
}
