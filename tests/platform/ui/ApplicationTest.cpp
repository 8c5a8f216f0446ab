/*
 * Tests how the application object handles errors, the cursor, message boxes and its run loop.
 * RunHandler runs a callback and catches whatever it throws. Each test that creates a
 * TScriptedModalService reads back the boxes that were asked for, and can queue the answers to
 * them. Failures in handlers and menu clicks must appear as one error box, after which work goes
 * on. SetCursor is checked against Qt's single override cursor. The ApplicationZ suite calls Run,
 * which leaves the application terminated for the rest of the program.
 */
#include "platform/core/Exceptions.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "platform/ui/Menus.h"
#include "platform/ui/ScriptedModalService.h"

#include <QCursor>
#include <QGuiApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

namespace {

// One row of the error table. Raise throws, or does nothing, inside a handler. Shown is the exact
// text expected in the one error box, or null when no box may appear at all.
struct TErrorCase {
    const char* Name;
    std::function<void()> Raise;
    const char* Shown;  // null: nothing is shown
};

class StandardErrorDisplay : public ::testing::TestWithParam<TErrorCase> {};

// The second handler has to run, which shows that RunHandler kept the first handler's exception
// from escaping. When a box does appear, it must be an error box with only OK and the
// application's title as its caption.
TEST_P(StandardErrorDisplay, ShowsTheMessageInAnErrorBoxAndGoesOn) {
    TScriptedModalService modal;
    bool nextHandlerRan = false;
    Application->RunHandler(GetParam().Raise);
    Application->RunHandler([&] { nextHandlerRan = true; });
    EXPECT_TRUE(nextHandlerRan);
    const auto boxes = modal.Boxes();
    if (GetParam().Shown == nullptr) {
        EXPECT_TRUE(boxes.empty());
        return;
    }
    // ASSERT rather than EXPECT, because the checks below index boxes[0].
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, GetParam().Shown);
    EXPECT_EQ(boxes[0].Type, mtError);
    EXPECT_EQ(boxes[0].Buttons, TMsgDlgButtons{mbOK});
    EXPECT_EQ(boxes[0].Caption, Application->Title());
}

// Platform exceptions and std::runtime_error show their own message, std::bad_alloc shows "Out of
// memory", and RaiseAbort and a handler that throws nothing show no box. The last lambda names
// each instance after its Name field, for example StandardErrorDisplay.SilentAbort.
INSTANTIATE_TEST_SUITE_P(
    Application, StandardErrorDisplay,
    ::testing::Values(
        TErrorCase{"PlatformError", [] { RaiseInvalidOperation("Canvas does not allow drawing"); },
                   "Canvas does not allow drawing"},
        TErrorCase{"ReadError", [] { RaiseReadError(); }, "Stream read error"},
        TErrorCase{"SilentAbort", [] { RaiseAbort(); }, nullptr},
        TErrorCase{"StandardError", [] { throw std::runtime_error("Plain failure"); },
                   "Plain failure"},
        TErrorCase{"NoMemory", [] { throw std::bad_alloc(); }, "Out of memory"},
        TErrorCase{"NoError", [] {}, nullptr}),
    [](const auto& info) { return info.param.Name; });

// Only the first click throws. Counting two clicks shows that the failure left the menu item
// working, and the single box shows that only the failure was reported.
TEST(Application, MenuClickThatFailsShowsTheErrorAndTheMenuStillWorks) {
    TScriptedModalService modal;
    TComponent owner;
    auto* item = CreateComponent<TMenuItem>(owner, "Load1");
    int clicks = 0;
    item->OnClick = [&](TPersistent*) {
        if (++clicks == 1)
            throw EInvalidGraphic("Bitmap image is not valid");
    };
    item->Action()->trigger();
    item->Action()->trigger();
    EXPECT_EQ(clicks, 2);
    ASSERT_EQ(modal.Boxes().size(), 1u);
    EXPECT_EQ(modal.Boxes()[0].Text, "Bitmap image is not valid");
}

// crDefault means no override cursor, and any other cursor becomes one Qt override. Setting the
// same cursor twice, or switching cursors, must not stack overrides, because a single
// SetCursor(crDefault) has to bring overrideCursor back to null.
TEST(Application, BusyCursorOverridesAllWindowsUntilDefault) {
    ASSERT_EQ(Application->Cursor(), crDefault);
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    Application->SetCursor(crHourGlass);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    Application->SetCursor(crHourGlass);  // setting it again stacks nothing
    Application->SetCursor(crHandPoint);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::PointingHandCursor);
    Application->SetCursor(crDefault);
    EXPECT_EQ(Application->Cursor(), crDefault);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// AnswerBox queues mrNo as the answer to the next box, so MessageDlg returns it. For {mbYes, mbNo}
// the expected default is Yes and the escape button is No, and the caption comes from the type.
// ShowMessage adds an information box with OK only.
TEST(Application, MessageDlgAsksTheServiceWithDefaultAndEscapeButtons) {
    TScriptedModalService modal;
    modal.AnswerBox(mrNo);
    EXPECT_EQ(MessageDlg("Overwrite?", mtWarning, {mbYes, mbNo}), mrNo);
    ShowMessage("Done.");
    const auto boxes = modal.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].Caption, "Warning");
    EXPECT_EQ(boxes[0].Buttons, (TMsgDlgButtons{mbYes, mbNo}));
    EXPECT_EQ(boxes[0].DefaultButton, mbYes);
    EXPECT_EQ(boxes[0].EscapeButton, mbNo);
    EXPECT_EQ(boxes[1].Type, mtInformation);
    EXPECT_EQ(boxes[1].Buttons, TMsgDlgButtons{mbOK});
}

// A form that records its events; freed by the application like any form.
class TRecordingForm : public TForm {
public:
    // OnCreate is set in the constructor, so it is in place before CreateForm fires it. The check
    // below expects exactly one "create" by the time CreateForm returns.
    TRecordingForm() {
        OnCreate = [this](TPersistent*) { Events.push_back("create"); };
    }
    std::vector<std::string> Events;
};

// Runs last in this program: after Run, the application stays terminated.
TEST(ApplicationZ, RunEndsWhenTheMainFormClosesAndOnCreateRanBefore) {
    // Run leaves the application terminated, so a repeated run of this test in the same program
    // cannot start it again.
    if (Application->Terminated())
        GTEST_SKIP() << "the application ran already (a repeated run)";
    TRecordingForm* form = nullptr;
    // CreateForm fills the pointer it is given, and this form is expected to become MainForm.
    Application->CreateForm(form);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(Application->MainForm(), form);
    EXPECT_EQ(form->Events, std::vector<std::string>{"create"});
    bool destroyed = false;
    form->OnDestroy = [&](TPersistent*) { destroyed = true; };
    // The timer is parented to the form's window and fires inside Run's event loop. Closing the
    // main form there is what makes Run return.
    QTimer::singleShot(10, form->Window(), [form] {
        EXPECT_TRUE(form->Window()->isVisible());  // Run showed the main form
        form->Close();
    });
    Application->Run();
    EXPECT_TRUE(Application->Terminated());
    EXPECT_FALSE(form->Window()->isVisible());
    // RemoveComponent hands the form back as a unique_ptr, and reset frees it at once. OnDestroy
    // therefore runs while the captured flag is still alive, and MainForm goes back to null.
    Application->RemoveComponent(form).reset();  // frees it (running OnDestroy) now
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(Application->MainForm(), nullptr);
}

}  // namespace
