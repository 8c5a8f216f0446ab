#pragma once
// TGIFAnimator: the control that plays a GIF picture. It owns its picture (Image); with
// Animate set and two frames or more it steps through the frames on their display times
// while it is shown on a window, raising OnFrameChanged at each step and then repainting.
//
// - A change of the picture (emptied, loaded) makes the picture's current frame the shown one
//   and starts the wait before the next tick afresh with that frame's display time; a running
//   animation goes on with the new picture.
// - Ticks come from a TThreadedTimer, so they run on the user-interface thread one at a time
//   and go on while modal dialogs are open. The wait is the shown frame's display time,
//   clamped to 50..10000 ms (TAnimationClock).
// - The control paints its colour, then the current frame composed over the earlier ones by
//   their disposal methods (TFrameComposer) at the top-left corner, unstretched; with
//   AutoSize it takes the size of the picture's logical screen.
#include "platform/ui/AnimationClock.h"
#include "platform/ui/Control.h"
#include "platform/ui/ThreadedTimer.h"
#include "strip/FrameComposer.h"

#include <QImage>

#include <memory>

class QPainter;
class TGIFImage;

class TGIFAnimator : public TControl {
public:
    TGIFAnimator();
    ~TGIFAnimator() override;

    std::string ClassName() const override { return "TGIFAnimator"; }

    // The control's own picture; never null.
    TGIFImage* Image() const { return FImage.get(); }

    bool Animate() const { return FAnimate; }
    // True starts the animation (no OnFrameChanged by itself, FrameIndex unchanged); true again
    // does nothing; false stops it, and no OnFrameChanged comes after that.
    void SetAnimate(bool animate);
    // After the last frame: frame 0 again (true), or the animation stops (false).
    bool Loop() const { return FClock.Loop(); }
    void SetLoop(bool loop) { FClock.SetLoop(loop); }
    int FrameIndex() const { return FClock.FrameIndex(); }
    void SetFrameIndex(int index);
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool autoSize);
    // Transparent pixels let the control's colour (and earlier frames) show through.
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool transparent);

    TNotifyEvent OnFrameChanged;

    // True while the timer runs (animating, two frames or more, shown).
    bool Ticking() const { return FTimer.Enabled(); }
    // What the control paints, at its own size.
    QImage RenderImage();

protected:
    void ShowingChanged() override;
    void ApplyColor() override;

private:
    void PictureChanged();
    void UpdateTimer();
    void Tick();
    void Paint(QPainter& painter);
    const QImage& ComposedImage();
    QImage ComposeImage(int index);

    std::unique_ptr<TGIFImage> FImage;
    TAnimationClock FClock;
    std::unique_ptr<TFrameComposer> FComposer;  // made for the picture as it is when shown
    QImage FComposedImage;
    int FComposedImageIndex = -1;
    bool FAnimate = false;
    bool FAutoSize = false;
    bool FTransparent = true;
    TThreadedTimer FTimer;  // last: stopped and freed first
};
