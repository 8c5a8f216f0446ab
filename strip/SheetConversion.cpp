/*
 * Writes or reads a GIF into its sheet, choosing for each call between the plain strip writers and
 * the general sheet writers. The strip path writes the strip first, then asks PlanSheet for the
 * layout, frames and data text of what was written, so both paths return the same kind of result.
 * The plain strip is never used for PNG output.
 */
#include "strip/SheetConversion.h"

#include "gif/GIFCodec.h"
#include "strip/StripFile.h"

bool IsPlainStrip(const TSheetOptions& options, const std::string& output) {
    // PNG output always takes the general sheet path, even when the options ask for nothing beyond
    // the plain strip.
    return options.PlainStrip() && SheetFormatFor(options, output) != TSheetFormat::Png;
}

TSheetResult WriteGIFSheet(TGIFImage& picture, const std::string& input,
                           const std::string& output, const TSheetOptions& options,
                           TReplaceMode mode) {
    if (!IsPlainStrip(options, output))
        return WriteSheet(picture, output, options, AnimationNameFor(input), DefaultSheetBandBytes,
                          mode);
    // The strip first, so that its own checks and messages come first; the plan then only
    // describes it.
    SaveStripFile(picture, output, DefaultStripBandBytes, mode);
    TSheetResult result = PlanSheet(picture, output, options, AnimationNameFor(input));
    // The plan's warnings describe the sheet path, not the strip already written, so they are
    // dropped.
    result.Warnings.clear();
    return result;
}

TSheetResult ReadGIFSheet(TGIFImage& picture, int64_t count, TStream& source,
                          const std::string& input, const std::string& output,
                          const TSheetOptions& options, TReplaceMode mode) {
    if (!IsPlainStrip(options, output))
        return ReadSheet(picture, count, source, output, options, AnimationNameFor(input),
                         DefaultSheetBandBytes, mode);
    ReadStripFile(picture, count, source, output, DefaultStripBandBytes, mode);
    TSheetResult result = PlanSheet(picture, output, options, AnimationNameFor(input));
    result.Warnings.clear();
    return result;
}

TSheetResult ConvertGIFFile(const std::string& input, const std::string& output,
                            const TSheetOptions& options) {
    TGIFImage picture;
    TFileStream stream(input, fmOpenRead);
    // The whole file is the GIF stream: count is the file's size, and the mode is left at
    // rmReplace.
    return ReadGIFSheet(picture, stream.Size(), stream, input, output, options);
}

std::string SheetFileNameFor(const std::string& input, const TSheetOptions& options) {
    return ReplaceExtension(input, SheetExtension(options.Format));  // Auto gives ".dib"
}
