#pragma once
// TControl: a component with a place on the screen, standing on a Qt widget. A control sits in
// its parent control's client widget at its bounds, or, when aligned, along an edge of the
// parent's client area or filling what the aligned controls leave (alClient). Its colour is
// its parent's until it is given one of its own.
#include "platform/core/Component.h"
#include "platform/graphics/Colors.h"
#include "platform/ui/QtHolder.h"

#include <QWidget>

#include <string>
#include <vector>

class QEvent;
class QObject;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

class TControl : public TComponent {
public:
    // Takes the control off its parent. Controls still placed on this one lose their parent;
    // their widgets go with this one's, as in Qt.
    ~TControl() override;

    std::string ClassName() const override { return "TControl"; }

    TControl* Parent() const { return FParent; }
    // Places the control on parent's client widget (null takes it off).
    void SetParent(TControl* parent);
    int ControlCount() const { return static_cast<int>(FControls.size()); }
    TControl* Controls(int index) const;

    int Left() const { return FLeft; }
    int Top() const { return FTop; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    void SetBounds(int left, int top, int width, int height);
    void SetSize(int width, int height) { SetBounds(FLeft, FTop, width, height); }
    TAlign Align() const { return FAlign; }
    void SetAlign(TAlign align);

    bool Visible() const { return FVisible; }
    void SetVisible(bool visible);
    // True when the control and all its parents up to the window are shown.
    bool Showing() const;

    TColor Color() const;
    void SetColor(TColor color);
    bool ParentColor() const { return FParentColor; }

    void Invalidate();

    // The widget of the control; null once Qt has freed it.
    QWidget* Widget() const { return FWidget.Get(); }
    // The widget that holds the child controls (the widget itself for most controls).
    virtual QWidget* ClientWidget() const { return Widget(); }

protected:
    // The control takes the widget (made without a parent).
    explicit TControl(QWidget* widget);

    // Lays out the aligned child controls in the client area.
    void AlignControls();
    // Called when a child control's bounds or visibility changed.
    virtual void ChildBoundsChanged() {}
    // Called when the control becomes shown or hidden on the screen (Showing changed).
    virtual void ShowingChanged() {}
    // Sees every event of Widget() and ClientWidget() first; true stops it there.
    virtual bool WidgetEvent(QObject* watched, QEvent* event);
    // Applies the colour to the widget; controls that paint themselves use Color() directly.
    virtual void ApplyColor();
    // Passes the events of another widget of the control (its client widget) to WidgetEvent.
    void WatchWidget(QWidget* widget);
    // Stops WidgetEvent calls; a derived destructor calls it before its own members go.
    void DetachWidgetEvents();

private:
    class TEventBridge;
    void AttachBridge();
    void ApplyBounds();
    void ParentColorChanged();
    void NotifyParent();

    TQtHolder<QWidget> FWidget;
    TQtHolder<TEventBridge> FBridge;
    TControl* FParent = nullptr;
    std::vector<TControl*> FControls;
    int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
    TAlign FAlign = alNone;
    bool FVisible = true;
    bool FParentColor = true;
    TColor FColor = clBtnFace;
};

QColor ToQColor(TColor color);
