/*
 * Checks that a shadow label sizes itself to its caption plus the shadow offset, and paints the
 * shadow first and the text over it. A fixture places one label with a bold font and a 3-pixel
 * right-bottom shadow on a yellow form. The tests compare its geometry with the font's metrics and
 * its painted pixels with an image drawn here with QPainter.
 */
#include "platform/ui/ShadowLabel.h"
#include "platform/ui/DialogTestSupport.h"

#include <QFontMetrics>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

struct TShadowFixture {
    TForm Form;
    TShadowLabel* Label = CreateComponent<TShadowLabel>(Form, "ProductName2");

    TShadowFixture() {
        Form.SetClientSize(342, 271);
        Form.SetColor(clYellow);
        TFont font;
        font.Name = "Courier New";
        font.Height = -29;
        font.Color = clBlue;
        font.Style = fsBold;
        Label->SetFont(font);
        // The first test expects the caption's size plus 3 here, not 172 x 33; only the left and
        // top are kept as given.
        Label->SetBounds(84, 58, 172, 33);
        Label->SetShadowSize(3);
        Label->SetShadowPos(spRightBottom);
        Label->SetCaption("Velcor");
        Label->SetParent(&Form);
    }
};

TEST(ShadowLabel, DefaultsAndSizeWithRoomForTheShadow) {
    TShadowFixture fixture;
    TShadowLabel fresh;
    EXPECT_EQ(fresh.ShadowColor(), clBtnHighlight);
    EXPECT_TRUE(fresh.Transparent());
    const QFontMetrics metrics(fixture.Label->EffectiveFont());
    EXPECT_EQ(fixture.Label->Left(), 84);
    EXPECT_EQ(fixture.Label->Top(), 58);
    // With the shadow size 3, the width is the caption's advance in the label's font plus 3, and
    // the height is one line's height plus 3.
    EXPECT_EQ(fixture.Label->Width(), metrics.horizontalAdvance("Velcor") + 3);
    EXPECT_EQ(fixture.Label->Height(), metrics.height() + 3);
}

// The text in the shadow colour three pixels right and down, the text in the font colour at
// its place over it, and nothing else: the form's colour shows everywhere else.
TEST(ShadowLabel, ShadowThenTextOverTheFormsColour) {
    TShadowFixture fixture;
    fixture.Label->SetShadowColor(clRed);
    const QImage screen = ClientPixels(fixture.Form);
    const QRect bounds(fixture.Label->Left(), fixture.Label->Top(), fixture.Label->Width(),
                       fixture.Label->Height());

    QImage expected(bounds.size(), screen.format());
    expected.fill(QColor(Qt::yellow));
    {
        QPainter painter(&expected);
        painter.setFont(fixture.Label->EffectiveFont());
        // The text rectangle is the label less the shadow size. Moved by (3, 3), the shadow's
        // rectangle ends at the label's right and bottom edges.
        const QRect text(0, 0, bounds.width() - 3, bounds.height() - 3);
        const int flags = Qt::AlignTop | Qt::AlignLeft | Qt::TextSingleLine;
        painter.setPen(QColor(Qt::red));
        painter.drawText(text.translated(3, 3), flags, "Velcor");
        painter.setPen(QColor(Qt::blue));
        painter.drawText(text, flags, "Velcor");
    }
    // Exact equality needs the label to draw with the same font, flags and order as here: red
    // first, then blue over it.
    EXPECT_EQ(screen.copy(bounds), expected);

    // And in plain terms: both colours show, and the shadow is the text moved by (3, 3).
    int red = 0, blue = 0, shifted = 0;
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x) {
            const TColor color = ColorAt(screen, bounds.left() + x, bounds.top() + y);
            red += color == clRed;
            blue += color == clBlue;
            // A red pixel counts as shifted when the pixel 3 up and 3 left of it is not the form's
            // yellow.
            if (color == clRed && x >= 3 && y >= 3)
                shifted += ColorAt(screen, bounds.left() + x - 3, bounds.top() + y - 3) != clYellow;
        }
    EXPECT_GT(red, 20);
    EXPECT_GT(blue, 20);
    // Red pixels in the first three rows or columns are never counted as shifted. Equality
    // therefore also means there is no red there, and every red pixel has text or shadow at its
    // (-3, -3) place.
    EXPECT_EQ(shifted, red);
    fixture.Form.Close();
}

}  // namespace
