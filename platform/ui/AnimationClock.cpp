/*
 * Steps through frames whose count and times are read again at each call, and takes an index
 * outside the frames as frame 0.
 */
#include "platform/ui/AnimationClock.h"

#include <algorithm>

int TAnimationClock::ClampedWait(int delayMs) { return std::clamp(delayMs, MinWaitMs, MaxWaitMs); }

TAnimationClock::TAnimationClock(TAnimationFrames frames) : FFrames(std::move(frames)) {}

// A missing or negative count means no frames.
int TAnimationClock::FrameCount() const { return FFrames.Count ? std::max(FFrames.Count(), 0) : 0; }

int TAnimationClock::WaitMs() const {
    const int count = FrameCount();
    const int shown = FFrameIndex >= 0 && FFrameIndex < count ? FFrameIndex : 0;
    const int delay = count > 0 && FFrames.DelayMs ? FFrames.DelayMs(shown) : 0;
    return ClampedWait(delay);
}

bool TAnimationClock::Step() {
    const int count = FrameCount();
    if (count < 2)
        return false;
    const int shown = FFrameIndex >= 0 && FFrameIndex < count ? FFrameIndex : 0;
    // For example, with 3 frames and index 5, the shown frame is 0 and the next is 1.
    int next = shown + 1;
    if (next >= count) {
        if (!FLoop)
            return false;
        next = 0;
    }
    FFrameIndex = next;
    return true;
}
