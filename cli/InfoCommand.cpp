#include "cli/InfoCommand.h"

#include "cli/ErrorMessage.h"
#include "cli/InputFile.h"
#include "cli/JsonWriter.h"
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
    if (color == clNone)
        return std::nullopt;
    return FormatText("#%02x%02x%02x", GetRValue(color), GetGValue(color), GetBValue(color));
}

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

// Every frame is decoded here, one at a time, and its bitmap released again: errors of frame 0
// are reported in its own entry, like those of any other frame.
TGIFFacts CollectGIFFacts(TMemoryStream& bytes, int64_t maxMemory) {
    TGIFImage picture;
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
    facts.Comment = picture.PictureComment();
    for (int i = 0; i < picture.FrameCount(); ++i) {
        TGIFFrame& frame = picture.FrameAt(i);
        TFrameFacts f{};
        // Decode first: damage is found while decoding, and the size comes from the bitmap.
        try {
            frame.AsBitmap();
        } catch (const Exception& error) {
            f.Error = error.Message();
        }
        f.Left = frame.Placement().X;
        f.Top = frame.Placement().Y;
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
        frame.NewBitmap();
        facts.Frames.push_back(f);
    }
    return facts;
}

void WriteOptional(TJsonWriter& json, const std::optional<std::string>& value) {
    if (value)
        json.String(*value);
    else
        json.Null();
}

std::string GIFJson(const std::string& input, const TGIFFacts& facts) {
    TJsonWriter json;
    json.BeginObject();
    json.Key("file"), json.String(input);
    json.Key("format"), json.String("gif");
    json.Key("version"), json.String(facts.Version);
    json.Key("width"), json.Number(facts.Width);
    json.Key("height"), json.Number(facts.Height);
    json.Key("background"), WriteOptional(json, facts.Background);
    json.Key("loops"), json.Bool(facts.Loops);
    json.Key("loop_count"), json.Number(facts.LoopCount);
    json.Key("comment"), json.BeginArray();
    for (const std::string& line : facts.Comment)
        json.String(line);
    json.EndArray();
    json.Key("frames"), json.BeginArray();
    for (const TFrameFacts& f : facts.Frames) {
        json.BeginObject();
        json.Key("left"), json.Number(f.Left);
        json.Key("top"), json.Number(f.Top);
        json.Key("width"), json.Number(f.Width);
        json.Key("height"), json.Number(f.Height);
        json.Key("delay_ms"), json.Number(f.DelayMs);
        json.Key("disposal"), json.Number(f.Disposal);
        json.Key("transparent"), WriteOptional(json, f.Transparent);
        json.Key("interlaced"), json.Bool(f.Interlaced);
        json.Key("local_colors"), json.Bool(f.LocalColors);
        json.Key("damaged"), json.Bool(f.Damaged);
        json.Key("error"), WriteOptional(json, f.Error);
        json.EndObject();
    }
    json.EndArray();
    json.EndObject();
    return json.Text() + "\n";
}

std::string GIFText(const std::string& input, const TGIFFacts& facts) {
    std::string text = FormatText("%s: GIF%s, %d x %d, %zu frame%s\n", input.c_str(),
                                  facts.Version.c_str(), facts.Width, facts.Height,
                                  facts.Frames.size(), facts.Frames.size() == 1 ? "" : "s");
    text += "  background: " + facts.Background.value_or("none") + "\n";
    text += facts.Loops ? FormatText("  loops: yes, count %d (0: forever)\n", facts.LoopCount)
                        : std::string("  loops: no\n");
    for (const std::string& line : facts.Comment)
        text += "  comment: " + line + "\n";
    for (size_t i = 0; i < facts.Frames.size(); ++i) {
        const TFrameFacts& f = facts.Frames[i];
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

const char* CompressionName(uint32_t compression) {
    switch (compression) {
    case 0: return "none";
    case 1: return "rle8";
    case 2: return "rle4";
    case 3: return "bitfields";
    default: return "unknown";
    }
}

// The compression as stored in the file: the picture keeps run-length data as read. Called
// once the picture has loaded, so the header is whole; a file that ends after its file header
// loads as an empty picture.
uint32_t StoredCompression(TStream& file) {
    file.SetPosition(BitmapFileHeaderSize);
    uint32_t headerSize = 0;
    if (file.Read(&headerSize, 4) != 4 || !IsBitmapInfoHeaderSize(headerSize))
        return BI_RGB;
    return ReadBitmapInfo(file, headerSize).Compression;
}

std::string DescribeDIB(const std::string& input, TMemoryStream& bytes, bool asJson) {
    TDIB picture;
    picture.LoadFromStream(bytes);
    const uint32_t compression = StoredCompression(bytes);
    if (asJson) {
        TJsonWriter json;
        json.BeginObject();
        json.Key("file"), json.String(input);
        json.Key("format"), json.String("dib");
        json.Key("width"), json.Number(picture.Width());
        json.Key("height"), json.Number(picture.Height());
        json.Key("bit_count"), json.Number(picture.BitCount());
        json.Key("compression"), json.String(CompressionName(compression));
        json.Key("colors"), json.Number(picture.ColorCount());
        json.EndObject();
        return json.Text() + "\n";
    }
    return FormatText("%s: DIB, %d x %d, %d bits, compression %s, %d colours\n", input.c_str(),
                      picture.Width(), picture.Height(), picture.BitCount(),
                      CompressionName(compression), picture.ColorCount());
}

} // namespace

std::string DescribeFile(const std::string& input, bool json, int64_t maxMemory) {
    // The input is read as a stream: its first bytes decide before anything large is read.
    TInputFile file(input);
    const std::string& head = file.Head(6);
    TMemoryStream bytes;
    if (head.rfind("BM", 0) == 0) {
        file.ReadAll(bytes, maxMemory);
        return DescribeDIB(input, bytes, json);
    }
    CheckGIFSignature(head);
    file.ReadAll(bytes, maxMemory);
    const TGIFFacts facts = CollectGIFFacts(bytes, maxMemory);
    return json ? GIFJson(input, facts) : GIFText(input, facts);
}

int RunInfo(const TCliOptions& options) {
    bool failed = false;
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
    return failed ? 1 : 0;
}
