/*
 * Tests TAnimationClock, which steps through frames whose count and display times come from the
 * two functions in TAnimationFrames. The fixture's functions read Delays on every call, so a test
 * can change the frame list between steps and the clock sees the change. Waits are display times
 * clamped to the range 50 through 10000 ms.
 */
#include "platform/ui/AnimationClock.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A clock over a list of display times that the test can change between steps.
struct TClockFixture {
    std::vector<int> Delays;
    // The lambdas capture this, so the fixture must not move. at() throws for an index past the
    // end of Delays.
    TAnimationClock Clock{TAnimationFrames{
        [this] { return static_cast<int>(Delays.size()); },
        [this](int index) { return Delays.at(static_cast<size_t>(index)); }}};
};

struct TClampCase {
    const char* Name;
    int DelayMs;
    int WaitMs;
};

class ClampedWait : public ::testing::TestWithParam<TClampCase> {};

// Values below 50, including 0 and negative values, become 50, and values above 10000 become
// 10000. A fresh clock shows frame 0, so WaitMs gives the clamped first delay.
TEST_P(ClampedWait, DisplayTimeIsClampedTo50Through10000) {
    EXPECT_EQ(TAnimationClock::ClampedWait(GetParam().DelayMs), GetParam().WaitMs);
    // The same through a clock showing a frame of that display time.
    TClockFixture fixture;
    fixture.Delays = {GetParam().DelayMs, 100};
    EXPECT_EQ(fixture.Clock.WaitMs(), GetParam().WaitMs);
}

INSTANTIATE_TEST_SUITE_P(AnimationClock, ClampedWait,
                         ::testing::Values(TClampCase{"Zero", 0, 50}, TClampCase{"Below", 49, 50},
                                           TClampCase{"Lowest", 50, 50},
                                           TClampCase{"Inside", 120, 120},
                                           TClampCase{"Highest", 10000, 10000},
                                           TClampCase{"Above", 10001, 10000},
                                           TClampCase{"Largest16Bit", 65535, 10000},
                                           TClampCase{"Negative", -5, 50}),
                         [](const auto& info) { return info.param.Name; });

// Each Step moves to the next frame, and WaitMs is the new frame's wait. After frame 2 the clock
// wraps to frame 0, whose 10 ms delay gives a 50 ms wait.
TEST(AnimationClock, StepsThroughTheFramesAndWrapsAfterTheLast) {
    TClockFixture fixture;
    fixture.Delays = {10, 200, 300};
    std::vector<int> shown;
    std::vector<int> waits;
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(fixture.Clock.Step());
        shown.push_back(fixture.Clock.FrameIndex());
        waits.push_back(fixture.Clock.WaitMs());
    }
    EXPECT_EQ(shown, (std::vector<int>{1, 2, 0, 1, 2}));
    EXPECT_EQ(waits, (std::vector<int>{200, 300, 50, 200, 300}));
}

// With zero or one frame the clock does not tick, and Step returns false without moving. Two
// frames are enough to tick.
TEST(AnimationClock, NoTicksWithFewerThanTwoFrames) {
    TClockFixture fixture;
    for (std::vector<int> delays : {std::vector<int>{}, std::vector<int>{100}}) {
        fixture.Delays = delays;
        fixture.Clock.SetFrameIndex(0);
        EXPECT_FALSE(fixture.Clock.Ticks());
        EXPECT_FALSE(fixture.Clock.Step());
        EXPECT_EQ(fixture.Clock.FrameIndex(), 0);
    }
    fixture.Delays = {100, 100};
    EXPECT_TRUE(fixture.Clock.Ticks());
}

// With looping off, Step returns true for the moves to frames 1 and 2 and false at the last frame,
// and the index stays at 2.
TEST(AnimationClock, WithoutLoopingStopsOnTheLastFrame) {
    TClockFixture fixture;
    fixture.Delays = {100, 100, 100};
    fixture.Clock.SetLoop(false);
    EXPECT_TRUE(fixture.Clock.Step());
    EXPECT_TRUE(fixture.Clock.Step());
    EXPECT_FALSE(fixture.Clock.Step());
    EXPECT_EQ(fixture.Clock.FrameIndex(), 2);
}

// With the index at 3 and only two frames left, Step continues from frame 0 to frame 1.
TEST(AnimationClock, FollowsAPictureThatLostFramesBetweenSteps) {
    TClockFixture fixture;
    fixture.Delays = {100, 200, 300, 400};
    fixture.Clock.SetFrameIndex(3);
    fixture.Delays.resize(2);  // the frames from 2 on were dropped
    EXPECT_EQ(fixture.Clock.WaitMs(), 100);  // an index outside counts as the first frame
    EXPECT_TRUE(fixture.Clock.Step());
    EXPECT_EQ(fixture.Clock.FrameIndex(), 1);
}

}  // namespace
