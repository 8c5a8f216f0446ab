/*
 * Tests the GIF animator control as it sits in a scroll box on a shown form. The tests cover
 * starting and stopping the animation, the OnFrameChanged event, and how frames are composed from
 * disposal methods and transparency. Each picture is described as a TGIFPlan, turned into GIF
 * bytes, and loaded into the animator's image through a memory stream. Timing tests run nested
 * message loops so that ticks can arrive, and collect the frame index reported by each event in
 * Changes. Painting tests render the control and compare it row by row as strings of colour
 * letters.
 */
#include "gif/GIFCodec.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Stream.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "platform/ui/GIFAnimator.h"
#include "platform/ui/ScrollBox.h"
#include "platform/ui/GIFBuilder.h"
#include "platform/ui/ScriptedModalService.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

// Upper bound for every wait on ticks, so a test that stops ticking fails on the timeout instead
// of hanging.
constexpr int LongEnoughMs = 5000;
// The colour the control shows where no frame pixel covers it; Painted maps it to '.'.
const QRgb ButtonFace = qRgb(240, 240, 240);
const QRgb Red = qRgb(255, 0, 0);
const QRgb Blue = qRgb(0, 0, 255);
const QRgb White = qRgb(255, 255, 255);

// Feeds the bytes in through a stream, the same way a file would be read.
void LoadGIF(TGIFImage& image, const TGIFPlan& plan) {
    const std::string bytes = BuildGIF(plan);
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    // Writing leaves the position at the end, so the stream must be rewound before the image reads
    // it.
    stream.SetPosition(0);
    image.LoadFromStream(stream);
}

// Each frame is a solid 2 x 2 frame of colour index i % 4, so neighbouring frames differ; for
// example, Frames(3) gives indices 0, 1 and 2. The default delay of one hundredth of a second
// keeps the timing tests short.
TGIFPlan Frames(int count, int delayCs = 1) {
    TGIFPlan plan;
    plan.Width = 2;
    plan.Height = 2;
    for (int i = 0; i < count; ++i)
        plan.Frames.push_back(SolidFrame(2, 2, uint8_t(i % 4), delayCs));
    return plan;
}

// The preview as the main window holds it: in a scroll box of a shown form.
class GIFAnimator : public ::testing::Test {
protected:
    // The form is shown last, after the animator is parented and auto-sized, because ticking only
    // runs while the control is shown.
    void SetUp() override {
        FScroll = CreateComponent<TScrollBox>(FForm, "ScrollBox1");
        FScroll->SetAlign(alClient);
        FScroll->SetParent(&FForm);
        FAnimator = CreateComponent<TGIFAnimator>(FForm, "GIFAnimator1");
        FAnimator->SetParent(FScroll);
        FAnimator->SetAutoSize(true);
        // Records the frame index current when each event fires, and checks that the sender is the
        // animator itself.
        FAnimator->OnFrameChanged = [this](TPersistent* sender) {
            EXPECT_EQ(sender, FAnimator);
            Changes.push_back(FAnimator->FrameIndex());
        };
        FForm.SetClientSize(250, 293);
        FForm.Show();
    }
    void TearDown() override { FForm.Close(); }

    // Processes messages until at least count events have been recorded or LongEnoughMs has
    // passed, and reports which of the two happened.
    bool WaitForChanges(size_t count) {
        return RunNestedLoopUntil([&] { return Changes.size() >= count; }, LongEnoughMs);
    }

    TForm FForm;
    TScrollBox* FScroll = nullptr;
    TGIFAnimator* FAnimator = nullptr;
    std::vector<int> Changes;
};

// Switching on only starts ticking: the frame stays at 0 and the first event waits for the first
// tick.
TEST_F(GIFAnimator, StartingRaisesNoEventAndKeepsTheFrame) {
    LoadGIF(*FAnimator->Image(), Frames(3));
    EXPECT_FALSE(FAnimator->Animate());
    EXPECT_EQ(FAnimator->FrameIndex(), 0);
    FAnimator->SetAnimate(true);
    EXPECT_TRUE(Changes.empty());
    EXPECT_EQ(FAnimator->FrameIndex(), 0);
    FAnimator->SetAnimate(true);  // again: nothing happens
    EXPECT_TRUE(FAnimator->Ticking());
}

// Starting from frame 0 with three frames, the events report 1, 2 and then wrap to 0. Only the
// first five are compared, because more may already be recorded when the wait ends.
TEST_F(GIFAnimator, StepsThroughAllFramesAndLoops) {
    LoadGIF(*FAnimator->Image(), Frames(3));
    FAnimator->SetAnimate(true);
    ASSERT_TRUE(WaitForChanges(5));
    FAnimator->SetAnimate(false);
    EXPECT_EQ(std::vector<int>(Changes.begin(), Changes.begin() + 5),
              (std::vector<int>{1, 2, 0, 1, 2}));
    // Once Animate is false, running the message loop for 120 ms must add no further event.
    const size_t changesWhenStopped = Changes.size();
    RunNestedLoopFor(120);
    EXPECT_EQ(Changes.size(), changesWhenStopped);  // nothing after Animate false
}

// Animate stays true across every load. Ticking is off while the picture has 0 or 1 frames and
// starts as soon as a two-frame picture is loaded.
TEST_F(GIFAnimator, NoTicksWithFewerThanTwoFrames) {
    for (int count : {0, 1}) {
        LoadGIF(*FAnimator->Image(), Frames(count));
        FAnimator->SetAnimate(true);
        EXPECT_FALSE(FAnimator->Ticking());
        RunNestedLoopFor(120);
        EXPECT_TRUE(Changes.empty());
    }
    // A picture of two frames makes the animation, still switched on, tick.
    LoadGIF(*FAnimator->Image(), Frames(2));
    EXPECT_TRUE(FAnimator->Ticking());
    EXPECT_TRUE(WaitForChanges(1));
}

// While the form is hidden, switching on does not start ticking; showing the form starts it.
TEST_F(GIFAnimator, TicksOnlyWhileShown) {
    LoadGIF(*FAnimator->Image(), Frames(3));
    FForm.Hide();
    FAnimator->SetAnimate(true);
    EXPECT_FALSE(FAnimator->Ticking());
    RunNestedLoopFor(120);
    EXPECT_TRUE(Changes.empty());
    FForm.Show();
    EXPECT_TRUE(FAnimator->Ticking());
    EXPECT_TRUE(WaitForChanges(1));
}

// Loading a picture while animating resets to frame 0, so a four-frame picture then reports 1, 2,
// 3 and 0.
TEST_F(GIFAnimator, NewPictureWhileAnimatingStartsAtItsFirstFrame) {
    LoadGIF(*FAnimator->Image(), Frames(3));
    FAnimator->SetAnimate(true);
    ASSERT_TRUE(WaitForChanges(1));
    FAnimator->SetAnimate(false);
    FAnimator->SetAnimate(true);
    LoadGIF(*FAnimator->Image(), Frames(4));
    EXPECT_EQ(FAnimator->FrameIndex(), 0);
    // Earlier events are discarded so that only events of the new picture are compared.
    Changes.clear();
    ASSERT_TRUE(WaitForChanges(4));
    EXPECT_EQ(std::vector<int>(Changes.begin(), Changes.begin() + 4),
              (std::vector<int>{1, 2, 3, 0}));
    // Clearing the picture stops ticking but leaves Animate switched on.
    FAnimator->Image()->Clear();
    EXPECT_FALSE(FAnimator->Ticking());
    EXPECT_TRUE(FAnimator->Animate());
}

// The handler reloads the picture on its first three events and processes messages for 60 ms each
// time. mostRunning stays 1 only if no new tick enters the handler while an earlier call is still
// running.
TEST_F(GIFAnimator, HandlerThatLoadsANewPictureGetsNoOverlappingTick) {
    LoadGIF(*FAnimator->Image(), Frames(3));
    int running = 0, mostRunning = 0, loads = 0;
    FAnimator->OnFrameChanged = [&](TPersistent*) {
        ++running;
        mostRunning = std::max(mostRunning, running);
        if (loads++ < 3)
            LoadGIF(*FAnimator->Image(), Frames(3));
        RunNestedLoopFor(60);  // the handler processes messages, as a capture step does
        --running;
    };
    FAnimator->SetAnimate(true);
    // loads counts every event, including the two that no longer reload, so the test waits for
    // five events.
    EXPECT_TRUE(RunNestedLoopUntil([&] { return loads >= 5; }, LongEnoughMs));
    FAnimator->SetAnimate(false);
    EXPECT_EQ(mostRunning, 1);
}

// The callback given to AnswerBox measures how many events arrive while the message box is up, and
// waits for at least two.
TEST_F(GIFAnimator, TicksGoOnWhileAModalBoxIsOpen) {
    TScriptedModalService modal;
    LoadGIF(*FAnimator->Image(), Frames(3));
    FAnimator->SetAnimate(true);
    size_t changesWhileOpen = 0;
    modal.AnswerBox(mrOk, 0, [&] {
        const size_t before = Changes.size();
        RunNestedLoopUntil([&] { return Changes.size() >= before + 2; }, LongEnoughMs);
        changesWhileOpen = Changes.size() - before;
    });
    // The message text itself is not checked.
    ShowMessage("Image successfully opened, please save it as DIB.");
    EXPECT_GE(changesWhileOpen, 2u);
}

TEST_F(GIFAnimator, StoppingWithATickQueuedReturnsAndDropsIt) {
    // With a delay of 0 treated as 50 ms, blocking the thread for 200 ms leaves a tick waiting to
    // be handled.
    LoadGIF(*FAnimator->Image(), Frames(3, 0));  // 0 counts as 50 ms
    FAnimator->SetAnimate(true);
    // The user-interface thread is busy beyond the wait, so a tick is queued and its thread
    // waits for it to be handled.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Stopping must return even with a tick pending. The short loop that follows lets a queued
    // tick run, and it must not reach the event.
    FAnimator->SetAnimate(false);
    RunNestedLoopFor(30);
    EXPECT_TRUE(Changes.empty());
}

// Same as the previous test, but the control is destroyed instead of stopped while a tick is
// pending.
TEST_F(GIFAnimator, FreeingWithATickQueuedReturns) {
    LoadGIF(*FAnimator->Image(), Frames(3, 0));
    FAnimator->SetAnimate(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // RemoveComponent hands the animator out of the form's ownership, and reset destroys it.
    FForm.RemoveComponent(FAnimator).reset();
    // Cleared because the animator no longer exists.
    FAnimator = nullptr;
    RunNestedLoopFor(30);
    EXPECT_TRUE(Changes.empty());
}

// Every event throws an exception. The message must appear in a box, and ticking must go on, so a
// second event still arrives.
TEST_F(GIFAnimator, ErrorInTheHandlerIsShownAndTheFrameIsStillRepainted) {
    TScriptedModalService modal;
    LoadGIF(*FAnimator->Image(), Frames(3));
    FAnimator->OnFrameChanged = [&](TPersistent*) {
        Changes.push_back(FAnimator->FrameIndex());
        throw EInvalidOperation("Canvas does not allow drawing");
    };
    FAnimator->SetAnimate(true);
    ASSERT_TRUE(WaitForChanges(2));
    FAnimator->SetAnimate(false);
    ASSERT_GE(modal.Boxes().size(), 1u);
    EXPECT_EQ(modal.Boxes()[0].Text, "Canvas does not allow drawing");
}

// Pixels of the control as painted, one string per row: R red, B blue, W white, K black,
// . button face, ? anything else.
std::vector<std::string> Painted(TGIFAnimator& animator) {
    // RenderImage gives the control's own pixels, at the control's size.
    const QImage image = animator.RenderImage();
    std::vector<std::string> rows;
    for (int y = 0; y < image.height(); ++y) {
        std::string row;
        for (int x = 0; x < image.width(); ++x) {
            // Forces the alpha to opaque so pixels compare equal to the qRgb constants, which are
            // fully opaque.
            const QRgb pixel = image.pixel(x, y) | 0xFF000000u;
            row += pixel == Red ? 'R' : pixel == Blue ? 'B' : pixel == White ? 'W'
                 : pixel == qRgb(0, 0, 0) ? 'K' : pixel == ButtonFace ? '.' : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

// A 4 x 2 screen: frame 0 fills it red; frame 1 is a blue 2 x 2 square at (2, 0) whose top
// left pixel is transparent; frame 2 is a 1 x 1 white pixel at (0, 0).
TGIFPlan Layers(int disposalOfFirst, int disposalOfSecond) {
    TGIFPlan plan;
    plan.Width = 4;
    plan.Height = 2;
    // Index 0 is black, 1 white, 2 red and 3 blue; the frames below refer to these indices.
    plan.GlobalColors = {clBlack, clWhite, clRed, clBlue};
    TGIFFramePlan first = SolidFrame(4, 2, 2);
    first.Disposal = disposalOfFirst;
    TGIFFramePlan second = SolidFrame(2, 2, 3);
    second.Left = 2;
    // The second frame's top-left pixel, at screen position (2, 0), uses the transparent index, so
    // the first frame shows through there.
    second.Indices[0] = 0;
    second.TransparentIndex = 0;
    second.Disposal = disposalOfSecond;
    // The third frame keeps Left and Top at 0 and uses the default disposal.
    TGIFFramePlan third = SolidFrame(1, 1, 1);
    plan.Frames = {first, second, third};
    return plan;
}

// Frame1 and Frame2 are the expected rows after moving to frames 1 and 2.
struct TDisposalCase {
    const char* Name;
    int DisposalOfFirst, DisposalOfSecond;
    std::vector<std::string> Frame1, Frame2;
};

class GIFAnimatorDisposal : public GIFAnimator,
                            public ::testing::WithParamInterface<TDisposalCase> {};

TEST_P(GIFAnimatorDisposal, ComposesFramesByTheirDisposalMethods) {
    LoadGIF(*FAnimator->Image(), Layers(GetParam().DisposalOfFirst, GetParam().DisposalOfSecond));
    EXPECT_EQ(FAnimator->Width(), 4);  // the logical screen's size
    EXPECT_EQ(FAnimator->Height(), 2);
    EXPECT_EQ(Painted(*FAnimator), (std::vector<std::string>{"RRRR", "RRRR"}));
    // Moving to a frame composes every frame up to it, applying each earlier frame's disposal
    // before the next frame is drawn.
    FAnimator->SetFrameIndex(1);
    EXPECT_EQ(Painted(*FAnimator), GetParam().Frame1);
    FAnimator->SetFrameIndex(2);
    EXPECT_EQ(Painted(*FAnimator), GetParam().Frame2);
    // Going back to frame 0 must show the first frame alone, with nothing left over from later
    // frames.
    FAnimator->SetFrameIndex(0);  // back to the start
    EXPECT_EQ(Painted(*FAnimator), (std::vector<std::string>{"RRRR", "RRRR"}));
}

// Disposal 0 behaves like 1, leaving each frame in place. Disposal 2 clears that frame's area to
// the control's colour, not to a GIF background colour: the red of frame 0 becomes '.' before
// frame 1 is drawn. Disposal 3 on the second frame restores what lay under it, so after frame 2
// the blue square is red again.
INSTANTIATE_TEST_SUITE_P(
    GIFAnimator, GIFAnimatorDisposal,
    ::testing::Values(
        TDisposalCase{"LeaveInPlace", 1, 1, {"RRRB", "RRBB"}, {"WRRB", "RRBB"}},
        TDisposalCase{"Unspecified", 0, 0, {"RRRB", "RRBB"}, {"WRRB", "RRBB"}},
        TDisposalCase{"RestoreFirstToBackground", 2, 1, {"...B", "..BB"}, {"W..B", "..BB"}},
        TDisposalCase{"RestoreSecondToBackground", 1, 2, {"RRRB", "RRBB"}, {"WR..", "RR.."}},
        TDisposalCase{"RestoreSecondToPrevious", 1, 3, {"RRRB", "RRBB"}, {"WRRR", "RRRR"}}),
    [](const auto& info) { return info.param.Name; });

// Drawn opaque, the transparent index 0 shows its table colour, black, at (2, 0).
TEST_F(GIFAnimator, OpaqueDrawingShowsTheTransparentColour) {
    LoadGIF(*FAnimator->Image(), Layers(1, 1));
    FAnimator->SetTransparent(false);
    FAnimator->SetFrameIndex(1);
    EXPECT_EQ(Painted(*FAnimator), (std::vector<std::string>{"RRKB", "RRBB"}));
}

// Transparency goes by index: entries 0 and 1 both hold black and only index 1 is transparent,
// so the black pixels of index 0 still cover the red below.
TEST_F(GIFAnimator, OnlyTheTransparentIndexLetsTheScreenShowThrough) {
    // The cover frame is solid red and stays in place. The frame over it uses indices 0, 1, 1, 0,
    // so only its middle two pixels let the red through.
    TGIFPlan plan;
    plan.Width = 4;
    plan.Height = 1;
    plan.GlobalColors = {clBlack, clBlack, clRed, clBlue};
    TGIFFramePlan cover = SolidFrame(4, 1, 2);
    cover.Disposal = 1;
    TGIFFramePlan over = SolidFrame(4, 1, 0);
    over.Indices = {0, 1, 1, 0};
    over.TransparentIndex = 1;
    plan.Frames = {cover, over};
    LoadGIF(*FAnimator->Image(), plan);
    FAnimator->SetFrameIndex(1);
    EXPECT_EQ(Painted(*FAnimator), std::vector<std::string>{"KRRK"});
}

// With the picture cleared and AutoSize off, the whole 3 x 1 control shows only its own colour.
TEST_F(GIFAnimator, EmptyPictureShowsTheControlsColourOnly) {
    LoadGIF(*FAnimator->Image(), Layers(1, 1));
    FAnimator->Image()->Clear();
    FAnimator->SetAutoSize(false);
    FAnimator->SetBounds(0, 0, 3, 1);
    EXPECT_EQ(Painted(*FAnimator), std::vector<std::string>{"..."});
}

}  // namespace
