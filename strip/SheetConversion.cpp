#include "strip/SheetConversion.h"

#include "gif/GIFCodec.h"
#include "strip/StripFile.h"

bool IsPlainStrip(const TSheetOptions& options, const std::string& output) {
    return options.PlainStrip() && SheetFormatFor(options, output) != TSheetFormat::Png;
}

TSheetResult ConvertGIFFile(const std::string& input, const std::string& output,
                            const TSheetOptions& options) {
    TGIFImage picture;
    picture.LoadFromFile(input);
    if (!IsPlainStrip(options, output))
        return WriteSheet(picture, output, options, AnimationNameFor(input));
    // The strip first, so that its own checks and messages come first; the plan then only
    // describes it.
    SaveStripFile(picture, output);
    TSheetResult result = PlanSheet(picture, output, options, AnimationNameFor(input));
    result.Warnings.clear();
    return result;
}

std::string SheetFileNameFor(const std::string& input, const TSheetOptions& options) {
    return ReplaceExtension(input, SheetExtension(options.Format));  // Auto gives ".dib"
}
