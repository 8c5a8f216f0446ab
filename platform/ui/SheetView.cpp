/*
 * Shows a sprite sheet on a painted canvas inside a scroll area that does not resize it. The
 * canvas is sized to the sheet times Scale, and its paint handler asks the region source only for
 * the sheet pixels under the area being repainted. Paint lays a checkerboard under the sheet,
 * draws the pixels clipped to the filled cells, then outlines the cells. Zoom changes, viewport
 * resizes in fit mode and changes to the filled count go through UpdateCanvasSize or per-cell
 * updates. Ctrl+wheel on the watched viewport or canvas steps the zoom instead of scrolling.
 */
#include "platform/ui/SheetView.h"

#include "platform/ui/PaintedWidget.h"

#include <QEvent>
#include <QPainter>
#include <QRegion>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr int CheckerSquare = 8; // screen pixels
constexpr double LargestFit = 8;

// Built once on first use: a tile two squares on each side, white on the diagonal and grey off it.
const QBrush& CheckerBrush() {
    static const QBrush brush = [] {
        QImage tile(2 * CheckerSquare, 2 * CheckerSquare, QImage::Format_RGB32);
        tile.fill(QColor(0xFF, 0xFF, 0xFF));
        QPainter painter(&tile);
        const QColor grey(0xCC, 0xCC, 0xCC);
        painter.fillRect(CheckerSquare, 0, CheckerSquare, CheckerSquare, grey);
        painter.fillRect(0, CheckerSquare, CheckerSquare, CheckerSquare, grey);
        return QBrush(tile);
    }();
    return brush;
}

// szFit and szActual both give 1; Scale deals with szFit before it gets here.
int Factor(TSheetZoom zoom) {
    switch (zoom) {
    case sz2x:
        return 2;
    case sz4x:
        return 4;
    case sz8x:
        return 8;
    default:
        return 1;
    }
}

} // namespace

TSheetView::TSheetView() : TControl(new QScrollArea) {
    QScrollArea* area = ScrollArea();
    FCanvas = new TPaintedWidget;
    FCanvas->SetPaintHandler(
        [this](QPainter& painter, const QRect& rect) { Paint(painter, rect); });
    area->setWidget(FCanvas);
    // The canvas keeps the scaled sheet size, so a larger sheet brings up the scroll bars and a
    // smaller one sits at the top left.
    area->setWidgetResizable(false);
    area->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    area->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    WatchWidget(area->viewport());
    WatchWidget(FCanvas);
    UpdateCanvasSize();
}

TSheetView::~TSheetView() {
    DetachWidgetEvents();
}

QWidget* TSheetView::Canvas() const {
    return FCanvas.data();
}

void TSheetView::SetSheet(QSize size, TRegionSource source, std::vector<QRect> cells) {
    FSize = size;
    FSource = std::move(source);
    FCells = std::move(cells);
    FFilledCells = int(FCells.size());
    UpdateCanvasSize();
    Invalidate();
    if (FCanvas)
        FCanvas->update();
}

void TSheetView::Clear() {
    SetSheet(QSize(), nullptr, {});
}

void TSheetView::SetFilledCells(int count) {
    // The count is clamped to the cell list, and only the cells between the old and new counts are
    // repainted. Going from 3 to 7 filled cells updates cells 3 to 6.
    count = std::clamp(count, 0, int(FCells.size()));
    if (count == FFilledCells)
        return;
    const int from = std::min(count, FFilledCells), to = std::max(count, FFilledCells);
    FFilledCells = count;
    for (int index = from; index < to; ++index)
        CellChanged(index);
}

void TSheetView::CellChanged(int index) {
    if (FCanvas && index >= 0 && index < int(FCells.size()))
        FCanvas->update(ScreenRect(FCells[size_t(index)]).adjusted(-1, -1, 1, 1));
}

void TSheetView::SetZoom(TSheetZoom zoom) {
    if (zoom == FZoom)
        return;
    FZoom = zoom;
    UpdateCanvasSize();
    if (FCanvas)
        FCanvas->update();
    if (OnZoomChanged)
        OnZoomChanged(nullptr);
}

void TSheetView::ZoomIn() {
    // Stepping relies on the enum's order, from szFit through sz8x.
    if (FZoom != sz8x)
        SetZoom(TSheetZoom(FZoom + 1));
}

void TSheetView::ZoomOut() {
    if (FZoom != szFit)
        SetZoom(TSheetZoom(FZoom - 1));
}

// Example: a 100x50 sheet in a 450x300 viewport fits at min(4.5, 6) = 4.5, which is floored to 4.
// A 2000x1000 sheet in the same viewport gets min(0.225, 0.3) = 0.225. The fit is kept between
// 1/64 and LargestFit.
double TSheetView::Scale() const {
    if (FZoom != szFit)
        return Factor(FZoom);
    if (FSize.isEmpty())
        return 1;
    const QScrollArea* area = ScrollArea();
    const QSize room = area != nullptr ? area->viewport()->size() : QSize(1, 1);
    const double fit =
        std::min(double(room.width()) / FSize.width(), double(room.height()) / FSize.height());
    if (fit >= 1)
        return std::min(std::floor(fit), LargestFit); // whole factors keep pixels square
    return std::max(fit, 1.0 / 64);
}

QSize TSheetView::ScaledSize() const {
    const double scale = Scale();
    // Rounding up keeps a fractional scale from cutting off the last screen row or column.
    return QSize(int(std::ceil(FSize.width() * scale)), int(std::ceil(FSize.height() * scale)));
}

QRect TSheetView::ScreenRect(const QRect& sheetRect) const {
    const double scale = Scale();
    const int left = int(std::floor(sheetRect.left() * scale));
    const int top = int(std::floor(sheetRect.top() * scale));
    // Rounding outward makes neighbouring cells share a screen edge with no gap. At scale 0.5, a
    // cell covering x 3..4 maps to left 1 and right ceil(2.5) = 3, a width of 2.
    const int right = int(std::ceil((sheetRect.right() + 1) * scale));
    const int bottom = int(std::ceil((sheetRect.bottom() + 1) * scale));
    return QRect(left, top, right - left, bottom - top);
}

void TSheetView::UpdateCanvasSize() {
    // The size never drops below 1x1, even with no sheet.
    if (FCanvas)
        FCanvas->resize(ScaledSize().expandedTo(QSize(1, 1)));
}

bool TSheetView::WidgetEvent(QObject* watched, QEvent* event) {
    QScrollArea* area = ScrollArea();
    // Only the fit zoom depends on the viewport's size.
    if (area != nullptr && watched == area->viewport() && event->type() == QEvent::Resize &&
        FZoom == szFit)
        UpdateCanvasSize();
    if (event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (wheel->modifiers() & Qt::ControlModifier) {
            const int steps = wheel->angleDelta().y();
            if (steps > 0)
                ZoomIn();
            else if (steps < 0)
                ZoomOut();
            // The event is consumed even at zero delta, so Ctrl+wheel never scrolls the area.
            return true;
        }
    }
    return TControl::WidgetEvent(watched, event);
}

void TSheetView::Paint(QPainter& painter, const QRect& area) {
    if (FSize.isEmpty() || !FSource)
        return;
    const QRect sheetOnScreen = ScreenRect(QRect(QPoint(0, 0), FSize));
    const QRect target = area.intersected(sheetOnScreen);
    if (target.isEmpty())
        return;
    painter.fillRect(target, CheckerBrush());

    // The sheet pixels under the painted area, and where they go on the screen.
    const double scale = Scale();
    // Screen edges map back to sheet pixels by floor. At scale 4, screen x 10..17 maps to sheet x
    // 2..4. The result is then clipped to the sheet.
    QRect source(
        QPoint(int(std::floor(target.left() / scale)), int(std::floor(target.top() / scale))),
        QPoint(int(std::floor(target.right() / scale)), int(std::floor(target.bottom() / scale))));
    source = source.intersected(QRect(QPoint(0, 0), FSize));
    QRegion filled;
    // The first FFilledCells cells make up the region where sheet pixels show; everywhere else
    // only the checkerboard remains.
    for (int index = 0; index < FFilledCells; ++index)
        filled += ScreenRect(FCells[size_t(index)]);
    // A sheet with no cells counts as filled everywhere.
    if (FCells.empty())
        filled = sheetOnScreen;
    painter.save();
    painter.setClipRegion(filled.intersected(target));
    const QImage pixels = FSource(source);
    // Smoothing is used only when shrinking, so enlarged pixels stay hard-edged squares.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, scale < 1);
    // The image goes back to the screen at the whole source rectangle, which can start above or
    // left of target; the clip region limits it to the filled part of target.
    painter.drawImage(QRectF(source.left() * scale, source.top() * scale, source.width() * scale,
                             source.height() * scale),
                      pixels);
    painter.restore();

    // The cell grid, where cells are wide enough on the screen to tell apart.
    QPen pen(QColor(0x33, 0x66, 0xCC, 0xA0));
    // Width 0 is a cosmetic pen, one device pixel wide at any scale.
    pen.setWidth(0);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    for (const QRect& cell : FCells) {
        const QRect onScreen = ScreenRect(cell);
        // Cells narrower than 4 screen pixels get no outline, and outlines are skipped for cells
        // outside target plus a one-pixel margin.
        if (onScreen.width() < 4 || !onScreen.adjusted(-1, -1, 1, 1).intersects(target))
            continue;
        // Shrinking by one pixel keeps the outline inside the cell's own screen rectangle.
        painter.drawRect(onScreen.adjusted(0, 0, -1, -1));
    }
}

QImage TSheetView::RenderImage() {
    const QSize size = ScaledSize().expandedTo(QSize(1, 1));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // Areas outside the sheet stay transparent. In fit mode the image follows the current
    // viewport's scale.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    Paint(painter, QRect(QPoint(0, 0), size));
    return image;
}
