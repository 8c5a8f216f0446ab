#pragma once
// The picture file dialogs: file dialogs whose real form shows the selected file in a preview
// pane, read through the picture formats registered with TPicture.
#include "platform/ui/FileDialogs.h"

#include <QImage>

#include <string>

class TOpenPictureDialog : public TOpenDialog {
public:
    std::string ClassName() const override { return "TOpenPictureDialog"; }
    bool HasPreview() const override { return true; }
};

class TSavePictureDialog : public TSaveDialog {
public:
    std::string ClassName() const override { return "TSavePictureDialog"; }
    bool HasPreview() const override { return true; }
};

// What the preview pane shows of a file: the picture read through the format registry, drawn
// over the button-face colour into at most maxWidth x maxHeight pixels (shrunk in proportion,
// never enlarged). A null image when the file cannot be read as a picture.
struct TPicturePreview {
    QImage Image;
    int PictureWidth = 0;
    int PictureHeight = 0;
};
TPicturePreview MakePicturePreview(const std::string& fileName, int maxWidth, int maxHeight);
