/*
 * Draws a status bar by hand on a painted widget. The panel list holds each panel's text and
 * width; a change to either asks the bar to repaint, and Paint lays the panels out left to right
 * through PanelRect. Each panel keeps a pointer back to the bar that the list gave it when
 * creating it.
 */
#include "platform/ui/StatusBar.h"

#include "platform/core/Exceptions.h"

#include <qdrawutil.h>

#include <algorithm>

void TStatusPanel::SetText(const std::string& text) {
    // Setting the same text again skips the repaint.
    if (text == FText)
        return;
    FText = text;
    FBar->Invalidate();
}

void TStatusPanel::SetWidth(int width) {
    // A negative width becomes 0.
    FWidth = std::max(width, 0);
    FBar->Invalidate();
}

TStatusPanel& TStatusPanels::Add() {
    // Growing the vector may move its panels, so a reference returned by an earlier Add can stop
    // being valid; an index into Panels stays usable.
    FPanels.push_back(TStatusPanel(FBar));
    FBar.Invalidate();
    return FPanels.back();
}

TStatusPanel& TStatusPanels::operator[](int index) {
    if (index < 0 || index >= Count())
        RaiseListIndexError(index);
    return FPanels[static_cast<size_t>(index)];
}

const TStatusPanel& TStatusPanels::operator[](int index) const {
    if (index < 0 || index >= Count())
        RaiseListIndexError(index);
    return FPanels[static_cast<size_t>(index)];
}

TStatusBar::TStatusBar() : TControl(new TPaintedWidget), FPanels(*this) {
    auto* widget = static_cast<TPaintedWidget*>(Widget());
    widget->SetPaintHandler([this](QPainter& painter, const QRect&) { Paint(painter); });
    // The bar starts 19 pixels high and docked at the bottom.
    SetBounds(0, 0, 100, 19);
    SetAlign(alBottom);
}

TStatusBar::~TStatusBar() { DetachWidgetEvents(); }

QRect TStatusBar::PanelRect(int index) const {
    int left = 0;
    for (int i = 0; i < index; ++i)
        left += FPanels[i].Width();
    const bool last = index == FPanels.Count() - 1;
    const int right = last ? std::max(Width(), left) : left + FPanels[index].Width();
    return QRect(left, 0, right - left, Height());
}

void TStatusBar::Paint(QPainter& painter) {
    const QWidget* widget = Widget();
    const QPalette& palette = widget->palette();
    painter.fillRect(widget->rect(), palette.color(QPalette::Window));
    for (int i = 0; i < FPanels.Count(); ++i) {
        // Each panel is a sunken box, two pixels apart from its neighbour.
        const QRect box = PanelRect(i).adjusted(0, 2, -2, 0);
        // A panel squeezed to nothing is not drawn.
        if (box.width() <= 0 || box.height() <= 0)
            continue;
        qDrawShadePanel(&painter, box, palette, true, 1);
        const QRect textArea = box.adjusted(3, 1, -2, -1);
        // The text sits 3 pixels in from the left and 2 from the right, and is cut with an
        // ellipsis when it does not fit.
        const QString text = painter.fontMetrics().elidedText(
            QString::fromStdString(FPanels[i].Text()), Qt::ElideRight, textArea.width());
        painter.setPen(palette.color(QPalette::WindowText));
        painter.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter, text);
    }
}
