// About > About: the about box opens modally over the window, closes with its OK button and is
// gone afterwards; the capture goes on while it is open.
#include "VelcorTestSupport.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <functional>

namespace velcortest {
namespace {

// Runs action on the modal box once it is open, then presses its OK button.
void WhileAboutBoxIsOpen(QPointer<QWidget>& shown, std::function<void()> action = {}) {
    QTimer::singleShot(0, [&shown, action = std::move(action)] {
        shown = QApplication::activeModalWidget();
        if (shown == nullptr)
            return;
        if (action)
            action();
        if (auto* ok = shown->findChild<QPushButton*>())
            ok->click();
    });
}

TEST_F(VelcorWindow, AboutCommandShowsTheAboutBoxModallyAndFreesIt) {
    for (int opening = 0; opening < 2; ++opening) {
        QPointer<QWidget> shown;
        QString title;
        WhileAboutBoxIsOpen(shown, [&] { title = shown->windowTitle(); });
        Choose(Form->About1);
        EXPECT_EQ(title, "About");
        EXPECT_TRUE(shown.isNull());
        EXPECT_TRUE(Form->Window()->isVisible());
    }
    EXPECT_TRUE(Modal->Boxes().empty());
}

TEST_F(VelcorWindow, CaptureGoesOnWhileTheAboutBoxIsOpen) {
    Load(PutGIF("walk.gif", FramesGIF(3, 2, 2)));
    bool endedWhileOpen = false;
    QPointer<QWidget> shown;
    WhileAboutBoxIsOpen(shown, [&] { endedWhileOpen = WaitForCaptureEnd(); });
    Choose(Form->About1);
    EXPECT_TRUE(endedWhileOpen);
    EXPECT_TRUE(StripHoldsFrames(Form->Strip(), 3, 2, 2));
    EXPECT_TRUE(Form->Save1->Enabled());
}

}  // namespace
}  // namespace velcortest
