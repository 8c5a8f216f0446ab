/*
 * Tests of the main window's layout. The fixture puts a File menu, a scroll box aligned to the
 * client area and a status bar with panels of 150, 50 and 50 on a 250×293 client area. The tests
 * check the aligned geometry, the panel rectangles and texts, the scroll range set by a child,
 * inherited colour, and Showing.
 */
#include "platform/core/Exceptions.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "platform/ui/Menus.h"
#include "platform/ui/ScrollBox.h"
#include "platform/ui/StatusBar.h"

#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace {

// A plain control to place in scroll boxes.
class TBox : public TControl {
public:
    TBox() : TControl(new QWidget) {}
};

// The main window's layout: menu, a scroll box filling the client area, a status bar below.
struct TWindowFixture {
    TForm Form;
    TMainMenu* Menu = CreateComponent<TMainMenu>(Form, "MainMenu1");
    TScrollBox* Scroll = CreateComponent<TScrollBox>(Form, "ScrollBox1");
    TStatusBar* Status = CreateComponent<TStatusBar>(Form, "StatusBar1");

    TWindowFixture() {
        auto* file = CreateComponent<TMenuItem>(Form, "File1");
        file->SetCaption("File");
        Menu->Items().Add(file);
        Form.SetMenu(Menu);
        Form.SetClientSize(250, 293);
        Scroll->SetAlign(alClient);
        Scroll->SetParent(&Form);
        // These bounds are only a starting point: the tests expect the status bar to end up along
        // the bottom at the client width.
        Status->SetBounds(0, 0, 100, 19);
        Status->SetParent(&Form);
        for (int width : {150, 50, 50})
            Status->Panels().Add().SetWidth(width);
    }
};

TEST(Form, ClientAreaBelowTheMenuHoldsTheAlignedControls) {
    TWindowFixture fixture;
    EXPECT_EQ(fixture.Form.ClientWidth(), 250);
    EXPECT_EQ(fixture.Form.ClientHeight(), 293);
    // The menu lies outside the client area, which stays 293 high. The status bar sits at 293 - 19
    // = 274, and the scroll box fills the remaining 250×274.
    EXPECT_EQ(fixture.Status->Top(), 293 - 19);
    EXPECT_EQ(fixture.Status->Width(), 250);
    EXPECT_EQ(fixture.Status->Height(), 19);
    EXPECT_EQ(fixture.Scroll->Left(), 0);
    EXPECT_EQ(fixture.Scroll->Top(), 0);
    EXPECT_EQ(fixture.Scroll->Width(), 250);
    EXPECT_EQ(fixture.Scroll->Height(), 274);
}

TEST(Form, StatusPanelsHaveTheirWidthsAndTheLastReachesTheEdge) {
    TWindowFixture fixture;
    TStatusPanels& panels = fixture.Status->Panels();
    ASSERT_EQ(panels.Count(), 3);
    // Panels start at x = 0, 150 and 200. The last panel stretches to the edge: 50 wide at a
    // client width of 250, and 400 - 200 = 200 wide at a width of 400.
    EXPECT_EQ(fixture.Status->PanelRect(0), QRect(0, 0, 150, 19));
    EXPECT_EQ(fixture.Status->PanelRect(1), QRect(150, 0, 50, 19));
    EXPECT_EQ(fixture.Status->PanelRect(2), QRect(200, 0, 50, 19));
    fixture.Form.SetClientSize(400, 293);
    EXPECT_EQ(fixture.Status->PanelRect(2), QRect(200, 0, 200, 19));

    panels[0].SetText("Please wait...");
    panels[1].SetText("12");
    EXPECT_EQ(panels[0].Text(), "Please wait...");
    EXPECT_EQ(panels[1].Text(), "12");
    EXPECT_EQ(panels[2].Text(), "");
    // With three panels, index 3 raises EListError.
    EXPECT_THROW(panels[3], EListError);
}

TEST(Form, ScrollBoxRangeFollowsItsChildren) {
    TWindowFixture fixture;
    auto* box = CreateComponent<TBox>(fixture.Form, "Box");
    box->SetParent(fixture.Scroll);
    box->SetBounds(0, 0, 128, 128);
    // The range follows the child's extent. At 600×40 the child is wider than the 250-wide box but
    // lower than its 274-pixel height, so only the horizontal scroll bar should show once events
    // are processed.
    EXPECT_EQ(fixture.Scroll->RangeWidth(), 128);
    box->SetBounds(0, 0, 600, 40);
    EXPECT_EQ(fixture.Scroll->RangeWidth(), 600);
    EXPECT_EQ(fixture.Scroll->RangeHeight(), 40);
    fixture.Form.Show();
    Application->ProcessMessages();
    EXPECT_TRUE(fixture.Scroll->ScrollArea()->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(fixture.Scroll->ScrollArea()->verticalScrollBar()->isVisible());
    fixture.Form.Close();
}

TEST(Form, ChildControlsTakeTheFormsColourUntilGivenTheirOwn) {
    TWindowFixture fixture;
    EXPECT_EQ(fixture.Form.Color(), clBtnFace);
    EXPECT_EQ(fixture.Scroll->Color(), clBtnFace);
    // The scroll box reports the form's clBtnFace until it gets its own colour, which also turns
    // ParentColor off.
    fixture.Scroll->SetColor(clWhite);
    EXPECT_EQ(fixture.Scroll->Color(), clWhite);
    EXPECT_FALSE(fixture.Scroll->ParentColor());
}

TEST(Form, ShowingFollowsTheWindow) {
    TWindowFixture fixture;
    // Showing is false before the form is shown and again after it is hidden.
    EXPECT_FALSE(fixture.Scroll->Showing());
    fixture.Form.Show();
    EXPECT_TRUE(fixture.Scroll->Showing());
    fixture.Form.Hide();
    EXPECT_FALSE(fixture.Scroll->Showing());
}

}  // namespace
