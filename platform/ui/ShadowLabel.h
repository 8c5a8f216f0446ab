#pragma once
// TShadowLabel: a label whose text casts a shadow. The text is written twice: first in the
// shadow colour, moved ShadowSize pixels towards ShadowPos, then in the font colour at its own
// place. The background is transparent, so the shadow lies on whatever is behind the label.
// With AutoSize the label also makes room for the shadow.
#include "platform/ui/Label.h"

enum TShadowPosition { spLeftTop, spLeftBottom, spRightBottom, spRightTop };

class TShadowLabel : public TLabel {
public:
    TShadowLabel();

    std::string ClassName() const override { return "TShadowLabel"; }

    TColor ShadowColor() const { return FShadowColor; }
    void SetShadowColor(TColor color);
    int ShadowSize() const { return FShadowSize; }
    void SetShadowSize(int size);
    TShadowPosition ShadowPos() const { return FShadowPos; }
    void SetShadowPos(TShadowPosition position);

    // Where the text and its shadow start inside the label: the shadow's side leaves room for
    // the shadow, so that neither is cut off.
    QPoint TextOffset() const;
    QPoint ShadowOffset() const;

protected:
    QSize TextExtent() const override;
    void PaintText(QPainter& painter, const QRect& area) override;

private:
    TColor FShadowColor = clBtnHighlight;
    int FShadowSize = 1;
    TShadowPosition FShadowPos = spLeftTop;
};
