/*
 * Turns a frame size, a frame count and the sheet options into a layout of cells, then checks it.
 * MakeSheetLayout fixes the cell size, the columns and rows and the sheet's pixel size.
 * CheckSheetSize refuses a sheet whose uncompressed pixels pass MaxSheetBytes, and
 * TextureSizeWarning gives advice when a side is longer than LargestTextureSide. Sides are summed
 * in long long so that large spacing and margins over many cells cannot overflow.
 */
#include "strip/SheetLayout.h"

#include "platform/core/Exceptions.h"
#include "platform/graphics/BitmapFile.h"

#include <algorithm>
#include <cmath>

namespace {

// Pixels along one side, where n cells need n-1 gaps: 3 cells of 32 with spacing 2 and margin 4
// give 8 + 96 + 4 = 108, and 0 cells give only the two margins.
long long Span(int cells, int cellSize, int spacing, int margin) {
    return 2LL * margin + (long long)cells * cellSize + (long long)std::max(cells - 1, 0) * spacing;
}

int GridColumns(int cellWidth, int count, const TSheetOptions& options) {
    if (options.Columns > 0)
        return options.Columns;
    if (options.MaxWidth > 0) {
        // n cells with spacing s fill n*(w+s) - s pixels, so the count that fits is (MaxWidth -
        // 2*margin + s) / (w+s): MaxWidth 100, no margin, spacing 2 and cells of 32 give 102 / 34
        // = 3 columns, exactly 100 pixels.
        const long long room = (long long)options.MaxWidth - 2LL * options.Margin + options.Spacing;
        const long long columns = room / ((long long)cellWidth + options.Spacing);
        if (columns < 1)
            throw EConvertError(FormatText(
                "--max-width %d leaves no room for one frame (%lld pixels with the margin)",
                options.MaxWidth, Span(1, cellWidth, 0, options.Margin)));
        // No more columns than frames, and at least one even when there are no frames.
        return int(std::min<long long>(columns, std::max(count, 1)));
    }
    // As square as the frames allow.
    return std::max(1, int(std::ceil(std::sqrt(double(count)))));
}

} // namespace

TSheetLayout MakeSheetLayout(int frameWidth, int frameHeight, int count,
                             const TSheetOptions& options) {
    TSheetLayout layout;
    layout.CellWidth = frameWidth * options.Scale;
    layout.CellHeight = frameHeight * options.Scale;
    layout.Count = count;
    layout.Spacing = options.Spacing;
    layout.Margin = options.Margin;
    switch (EffectiveLayout(options)) {
    case TSheetArrangement::Horizontal: layout.Columns = std::max(count, 1); break;
    case TSheetArrangement::Vertical: layout.Columns = 1; break;
    case TSheetArrangement::Grid:
        // An explicit --columns larger than the count is cut down too, so 8 columns for 3 frames
        // give a sheet 3 cells wide.
        layout.Columns = std::min(GridColumns(layout.CellWidth, count, options), std::max(count, 1));
        break;
    }
    // Rounds up, so 10 cells in 4 columns take 3 rows, the last holding 2; no cells give 0 rows.
    layout.Rows = (count + layout.Columns - 1) / layout.Columns;
    layout.Width = Span(layout.Columns, layout.CellWidth, layout.Spacing, layout.Margin);
    layout.Height = Span(layout.Rows, layout.CellHeight, layout.Spacing, layout.Margin);
    return layout;
}

void CheckSheetSize(const TSheetLayout& layout, int bitsPerPixel) {
    const long long rowBytes =
        bitsPerPixel == 24 ? BitmapRowBytes(layout.Width, 24) : layout.Width * 4;
    // Dividing MaxSheetBytes by Height, rather than multiplying rowBytes by it, keeps the product
    // from overflowing.
    if (layout.Width > 0x7FFFFFFF || layout.Height > 0x7FFFFFFF ||
        (layout.Height > 0 && rowBytes > MaxSheetBytes / layout.Height))
        throw EOutOfResources(FormatText(
            "The sheet of %d frames would be too large (%lld x %lld pixels, more than 1 GiB); "
            "try --layout grid, a smaller --scale or a shorter --range",
            layout.Count, layout.Width, layout.Height));
}

std::string TextureSizeWarning(const TSheetLayout& layout, const TSheetOptions& options) {
    if (layout.Width <= LargestTextureSide && layout.Height <= LargestTextureSide)
        return "";
    std::string fix;
    const TSheetArrangement arrangement = EffectiveLayout(options);
    if (layout.Width > LargestTextureSide && arrangement != TSheetArrangement::Grid)
        fix = "--max-width 16384";
    else if (layout.Width > LargestTextureSide)
        fix = "--max-width 16384";
    else
        fix = arrangement == TSheetArrangement::Vertical ? "--layout grid"
                                                             : "a shorter --range or a smaller --scale";
    return FormatText("the sheet is %lld x %lld pixels; most graphics processors take at most "
                      "16384 pixels a side (use %s)",
                      layout.Width, layout.Height, fix.c_str());
}
