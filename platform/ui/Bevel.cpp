/*
 * Draws a bevelled line or box as one-pixel strokes in two colours on a painted widget, and swaps
 * the colours for bsLowered. Setting the shape or the style repaints.
 */
#include "platform/ui/Bevel.h"

#include "platform/ui/PaintedWidget.h"

TBevel::TBevel() : TControl(new TPaintedWidget) {
    // Widget() is the TPaintedWidget passed to TControl just above, so the cast holds.
    auto* widget = static_cast<TPaintedWidget*>(Widget());
    widget->SetPaintHandler([this](QPainter& painter, const QRect&) { Paint(painter); });
    SetBounds(0, 0, 50, 50);
}

TBevel::~TBevel() { DetachWidgetEvents(); }

void TBevel::SetShape(TBevelShape shape) {
    FShape = shape;
    Invalidate();
}

void TBevel::SetStyle(TBevelStyle style) {
    FStyle = style;
    Invalidate();
}

void TBevel::ApplyColor() {
    // The background is never filled, so only the strokes are drawn.
    if (QWidget* widget = Widget())
        widget->setAutoFillBackground(false);
}

void TBevel::Paint(QPainter& painter) {
    const int width = Width();
    const int height = Height();
    // An empty size draws nothing.
    if (width <= 0 || height <= 0)
        return;
    // The first colour takes the top and left edges, the second the bottom and right ones.
    const QColor first = ToQColor(FStyle == bsLowered ? clBtnShadow : clBtnHighlight);
    const QColor second = ToQColor(FStyle == bsLowered ? clBtnHighlight : clBtnShadow);
    auto row = [&](int y, const QColor& color) { painter.fillRect(0, y, width, 1, color); };
    auto column = [&](int x, const QColor& color) { painter.fillRect(x, 0, 1, height, color); };
    switch (FShape) {
    case bsTopLine:
        row(0, first);
        row(1, second);
        break;
    case bsBottomLine:
        // For example, height 10 fills rows 8 and 9, the two bottom rows.
        row(height - 2, first);
        row(height - 1, second);
        break;
    case bsLeftLine:
        column(0, first);
        column(1, second);
        break;
    case bsRightLine:
        column(width - 2, first);
        column(width - 1, second);
        break;
    case bsBox:
        // The edges are one pixel wide and the second colour is drawn last, so the top-left corner
        // keeps the first colour and the other three corners take the second.
        row(0, first);
        column(0, first);
        row(height - 1, second);
        column(width - 1, second);
        break;
    }
}
