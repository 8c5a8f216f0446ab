/*
 * Runs ImageMagick's convert twice on a GIF: once for each coalesced frame's width and height, and
 * once for all frames' 8-bit RGBA bytes in one stream. The stream is then split into frames by
 * those sizes. RunForOutput collects a shell command's standard output. Quoted wraps a path in
 * single quotes so the shell reads it as one word.
 */
#pragma once
// Frames as ImageMagick's `convert X.gif -coalesce` composes them, for checking our own
// composition pixel by pixel against a widely used client.
#include "strip/FrameComposer.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

struct TCoalescedFrame {
    int Width = 0;
    int Height = 0;
    std::vector<TRGBA> Pixels;  // rows top-down
};

inline std::string RunForOutput(const std::string& command) {
    // The deleter closes the pipe with pclose on every return.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::string output;
    if (!pipe)
        return output;
    char buffer[1 << 16];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0)
        output.append(buffer, n);
    return output;
}

inline std::string Quoted(const std::filesystem::path& path) {
    std::string quoted = "'";
    for (char c : path.string())
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Every frame of gif after -coalesce; empty when ImageMagick is missing or fails.
inline std::vector<TCoalescedFrame> CoalesceWithImageMagick(const std::filesystem::path& gif) {
    const std::string sizes = RunForOutput("convert " + Quoted(gif) +
                                           " -coalesce -format '%w %h\\n' info: 2>/dev/null");
    const std::string pixels =
        RunForOutput("convert " + Quoted(gif) + " -coalesce -depth 8 rgba:- 2>/dev/null");
    std::vector<TCoalescedFrame> frames;
    std::istringstream lines(sizes);
    size_t at = 0;
    TCoalescedFrame frame;
    // The frames are counted by the size lines, so empty size output, as when convert is missing,
    // gives no frames.
    while (lines >> frame.Width >> frame.Height) {
        const size_t bytes = size_t(frame.Width) * size_t(frame.Height) * 4;
        // A pixel stream shorter than the sizes call for yields no frames at all, not a partial
        // list.
        if (at + bytes > pixels.size())
            return {};
        frame.Pixels.resize(size_t(frame.Width) * size_t(frame.Height));
        for (size_t i = 0; i < frame.Pixels.size(); ++i, at += 4)
            frame.Pixels[i] = {uint8_t(pixels[at]), uint8_t(pixels[at + 1]),
                               uint8_t(pixels[at + 2]), uint8_t(pixels[at + 3])};
        frames.push_back(frame);
    }
    return frames;
}
