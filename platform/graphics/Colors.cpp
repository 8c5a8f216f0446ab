#include "platform/graphics/Colors.h"

TColor ColorToRGB(TColor color) {
    if ((color & clSystemColor) == 0)
        return (color == clNone || color == clDefault) ? clBlack : (color & 0xFFFFFF);
    // The classic scheme's values for the system colours we name.
    switch (color & 0xFF) {
    case 5: return clWhite;                       // window
    case 8: return clBlack;                       // window text
    case 13: return RGBColor(0, 120, 215);        // highlight
    case 14: return clWhite;                      // highlight text
    case 15: return RGBColor(240, 240, 240);      // button face
    case 16: return RGBColor(160, 160, 160);      // button shadow
    case 17: return RGBColor(109, 109, 109);      // grey text
    case 18: return clBlack;                      // button text
    case 20: return clWhite;                      // button highlight
    default: return RGBColor(192, 192, 192);
    }
}
