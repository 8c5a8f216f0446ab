#pragma once
// TImage: a control that shows a picture. The picture is drawn at its own size in the top-left
// corner, or centred (Center), or stretched to the control (Stretch), keeping its proportions
// when Proportional is set (a picture larger than the control is then also shrunk to fit, even
// without Stretch). With Transparent the picture's transparent colour (for a bitmap, by default
// the colour of its bottom-left pixel) is left out, so the form shows through. With AutoSize the
// control takes the picture's size.
#include "platform/graphics/Picture.h"
#include "platform/ui/Control.h"

#include <QImage>
#include <QRect>

#include <string>

class QPainter;

class TImage : public TControl {
public:
    TImage();
    ~TImage() override;

    std::string ClassName() const override { return "TImage"; }

    // Changes of the picture (a new graphic, or drawing on it) show at once.
    TPicture& Picture() { return FPicture; }
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool autoSize);
    bool Center() const { return FCenter; }
    void SetCenter(bool center);
    bool Stretch() const { return FStretch; }
    void SetStretch(bool stretch);
    bool Proportional() const { return FProportional; }
    void SetProportional(bool proportional);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool transparent);

    // Where the picture is drawn inside the control.
    QRect DestRect();

protected:
    void ApplyColor() override;

private:
    void PictureChanged();
    void Paint(QPainter& painter);
    // The picture as a Qt image, its transparent colour left out when it is drawn transparent.
    QImage RenderPicture();

    TPicture FPicture;
    QImage FImage;  // the picture as last rendered; null until needed
    bool FAutoSize = false;
    bool FCenter = false;
    bool FStretch = false;
    bool FProportional = false;
    bool FTransparent = false;
};
