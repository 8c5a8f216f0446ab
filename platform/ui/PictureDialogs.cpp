/*
 * Builds a scaled preview of a picture file and adds it to a Qt file dialog as a pane.
 * AttachPicturePreview puts a TPreviewPane into the dialog's grid layout and feeds it each file
 * the dialog highlights. The pane asks MakePicturePreview for the image, which reads the file
 * through TPicture and draws it into a TBitmap.
 */
#include "platform/ui/PictureDialogs.h"

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Picture.h"
#include "platform/ui/BitmapImage.h"
#include "platform/ui/QtFileDialog.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int PreviewSize = 200;

// The pane beside the file list: the picture, shrunk to fit, and its size in pixels.
class TPreviewPane : public QWidget {
public:
    TPreviewPane() {
        auto* layout = new QVBoxLayout(this);
        FImage = new QLabel;
        // The fixed size, a little above PreviewSize, keeps the pane from resizing as pictures of
        // different shapes come and go.
        FImage->setFixedSize(PreviewSize + 4, PreviewSize + 4);
        FImage->setAlignment(Qt::AlignCenter);
        FImage->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        FSize = new QLabel;
        FSize->setAlignment(Qt::AlignCenter);
        layout->addWidget(FImage);
        layout->addWidget(FSize);
        layout->addStretch(1);
        Show(QString());
    }

    void Show(const QString& fileName) {
        // An empty name skips loading. A null image, whether from an empty name or an unreadable
        // file, shows "(None)" and clears the size text.
        const TPicturePreview preview =
            fileName.isEmpty() ? TPicturePreview{}
                               : MakePicturePreview(fileName.toStdString(), PreviewSize, PreviewSize);
        if (preview.Image.isNull()) {
            FImage->setPixmap(QPixmap());
            FImage->setText(QStringLiteral("(None)"));
            FSize->clear();
            return;
        }
        FImage->setPixmap(QPixmap::fromImage(preview.Image));
        FSize->setText(QStringLiteral("%1 x %2").arg(preview.PictureWidth).arg(preview.PictureHeight));
    }

private:
    QLabel* FImage = nullptr;
    QLabel* FSize = nullptr;
};

}  // namespace

TPicturePreview MakePicturePreview(const std::string& fileName, int maxWidth, int maxHeight) {
    TPicturePreview preview;
    try {
        TPicture picture;
        picture.LoadFromFile(fileName);
        TGraphic* graphic = picture.Graphic();
        if (graphic == nullptr || graphic->Empty())
            return preview;
        const int width = graphic->Width();
        const int height = graphic->Height();
        if (width <= 0 || height <= 0 || maxWidth <= 0 || maxHeight <= 0)
            return preview;
        // The scale never exceeds 1, so pictures are only shrunk. 800 x 400 into 200 x 200 gives
        // scale 0.25 and 200 x 100, while 50 x 30 stays 50 x 30.
        const double scale = std::min({1.0, double(maxWidth) / width, double(maxHeight) / height});
        // The floor of 1 pixel keeps very thin pictures drawable: 1000 x 1 at scale 0.2 would
        // otherwise round to a height of 0.
        const int shownWidth = std::max(1, int(std::lround(width * scale)));
        const int shownHeight = std::max(1, int(std::lround(height * scale)));

        TBitmap bitmap;
        bitmap.SetPixelFormat(pf32bit);
        bitmap.SetSize(shownWidth, shownHeight);
        TCanvas& canvas = bitmap.Canvas();
        // The button-face fill shows wherever the drawn graphic leaves pixels uncovered.
        canvas.Brush.Color = clBtnFace;
        canvas.FillRect(Rect(0, 0, shownWidth, shownHeight));
        canvas.StretchDraw(Rect(0, 0, shownWidth, shownHeight), graphic);

        preview.Image = BitmapToImage(bitmap);
        preview.PictureWidth = width;
        preview.PictureHeight = height;
    } catch (...) {
        // A file that is no picture, or a damaged one, simply shows no preview.
        return TPicturePreview{};
    }
    return preview;
}

void AttachPicturePreview(QFileDialog& dialog) {
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    // Without a grid layout the dialog gets no preview.
    if (grid == nullptr)
        return;
    auto* pane = new TPreviewPane;
    // The pane goes into a new column to the right of the dialog's content, spanning all of its
    // rows.
    grid->addWidget(pane, 0, grid->columnCount(), grid->rowCount(), 1);
    QObject::connect(&dialog, &QFileDialog::currentChanged, pane,
                     [pane](const QString& path) { pane->Show(path); });
    // A file chosen beforehand shows at once; the dialog reports only later changes.
    const QStringList selected = dialog.selectedFiles();
    if (!selected.isEmpty())
        pane->Show(selected.front());
}
