#include "platform/ui/Font.h"

#include <QStringList>

#include <cstdlib>
#include <algorithm>

namespace {

// Faces of about the same width as the classic faces, tried in this order when the classic
// face is not installed. Without them the system's general fallback is used, which is often
// much wider and pushes text out of a dialog designed for the classic widths.
QStringList LookAlikes(const std::string& name) {
    struct TLookAlike {
        const char* Face;
        const char* Faces;
    };
    static const TLookAlike table[] = {
        {"MS Sans Serif", "Liberation Sans,Arimo,Nimbus Sans,Arial"},
        {"Tahoma", "DejaVu Sans Condensed,Liberation Sans,Arimo,Nimbus Sans"},
        {"Courier New", "Liberation Mono,Cousine,Nimbus Mono PS,Courier"},
    };
    for (const TLookAlike& entry : table)
        if (QString::fromStdString(name).compare(QLatin1String(entry.Face), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(entry.Faces).split(QLatin1Char(','));
    return {};
}

}  // namespace

QFont MakeQFont(const std::string& name, int height) {
    QFont font;
    QStringList families{QString::fromStdString(name)};
    families += LookAlikes(name);
    font.setFamilies(families);
    font.setPixelSize(std::max(std::abs(height), 1));
    return font;
}

QFont TFont::ToQFont() const {
    QFont font = MakeQFont(Name, Height);
    font.setBold((Style & fsBold) != 0);
    font.setItalic((Style & fsItalic) != 0);
    font.setUnderline((Style & fsUnderline) != 0);
    font.setStrikeOut((Style & fsStrikeOut) != 0);
    return font;
}
