/*
 * Tests TLabel. It covers auto-sizing to the text's font metrics while keeping the anchored
 * corner, following the parent form's font, fixed bounds without AutoSize, and clicks whose
 * exceptions are shown as message boxes. It also covers the hand cursor, the text and background
 * colours, and converting TFont to QFont. Most tests use a fixture label at (82, 43) on a form
 * with a small font.
 */
#include "platform/core/Exceptions.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScriptedModalService.h"
#include "platform/ui/DialogTestSupport.h"

#include <QFontMetrics>

#include <gtest/gtest.h>

namespace {

// A negative height is a pixel size: the font test shows -29 becoming pixelSize 29.
TFont Font(const char* name, int height, TColor color = clBlack, TFontStyles style = 0) {
    TFont font;
    font.Name = name;
    font.Height = height;
    font.Color = color;
    font.Style = style;
    return font;
}

struct TLabelFixture {
    TForm Form;
    // Members are initialised in declaration order, so Form exists before the label is created
    // with it as owner.
    TLabel* Label = CreateComponent<TLabel>(Form, "Label1");

    TLabelFixture() {
        Form.SetClientSize(342, 271);
        Form.SetFont("MS Sans Serif", -11);
        Label->SetBounds(82, 43, 10, 10);
        Label->SetParent(&Form);
    }
};

// The expected size is measured with the same font through QFontMetrics, so the label must use
// exactly these metrics.
TEST(Label, AutoSizeTakesTheTextsSizeAndKeepsTheTopLeftCorner) {
    TLabelFixture fixture;
    const TFont font = Font("MS Sans Serif", -13);
    fixture.Label->SetFont(font);
    const QFontMetrics metrics(font.ToQFont());
    for (const char* caption : {"Velcor Software", "A much longer line of text", "x"}) {
        fixture.Label->SetCaption(caption);
        EXPECT_EQ(fixture.Label->Left(), 82) << caption;
        EXPECT_EQ(fixture.Label->Top(), 43) << caption;
        EXPECT_EQ(fixture.Label->Width(), metrics.horizontalAdvance(caption)) << caption;
        EXPECT_EQ(fixture.Label->Height(), metrics.height()) << caption;
    }
}

// The right edge, 323 + 6 = 329, must stay in place for every caption, including the empty one.
TEST(Label, RightAlignedLabelKeepsItsRightEdgeAsTheTextGrows) {
    TLabelFixture fixture;
    TLabel* label = fixture.Label;
    label->SetAlignment(taRightJustify);
    label->SetBounds(323, 224, 6, 13);
    for (const char* caption : {"0", "262,144 KB", "4,194,303 KB", "16,318,412 KB", ""}) {
        label->SetCaption(caption);
        EXPECT_EQ(label->Left() + label->Width(), 329) << caption;
        EXPECT_EQ(label->Top(), 224) << caption;
    }
}

TEST(Label, WithoutAFontOfItsOwnTheLabelFollowsTheFormsFont) {
    TLabelFixture fixture;
    fixture.Label->SetCaption("Memory Available to Windows:");
    const int smallHeight = fixture.Label->Height();
    const int smallWidth = fixture.Label->Width();
    // Until the form's font changes, the label's height matches the form's font.
    EXPECT_EQ(smallHeight, QFontMetrics(MakeQFont("MS Sans Serif", -11)).height());
    fixture.Form.SetFont("MS Sans Serif", -20);
    EXPECT_GT(fixture.Label->Height(), smallHeight);
    EXPECT_GT(fixture.Label->Width(), smallWidth);
    EXPECT_EQ(fixture.Label->Left(), 82);
}

TEST(Label, WithoutAutoSizeTheBoundsStay) {
    TLabelFixture fixture;
    fixture.Label->SetAutoSize(false);
    fixture.Label->SetBounds(10, 20, 30, 40);
    fixture.Label->SetCaption("A caption far wider than thirty pixels");
    EXPECT_EQ(fixture.Label->Width(), 30);
    EXPECT_EQ(fixture.Label->Height(), 40);
}

// The second click throws. The message must reach a message box, and the handler must have run
// exactly twice.
TEST(Label, ClickRunsOnClickAndAFailureGoesToTheErrorDisplay) {
    TScriptedModalService modal;
    TLabelFixture fixture;
    fixture.Label->SetCaption("https://velcor.example.org");
    int clicks = 0;
    fixture.Label->OnClick = [&](TPersistent* sender) {
        EXPECT_EQ(sender, fixture.Label);
        if (++clicks == 2)
            RaiseInvalidOperation("No browser");
    };
    fixture.Form.Show();
    QWidget* widget = fixture.Label->Widget();
    // (2, 2) lies inside the label.
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(modal.Boxes().empty());
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(clicks, 2);
    ASSERT_EQ(modal.Boxes().size(), 1u);
    EXPECT_EQ(modal.Boxes()[0].Text, "No browser");
    // A press that is released outside the label, or another button, is no click.
    QTest::mousePress(widget, Qt::LeftButton, {}, QPoint(2, 2));
    // Releasing past the right edge ends the press outside the widget.
    QTest::mouseRelease(widget, Qt::LeftButton, {}, QPoint(widget->width() + 5, 2));
    QTest::mouseClick(widget, Qt::RightButton, {}, QPoint(2, 2));
    EXPECT_EQ(clicks, 2);
    fixture.Form.Close();
}

TEST(Label, HandPointCursor) {
    TLabelFixture fixture;
    fixture.Label->SetCursor(crHandPoint);
    EXPECT_EQ(fixture.Label->Widget()->cursor().shape(), Qt::PointingHandCursor);
    fixture.Label->SetCursor(crDefault);
    // crDefault must remove the widget's own cursor rather than set an arrow, so WA_SetCursor is
    // cleared.
    EXPECT_FALSE(fixture.Label->Widget()->testAttribute(Qt::WA_SetCursor));
}

// Counts navy pixels against pixels that are neither navy nor yellow, the latter coming from
// smoothing. Bold text at 20 pixels must give more than 20 navy pixels, and fewer than twice as
// many smoothed ones.
TEST(Label, TextIsWrittenInTheFontColourOnTheParentsColour) {
    TLabelFixture fixture;
    fixture.Form.SetColor(clYellow);
    fixture.Label->SetFont(Font("MS Sans Serif", -20, clNavy, fsBold));
    fixture.Label->SetCaption("MMMM");
    const QImage pixels = ClientPixels(fixture.Form);
    int navy = 0, other = 0;
    for (int y = fixture.Label->Top(); y < fixture.Label->Top() + fixture.Label->Height(); ++y)
        for (int x = fixture.Label->Left(); x < fixture.Label->Left() + fixture.Label->Width(); ++x) {
            const TColor color = ColorAt(pixels, x, y);
            if (color == clNavy)
                ++navy;
            else if (color != clYellow)
                ++other;  // the letters' smoothed edges
        }
    EXPECT_GT(navy, 20);
    EXPECT_LT(other, navy * 2);
    // The top-right pixel of the label must be the parent's colour, so the label paints no
    // background of its own.
    EXPECT_EQ(ColorAt(pixels, fixture.Label->Left() + fixture.Label->Width() - 1,
                      fixture.Label->Top()),
              clYellow);
    fixture.Form.Close();
}

// Converting a font turns the negative height into a pixel size and maps bold and underline.
TEST(Font, CharacterHeightAndStyles) {
    const QFont font = Font("Courier New", -29, clBlack, fsBold | fsUnderline).ToQFont();
    EXPECT_EQ(font.pixelSize(), 29);
    EXPECT_TRUE(font.bold());
    EXPECT_TRUE(font.underline());
    EXPECT_FALSE(font.italic());
    EXPECT_EQ(font.families().value(0), "Courier New");
    // Look-alikes of about the same width stand behind the classic face.
    EXPECT_GT(font.families().size(), 1);
    // A face with no known substitutes keeps its single family.
    EXPECT_EQ(MakeQFont("Some Face", 12).families(), QStringList{"Some Face"});
}

}  // namespace
