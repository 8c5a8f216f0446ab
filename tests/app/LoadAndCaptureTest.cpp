// File > Load and the capture that follows it: the window's state while the animation fills
// the strip, pictures of one, two and many frames, pictures that cannot be captured, and
// commands that run while a capture is under way.
#include "VelcorTestSupport.h"

#include "gif/GIFMessages.h"
#include "platform/ui/PictureDialogs.h"
#include "platform/ui/ScrollBox.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace velcortest {
namespace {

TEST_F(VelcorWindow, StartsEmptyWithItsDesignedLayoutAndMenu) {
    EXPECT_EQ(Form->Caption(), "Convert Velcor");
    EXPECT_EQ(Form->ClientWidth(), 250);
    EXPECT_EQ(Form->ClientHeight(), 293);
    EXPECT_EQ(Form->ScrollBox1->Width(), 250);
    EXPECT_EQ(Form->ScrollBox1->Height(), 274);
    EXPECT_EQ(Form->StatusBar1->Top(), 274);
    EXPECT_EQ(Form->StatusBar1->Height(), 19);
    ASSERT_EQ(Form->StatusBar1->Panels().Count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Form->StatusBar1->Panels()[i].Width(), (std::vector<int>{150, 50, 50})[i]);
    EXPECT_EQ(Form->GIFAnimator1->Parent(), Form->ScrollBox1);
    EXPECT_EQ(Form->GIFAnimator1->Left(), 0);
    EXPECT_EQ(Form->GIFAnimator1->Top(), 0);
    EXPECT_TRUE(Form->GIFAnimator1->AutoSize());
    EXPECT_TRUE(Form->GIFAnimator1->Loop());
    EXPECT_TRUE(Form->GIFAnimator1->Transparent());
    EXPECT_FALSE(Form->GIFAnimator1->Animate());

    // The designed commands, in their order; the sheet tool's commands lie between them.
    struct TItem {
        TMenuItem* Item;
        std::string Caption;
        bool Enabled;
    };
    const std::vector<TItem> file{{Form->Load1, "Load", true},
                                  {Form->Save1, "Save as...", false},
                                  {Form->N2, "-", true},
                                  {Form->N1, "-", true},
                                  {Form->Exit1, "Exit", true}};
    TMenuItem& bar = Form->MainMenu1->Items();
    ASSERT_GE(bar.Count(), 2);
    EXPECT_EQ(StripHotKey(bar.Items(0)->Caption()), "File");
    EXPECT_EQ(StripHotKey(bar.Items(bar.Count() - 1)->Caption()), "About");
    int position = 0;
    for (const TItem& expected : file) {
        while (position < Form->File1->Count() && Form->File1->Items(position) != expected.Item)
            ++position;
        ASSERT_LT(position, Form->File1->Count()) << expected.Caption << " missing or out of order";
        EXPECT_EQ(StripHotKey(expected.Item->Caption()), expected.Caption);
        EXPECT_EQ(expected.Item->Enabled(), expected.Enabled);
    }
    EXPECT_EQ(Form->File1->Items(Form->File1->Count() - 1), Form->Exit1);
    // The two lines in a row show as one.
    EXPECT_NE(Form->N2->Action()->isVisible(), Form->N1->Action()->isVisible());
    EXPECT_EQ(Form->Exit1->ShortCut(), 32856);  // Alt+X
    ASSERT_EQ(Form->About->Count(), 1);
    EXPECT_EQ(StripHotKey(Form->About1->Caption()), "About");
    EXPECT_TRUE(Form->About1->Enabled());
    EXPECT_EQ(Form->Strip().Width(), 0);
    EXPECT_EQ(Form->CaptureIndex(), 0);
}

TEST_F(VelcorWindow, LoadOfManyFramesCapturesEveryFrameIntoItsCell) {
    constexpr int Count = 4, Width = 3, Height = 2;
    const std::string fileName = PutGIF("walk.gif", FramesGIF(Count, Width, Height));
    Load(fileName);

    const auto& dialog = Modal->Shown.at(0);
    EXPECT_EQ(dialog.Kind, TScriptedModalService::skOpenDialog);
    EXPECT_EQ(dialog.Title, "Open GIF picture");
    EXPECT_EQ(dialog.DefaultExt, "gif");
    EXPECT_EQ(dialog.Filter, "GIF image (*.gif)|*.gif|");
    EXPECT_EQ(dialog.Options, (TOpenOptions{ofHideReadOnly, ofFileMustExist, ofEnableSizing}));
    EXPECT_TRUE(dialog.HasPreview);

    // The capture is under way: the window says so and nothing can be saved yet.
    EXPECT_EQ(Panel(0), "Please wait...");
    EXPECT_EQ(Panel(1), "4");
    EXPECT_EQ(Application->Cursor(), crHourGlass);
    EXPECT_FALSE(Form->Save1->Enabled());
    EXPECT_TRUE(Form->GIFAnimator1->Animate());
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(Form->LoadedFileName(), fileName);
    EXPECT_EQ(Form->CellWidth(), Width);
    EXPECT_EQ(Form->CellStepY(), 0);

    int busyChecks = 0;
    ASSERT_TRUE(WaitUntil([&] {
        if (Form->GIFAnimator1->Animate()) {
            // Every frame change before the last keeps the busy look.
            busyChecks += Application->Cursor() == crHourGlass && !Form->Save1->Enabled() &&
                          Panel(0) == "Please wait...";
            return false;
        }
        return true;
    }));
    EXPECT_GT(busyChecks, 0);
    EXPECT_TRUE(StripHoldsFrames(Form->Strip(), Count, Width, Height));
    EXPECT_EQ(Form->CaptureIndex(), Count);
    EXPECT_EQ(Panel(0), "");
    EXPECT_EQ(Panel(1), "4");
    EXPECT_EQ(Application->Cursor(), crDefault);
    EXPECT_TRUE(Form->Save1->Enabled());
    ASSERT_EQ(Modal->Boxes().size(), 1u);
    EXPECT_EQ(Modal->Boxes()[0].Text, ReadyText);
    EXPECT_EQ(Modal->Boxes()[0].Type, mtInformation);
    EXPECT_EQ(Modal->Boxes()[0].Buttons, TMsgDlgButtons{mbOK});
    // The animation stopped on the frame it reached: no more frame changes.
    RunNestedLoopFor(150);
    EXPECT_EQ(Modal->Boxes().size(), 1u);
    EXPECT_EQ(Form->CaptureIndex(), Count);
}

TEST_F(VelcorWindow, TwoFramesAnnounceAtOnceAndAgainAtTheEndWhileTheFirstBoxIsOpen) {
    const std::string fileName = PutGIF("two.gif", FramesGIF(2, 2, 2));
    bool loadReturned = false;
    bool secondBoxDuringLoad = false;
    bool saveEnabledAtSecondBox = false;
    // The first box stays open long enough for both capture steps and the end of the capture.
    Modal->AnswerBox(mrOk, 0, [this] {
        EXPECT_FALSE(Form->Save1->Enabled());
        ASSERT_TRUE(WaitUntil([this] { return Modal->Boxes().size() >= 2; }));
    });
    Modal->AnswerBox(mrOk, 0, [&] {
        secondBoxDuringLoad = !loadReturned;
        saveEnabledAtSecondBox = Form->Save1->Enabled();
    });
    Load(fileName);
    loadReturned = true;

    EXPECT_TRUE(secondBoxDuringLoad);
    EXPECT_TRUE(saveEnabledAtSecondBox);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{ReadyText, ReadyText}));
    EXPECT_TRUE(Form->Save1->Enabled());
    EXPECT_FALSE(Form->GIFAnimator1->Animate());
    EXPECT_EQ(Form->CaptureIndex(), 2);
    EXPECT_TRUE(StripHoldsFrames(Form->Strip(), 2, 2, 2));
    // Fewer than three frames never show the busy look.
    EXPECT_EQ(Panel(0), "");
    EXPECT_EQ(Application->Cursor(), crDefault);
}

TEST_F(VelcorWindow, OneFrameIsInTheStripWhenTheUserIsToldToSave) {
    const std::string fileName = PutGIF("one.gif", FramesGIF(1, 3, 3));
    bool stripReadyAtBox = false;
    Modal->AnswerBox(mrOk, 0,
                     [&] { stripReadyAtBox = StripHoldsFrames(Form->Strip(), 1, 3, 3); });
    Load(fileName);

    EXPECT_TRUE(stripReadyAtBox);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{ReadyText});
    EXPECT_TRUE(Form->Save1->Enabled());
    EXPECT_EQ(Form->CaptureIndex(), 1);
    EXPECT_EQ(Panel(1), "1");
    EXPECT_FALSE(Form->GIFAnimator1->Ticking());
    RunNestedLoopFor(120);
    EXPECT_EQ(Modal->Boxes().size(), 1u);
}

// Loads that end with an error: the error box shows the message, nothing can be saved, and
// the window stays usable.
struct TFailedLoad {
    const char* Name;
    TBytes File;
    std::string Message;
};

class VelcorFailedLoad : public VelcorWindow,
                         public ::testing::WithParamInterface<TFailedLoad> {};

TEST_P(VelcorFailedLoad, ShowsTheErrorAndANewLoadWorks) {
    const TFailedLoad& param = GetParam();
    Load(PutGIF("bad.gif", param.File));

    ASSERT_EQ(Modal->Boxes().size(), 1u);
    EXPECT_EQ(Modal->Boxes()[0].Type, mtError);
    EXPECT_EQ(Modal->Boxes()[0].Text, param.Message);
    EXPECT_EQ(Modal->Boxes()[0].Buttons, TMsgDlgButtons{mbOK});
    EXPECT_FALSE(Form->Save1->Enabled());
    // After a failed load the count of the last picture no longer stands.
    EXPECT_EQ(Panel(1), "");
    EXPECT_EQ(Application->Cursor(), crDefault);
    RunNestedLoopFor(120);
    EXPECT_EQ(Modal->Boxes().size(), 1u);
    EXPECT_FALSE(Form->Save1->Enabled());

    Load(PutGIF("good.gif", FramesGIF(3, 2, 2)));
    ASSERT_TRUE(WaitForCaptureEnd());
    EXPECT_TRUE(StripHoldsFrames(Form->Strip(), 3, 2, 2));
    EXPECT_TRUE(Form->Save1->Enabled());
    EXPECT_EQ(BoxTexts().back(), ReadyText);
}

INSTANTIATE_TEST_SUITE_P(
    Files, VelcorFailedLoad,
    ::testing::Values(
        // A header, a screen and the trailer: the strip cannot be made.
        TFailedLoad{"NoFrames", TGIFBuilder().Start(4, 4, 8).Trailer().Bytes(),
                    "bad.gif ends before its first frame.\n\nCanvas does not allow drawing"},
        TFailedLoad{"NotAGIF", TBytes{'B', 'M', 'x', 'x', 'x', 'x', 'x', 'x'},
                    "bad.gif is not a GIF picture.\n\n" + GIFMessage(gmUnknownVersion)}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(VelcorWindow, MissingFileShowsTheOpenErrorNamingIt) {
    const std::string fileName = (Folder / "gone.gif").string();
    Load(fileName);
    ASSERT_EQ(Modal->Boxes().size(), 1u);
    EXPECT_NE(Modal->Boxes()[0].Text.find("\"" + fileName + "\""), std::string::npos);
    EXPECT_FALSE(Form->Save1->Enabled());
}

TEST_F(VelcorWindow, CancellingTheOpenDialogChangesNothing) {
    Load(PutGIF("walk.gif", FramesGIF(3, 2, 2)));
    ASSERT_TRUE(WaitForCaptureEnd());
    Modal->CancelFile();
    Choose(Form->Load1);
    EXPECT_TRUE(Form->Save1->Enabled());
    EXPECT_EQ(Panel(1), "3");
    EXPECT_EQ(Picture().FrameCount(), 3);
    EXPECT_TRUE(StripHoldsFrames(Form->Strip(), 3, 2, 2));

    // Also while a capture runs: it goes on undisturbed.
    Load(PutGIF("run.gif", FramesGIF(4, 2, 2)));
    ASSERT_TRUE(WaitUntil([this] { return Form->CaptureIndex() >= 1; }));
    Modal->CancelFile();
    Choose(Form->Load1);
    EXPECT_EQ(Panel(0), "Please wait...");
    EXPECT_EQ(Application->Cursor(), crHourGlass);
    ASSERT_TRUE(WaitForCaptureEnd());
    EXPECT_TRUE(StripHoldsFrames(Form->Strip(), 4, 2, 2));
    EXPECT_EQ(Modal->Boxes().size(), 2u);
}

TEST_F(VelcorWindow, NewLoadDuringACaptureRestartsItWithTheNewPicture) {
    Load(PutGIF("first.gif", FramesGIF(5, 2, 2)));
    ASSERT_TRUE(WaitUntil([this] { return Form->CaptureIndex() >= 2; }));

    // A picture of another size: the strip is made anew for it.
    Load(PutGIF("second.gif", FramesGIF(3, 4, 3)));
    EXPECT_EQ(Form->CaptureIndex(), 0);
    EXPECT_EQ(Form->Strip().Width(), 12);
    EXPECT_EQ(Form->Strip().Height(), 3);
    EXPECT_EQ(Panel(1), "3");
    ASSERT_TRUE(WaitForCaptureEnd());
    EXPECT_TRUE(StripHoldsFrames(Form->Strip(), 3, 4, 3));
    EXPECT_EQ(Form->CaptureIndex(), 3);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{ReadyText});
}

TEST_F(VelcorWindow, LoadRunInsideACaptureStepKeepsThatStepFromDrawingOrCounting) {
    Load(PutGIF("first.gif", FramesGIF(4, 2, 2)));
    ASSERT_TRUE(WaitUntil([this] { return Form->CaptureIndex() >= 1; }));

    // The next capture step processes messages; a Load waits among them, as a menu command
    // chosen at that moment would.
    const std::string second = PutGIF("second.gif", FramesGIF(3, 2, 2));
    TNotifyEvent handler = Form->GIFAnimator1->OnFrameChanged;
    int indexAfterStep = -1;
    bool stripFilledAfterStep = false;
    bool posted = false;
    Form->GIFAnimator1->OnFrameChanged = [&](TPersistent* sender) {
        if (posted) {
            handler(sender);
            return;
        }
        posted = true;
        Modal->ChooseFile(second);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [this] { Choose(Form->Load1); }, Qt::QueuedConnection);
        handler(sender);
        indexAfterStep = Form->CaptureIndex();
        // The new picture's strip holds its fill only (no transparent colour: black).
        stripFilledAfterStep = true;
        for (int x = 0; x < Form->Strip().Width(); ++x)
            stripFilledAfterStep &= StripPixel(Form->Strip(), x, 0) == clBlack;
    };
    ASSERT_TRUE(WaitUntil([&] { return indexAfterStep >= 0; }));
    EXPECT_EQ(indexAfterStep, 0);
    EXPECT_TRUE(stripFilledAfterStep);
    ASSERT_TRUE(WaitForCaptureEnd());
    EXPECT_TRUE(StripHoldsFrames(Form->Strip(), 3, 2, 2));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{ReadyText});
}

class VelcorCaptureError : public VelcorWindow, public ::testing::WithParamInterface<int> {};

TEST_P(VelcorCaptureError, StopsTheCaptureAndIsShown) {
    const int count = GetParam();
    // The strip loses its drawing surface during the capture: the next step's drawing fails.
    // Two frames: while the first box is open, whose closing would enable Save as....
    // Boxes by the end: the error, after the ready box that two frames show at once.
    const size_t boxes = count == 2 ? 2 : 1;
    auto breakStrip = [this, boxes] {
        Form->Strip().MakeEmpty();
        ASSERT_TRUE(WaitUntil([this, boxes] { return Modal->Boxes().size() == boxes; }));
    };
    if (count == 2) {
        Modal->AnswerBox(mrOk, 0, breakStrip);
        Load(PutGIF("walk.gif", FramesGIF(count, 2, 2)));
    } else {
        Load(PutGIF("walk.gif", FramesGIF(count, 2, 2)));
        ASSERT_TRUE(WaitUntil([this] { return Form->CaptureIndex() >= 1; }));
        breakStrip();
    }

    const TMessageBoxRequest error = Modal->Boxes().back();
    EXPECT_EQ(error.Type, mtError);
    EXPECT_EQ(error.Text, "Canvas does not allow drawing");
    EXPECT_FALSE(Form->GIFAnimator1->Animate());
    EXPECT_EQ(Application->Cursor(), crDefault);
    EXPECT_EQ(Panel(0), "");
    EXPECT_FALSE(Form->Save1->Enabled());
    RunNestedLoopFor(150);
    EXPECT_EQ(Modal->Boxes().size(), boxes);

    Load(PutGIF("again.gif", FramesGIF(3, 2, 2)));
    ASSERT_TRUE(WaitForCaptureEnd());
    EXPECT_TRUE(StripHoldsFrames(Form->Strip(), 3, 2, 2));
    EXPECT_TRUE(Form->Save1->Enabled());
}

INSTANTIATE_TEST_SUITE_P(Frames, VelcorCaptureError, ::testing::Values(2, 4));

TEST_F(VelcorWindow, ExitClosesTheWindowAtOnceDuringACapture) {
    Load(PutGIF("walk.gif", FramesGIF(4, 2, 2)));
    ASSERT_TRUE(WaitUntil([this] { return Form->CaptureIndex() >= 1; }));
    Choose(Form->Exit1);
    EXPECT_FALSE(Form->Window()->isVisible());
    EXPECT_TRUE(BoxTexts().empty());
    // Hidden, the preview ticks no more.
    EXPECT_FALSE(Form->GIFAnimator1->Ticking());
}

}  // namespace
}  // namespace velcortest
