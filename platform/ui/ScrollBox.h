#pragma once
// TScrollBox: a control whose child controls can extend beyond its area; scroll bars appear
// when they do (automatic scrolling) and reach as far as the children do.
#include "platform/ui/Control.h"

#include <QPointer>
#include <QScrollArea>

enum TScrollBoxBorderStyle { sbsNone, sbsSingle };

class TScrollBox : public TControl {
public:
    TScrollBox();
    ~TScrollBox() override;

    std::string ClassName() const override { return "TScrollBox"; }

    TScrollBoxBorderStyle BorderStyle() const { return FBorderStyle; }
    // sbsSingle: a single sunken border.
    void SetBorderStyle(TScrollBoxBorderStyle style);
    // The size that the scroll bars cover: right and bottom edges of the farthest children.
    int RangeWidth() const { return FRangeWidth; }
    int RangeHeight() const { return FRangeHeight; }

    QScrollArea* ScrollArea() const { return static_cast<QScrollArea*>(Widget()); }
    QWidget* ClientWidget() const override { return FContent.data(); }

protected:
    void ChildBoundsChanged() override;
    void ApplyColor() override;

private:
    QPointer<QWidget> FContent;  // owned by the scroll area
    TScrollBoxBorderStyle FBorderStyle = sbsSingle;
    int FRangeWidth = 0;
    int FRangeHeight = 0;
};
