#include "platform/ui/Image.h"

#include "platform/graphics/Bitmap.h"
#include "platform/ui/BitmapImage.h"
#include "platform/ui/PaintedWidget.h"

#include <QPainter>

#include <cstdint>
#include <memory>

// Paints the picture in a TPaintedWidget. The picture is rendered once into FImage, with its
// transparent colour made fully transparent, and drawn into the rectangle that DestRect computes
// from Center, Stretch and Proportional. PictureChanged is wired to the picture's OnChange: it
// clears FImage so the next Paint renders again, and it applies AutoSize. Transparency is set on
// the graphic itself, and the graphic's change notification then comes back into PictureChanged.
TImage::TImage() : TControl(new TPaintedWidget) {
    auto* widget = static_cast<TPaintedWidget*>(Widget());
    widget->SetPaintHandler([this](QPainter& painter, const QRect&) { Paint(painter); });
    FPicture.OnChange = [this](TPersistent*) { PictureChanged(); };
    SetBounds(0, 0, 105, 105);
}

TImage::~TImage() {
    DetachWidgetEvents();
    // FPicture outlives this body, so the handler is cleared to keep its notifications from
    // reaching a control being destroyed.
    FPicture.OnChange = nullptr;
}

void TImage::SetAutoSize(bool autoSize) {
    FAutoSize = autoSize;
    PictureChanged();
}

void TImage::SetCenter(bool center) {
    FCenter = center;
    Invalidate();
}

void TImage::SetStretch(bool stretch) {
    FStretch = stretch;
    Invalidate();
}

void TImage::SetProportional(bool proportional) {
    FProportional = proportional;
    Invalidate();
}

void TImage::SetTransparent(bool transparent) {
    FTransparent = transparent;
    PictureChanged();
}

void TImage::ApplyColor() {
    // The control has no background: the form shows wherever the picture does not cover it.
    if (QWidget* widget = Widget())
        widget->setAutoFillBackground(false);
}

void TImage::PictureChanged() {
    // The picture draws transparent as the control says; changing the flag comes back here.
    if (TGraphic* graphic = FPicture.Graphic(); graphic != nullptr && !graphic->Empty() &&
                                                graphic->Transparent() != FTransparent) {
        graphic->SetTransparent(FTransparent);
        return;
    }
    FImage = QImage();
    // An empty picture leaves the bounds as they are.
    if (FAutoSize && FPicture.Width() > 0 && FPicture.Height() > 0)
        SetBounds(Left(), Top(), FPicture.Width(), FPicture.Height());
    Invalidate();
}

QRect TImage::DestRect() {
    int width = FPicture.Width();
    int height = FPicture.Height();
    const int clientWidth = Width();
    const int clientHeight = Height();
    const bool fit = FStretch || (FProportional && (width > clientWidth || height > clientHeight));
    if (fit) {
        if (FProportional && width > 0 && height > 0) {
            // The picture's proportions at the largest size that fits, sides truncated: the
            // side whose ratio to the control is smaller decides.
            if (int64_t(clientWidth) * height <= int64_t(clientHeight) * width) {
                height = int(int64_t(clientWidth) * height / width);
                width = clientWidth;
            } else {
                width = int(int64_t(clientHeight) * width / height);
                height = clientHeight;
            }
        } else {
            width = clientWidth;
            height = clientHeight;
        }
    }
    // A picture larger than the control gets a negative offset and is cropped evenly: 120 wide in
    // 100 gives left -10.
    const int left = FCenter ? (clientWidth - width) / 2 : 0;
    const int top = FCenter ? (clientHeight - height) / 2 : 0;
    return QRect(left, top, width, height);
}

QImage TImage::RenderPicture() {
    TGraphic* graphic = FPicture.Graphic();
    if (graphic == nullptr || graphic->Empty())
        return QImage();
    // A bitmap is converted directly, without a copy.
    auto* bitmap = dynamic_cast<TBitmap*>(graphic);
    std::unique_ptr<TBitmap> drawn;
    if (bitmap == nullptr) {
        // Other kinds of picture are drawn into a bitmap of their size first.
        drawn = std::make_unique<TBitmap>();
        drawn->SetPixelFormat(pf32bit);
        drawn->SetSize(graphic->Width(), graphic->Height());
        graphic->Draw(drawn->Canvas(), Rect(0, 0, graphic->Width(), graphic->Height()));
        bitmap = drawn.get();
    }
    QImage image = BitmapToImage(*bitmap);
    if (image.isNull() || !graphic->Transparent())
        return image;
    const TColor key = ColorToRGB(bitmap->TransparentColor());
    // Only RGB is compared; the alpha is masked off on both sides.
    const QRgb keyRgb = qRgb(GetRValue(key), GetGValue(key), GetBValue(key)) & 0xFFFFFFu;
    // ARGB32 makes each scanline a row of QRgb words, and writing 0 gives a fully transparent
    // pixel.
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((line[x] & 0xFFFFFFu) == keyRgb)
                line[x] = 0;
    }
    return image;
}

void TImage::Paint(QPainter& painter) {
    // Rendered only when needed, then kept until PictureChanged clears it.
    if (FImage.isNull())
        FImage = RenderPicture();
    if (FImage.isNull())
        return;
    // Nearest pixels, no smoothing: a stretched picture keeps its hard edges and exact colours.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // DestRect is computed on every paint, so resizing the control needs no new render.
    painter.drawImage(DestRect(), FImage);
}
