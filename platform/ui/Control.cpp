/*
 * Keeps the platform control tree in step with Qt widgets. Each control owns its widget and an
 * event filter that forwards the widget's events to WidgetEvent. Parent links are kept in FParent
 * and FControls and mirrored by putting the widget on the parent's client widget. Changes of
 * bounds, alignment or visibility reach the parent through NotifyParent, which reruns
 * AlignControls and calls ChildBoundsChanged. A colour is inherited down the tree until SetColor
 * fixes one, and SetColor pushes the change to each child that still follows its parent.
 */
#include "platform/ui/Control.h"

#include "platform/core/Exceptions.h"

#include <QEvent>
#include <QObject>
#include <QPalette>

#include <algorithm>

// Event filter installed on the control's widgets: it forwards every event to WidgetEvent, and Qt
// goes on handling the event unless WidgetEvent returns true.
class TControl::TEventBridge : public QObject {
public:
    explicit TEventBridge(TControl& control) : FControl(control) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        return FControl.WidgetEvent(watched, event);
    }

private:
    TControl& FControl;
};

QColor ToQColor(TColor color) {
    const TColor rgb = ColorToRGB(color);
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

TControl::TControl(QWidget* widget) : FWidget(widget) {
    FWidth = widget->width();
    FHeight = widget->height();
    AttachBridge();
}

TControl::~TControl() {
    DetachWidgetEvents();
    // Children only lose their link here, so their own destructors later do not reach into this
    // destroyed control.
    for (TControl* child : FControls)
        child->FParent = nullptr;
    FControls.clear();
    if (FParent != nullptr) {
        auto& siblings = FParent->FControls;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
        FParent->ChildBoundsChanged();
        FParent = nullptr;
    }
}

void TControl::AttachBridge() {
    FBridge.Reset(new TEventBridge(*this));
    if (QWidget* widget = Widget())
        widget->installEventFilter(FBridge.Get());
}

void TControl::WatchWidget(QWidget* widget) {
    if (widget != nullptr && FBridge)
        widget->installEventFilter(FBridge.Get());
}

void TControl::DetachWidgetEvents() { FBridge.Reset(); }

TControl* TControl::Controls(int index) const {
    if (index < 0 || index >= ControlCount())
        RaiseListIndexError(index);
    return FControls[static_cast<size_t>(index)];
}

void TControl::SetParent(TControl* parent) {
    if (parent == FParent)
        return;
    if (FParent != nullptr) {
        auto& siblings = FParent->FControls;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
        FParent->AlignControls();
        FParent->ChildBoundsChanged();
    }
    FParent = parent;
    QWidget* widget = Widget();
    if (widget != nullptr)
        widget->setParent(parent != nullptr ? parent->ClientWidget() : nullptr);
    if (parent != nullptr) {
        parent->FControls.push_back(this);
        if (widget != nullptr)
            widget->setVisible(FVisible);
        // Color() may now come from the new parent, so the colour is applied again, and the stored
        // bounds are set on the new parent's widget.
        ParentColorChanged();
        ApplyBounds();
        parent->AlignControls();
        parent->ChildBoundsChanged();
    }
}

void TControl::SetBounds(int left, int top, int width, int height) {
    // Negative sizes become 0. An unchanged rectangle returns early, with no relayout and no
    // notice to the parent.
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (left == FLeft && top == FTop && width == FWidth && height == FHeight)
        return;
    FLeft = left;
    FTop = top;
    FWidth = width;
    FHeight = height;
    ApplyBounds();
    AlignControls();
    NotifyParent();
}

void TControl::ApplyBounds() {
    QWidget* widget = Widget();
    // Window widgets are skipped: stored bounds are applied only to child widgets.
    if (widget == nullptr || widget->isWindow())
        return;
    widget->setGeometry(FLeft, FTop, FWidth, FHeight);
}

void TControl::NotifyParent() {
    if (FParent == nullptr)
        return;
    // Only an aligned child moves its siblings, so only then is the parent's layout redone.
    if (FAlign != alNone)
        FParent->AlignControls();
    FParent->ChildBoundsChanged();
}

void TControl::SetAlign(TAlign align) {
    if (align == FAlign)
        return;
    FAlign = align;
    NotifyParent();
}

void TControl::SetVisible(bool visible) {
    if (visible == FVisible)
        return;
    FVisible = visible;
    // A window is shown and hidden by its form; a child widget follows its parent's showing.
    if (QWidget* widget = Widget(); widget != nullptr && !widget->isWindow())
        widget->setVisible(visible);
    NotifyParent();
}

bool TControl::Showing() const {
    const QWidget* widget = Widget();
    return widget != nullptr && widget->isVisible();
}

TColor TControl::Color() const {
    if (FParentColor && FParent != nullptr)
        return FParent->Color();
    return FColor;
}

void TControl::SetColor(TColor color) {
    FParentColor = false;
    FColor = color;
    ApplyColor();
    for (TControl* child : FControls)
        child->ParentColorChanged();
}

void TControl::ParentColorChanged() {
    if (!FParentColor)
        return;
    ApplyColor();
    for (TControl* child : FControls)
        child->ParentColorChanged();
}

void TControl::ApplyColor() {
    QWidget* widget = Widget();
    if (widget == nullptr)
        return;
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, ToQColor(Color()));
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

void TControl::Invalidate() {
    if (QWidget* widget = Widget())
        widget->update();
}

void TControl::AlignControls() {
    QWidget* client = ClientWidget();
    if (client == nullptr)
        return;
    // The order of the platform: top, bottom, left and right edges, then the rest.
    QRect area = client->rect();
    // Example: in a 100x50 client area with a top child 10 high and a left child 20 wide, the top
    // child gets (0,0,100,10) and the area becomes rows 10 to 49. The left child then gets
    // (0,10,20,40), which leaves 80x40 at (20,10) for an alClient child.
    auto place = [&](TAlign align) {
        for (TControl* child : FControls) {
            // Hidden children take no space, and children with alNone keep their own bounds.
            if (child->FAlign != align || !child->FVisible)
                continue;
            int left = area.left(), top = area.top();
            int width = area.width(), height = area.height();
            switch (align) {
            case alTop:
                height = child->FHeight;
                area.setTop(area.top() + height);
                break;
            case alBottom:
                height = child->FHeight;
                top = area.bottom() + 1 - height;
                area.setBottom(top - 1);
                break;
            case alLeft:
                width = child->FWidth;
                area.setLeft(area.left() + width);
                break;
            case alRight:
                width = child->FWidth;
                left = area.right() + 1 - width;
                area.setRight(left - 1);
                break;
            default: break;
            }
            // The fields are written directly rather than through SetBounds, so placing a child
            // never calls back into this parent's layout; the child then lays out its own aligned
            // children.
            child->FLeft = left;
            child->FTop = top;
            child->FWidth = std::max(width, 0);
            child->FHeight = std::max(height, 0);
            child->ApplyBounds();
            child->AlignControls();
        }
    };
    for (TAlign align : {alTop, alBottom, alLeft, alRight, alClient})
        place(align);
}

bool TControl::WidgetEvent(QObject* watched, QEvent* event) {
    // A resize of the client widget lays out the aligned children again, and a show or hide of the
    // widget reports ShowingChanged. Returning false lets the widget handle the event as usual.
    if (watched == ClientWidget() && event->type() == QEvent::Resize)
        AlignControls();
    if (watched == Widget() && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        ShowingChanged();
    return false;
}
