#pragma once
// TStatusBar: a bar of text panels, usually along the bottom edge of a form. Each panel has a
// width; the last panel reaches to the bar's right edge.
#include "platform/ui/Control.h"
#include "platform/ui/PaintedWidget.h"

#include <string>
#include <vector>

class TStatusBar;

class TStatusPanel {
public:
    const std::string& Text() const { return FText; }
    void SetText(const std::string& text);
    int Width() const { return FWidth; }
    void SetWidth(int width);

private:
    friend class TStatusPanels;
    explicit TStatusPanel(TStatusBar& bar) : FBar(&bar) {}
    TStatusBar* FBar;
    std::string FText;
    int FWidth = 50;
};

class TStatusPanels {
public:
    TStatusPanel& Add();
    int Count() const { return static_cast<int>(FPanels.size()); }
    // The panel at index; an index outside the list raises the list's index error.
    TStatusPanel& operator[](int index);
    const TStatusPanel& operator[](int index) const;

private:
    friend class TStatusBar;
    explicit TStatusPanels(TStatusBar& bar) : FBar(bar) {}
    TStatusBar& FBar;
    std::vector<TStatusPanel> FPanels;
};

class TStatusBar : public TControl {
public:
    TStatusBar();
    ~TStatusBar() override;

    std::string ClassName() const override { return "TStatusBar"; }

    TStatusPanels& Panels() { return FPanels; }
    const TStatusPanels& Panels() const { return FPanels; }
    // The rectangle of a panel in the bar (the last one reaches to the right edge).
    QRect PanelRect(int index) const;

private:
    friend class TStatusPanel;
    friend class TStatusPanels;
    void Paint(QPainter& painter);

    TStatusPanels FPanels;
};
