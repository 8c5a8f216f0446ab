/*
 * Reports the facts of GIF and DIB files for the info command. DescribeFile reads the first bytes
 * to pick the format, then reads the whole input into memory. A GIF is loaded and each of its
 * frames is decoded to learn its size and damage; GIFJson or GIFText then turns the gathered
 * TGIFFacts into output. A DIB is loaded, and its stored header is read again for bit count,
 * compression and masks. RunInfo describes each input in turn.
 */
#include "cli/InfoCommand.h"

#include "cli/ErrorMessage.h"
#include "cli/InputFile.h"
#include "cli/JsonText.h"
#include "dib/DIB.h"
#include "gif/GIFCodec.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Stream.h"
#include "platform/graphics/BitmapFile.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

namespace {

std::optional<std::string> HexColor(TColor color) {
    // clNone means no colour, and it becomes JSON null or "none". Any other colour is written as
    // two lowercase hex digits per part, so red 255, green 0, blue 16 gives "#ff0010".
    if (color == clNone)
        return std::nullopt;
    return FormatText("#%02x%02x%02x", GetRValue(color), GetGValue(color), GetBValue(color));
}

// The facts of one frame; Width and Height stay 0 when the frame could not be decoded.
struct TFrameFacts {
    int Left, Top, Width, Height, DelayMs, Disposal;
    std::optional<std::string> Transparent;
    bool Interlaced, LocalColors, Damaged;
    std::optional<std::string> Error;  // why the frame could not be decoded
};

struct TGIFFacts {
    std::string Version;
    int Width, Height;
    std::optional<std::string> Background;
    bool Loops;
    int LoopCount;
    std::vector<std::string> Comment;
    std::vector<TFrameFacts> Frames;
};

// Every comment block of the file in file order: those before or between images travel with
// the image after them, those after the last image are the picture's comment. Blocks are
// parted by an empty line, as the picture's comment parts its own.
std::vector<std::string> AllComments(TGIFImage& picture) {
    std::vector<std::string> lines;
    // Each block after the first is preceded by one separator entry, so three blocks give their
    // lines with two separators between them.
    auto addBlock = [&lines](const TStringList& block) {
        if (!lines.empty())
            lines.push_back("\r\n\r\n");
        lines.insert(lines.end(), block.begin(), block.end());
    };
    for (int i = 0; i < picture.FrameCount(); ++i) {
        const TExtensionList* extensions = picture.FrameAt(i).ExtensionList();
        if (!extensions)
            continue;
        for (const auto& extension : *extensions)
            if (extension->FBlockKind == ekComment && extension->FSubBlocks)
                addBlock(*extension->FSubBlocks);
    }
    if (!picture.PictureComment().empty())
        addBlock(picture.PictureComment());
    return lines;
}

// Every frame is decoded here, one at a time, and its bitmap released again: errors of frame 0
// are reported in its own entry, like those of any other frame.
TGIFFacts CollectGIFFacts(TMemoryStream& bytes, int64_t maxMemory) {
    TGIFImage picture;
    // While the picture reads, the file's bytes are still held, so it may use only the budget they
    // leave. Once they are cleared, the full budget returns for decoding: with a 64 MiB budget and
    // a 10 MiB file, reading gets 54 MiB.
    picture.SetMemoryBudget(maxMemory - bytes.Size());
    picture.ReadStream(bytes.Size(), bytes, false);
    bytes.Clear();
    picture.SetMemoryBudget(maxMemory);
    TGIFFacts facts;
    facts.Version = picture.FormatVersion() == fv87a ? "87a" : "89a";
    facts.Width = picture.LogicalWidth();
    facts.Height = picture.LogicalHeight();
    facts.Background = HexColor(picture.ScreenBackground());
    facts.Loops = picture.Loops();
    facts.LoopCount = picture.LoopCount();
    facts.Comment = AllComments(picture);
    for (int i = 0; i < picture.FrameCount(); ++i) {
        TGIFFrame& frame = picture.FrameAt(i);
        TFrameFacts f{};
        // Decode first: damage is found while decoding, and the size comes from the bitmap.
        try {
            // Only Exception is caught, so a frame that fails still leaves the later frames to be
            // reported. Other exception types end the description of the whole file.
            frame.AsBitmap();
        } catch (const Exception& error) {
            f.Error = error.Message();
        }
        f.Left = frame.Placement().X;
        f.Top = frame.Placement().Y;
        // After a failed decode the size is not asked for, and it keeps the 0 that f was
        // value-initialized with.
        if (!f.Error) {
            f.Width = frame.FrameWidth();
            f.Height = frame.FrameHeight();
        }
        f.DelayMs = frame.DelayMs();
        f.Disposal = frame.Disposal();
        f.Transparent = HexColor(frame.TransColor());
        f.Interlaced = frame.Interlace();
        f.LocalColors = frame.LocalColors();
        f.Damaged = frame.Damaged();
        // Releasing each frame's pixels before the next frame is decoded keeps decoded frames from
        // piling up across the loop.
        frame.NewBitmap();
        facts.Frames.push_back(f);
    }
    return facts;
}

TJson OptionalJson(const std::optional<std::string>& value) {
    return value ? Latin1Json(*value) : TJson(nullptr);
}

// The pairs below are written in the order listed, so reordering them reorders the output's
// fields.
std::string GIFJson(const std::string& input, const TGIFFacts& facts) {
    TJson comment = TJson::array();
    for (const std::string& line : facts.Comment)
        comment.push_back(Latin1Json(line));
    TJson frames = TJson::array();
    for (const TFrameFacts& f : facts.Frames) {
        frames.push_back({{"left", f.Left},
                          {"top", f.Top},
                          {"width", f.Width},
                          {"height", f.Height},
                          {"delay_ms", f.DelayMs},
                          {"disposal", f.Disposal},
                          {"transparent", OptionalJson(f.Transparent)},
                          {"interlaced", f.Interlaced},
                          {"local_colors", f.LocalColors},
                          {"damaged", f.Damaged},
                          {"error", OptionalJson(f.Error)}});
    }
    const TJson json = {{"file", Latin1Json(input)},
                        {"format", "gif"},
                        {"version", Latin1Json(facts.Version)},
                        {"width", facts.Width},
                        {"height", facts.Height},
                        {"background", OptionalJson(facts.Background)},
                        {"loops", facts.Loops},
                        {"loop_count", facts.LoopCount},
                        {"comment", comment},
                        {"frames", frames}};
    return JsonLine(json);
}

std::string GIFText(const std::string& input, const TGIFFacts& facts) {
    // The count picks the plural: one frame prints "1 frame", and any other count, zero included,
    // prints "frames".
    std::string text = FormatText("%s: GIF%s, %d x %d, %zu frame%s\n", input.c_str(),
                                  facts.Version.c_str(), facts.Width, facts.Height,
                                  facts.Frames.size(), facts.Frames.size() == 1 ? "" : "s");
    text += "  background: " + facts.Background.value_or("none") + "\n";
    // The loop count is printed as stored, with a note that 0 means forever.
    text += facts.Loops ? FormatText("  loops: yes, count %d (0: forever)\n", facts.LoopCount)
                        : std::string("  loops: no\n");
    for (const std::string& line : facts.Comment)
        text += "  comment: " + line + "\n";
    for (size_t i = 0; i < facts.Frames.size(); ++i) {
        const TFrameFacts& f = facts.Frames[i];
        // Frames are numbered from 0, as in the JSON frames array. The flags and the error are
        // appended only when they are present.
        text += FormatText("  frame %zu: at %d,%d, %d x %d, delay %d ms, disposal %d", i, f.Left,
                           f.Top, f.Width, f.Height, f.DelayMs, f.Disposal);
        if (f.Transparent)
            text += ", transparent " + *f.Transparent;
        if (f.Interlaced)
            text += ", interlaced";
        if (f.LocalColors)
            text += ", local colours";
        if (f.Damaged)
            text += ", damaged";
        if (f.Error)
            text += ", cannot be decoded: " + *f.Error;
        text += "\n";
    }
    return text;
}

// Codes other than the four known ones print as "unknown" rather than failing.
const char* CompressionName(uint32_t compression) {
    switch (compression) {
    case BI_RGB: return "none";
    case BI_RLE8: return "rle8";
    case BI_RLE4: return "rle4";
    case BI_BITFIELDS: return "bitfields";
    default: return "unknown";
    }
}

// The layout as stored in the file: the picture keeps run-length data as read, but turns
// pixels with unusual masks into 32-bit ones. Called once the picture has loaded, so the
// header is whole; a file that ends after its file header loads as an empty picture.
TBitmapInfo StoredLayout(TStream& file, const TDIB& picture) {
    // Reads just past the file header, where the info header starts with its own size, which is
    // then handed to ReadBitmapInfo. This moves the stream's position, which DescribeDIB does not
    // use again.
    file.SetPosition(BitmapFileHeaderSize);
    uint32_t headerSize = 0;
    if (file.Read(&headerSize, 4) != 4 || !IsBitmapInfoHeaderSize(headerSize)) {
        // With no valid info header, every field keeps its default except the bit count, which
        // comes from the loaded picture, so the report still shows the bits.
        TBitmapInfo empty;
        empty.BitCount = picture.BitCount();
        return empty;
    }
    return ReadBitmapInfo(file, headerSize);
}

std::string HexMask(uint32_t mask) { return FormatText("0x%08x", mask); }

std::string DescribeDIB(const std::string& input, TMemoryStream& bytes, bool asJson) {
    TDIB picture;
    picture.LoadFromStream(bytes);
    // The loaded picture gives the width, height and colour count. The stored layout gives the bit
    // count, compression and masks, which loading may have changed.
    const TBitmapInfo layout = StoredLayout(bytes, picture);
    const char* compression = CompressionName(layout.Compression);
    if (asJson) {
        TJson json = {{"file", Latin1Json(input)},
                      {"format", "dib"},
                      {"width", picture.Width()},
                      {"height", picture.Height()},
                      {"bit_count", layout.BitCount},
                      {"compression", compression}};
        // The masks key appears only for headers that carry masks, so JSON readers must treat it
        // as optional.
        if (layout.HasMasks) {
            json["masks"] = {{"red", HexMask(layout.Masks[0])},
                             {"green", HexMask(layout.Masks[1])},
                             {"blue", HexMask(layout.Masks[2])}};
        }
        json["colors"] = picture.ColorCount();
        return JsonLine(json);
    }
    std::string masks;
    if (layout.HasMasks)
        masks = FormatText(" (red %s, green %s, blue %s)", HexMask(layout.Masks[0]).c_str(),
                           HexMask(layout.Masks[1]).c_str(), HexMask(layout.Masks[2]).c_str());
    return FormatText("%s: DIB, %d x %d, %d bits%s, compression %s, %d colours\n", input.c_str(),
                      picture.Width(), picture.Height(), layout.BitCount, masks.c_str(),
                      compression, picture.ColorCount());
}

} // namespace

std::string DescribeFile(const std::string& input, bool json, int64_t maxMemory) {
    // The input is read as a stream: its first bytes decide before anything large is read.
    TInputFile file(input);
    const std::string& head = file.Head(6);
    TMemoryStream bytes;
    // Only a "BM" prefix selects DIB; every other input must pass the GIF signature check.
    if (head.rfind("BM", 0) == 0) {
        file.ReadAll(bytes, maxMemory);
        return DescribeDIB(input, bytes, json);
    }
    // This throws for an input that is not a GIF, so ReadAll is never reached for it.
    CheckGIFSignature(head);
    file.ReadAll(bytes, maxMemory);
    const TGIFFacts facts = CollectGIFFacts(bytes, maxMemory);
    return json ? GIFJson(input, facts) : GIFText(input, facts);
}

int RunInfo(const TCliOptions& options) {
    bool failed = false;
    // A failing input does not stop the rest: its message goes to standard error, and the run
    // moves on to the next input.
    for (const std::string& input : options.Inputs) {
        try {
            const std::string text = DescribeFile(input, options.Json, options.MaxMemory);
            std::fwrite(text.data(), 1, text.size(), stdout);
        } catch (...) {
            failed = true;
            std::fprintf(stderr, "velcor-cli: %s: %s\n", input.c_str(),
                         CurrentErrorMessage().c_str());
        }
    }
    std::fflush(stdout);
    // The exit status is 1 when any input failed, even if others were described, and 0 only when
    // all succeeded.
    return failed ? 1 : 0;
}
