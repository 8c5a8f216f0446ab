#pragma once
// TBevel: a sunken or raised box or line that groups or separates controls. A lowered line is a
// shadow line with a highlight line below (or to its right); raised swaps the two colours.
#include "platform/ui/Control.h"

#include <string>

class QPainter;

enum TBevelShape { bsBox, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine };
enum TBevelStyle { bsLowered, bsRaised };

class TBevel : public TControl {
public:
    TBevel();
    ~TBevel() override;

    std::string ClassName() const override { return "TBevel"; }

    TBevelShape Shape() const { return FShape; }
    void SetShape(TBevelShape shape);
    TBevelStyle Style() const { return FStyle; }
    void SetStyle(TBevelStyle style);

protected:
    // A bevel has no background of its own: what lies behind shows around its lines.
    void ApplyColor() override;

private:
    void Paint(QPainter& painter);

    TBevelShape FShape = bsBox;
    TBevelStyle FStyle = bsLowered;
};
