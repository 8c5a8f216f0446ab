// TSheetView: zoom steps (also by Ctrl+wheel), fitting, sharp enlarged pixels, the
// checkerboard behind cells not filled yet and behind transparent pixels, and the cell grid.
#include "platform/ui/SheetView.h"

#include <QApplication>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QRgb Red = qRgb(0xFF, 0, 0), Blue = qRgb(0, 0, 0xFF);
const QRgb CheckerWhite = qRgb(0xFF, 0xFF, 0xFF), CheckerGrey = qRgb(0xCC, 0xCC, 0xCC);

// A sheet of two 8 x 8 cells side by side: the left one red, the right one blue, with a
// transparent pixel at (12, 4) when asked.
QImage TwoCells(bool withHole = false) {
    QImage image(16, 8, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            image.setPixel(x, y, x < 8 ? Red : Blue);
    if (withHole)
        image.setPixel(12, 4, qRgba(0, 0, 0, 0));
    return image;
}

class SheetViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        View = std::make_unique<TSheetView>();
        View->Widget()->resize(200, 100);
    }
    void Show(const QImage& sheet) {
        View->SetSheet(sheet.size(), [sheet](const QRect& area) { return sheet.copy(area); },
                       {QRect(0, 0, 8, 8), QRect(8, 0, 8, 8)});
    }
    std::unique_ptr<TSheetView> View;
};

TEST_F(SheetViewTest, ZoomStepsGoFromFitTo8xAndStopAtBothEnds) {
    Show(TwoCells());
    int changes = 0;
    View->OnZoomChanged = [&](TPersistent*) { ++changes; };
    View->SetZoom(szFit);
    const std::vector<std::pair<TSheetZoom, double>> steps{
        {szActual, 1}, {sz2x, 2}, {sz4x, 4}, {sz8x, 8}};
    for (const auto& [zoom, scale] : steps) {
        View->ZoomIn();
        EXPECT_EQ(View->Zoom(), zoom);
        EXPECT_EQ(View->Scale(), scale);
        EXPECT_EQ(View->ScaledSize(), QSize(int(16 * scale), int(8 * scale)));
        EXPECT_EQ(View->Canvas()->size(), View->ScaledSize());
    }
    View->ZoomIn();
    EXPECT_EQ(View->Zoom(), sz8x);
    for (int i = 0; i < 6; ++i)
        View->ZoomOut();
    EXPECT_EQ(View->Zoom(), szFit);
    EXPECT_EQ(changes, 8);
}

TEST_F(SheetViewTest, CtrlWheelZoomsAndAPlainWheelDoesNot) {
    Show(TwoCells());
    View->SetZoom(szActual);
    QWidget* viewport = View->ScrollArea()->viewport();
    auto wheel = [&](int delta, Qt::KeyboardModifiers modifiers) {
        QWheelEvent event(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, delta), Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &event);
    };
    wheel(120, Qt::ControlModifier);
    EXPECT_EQ(View->Zoom(), sz2x);
    wheel(-120, Qt::ControlModifier);
    wheel(-120, Qt::ControlModifier);
    EXPECT_EQ(View->Zoom(), szFit);
    wheel(120, Qt::NoModifier);
    EXPECT_EQ(View->Zoom(), szFit);
}

TEST_F(SheetViewTest, FitShrinksALargeSheetAndEnlargesASmallOneByAWholeFactor) {
    QWidget* viewport = View->ScrollArea()->viewport();
    Show(TwoCells());
    View->SetZoom(szFit);
    const QSize room = viewport->size();
    const double expected = std::min(8, std::min(room.width() / 16, room.height() / 8));
    EXPECT_EQ(View->Scale(), expected);

    const QImage wide(4 * room.width(), 10, QImage::Format_RGB32);
    View->SetSheet(wide.size(), [wide](const QRect& area) { return wide.copy(area); }, {});
    EXPECT_LT(View->Scale(), 1.0);
    EXPECT_LE(View->ScaledSize().width(), room.width());
}

TEST_F(SheetViewTest, EnlargedPixelsAreSharpAndTheGridMarksTheCells) {
    Show(TwoCells());
    View->SetZoom(sz4x);
    const QImage shown = View->RenderImage();
    ASSERT_EQ(shown.size(), QSize(64, 32));
    // Inside the cells: the pixels' own colours, up to the last screen pixel of the cell.
    EXPECT_EQ(shown.pixel(4, 4), Red);
    EXPECT_EQ(shown.pixel(30, 16), Red);
    EXPECT_EQ(shown.pixel(33, 16), Blue);
    // On the cells' edges: the grid's colour, neither red nor blue.
    for (const QPoint edge : {QPoint(31, 16), QPoint(32, 16), QPoint(10, 0)}) {
        EXPECT_NE(shown.pixel(edge), Red) << edge.x() << "," << edge.y();
        EXPECT_NE(shown.pixel(edge), Blue) << edge.x() << "," << edge.y();
    }
}

TEST_F(SheetViewTest, CellsNotFilledAndTransparentPixelsShowTheCheckerboard) {
    Show(TwoCells(true));
    View->SetZoom(szActual);
    View->SetFilledCells(1);
    QImage shown = View->RenderImage();
    EXPECT_EQ(shown.pixel(3, 3), Red);
    // The second cell is not filled: the checkerboard, whatever the sheet holds there.
    EXPECT_TRUE(shown.pixel(12, 3) == CheckerWhite || shown.pixel(12, 3) == CheckerGrey);

    View->SetFilledCells(2);
    shown = View->RenderImage();
    EXPECT_EQ(shown.pixel(11, 3), Blue);
    EXPECT_TRUE(shown.pixel(12, 4) == CheckerWhite || shown.pixel(12, 4) == CheckerGrey);
}

TEST_F(SheetViewTest, ClearShowsNothing) {
    Show(TwoCells());
    View->Clear();
    EXPECT_FALSE(View->HasSheet());
    EXPECT_TRUE(View->Cells().empty());
    EXPECT_EQ(View->FilledCells(), 0);
}

} // namespace
