/*
 * Maps each TGIFMessage to its user-visible text through one table built on first use.
 */
#include "gif/GIFMessages.h"

#include "platform/core/MessageTable.h"

namespace {

const TMessageTable& Messages() {
    // English only for now; a translation goes in with AddTranslation(language, texts).
    static const TMessageTable table({
            "Unknown GIF version",
            "Unrecognized extension block: %.2X",
            "Wrong number of colors; must be a power of 2",
            "Cannot change the Size of a GIF image",
            "Stream read error",
            "No GIF Data to write",
            "GIF image encoding error",
            "Bitmap cannot be made",
    });
    return table;
}

} // namespace

const std::string& GIFMessage(TGIFMessage message) {
    return Messages().Text(message);
}
