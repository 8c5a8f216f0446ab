#include "platform/ui/GIFAnimator.h"

#include "gif/GIFCodec.h"
#include "platform/ui/BitmapImage.h"
#include "platform/ui/PaintedWidget.h"

#include <QPainter>

#include <cstring>

TGIFAnimator::TGIFAnimator() : TControl(new TPaintedWidget), FImage(std::make_unique<TGIFImage>()) {
    static_cast<TPaintedWidget*>(Widget())->SetPaintHandler(
        [this](QPainter& painter, const QRect&) { Paint(painter); });
    FClock.SetFrames(TAnimationFrames{
        [this] { return FImage->FrameCount(); },
        [this](int index) { return int(FImage->FrameAt(index).DelayMs()); }});
    FImage->OnChange = [this](TPersistent*) { PictureChanged(); };
    FTimer.OnTimer = [this] { Tick(); };
    SetBounds(0, 0, 128, 128);
}

TGIFAnimator::~TGIFAnimator() {
    DetachWidgetEvents();
    FTimer.SetEnabled(false);
    FImage->OnChange = nullptr;
}

void TGIFAnimator::SetAnimate(bool animate) {
    if (animate == FAnimate)
        return;
    FAnimate = animate;
    UpdateTimer();
}

void TGIFAnimator::SetFrameIndex(int index) {
    FClock.SetFrameIndex(index);
    Invalidate();
}

void TGIFAnimator::SetAutoSize(bool autoSize) {
    FAutoSize = autoSize;
    if (autoSize)
        SetSize(FImage->LogicalWidth(), FImage->LogicalHeight());
}

void TGIFAnimator::SetTransparent(bool transparent) {
    FTransparent = transparent;
    FComposer.reset();
    FComposedImageIndex = -1;
    Invalidate();
}

void TGIFAnimator::ApplyColor() {
    FComposedImageIndex = -1;
    Invalidate();
}

void TGIFAnimator::ShowingChanged() { UpdateTimer(); }

void TGIFAnimator::PictureChanged() {
    FComposer.reset();
    FComposedImageIndex = -1;
    FClock.SetFrameIndex(FImage->CurrentIndex() >= 0 ? FImage->CurrentIndex() : 0);
    if (FAutoSize)
        SetSize(FImage->LogicalWidth(), FImage->LogicalHeight());
    // The wait before the next tick starts again, with the display time of the frame now shown.
    FTimer.SetInterval(FClock.WaitMs());
    FTimer.RestartWait();
    UpdateTimer();
    Invalidate();
}

void TGIFAnimator::UpdateTimer() {
    const bool ticking = FAnimate && FClock.Ticks() && Showing();
    if (ticking && !FTimer.Enabled())
        FTimer.SetInterval(FClock.WaitMs());
    FTimer.SetEnabled(ticking);
}

void TGIFAnimator::Tick() {
    if (!FAnimate || !Showing())
        return;
    if (!FClock.Step()) {
        // Fewer than two frames are left (frames were dropped), or the last frame of an
        // animation that does not loop is shown.
        if (FClock.Ticks())
            FAnimate = false;
        UpdateTimer();
        return;
    }
    FTimer.SetInterval(FClock.WaitMs());
    // The repaint follows the event, also when its handler fails.
    struct TRepaintAfter {
        TGIFAnimator& Animator;
        ~TRepaintAfter() { Animator.Invalidate(); }
    } repaint{*this};
    if (OnFrameChanged)
        OnFrameChanged(this);
}

const QImage& TGIFAnimator::ComposedImage() {
    const int index = FClock.FrameIndex();
    if (index != FComposedImageIndex) {
        FComposedImage = QImage();
        FComposedImageIndex = index;
        try {
            FComposedImage = ComposeImage(index);
        } catch (const std::exception&) {
            // No screen for this picture (too large to hold, for example): the colour only.
            FComposer.reset();
        }
    }
    return FComposedImage;
}

// The screen showing frame index, transparent where no frame covers it, so that the
// control's colour shows through when it is painted.
QImage TGIFAnimator::ComposeImage(int index) {
    if (index < 0 || index >= FImage->FrameCount())
        return {};
    if (!FComposer)
        FComposer = std::make_unique<TFrameComposer>(*FImage, TFrameMode::Composed, FTransparent,
                                                     true);
    if (FComposer->Width() < 1 || FComposer->Height() < 1)
        return {};
    FComposer->Compose(index);
    QImage image(FComposer->Width(), FComposer->Height(), QImage::Format_RGBA8888);
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(image.scanLine(y), FComposer->Row(y), size_t(image.width()) * sizeof(TRGBA));
    return image;
}

void TGIFAnimator::Paint(QPainter& painter) {
    painter.fillRect(QRect(0, 0, Width(), Height()), ToQColor(Color()));
    const QImage& image = ComposedImage();
    if (!image.isNull())
        painter.drawImage(0, 0, image);
}

QImage TGIFAnimator::RenderImage() {
    QImage image(std::max(Width(), 1), std::max(Height(), 1), QImage::Format_RGB32);
    QPainter painter(&image);
    Paint(painter);
    return image;
}
