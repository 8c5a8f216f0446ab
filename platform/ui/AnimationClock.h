#pragma once
// TAnimationClock: which frame an animation shows next and how long the shown frame stays,
// without any widget or timer, so that the stepping can be tested on its own. The frames are
// read live (count and display times), as the picture may change between two ticks.
#include <functional>

struct TAnimationFrames {
    std::function<int()> Count;
    std::function<int(int index)> DelayMs;  // display time of the frame at index
};

class TAnimationClock {
public:
    // Display times below MinWaitMs count as MinWaitMs, above MaxWaitMs as MaxWaitMs: a
    // delay of 0 would otherwise spin, and a huge one would look like a hang.
    static constexpr int MinWaitMs = 50;
    static constexpr int MaxWaitMs = 10000;
    static int ClampedWait(int delayMs);

    explicit TAnimationClock(TAnimationFrames frames = {});
    void SetFrames(TAnimationFrames frames) { FFrames = std::move(frames); }

    int FrameCount() const;
    int FrameIndex() const { return FFrameIndex; }
    // Any index is taken as it is; one outside the frames counts as the first frame.
    void SetFrameIndex(int index) { FFrameIndex = index; }
    bool Loop() const { return FLoop; }
    void SetLoop(bool loop) { FLoop = loop; }

    // An animation ticks only when it has two frames or more.
    bool Ticks() const { return FrameCount() >= 2; }
    // The wait before the next tick: the shown frame's display time, clamped.
    int WaitMs() const;
    // Moves to the next frame (after the last one to frame 0 when looping) and returns true;
    // false, with nothing changed, when there is nothing to step to: fewer than two frames,
    // or the last frame shown and no looping.
    bool Step();

private:
    TAnimationFrames FFrames;
    int FFrameIndex = 0;
    bool FLoop = true;
};
