/*
 * Draws one line of caption text on a TPaintedWidget, whose paint handler calls back into Paint.
 * Each setter stores its value, then calls AdjustBounds and Invalidate as that property needs;
 * AdjustBounds does nothing unless AutoSize is on. WidgetEvent watches the widget's own events.
 * Font and parent changes re-size the label. A left press followed by a left release inside the
 * widget is a click, which Click hands to OnClick through the application's RunHandler.
 */
#include "platform/ui/Label.h"

#include "platform/ui/PaintedWidget.h"

#include <QCursor>
#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

namespace {

// Any cursor without a case here maps to the arrow, crDefault included. SetCursor never passes
// crDefault, because it unsets the widget cursor instead.
Qt::CursorShape LabelCursorShape(TCursor cursor) {
    switch (cursor) {
    case crHourGlass: return Qt::WaitCursor;
    case crHandPoint: return Qt::PointingHandCursor;
    default: return Qt::ArrowCursor;
    }
}

}  // namespace

// AutoSize starts on, so AdjustBounds here already sizes the empty label to one blank.
TLabel::TLabel() : TControl(new TPaintedWidget) {
    auto* widget = static_cast<TPaintedWidget*>(Widget());
    widget->SetPaintHandler([this](QPainter& painter, const QRect&) { Paint(painter); });
    AdjustBounds();
}

TLabel::~TLabel() { DetachWidgetEvents(); }

void TLabel::SetCaption(const std::string& caption) {
    // An unchanged caption returns early and skips both AdjustBounds and Invalidate.
    if (caption == FCaption)
        return;
    FCaption = caption;
    AdjustBounds();
    Invalidate();
}

void TLabel::SetAutoSize(bool autoSize) {
    FAutoSize = autoSize;
    AdjustBounds();
}

void TLabel::SetAlignment(TAlignment alignment) {
    // No re-size here: TextFlags reads the alignment the next time the text is drawn.
    FAlignment = alignment;
    Invalidate();
}

void TLabel::SetFont(const TFont& font) {
    FFont = font;
    if (QWidget* widget = Widget())
        widget->setFont(font.ToQFont());
    AdjustBounds();
    Invalidate();
}

void TLabel::SetTransparent(bool transparent) {
    FTransparent = transparent;
    ApplyColor();
    Invalidate();
}

void TLabel::SetCursor(TCursor cursor) {
    FCursor = cursor;
    QWidget* widget = Widget();
    if (widget == nullptr)
        return;
    if (cursor == crDefault)
        widget->unsetCursor();
    else
        widget->setCursor(QCursor(LabelCursorShape(cursor)));
}

QFont TLabel::EffectiveFont() const {
    // The widget's font is the label's own when it has one, else the one it inherits.
    const QWidget* widget = Widget();
    // Without a widget the result is a default-constructed QFont.
    return widget != nullptr ? widget->font() : QFont();
}

TColor TLabel::FontColor() const { return FFont ? FFont->Color : clWindowText; }

void TLabel::Click() {
    if (OnClick && Application != nullptr)
        Application->RunHandler([this] { OnClick(this); });
}

QSize TLabel::TextExtent() const {
    const QFontMetrics metrics(EffectiveFont());
    // An empty label keeps the size of a blank, so that it stays one line high and visible.
    const QString text = FCaption.empty() ? QStringLiteral(" ") : QString::fromStdString(FCaption);
    return QSize(metrics.horizontalAdvance(text), metrics.height());
}

void TLabel::AdjustBounds() {
    if (!FAutoSize)
        return;
    const QSize extent = TextExtent();
    // A right-justified label keeps its right edge. With Left 100, Width 80 and text 50 wide, left
    // becomes 130, so the label still ends at 180.
    const int left = FAlignment == taRightJustify ? Left() + Width() - extent.width() : Left();
    SetBounds(left, Top(), extent.width(), extent.height());
}

int TLabel::TextFlags() const {
    // TextSingleLine keeps line breaks in the caption from starting new lines.
    int flags = Qt::AlignTop | Qt::TextSingleLine;
    switch (FAlignment) {
    case taRightJustify: flags |= Qt::AlignRight; break;
    case taCenter: flags |= Qt::AlignHCenter; break;
    default: flags |= Qt::AlignLeft; break;
    }
    return flags;
}

void TLabel::PaintText(QPainter& painter, const QRect& area) {
    painter.setPen(ToQColor(FontColor()));
    painter.drawText(area, TextFlags(), QString::fromStdString(FCaption));
}

void TLabel::Paint(QPainter& painter) {
    const QWidget* widget = Widget();
    painter.setFont(EffectiveFont());
    PaintText(painter, widget->rect());
}

void TLabel::ApplyColor() {
    if (!FTransparent) {
        TControl::ApplyColor();
        return;
    }
    if (QWidget* widget = Widget())
        widget->setAutoFillBackground(false);
}

bool TLabel::WidgetEvent(QObject* watched, QEvent* event) {
    if (watched == Widget()) {
        switch (event->type()) {
        case QEvent::FontChange:
        case QEvent::ParentChange:
            // The inherited font may have changed with the parent.
            AdjustBounds();
            break;
        case QEvent::MouseButtonPress:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                FPressed = true;
            break;
        case QEvent::MouseButtonRelease: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // A release with another button, or with no left press on this label before it, goes
            // on to TControl.
            if (mouse->button() != Qt::LeftButton || !FPressed)
                break;
            // The press is cleared even when the release lands outside the widget, where no click
            // follows. Either way the release is consumed and TControl does not see it.
            FPressed = false;
            // A click is a press and a release on the label.
            if (Widget()->rect().contains(mouse->position().toPoint()))
                Click();
            return true;
        }
        default: break;
        }
    }
    return TControl::WidgetEvent(watched, event);
}
