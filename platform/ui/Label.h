#pragma once
// TLabel: a line of text on a form. With AutoSize (on by default) the label takes the size of
// its text whenever the text or the font changes: it keeps its top-left corner, or its top and
// right edge when right-aligned. A click on it calls OnClick through the application's error
// display.
#include "platform/graphics/Graphic.h"
#include "platform/ui/Application.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"

#include <QFont>

#include <optional>
#include <string>

class QPainter;
class QRect;

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

class TLabel : public TControl {
public:
    TLabel();
    ~TLabel() override;

    std::string ClassName() const override { return "TLabel"; }

    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& caption);
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool autoSize);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment alignment);
    // The label's own font; none means the parent's font (ParentFont).
    const std::optional<TFont>& Font() const { return FFont; }
    void SetFont(const TFont& font);
    // Without a background the parent shows through around the letters.
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool transparent);
    TCursor Cursor() const { return FCursor; }
    void SetCursor(TCursor cursor);

    // The font the text is written in: the label's own, else its parent's.
    QFont EffectiveFont() const;
    // The colour of the letters.
    TColor FontColor() const;

    // What clicking the label does: OnClick through the application's error display.
    virtual void Click();
    TNotifyEvent OnClick;

protected:
    // Sizes the label to its text, as AutoSize asks.
    void AdjustBounds();
    // The size the text needs; a label with a shadow adds the shadow's room.
    virtual QSize TextExtent() const;
    // Writes the text into the area (the whole label).
    virtual void PaintText(QPainter& painter, const QRect& area);
    // The alignment flags for drawing the text in the label.
    int TextFlags() const;

    bool WidgetEvent(QObject* watched, QEvent* event) override;
    void ApplyColor() override;

private:
    void Paint(QPainter& painter);

    std::string FCaption;
    bool FAutoSize = true;
    TAlignment FAlignment = taLeftJustify;
    std::optional<TFont> FFont;
    bool FTransparent = false;
    TCursor FCursor = crDefault;
    bool FPressed = false;
};
