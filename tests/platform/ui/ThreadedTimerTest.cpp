/*
 * Checks a timer whose waits run on a thread of its own while its OnTimer handler runs on the
 * user-interface thread. Ticks arrive only while the timer is enabled, and they never overlap,
 * even when the handler runs nested loops or restarts the timer. A tick still queued when the
 * timer is stopped or freed is dropped, without a deadlock. The tests drive the user-interface
 * thread with RunNestedLoopUntil and RunNestedLoopFor, each bounded by LongEnoughMs. The scripted
 * modal service holds a box open and collects the error boxes.
 */
#include "platform/core/Exceptions.h"
#include "platform/ui/Application.h"
#include "platform/ui/ThreadedTimer.h"
#include "platform/ui/ScriptedModalService.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// Generous: the conditions below come within milliseconds; the limit only ends a broken run.
constexpr int LongEnoughMs = 5000;

TEST(ThreadedTimer, TicksOnTheUserInterfaceThreadWhileEnabled) {
    TThreadedTimer timer;
    timer.SetInterval(1);
    int ticks = 0;
    bool onUiThread = true;
    const auto uiThread = std::this_thread::get_id();
    timer.OnTimer = [&] {
        ++ticks;
        // Once any tick runs on another thread, the flag stays false for the rest of the test.
        onUiThread = onUiThread && std::this_thread::get_id() == uiThread;
    };
    timer.SetEnabled(true);
    EXPECT_TRUE(RunNestedLoopUntil([&] { return ticks >= 3; }, LongEnoughMs));
    timer.SetEnabled(false);
    const int ticksWhenStopped = ticks;
    // 30 ms of event loop after disabling must bring no further tick.
    RunNestedLoopFor(30);
    EXPECT_EQ(ticks, ticksWhenStopped);
    EXPECT_TRUE(onUiThread);
}

TEST(ThreadedTimer, TicksNeverOverlapWhileTheHandlerProcessesMessages) {
    TThreadedTimer timer;
    // An interval of 0 makes the next tick due at once. Any tick that could start during the
    // handler's nested loop would then do so.
    timer.SetInterval(0);
    int running = 0, mostRunning = 0, ticks = 0;
    timer.OnTimer = [&] {
        ++running;
        mostRunning = std::max(mostRunning, running);
        // The handler processes messages for a while, as a capture step does.
        RunNestedLoopFor(5);
        Application->ProcessMessages();
        ++ticks;
        --running;
    };
    timer.SetEnabled(true);
    EXPECT_TRUE(RunNestedLoopUntil([&] { return ticks >= 10; }, LongEnoughMs));
    timer.SetEnabled(false);
    // A peak of 1 means no tick began while another handler was still running.
    EXPECT_EQ(mostRunning, 1);
}

TEST(ThreadedTimer, StoppingWithATickWaitingToBeHandledDoesNotDeadlock) {
    TThreadedTimer timer;
    timer.SetInterval(0);
    int ticks = 0;
    timer.OnTimer = [&] { ++ticks; };
    timer.SetEnabled(true);
    // The user-interface thread is busy (no event loop): the tick stays queued and the timer
    // thread waits for it to be handled.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // No event loop runs here, only sleeps of 1 ms, for up to 5 seconds, so a queued tick cannot
    // be handled.
    while (!timer.TickWaiting() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(timer.TickWaiting());
    timer.SetEnabled(false);  // must return
    EXPECT_FALSE(timer.TickWaiting());
    // An event loop now runs. The tick queued before the stop must not reach the handler.
    RunNestedLoopFor(20);  // the queued tick is stale now
    EXPECT_EQ(ticks, 0);
}

TEST(ThreadedTimer, FreeingWithATickQueuedDropsTheTick) {
    int ticks = 0;
    {
        TThreadedTimer timer;
        timer.SetInterval(0);
        timer.OnTimer = [&] { ++ticks; };
        timer.SetEnabled(true);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Leaving the block frees the timer while its tick is still queued.
        while (!timer.TickWaiting() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    RunNestedLoopFor(20);
    EXPECT_EQ(ticks, 0);
}

TEST(ThreadedTimer, HandlerCanStopTheTimer) {
    TThreadedTimer timer;
    timer.SetInterval(1);
    int ticks = 0;
    timer.OnTimer = [&] {
        // The second tick disables the timer from inside its own handler.
        if (++ticks == 2)
            timer.SetEnabled(false);
    };
    timer.SetEnabled(true);
    EXPECT_TRUE(RunNestedLoopUntil([&] { return !timer.Enabled(); }, LongEnoughMs));
    RunNestedLoopFor(30);
    // Exactly 2 shows that no tick queued before the stop was handled afterwards.
    EXPECT_EQ(ticks, 2);
}

TEST(ThreadedTimer, RestartInsideTheHandlerWaitsForTheHandlerToEnd) {
    TThreadedTimer timer;
    timer.SetInterval(1);
    int running = 0, mostRunning = 0, ticks = 0;
    timer.OnTimer = [&] {
        ++running;
        mostRunning = std::max(mostRunning, running);
        if (++ticks == 1) {
            // Stop and start again (a new picture), then go on processing messages: the new
            // run's ticks must not start inside this one.
            timer.SetEnabled(false);
            // Stopping and starting again inside the handler. The nested loop that follows gives
            // the new run 50 ms in which a tick could start inside this one.
            timer.SetEnabled(true);
            RunNestedLoopFor(50);
        }
        --running;
    };
    timer.SetEnabled(true);
    EXPECT_TRUE(RunNestedLoopUntil([&] { return ticks >= 3; }, LongEnoughMs));
    timer.SetEnabled(false);
    EXPECT_EQ(mostRunning, 1);
}

TEST(ThreadedTimer, TicksGoOnWhileAModalBoxIsOpen) {
    TScriptedModalService modal;
    TThreadedTimer timer;
    timer.SetInterval(1);
    int ticks = 0;
    timer.OnTimer = [&] { ++ticks; };
    int ticksWhileOpen = 0;
    // With a hold of 0, the box stays open only while this callback runs. The callback waits in a
    // nested loop for three more ticks.
    modal.AnswerBox(mrOk, 0, [&] {
        const int before = ticks;
        RunNestedLoopUntil([&] { return ticks >= before + 3; }, LongEnoughMs);
        ticksWhileOpen = ticks - before;
    });
    timer.SetEnabled(true);
    // This returns only after the callback above, so the ticks it counted came while the box was
    // open.
    MessageDlg("Still open", mtInformation, {mbOK});
    timer.SetEnabled(false);
    EXPECT_GE(ticksWhileOpen, 3);
}

TEST(ThreadedTimer, ErrorInAHandlerIsShownAndTheTimerGoesOn) {
    TScriptedModalService modal;
    TThreadedTimer timer;
    timer.SetInterval(1);
    int ticks = 0;
    // Only the first tick throws. The test passes only if ticks 2 and 3 still come afterwards.
    timer.OnTimer = [&] {
        if (++ticks == 1)
            RaiseInvalidOperation("Tick failed");
    };
    timer.SetEnabled(true);
    EXPECT_TRUE(RunNestedLoopUntil([&] { return ticks >= 3; }, LongEnoughMs));
    timer.SetEnabled(false);
    // No answer is scripted, so the box is answered with its default button at once. Exactly one
    // box shows that only the failing tick showed an error.
    ASSERT_EQ(modal.Boxes().size(), 1u);
    EXPECT_EQ(modal.Boxes()[0].Text, "Tick failed");
    EXPECT_EQ(modal.Boxes()[0].Type, mtError);
}

TEST(ThreadedTimer, WaitsTheIntervalSetForEachWait) {
    TThreadedTimer timer;
    timer.SetInterval(10000);
    int ticks = 0;
    timer.OnTimer = [&] { ++ticks; };
    timer.SetEnabled(true);
    // With a 10-second interval, no tick can come within 30 ms.
    RunNestedLoopFor(30);
    EXPECT_EQ(ticks, 0);
    // A shorter interval counts from the next wait on, or at once after RestartWait.
    timer.SetInterval(1);
    // The new 1 ms interval would otherwise apply only from the next wait, after the 10 seconds.
    timer.RestartWait();
    EXPECT_TRUE(RunNestedLoopUntil([&] { return ticks >= 1; }, LongEnoughMs));
    timer.SetEnabled(false);
}

}  // namespace
