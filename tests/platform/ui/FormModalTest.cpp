/*
 * Tests of ShowModal. While it runs, the form's window is the active modal widget, and it returns
 * when a modal result is set or the form is closed. Afterwards the window is hidden and set back
 * to NonModal. A form can be shown modally again, a visible form cannot be, and OnCreate runs only
 * once.
 */
#include "platform/core/Exceptions.h"
#include "platform/ui/Application.h"
#include "platform/ui/DialogTestSupport.h"

#include <QPointer>

#include <gtest/gtest.h>

namespace {

// A second form is shown non-modally so that there is another window for the modal form to block.
TEST(FormModal, TheModalFormBlocksTheOthersUntilItsResultIsSet) {
    TForm other;
    other.Show();
    TForm form;
    form.SetClientSize(200, 100);
    QWidget* modalWhileOpen = nullptr;
    WhenModal([&](QWidget& window) {
        modalWhileOpen = QApplication::activeModalWidget();
        EXPECT_EQ(&window, form.Window());
        form.SetModalResult(mrYes);
    });
    EXPECT_EQ(form.ShowModal(), mrYes);
    EXPECT_EQ(modalWhileOpen, form.Window());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_FALSE(form.Window()->isVisible());
    EXPECT_EQ(form.Window()->windowModality(), Qt::NonModal);
    other.Close();
}

// Both the window's own close and the form's Close end the showing with mrCancel.
TEST(FormModal, CloseAndTheCloseBoxGiveCancel) {
    TForm form;
    WhenModal([&](QWidget& window) { window.close(); });
    EXPECT_EQ(form.ShowModal(), mrCancel);
    WhenModal([&](QWidget&) { form.Close(); });
    EXPECT_EQ(form.ShowModal(), mrCancel);
}

TEST(FormModal, AFormCanBeShownModallyAgain) {
    TForm form;
    WhenModal([&](QWidget&) { form.SetModalResult(mrOk); });
    EXPECT_EQ(form.ShowModal(), mrOk);
    WhenModal([&](QWidget&) {
        // The result from the first showing has been reset to mrNone by the start of the second.
        EXPECT_EQ(form.ModalResult(), mrNone);
        form.SetModalResult(mrNo);
    });
    EXPECT_EQ(form.ShowModal(), mrNo);
}

TEST(FormModal, AVisibleFormCannotBeShownModally) {
    TForm form;
    form.Show();
    // The refused call raises EInvalidOperation and leaves the window's modality unchanged.
    EXPECT_THROW(form.ShowModal(), EInvalidOperation);
    EXPECT_EQ(form.Window()->windowModality(), Qt::NonModal);
    form.Close();
}

TEST(FormModal, OnCreateRunsOnce) {
    struct TCountingForm : TForm {
        int Created = 0;
        TCountingForm() {
            OnCreate = [this](TPersistent*) { ++Created; };
            DoCreate();
        }
    };
    TCountingForm form;
    // DoCreate already ran in the constructor, so this second call must not fire OnCreate again.
    form.DoCreate();
    EXPECT_EQ(form.Created, 1);
}

}  // namespace
