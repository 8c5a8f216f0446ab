/*
 * Moves pictures between the system clipboard and picture objects. Each public function first
 * creates a TOpenClipboard on the stack, so the clipboard is opened before any work and closed by
 * its destructor on every exit, including exceptions thrown by the picture. Copying empties the
 * clipboard and hands over the picture's block. Pasting picks a format with FirstFormat, which
 * walks ClipboardFormats in order and takes the first format a test accepts.
 */
#include "platform/graphics/PictureClipboard.h"

#include "platform/core/Exceptions.h"
#include "platform/graphics/Picture.h"
#include "platform/system/Clipboard.h"

#include <optional>

namespace {

// Keeps the clipboard open for as long as it lives.
class TOpenClipboard {
public:
    // Throws instead of returning a flag, so none of the functions below runs with the clipboard
    // closed.
    TOpenClipboard() {
        if (!OpenClipboard())
            RaiseInvalidOperation("Cannot open clipboard");
    }
    ~TOpenClipboard() { CloseClipboard(); }
    // Copying is deleted so that only one destructor closes each successful open.
    TOpenClipboard(const TOpenClipboard&) = delete;
    TOpenClipboard& operator=(const TOpenClipboard&) = delete;
};

bool IsStandardBitmapFormat(uint16_t format) { return format == CF_DIB || format == CF_BITMAP; }

// The first format on the clipboard that the test accepts.
template <class TTest>
std::optional<uint16_t> FirstFormat(TTest accepts) {
    for (const uint16_t format : ClipboardFormats())
        if (accepts(format))
            return format;
    return std::nullopt;
}

} // namespace

void CopyGraphicToClipboard(TGraphic& graphic) {
    TOpenClipboard open;
    EmptyClipboard();
    uint16_t format = 0;
    HGLOBAL data = 0;
    HPALETTE palette = 0;
    // The picture reports its format and block through these out-parameters; a data handle still 0
    // afterwards means nothing is put on, and the palette is dropped.
    graphic.SaveToClipboardFormat(format, data, palette);
    if (data != 0 && SetClipboardData(format, data) == 0)
        GlobalFree(data);  // not taken (no format): still ours
}

bool PastePictureFromClipboard(TPicture& picture) {
    TOpenClipboard open;
    const std::optional<uint16_t> format = FirstFormat(TPicture::SupportsClipboardFormat);
    if (!format)
        return false;
    picture.LoadFromClipboardFormat(*format, GetClipboardData(*format), 0);
    return true;
}

bool PasteGraphicFromClipboard(TGraphic& graphic) {
    TOpenClipboard open;
    const std::string className = graphic.ClassName();
    // A format registered to exactly this graphic's class name wins over the bitmap fallback
    // below, wherever the two stand in the clipboard's order.
    std::optional<uint16_t> format = FirstFormat([&](uint16_t candidate) {
        return TPicture::ClipboardFormatClass(candidate) == className;
    });
    if (!format)
        format = FirstFormat(IsStandardBitmapFormat);
    if (!format)
        return false;
    graphic.LoadFromClipboardFormat(*format, GetClipboardData(*format), 0);
    return true;
}

// Uses the same test as PastePictureFromClipboard but only reports whether a match exists, and
// creates no TOpenClipboard.
bool ClipboardHasPicture() {
    for (const uint16_t format : ClipboardFormats())
        if (TPicture::SupportsClipboardFormat(format))
            return true;
    return false;
}
