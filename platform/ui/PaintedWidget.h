/*
 * Forwards every paint event to the handler its control installs, passing a painter on this widget
 * and the area to repaint. Without a handler nothing is drawn.
 */
#pragma once
// A plain widget that lets its control paint it.
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

#include <functional>

class TPaintedWidget : public QWidget {
public:
    using TPaintHandler = std::function<void(QPainter& painter, const QRect& area)>;

    TPaintedWidget() = default;
    void SetPaintHandler(TPaintHandler handler) { FPaint = std::move(handler); }

protected:
    void paintEvent(QPaintEvent* event) override {
        if (!FPaint)
            return;
        QPainter painter(this);
        FPaint(painter, event->rect());
    }

private:
    TPaintHandler FPaint;
};
