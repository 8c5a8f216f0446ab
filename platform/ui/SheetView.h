#pragma once
// TSheetView: a sprite sheet in a scroll area. The sheet is cut into cells; cells not filled
// yet show a checkerboard, as do transparent pixels, and a thin grid marks the cells. The
// view zooms to fit its area or by a whole factor (1:1, 2x, 4x, 8x; Ctrl+wheel steps through
// them); enlarged pixels stay sharp squares.
//
// The view never copies the whole sheet: it asks its source for the pixels of the part that
// it paints, so a sheet of hundreds of megabytes costs no second copy.
#include "platform/graphics/Graphic.h"
#include "platform/ui/Control.h"

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QScrollArea>
#include <QSize>

#include <functional>
#include <vector>

class QPainter;
class TPaintedWidget;

// The zoom steps, smallest first; Ctrl+wheel moves one step.
enum TSheetZoom { szFit, szActual, sz2x, sz4x, sz8x };

class TSheetView : public TControl {
  public:
    // The pixels of an area of the sheet (in sheet pixels), as an image of the area's size.
    using TRegionSource = std::function<QImage(const QRect& area)>;

    TSheetView();
    ~TSheetView() override;

    std::string ClassName() const override { return "TSheetView"; }

    // Shows a sheet of the given size whose pixels come from source; cells are the cells'
    // rectangles in sheet pixels, in frame order. All cells count as filled.
    void SetSheet(QSize size, TRegionSource source, std::vector<QRect> cells);
    // Shows nothing.
    void Clear();
    bool HasSheet() const { return !FSize.isEmpty(); }
    QSize SheetSize() const { return FSize; }
    const std::vector<QRect>& Cells() const { return FCells; }

    // Cells from count on show the checkerboard only.
    void SetFilledCells(int count);
    int FilledCells() const { return FFilledCells; }
    // Repaints a cell whose pixels changed.
    void CellChanged(int index);

    TSheetZoom Zoom() const { return FZoom; }
    void SetZoom(TSheetZoom zoom);
    void ZoomIn();
    void ZoomOut();
    // Screen pixels per sheet pixel at the current zoom. Fit shrinks a large sheet to the
    // visible area, and enlarges a small one by the largest whole factor up to 8.
    double Scale() const;
    // The size the sheet takes on the screen at the current zoom.
    QSize ScaledSize() const;

    // What the view paints for the whole sheet at the current zoom (for checks and previews).
    QImage RenderImage();

    TNotifyEvent OnZoomChanged;

    QScrollArea* ScrollArea() const { return static_cast<QScrollArea*>(Widget()); }
    QWidget* Canvas() const;

  protected:
    bool WidgetEvent(QObject* watched, QEvent* event) override;

  private:
    void Paint(QPainter& painter, const QRect& area);
    void UpdateCanvasSize();
    QRect ScreenRect(const QRect& sheetRect) const;

    QPointer<TPaintedWidget> FCanvas; // owned by the scroll area
    QSize FSize;
    TRegionSource FSource;
    std::vector<QRect> FCells;
    int FFilledCells = 0;
    TSheetZoom FZoom = szFit;
};
