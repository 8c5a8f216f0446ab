#pragma once
// TFont: the typeface, size, colour and style in which a control writes its text. A control
// without a font of its own writes in its parent's (the form's) font.
#include "platform/graphics/Colors.h"

#include <QFont>

#include <cstdint>
#include <string>

// Font styles, combined as bits.
using TFontStyles = uint8_t;
constexpr TFontStyles fsBold = 1;
constexpr TFontStyles fsItalic = 2;
constexpr TFontStyles fsUnderline = 4;
constexpr TFontStyles fsStrikeOut = 8;

class TFont {
public:
    std::string Name = "MS Sans Serif";
    // The characters' height in pixels (the sign is ignored: the platform writes a character
    // height as a negative number).
    int Height = -11;
    TColor Color = clWindowText;
    TFontStyles Style = 0;

    bool operator==(const TFont&) const = default;

    // The Qt font: the face by name, with look-alike faces of similar width behind it for the
    // classic faces this system may not have.
    QFont ToQFont() const;
};

// The Qt font for a face and character height, with the same look-alikes as TFont.
QFont MakeQFont(const std::string& name, int height);
