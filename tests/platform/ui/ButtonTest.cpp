/*
 * Tests of push buttons inside a modal dialog. The fixture builds a 342×271 dialog whose OK button
 * has the modal result mrOk and counts its clicks. Each test schedules an action with WhenModal,
 * which runs inside ShowModal's loop: a mouse click, a key press or a direct Click. It then checks
 * the returned result and the click count. Default and Cancel decide which of Return, Enter and
 * Escape press the button.
 */
#include "platform/core/Exceptions.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScriptedModalService.h"
#include "platform/ui/DialogTestSupport.h"

#include <gtest/gtest.h>

namespace {

// A dialog with an OK button at its designed place: default and cancel button, result mrOk.
struct TDialogFixture {
    // Form is declared first, so it exists when the next member's initializer creates the button
    // owned by it, because members are initialized in declaration order.
    TForm Form;
    TButton* OKButton = CreateComponent<TButton>(Form, "OKButton");
    int Clicks = 0;

    TDialogFixture() {
        Form.SetCaption("About");
        Form.SetBorderStyle(bsDialog);
        Form.SetClientSize(342, 271);
        OKButton->SetBounds(256, 239, 75, 25);
        OKButton->SetCaption("OK");
        OKButton->SetModalResult(mrOk);
        OKButton->OnClick = [this](TPersistent*) { ++Clicks; };
        OKButton->SetParent(&Form);
    }
};

TEST(Button, ClickingTheButtonEndsTheModalShowingWithItsResult) {
    TDialogFixture fixture;
    EXPECT_EQ(fixture.OKButton->PushButton()->text(), "OK");
    // The click happens inside the modal loop. ShowModal returns the button's ModalResult and the
    // window is hidden afterwards.
    WhenModal([&](QWidget&) { QTest::mouseClick(fixture.OKButton->PushButton(), Qt::LeftButton); });
    EXPECT_EQ(fixture.Form.ShowModal(), mrOk);
    EXPECT_EQ(fixture.Clicks, 1);
    EXPECT_FALSE(fixture.Form.Window()->isVisible());
}

// Default and Cancel are set on the OK button and Key is pressed. Presses says whether the key
// should click it (mrOk, one click) rather than leave the form to be closed (mrCancel, no click).
struct TKeyCase {
    const char* Name;
    bool Default, Cancel;
    Qt::Key Key;
    bool Presses;
};

class ButtonKeys : public ::testing::TestWithParam<TKeyCase> {};

TEST_P(ButtonKeys, EnterPressesTheDefaultButtonEscTheCancelButton) {
    const TKeyCase& c = GetParam();
    TDialogFixture fixture;
    fixture.OKButton->SetDefault(c.Default);
    fixture.OKButton->SetCancel(c.Cancel);
    WhenModal([&](QWidget& window) {
        // Keys go to the window, wherever the focus is.
        fixture.Form.ClientWidget()->setFocus();
        QTest::keyClick(&window, c.Key);
        QApplication::processEvents();
        // If the key did nothing, the form is still open. Closing it yields mrCancel, which is
        // what the non-pressing cases expect.
        if (fixture.Form.Window()->isVisible())
            fixture.Form.Close();
    });
    EXPECT_EQ(fixture.Form.ShowModal(), c.Presses ? mrOk : mrCancel);
    EXPECT_EQ(fixture.Clicks, c.Presses ? 1 : 0);
}

// A button that is both default and cancel answers both keys. A default-only button ignores
// Escape, and a cancel-only button ignores Return. Key_Enter is the keypad key.
INSTANTIATE_TEST_SUITE_P(
    Button, ButtonKeys,
    ::testing::Values(TKeyCase{"EnterDefault", true, false, Qt::Key_Return, true},
                      TKeyCase{"KeypadEnterDefault", true, false, Qt::Key_Enter, true},
                      TKeyCase{"EscCancel", false, true, Qt::Key_Escape, true},
                      TKeyCase{"EnterDefaultAndCancel", true, true, Qt::Key_Return, true},
                      TKeyCase{"EscDefaultAndCancel", true, true, Qt::Key_Escape, true},
                      TKeyCase{"EscNotCancel", true, false, Qt::Key_Escape, false},
                      TKeyCase{"EnterNotDefault", false, true, Qt::Key_Return, false}),
    [](const auto& info) { return std::string(info.param.Name); });

// Both keys are pressed on a disabled button that is default and cancel. No click is counted, and
// only the explicit Close ends the showing, with mrCancel.
TEST(Button, DisabledButtonIgnoresItsKeys) {
    TDialogFixture fixture;
    fixture.OKButton->SetDefault(true);
    fixture.OKButton->SetCancel(true);
    fixture.OKButton->SetEnabled(false);
    WhenModal([&](QWidget& window) {
        QTest::keyClick(&window, Qt::Key_Return);
        QTest::keyClick(&window, Qt::Key_Escape);
        QApplication::processEvents();
        fixture.Form.Close();
    });
    EXPECT_EQ(fixture.Form.ShowModal(), mrCancel);
    EXPECT_EQ(fixture.Clicks, 0);
}

// The form learns the result before OnClick runs: a failing OnClick is shown and the form
// still closes.
TEST(Button, FailingOnClickIsShownAndTheFormStillCloses) {
    TScriptedModalService modal;
    TDialogFixture fixture;
    fixture.OKButton->OnClick = [](TPersistent*) { RaiseInvalidOperation("Click failed"); };
    // Click() is called directly. The exception from OnClick becomes one box, while ShowModal
    // still returns mrOk.
    WhenModal([&](QWidget&) { fixture.OKButton->Click(); });
    EXPECT_EQ(fixture.Form.ShowModal(), mrOk);
    ASSERT_EQ(modal.Boxes().size(), 1u);
    EXPECT_EQ(modal.Boxes()[0].Text, "Click failed");
}

// With mrNone the click still runs OnClick, but the form stays visible with ModalResult mrNone.
// The test's own Close then gives mrCancel.
TEST(Button, ButtonWithoutModalResultLeavesTheFormOpen) {
    TDialogFixture fixture;
    fixture.OKButton->SetModalResult(mrNone);
    bool stillOpen = false;
    WhenModal([&](QWidget&) {
        QTest::mouseClick(fixture.OKButton->PushButton(), Qt::LeftButton);
        QApplication::processEvents();
        stillOpen = fixture.Form.Window()->isVisible() && fixture.Form.ModalResult() == mrNone;
        fixture.Form.Close();
    });
    EXPECT_EQ(fixture.Form.ShowModal(), mrCancel);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(fixture.Clicks, 1);
}

}  // namespace
