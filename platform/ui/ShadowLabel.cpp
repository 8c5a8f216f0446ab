/*
 * Paints a label's caption twice inside an extent grown by ShadowSize on both axes: first in the
 * shadow colour, then in the font colour, with the two copies ShadowSize apart towards the corner
 * that ShadowPos names. TextOffset and ShadowOffset put whichever copy lies up or left at the
 * origin and the other ShadowSize further on, so both copies fit in the enlarged extent that
 * TextExtent reports for sizing.
 */
#include "platform/ui/ShadowLabel.h"

#include <QPainter>

#include <algorithm>

TShadowLabel::TShadowLabel() {
    SetTransparent(true);
    AdjustBounds();
}

void TShadowLabel::SetShadowColor(TColor color) {
    FShadowColor = color;
    Invalidate();
}

void TShadowLabel::SetShadowSize(int size) {
    FShadowSize = std::max(size, 0);
    // Only the size changes the extent, so only this setter readjusts the bounds. A negative size
    // is clamped to 0, which puts both copies in the same place.
    AdjustBounds();
    Invalidate();
}

void TShadowLabel::SetShadowPos(TShadowPosition position) {
    FShadowPos = position;
    Invalidate();
}

// With size 2: spLeftTop puts the text at (2,2) and the shadow at (0,0); spRightBottom puts the
// text at (0,0) and the shadow at (2,2); spLeftBottom puts the text at (2,0) and the shadow at
// (0,2).
QPoint TShadowLabel::TextOffset() const {
    const bool shadowLeft = FShadowPos == spLeftTop || FShadowPos == spLeftBottom;
    const bool shadowTop = FShadowPos == spLeftTop || FShadowPos == spRightTop;
    return QPoint(shadowLeft ? FShadowSize : 0, shadowTop ? FShadowSize : 0);
}

QPoint TShadowLabel::ShadowOffset() const {
    const bool shadowLeft = FShadowPos == spLeftTop || FShadowPos == spLeftBottom;
    const bool shadowTop = FShadowPos == spLeftTop || FShadowPos == spRightTop;
    return TextOffset() + QPoint(shadowLeft ? -FShadowSize : FShadowSize,
                                 shadowTop ? -FShadowSize : FShadowSize);
}

QSize TShadowLabel::TextExtent() const {
    return TLabel::TextExtent() + QSize(FShadowSize, FShadowSize);
}

void TShadowLabel::PaintText(QPainter& painter, const QRect& area) {
    // The label is larger than its text by the shadow's room; each copy of the text keeps the
    // text's own size, so that right and centred alignment place both copies alike.
    const QRect textArea = area.adjusted(0, 0, -FShadowSize, -FShadowSize);
    const QString text = QString::fromStdString(Caption());
    painter.setPen(ToQColor(FShadowColor));
    // The shadow is drawn first so that the text covers it wherever the two overlap.
    painter.drawText(textArea.translated(ShadowOffset()), TextFlags(), text);
    painter.setPen(ToQColor(FontColor()));
    painter.drawText(textArea.translated(TextOffset()), TextFlags(), text);
}
