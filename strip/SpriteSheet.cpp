#include "strip/SpriteSheet.h"

#include "gif/GIFCodec.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Colors.h"
#include "strip/FrameComposer.h"
#include "strip/SheetData.h"
#include "strip/SheetImageFile.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

namespace fs = std::filesystem;

namespace {

// What transparent pixels and empty space become: a bitmap has no transparency, so it takes
// frame 0's transparent colour (the colour key that the plain strip fills with) or black; a
// PNG stays transparent. --background overrides both.
TRGBA FillFor(TGIFImage& picture, const TSheetOptions& options, bool png) {
    if (options.BackgroundGiven && !options.BackgroundTransparent)
        return {options.Background.R, options.Background.G, options.Background.B, 255};
    if (png)
        return {};
    const TColor key = picture.FrameAt(0).TransColor();
    if (key == clNone)
        return {0, 0, 0, 255};
    return {GetRValue(key), GetGValue(key), GetBValue(key), 255};
}

// The sheet's name as the data file refers to it: relative to the data file's folder.
std::string ImageReference(const std::string& sheetFile, const std::string& dataFile) {
    const fs::path sheet = fs::absolute(sheetFile).lexically_normal();
    const fs::path folder = fs::absolute(dataFile).lexically_normal().parent_path();
    const fs::path relative = sheet.lexically_relative(folder);
    return relative.empty() ? sheet.generic_string() : relative.generic_string();
}

// Writes the cells band by band. A band is a run of screen rows of one row of cells: every
// frame up to the row's last is stepped through for those rows, and the selected ones are
// copied (scaled) into their cells.
class TSheetBands {
public:
    TSheetBands(TFrameComposer& composer, const TSheetLayout& layout,
                const std::vector<int>& frames, int scale, bool raw, long long bandBytes)
        : FComposer(composer), FLayout(layout), FFrames(frames), FScale(scale), FRaw(raw),
          FWidth(int(layout.Width)),
          FScreenIsBand(layout.Columns == 1 && scale == 1 && layout.Spacing == 0 &&
                        layout.Margin == 0) {
        const long long rowBytes = (long long)FWidth * long(sizeof(TRGBA)) * scale;
        FSliceRows = int(std::clamp<long long>(bandBytes / rowBytes, 1, composer.Height()));
        if (!FScreenIsBand)
            FBand.resize(size_t(FWidth) * size_t(FSliceRows) * size_t(scale));
    }

    void Write(TSheetImageFile& file) {
        WriteEmpty(file, FLayout.Margin);
        int nextStep = 0;
        for (int row = 0; row < FLayout.Rows; ++row) {
            if (row > 0)
                WriteEmpty(file, FLayout.Spacing);
            const int first = row * FLayout.Columns;
            const int last = std::min(FLayout.Count, first + FLayout.Columns) - 1;
            for (int top = 0; top < FComposer.Height(); top += FSliceRows) {
                const int bottom = std::min(FComposer.Height(), top + FSliceRows);
                WriteSlice(file, first, last, nextStep, top, bottom);
            }
            nextStep = FFrames[size_t(last)] + 1;
        }
        WriteEmpty(file, FLayout.Margin);
    }

private:
    void WriteSlice(TSheetImageFile& file, int first, int last, int firstStep, int top,
                    int bottom) {
        const int rows = (bottom - top) * FScale;
        // Cells that fill the band's width leave nothing of an earlier band to clear.
        const bool cellsCoverBand = FLayout.Spacing == 0 && FLayout.Margin == 0 &&
                                    last - first + 1 == FLayout.Columns;
        if (!cellsCoverBand)
            std::fill(FBand.begin(), FBand.begin() + long(size_t(rows) * size_t(FWidth)), TRGBA{});
        int cell = first;
        for (int frame = FRaw ? FFrames[size_t(first)] : firstStep; cell <= last; ++frame) {
            const bool shown = FFrames[size_t(cell)] == frame;
            if (!shown && FRaw)
                continue;  // a raw frame does not depend on the frames before it
            FComposer.Step(frame, top, bottom);
            if (!shown)
                continue;
            if (FScreenIsBand) {
                file.WriteRows(FComposer.Row(top), rows);
                return;
            }
            CopyCell(int(FLayout.CellLeft(cell)), top, bottom);
            ++cell;
        }
        file.WriteRows(FBand.data(), rows);
    }

    void CopyCell(int left, int top, int bottom) {
        const int width = FComposer.Width();
        for (int y = top; y < bottom; ++y) {
            const TRGBA* source = FComposer.Row(y);
            TRGBA* target = FBand.data() + size_t((y - top) * FScale) * size_t(FWidth) + size_t(left);
            if (FScale == 1) {
                std::memcpy(target, source, size_t(width) * sizeof(TRGBA));
                continue;
            }
            TRGBA* out = target;
            for (int x = 0; x < width; ++x)
                out = std::fill_n(out, FScale, source[x]);
            for (int copy = 1; copy < FScale; ++copy)
                std::memcpy(target + size_t(copy) * size_t(FWidth), target,
                            size_t(width) * size_t(FScale) * sizeof(TRGBA));
        }
    }

    void WriteEmpty(TSheetImageFile& file, int rows) {
        const int bandRows = int(FBand.size() / size_t(FWidth));
        while (rows > 0) {
            const int count = std::min(rows, bandRows);
            std::fill(FBand.begin(), FBand.begin() + long(size_t(count) * size_t(FWidth)), TRGBA{});
            file.WriteRows(FBand.data(), count);
            rows -= count;
        }
    }

    TFrameComposer& FComposer;
    const TSheetLayout& FLayout;
    const std::vector<int>& FFrames;
    int FScale;
    bool FRaw;
    int FWidth;
    // A sheet one cell wide at scale 1 without spacing or margin is the screen's rows one
    // cell after the other: they go to the file as they stand, without a band, which saves
    // its memory and a copy of every pixel (harvesters.gif's 24-bit sheet: 4 MiB less, and a
    // tenth less wall-clock time).
    bool FScreenIsBand;
    int FSliceRows = 1;
    std::vector<TRGBA> FBand;
};

// Whether the cells' pixels may repeat each other. One cell has only its own pixels to repeat.
// How well the GIF compressed its frames says nothing about the rest: a GIF's frames are
// compressed each on its own, so the same photograph in every frame takes its full size each
// time (noise-1920x1080x30.gif: 1.4 bytes a pixel in the GIF, yet level 1 made its sheet 3
// times as large as level 6 did, 1.9 times ImageMagick's).
TSheetRepeats RepeatsIn(const std::vector<int>& frames) {
    return frames.size() <= 1 ? TSheetRepeats::Few : TSheetRepeats::Many;
}

std::vector<TSheetFrameFacts> FrameFacts(TGIFImage& picture, const std::vector<int>& frames) {
    std::vector<TSheetFrameFacts> facts;
    for (int index : frames) {
        const int delay = picture.FrameAt(index).DelayMs();
        facts.push_back({delay > 0 ? delay : DefaultFrameMs});
    }
    return facts;
}

// PlanSheet for frames composed on a screen of this size.
TSheetResult PlanSheetOn(TGIFImage& picture, TPoint screen, const std::string& sheetFile,
                         const TSheetOptions& options, const std::string& animationName) {
    CheckSheetOptions(options);
    const bool png = SheetFormatFor(options, sheetFile) == TSheetFormat::Png;
    if (options.BackgroundGiven && options.BackgroundTransparent && !png)
        throw EConvertError("--background transparent needs a PNG sheet (--format png)");
    if (picture.FrameCount() <= 0)
        RaiseInvalidGraphicOperation("The GIF picture has no frames");
    const bool raw = options.Frames == TFrameMode::Raw;
    if (screen.X < 1 || screen.Y < 1)
        RaiseInvalidGraphicOperation(raw ? "The GIF picture's first frame has no pixels"
                                         : "The GIF picture's screen has no pixels");

    TSheetResult result;
    result.Frames = SelectFrames(options, picture.FrameCount());
    result.Layout = MakeSheetLayout(screen.X, screen.Y,
                                    int(result.Frames.size()), options);
    CheckSheetSize(result.Layout, png ? 32 : 24);
    if (std::string warning = TextureSizeWarning(result.Layout, options); !warning.empty())
        result.Warnings.push_back(warning);

    const std::string dataFile = DataFileFor(sheetFile, options);
    TSheetFacts& facts = result.Facts;
    facts.Image = options.WriteData ? ImageReference(sheetFile, dataFile)
                                    : fs::path(sheetFile).filename().string();
    facts.Alpha = png;
    facts.AnimationName = animationName;
    facts.Scale = options.Scale;
    facts.Loops = picture.Loops();
    facts.LoopCount = picture.LoopCount();
    result.FrameFacts = FrameFacts(picture, result.Frames);
    result.DataFormat = options.DataFormat;
    return result;
}


// Writes the sheet that result plans, with the frames from composer; see WriteSheet.
void WriteSheetFiles(TGIFImage& picture, TFrameComposer& composer, TSheetResult& result,
                     const std::string& sheetFile, const TSheetOptions& options,
                     long long bandBytes, TReplaceMode mode) {
    const bool png = SheetFormatFor(options, sheetFile) == TSheetFormat::Png;
    const bool raw = options.Frames == TFrameMode::Raw;
    const std::string dataFile = DataFileFor(sheetFile, options);

    // The data file is created first: a folder that cannot take it stops the work before
    // the sheet is written.
    std::unique_ptr<TSafeFileWriter> data;
    if (options.WriteData)
        data = std::make_unique<TSafeFileWriter>(dataFile, mode);
    const TRGBA fill = FillFor(picture, options, png);
    const int width = int(result.Layout.Width);
    const int height = int(result.Layout.Height);
    std::unique_ptr<TSheetImageFile> sheet =
        png ? CreatePngSheetFile(sheetFile, width, height, fill,
                                 RepeatsIn(result.Frames), mode)
            : CreateBitmapSheetFile(sheetFile, width, height, fill, mode);
    TSheetBands(composer, result.Layout, result.Frames, options.Scale, raw, bandBytes).Write(*sheet);
    if (data) {
        const std::string text = SheetDataText(result);
        data->Stream().WriteBuffer(text.data(), int64_t(text.size()));
    }
    sheet->Commit();
    if (data) {
        try {
            data->Commit();
        } catch (...) {
            sheet->Withdraw();
            throw;
        }
        result.DataFile = dataFile;
    }
}

// Hands each frame to the composer as soon as the picture has read it. The frames the sheet
// will draw are decoded there and then (unless they decode to far more than their compressed
// data) and only what shows of them is kept, so that the picture can give up their compressed
// data; the frames it will never draw are given up undecoded. Decoding stops (the rest keep their compressed data and are decoded when drawn,
// as WriteSheet does) once the cells so far already make a sheet that the size limit refuses,
// or the kept pixels reach half the picture's memory budget: a picture that cannot become a
// sheet is refused after reading, as before, without decoding it first.
class TSheetFrameTaker {
public:
    TSheetFrameTaker(TGIFImage& picture, const TSheetOptions& options, bool png,
                     std::optional<TFrameComposer>& composer)
        : FPicture(picture), FOptions(options), FBytesPerPixel(png ? 4 : 3), FComposer(composer) {}

    void FrameRead(int index) {
        if (!FComposer)
            FComposer.emplace(FPicture, FOptions.Frames);
        const bool drawn = Drawn(index);
        FCells += Selected(index) ? 1 : 0;
        FComposer->FrameRead(index, false);
        if (!drawn) {
            Release(index);
        } else if (FStopped || !Fits()) {
            Finish();
            FStopped = true;
        } else if (!WorthDecodingNow(index)) {
            // Decoded when drawn, from its compressed data.
        } else if (FWaiting >= 0) {
            FComposer->DecodeSideBySide(FWaiting, index);
            Release(std::exchange(FWaiting, -1));
            Release(index);
        } else if (PixelCount(index) >= TGIFImage::DecodeSideBySidePixels) {
            FWaiting = index;  // to be decoded beside the next
        } else {
            FComposer->FrameRead(index, true);
            Release(index);
        }
    }

    // Decodes the frame still waiting for another.
    void Finish() {
        if (FWaiting < 0 || !FComposer)
            return;
        FComposer->FrameRead(FWaiting, true);
        Release(std::exchange(FWaiting, -1));
    }

private:
    bool Selected(int index) const {
        if (FOptions.Range.empty())
            return true;
        return std::any_of(FOptions.Range.begin(), FOptions.Range.end(), [index](const TFrameSpan& span) {
            return span.First <= index && index <= span.Last;
        });
    }

    // Composed frames build on every frame before them; raw frames stand alone.
    bool Drawn(int index) const {
        if (FOptions.Frames == TFrameMode::Raw || FOptions.Range.empty())
            return Selected(index);
        return index <= FOptions.Range.back().Last;
    }

    int64_t PixelCount(int index) const {
        const TPoint size = FPicture.FrameAt(index).FrameData().FFrameSize;
        return int64_t(std::max(size.X, 0)) * std::max(size.Y, 0);
    }

    void Release(int index) { FPicture.FrameAt(index).ReleaseCodeStream(); }

    // Decoding a frame now saves memory only when its pixels take not much more than its
    // compressed data. A frame that decodes to far more (a flat area, or a crafted file whose
    // few bytes ask for millions of pixels) waits until it is drawn: a sheet refused for its
    // size is then refused without having decoded it. Photos and sprites compress 2 to 20
    // times, screen recordings up to about 50.
    bool WorthDecodingNow(int index) const {
        TMemoryStream* code = FPicture.FrameAt(index).FrameData().FCodeStream.get();
        const int64_t codeBytes = code ? code->Size() : 0;
        return PixelCount(index) <= MaxPixelsPerCodeByte * std::max<int64_t>(codeBytes, 1);
    }

    static constexpr int64_t MaxPixelsPerCodeByte = 64;

    bool Fits() const {
        const long long scale = FOptions.Scale;
        const long long cellBytes =
            (long long)FComposer->Width() * FComposer->Height() * scale * scale * FBytesPerPixel;
        return (long long)FCells * cellBytes <= MaxSheetBytes &&
               FComposer->KeptBytes() <= FPicture.MemoryBudget() / 2;
    }

    TGIFImage& FPicture;
    const TSheetOptions& FOptions;
    int FBytesPerPixel;
    std::optional<TFrameComposer>& FComposer;
    int FCells = 0;  // the cells of the frames read so far
    bool FStopped = false;
    int FWaiting = -1;  // a large frame read but not decoded yet
};

} // namespace

TSheetResult PlanSheet(TGIFImage& picture, const std::string& sheetFile,
                       const TSheetOptions& options, const std::string& animationName) {
    return PlanSheetOn(picture, TFrameComposer::ScreenSize(picture, options.Frames), sheetFile,
                       options, animationName);
}

TSheetResult WriteSheet(TGIFImage& picture, const std::string& sheetFile,
                        const TSheetOptions& options, const std::string& animationName,
                        long long bandBytes, TReplaceMode mode) {
    TSheetResult result = PlanSheet(picture, sheetFile, options, animationName);
    TFrameComposer composer(picture, options.Frames);
    WriteSheetFiles(picture, composer, result, sheetFile, options, bandBytes, mode);
    return result;
}

TSheetResult ReadSheet(TGIFImage& picture, int64_t count, TStream& source,
                       const std::string& sheetFile, const TSheetOptions& options,
                       const std::string& animationName, long long bandBytes,
                       TReplaceMode mode) {
    std::optional<TFrameComposer> composer;
    {
        const bool png = SheetFormatFor(options, sheetFile) == TSheetFormat::Png;
        TSheetFrameTaker taker(picture, options, png, composer);
        picture.ReadStream(count, source, false, [&taker](int index) { taker.FrameRead(index); });
        taker.Finish();
    }
    // The screen as it was when frame 0 was read: a picture whose frames gave up their
    // compressed data looks empty, and an empty picture has no screen.
    const TPoint screen = composer ? TPoint{composer->Width(), composer->Height()}
                                   : TFrameComposer::ScreenSize(picture, options.Frames);
    TSheetResult result = PlanSheetOn(picture, screen, sheetFile, options, animationName);
    if (!composer)
        composer.emplace(picture, options.Frames);
    WriteSheetFiles(picture, *composer, result, sheetFile, options, bandBytes, mode);
    return result;
}

std::string SheetDataText(const TSheetResult& result) {
    return MakeSheetData(result.Layout, result.FrameFacts, result.Facts, result.DataFormat)
        .dump(1, '\t');
}

std::string DataFileFor(const std::string& sheetFile, const TSheetOptions& options) {
    return options.DataFile.empty() ? ReplaceExtension(sheetFile, ".json") : options.DataFile;
}

std::string AnimationNameFor(const std::string& gifFileName) {
    return fs::path(gifFileName).stem().string();
}
