#pragma once
// TSheetLayout: where each frame's cell lies on a sprite sheet. Cells are filled row by row;
// Spacing pixels lie between cells, Margin pixels around them.
#include "strip/SheetOptions.h"

struct TSheetLayout {
    int CellWidth = 0;   // after scaling
    int CellHeight = 0;
    int Count = 0;       // cells
    int Columns = 1;
    int Rows = 0;
    int Spacing = 0;
    int Margin = 0;
    long long Width = 0;
    long long Height = 0;

    long long CellLeft(int cell) const {
        return Margin + (long long)(cell % Columns) * (CellWidth + Spacing);
    }
    long long CellTop(int cell) const {
        return Margin + (long long)(cell / Columns) * (CellHeight + Spacing);
    }
};

// The layout of count cells of frameWidth x frameHeight pixels before scaling. EConvertError
// when --max-width leaves room for no cell at all.
TSheetLayout MakeSheetLayout(int frameWidth, int frameHeight, int count,
                             const TSheetOptions& options);

// Largest sheet we make (bytes of uncompressed pixels); a larger one fails before allocating.
constexpr long long MaxSheetBytes = 1LL << 30;
// The largest texture side most graphics processors take.
constexpr long long LargestTextureSide = 16384;

// EOutOfResources naming the size when the sheet's pixels at bitsPerPixel (24 rows padded to
// 4 bytes, or 32) would exceed MaxSheetBytes.
void CheckSheetSize(const TSheetLayout& layout, int bitsPerPixel);

// A warning for a side longer than LargestTextureSide, naming the option that helps; empty
// when the sheet is small enough.
std::string TextureSizeWarning(const TSheetLayout& layout, const TSheetOptions& options);
