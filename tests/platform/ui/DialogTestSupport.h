#pragma once
// Helpers for the tests of dialog controls: what a form shows, pixel by pixel, and acting
// while a form is shown modally.
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Colors.h"
#include "platform/ui/Form.h"

#include <QApplication>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <QtTest/QTest>

#include <functional>
#include <memory>
#include <vector>

// The form's client area as the screen shows it.
inline QImage ClientPixels(TForm& form) {
    form.Show();
    QApplication::processEvents();
    return form.ClientWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

inline TColor ColorAt(const QImage& image, int x, int y) {
    const QRgb pixel = image.pixel(x, y);
    return RGBColor(uint8_t(qRed(pixel)), uint8_t(qGreen(pixel)), uint8_t(qBlue(pixel)));
}

// Runs action once the next modal form is up and active (inside its modal loop). Should the
// action leave the form open, it is closed after a while, so that a failing test cannot hang.
inline void WhenModal(std::function<void(QWidget& window)> action) {
    QTimer::singleShot(0, [action = std::move(action)] {
        QWidget* window = QApplication::activeModalWidget();
        if (window == nullptr)
            return;
        QTimer::singleShot(5000, window, [window] {
            if (window->isVisible())
                window->close();
        });
        (void)QTest::qWaitForWindowActive(window);
        action(*window);
    });
}

// A 24-bit bitmap of the given rows of colours (top row first).
inline std::unique_ptr<TBitmap> BitmapOf(const std::vector<std::vector<TColor>>& rows) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(pf24bit);
    bitmap->SetSize(int(rows.front().size()), int(rows.size()));
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x) {
            bitmap->Canvas().Brush.Color = rows[y][x];
            bitmap->Canvas().FillRect(Rect(int(x), int(y), int(x) + 1, int(y) + 1));
        }
    return bitmap;
}
