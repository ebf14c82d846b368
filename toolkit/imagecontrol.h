// SPDX-License-Identifier: MIT
#pragma once

#include "canvas.h"

#include <QImage>
#include <QWidget>

class Bitmap;

// A bitmap as a Qt picture of its own: it shares the bitmap's pixels until
// either side writes, which then copies them.
QImage imageOf(const Bitmap& bitmap);

// Shows its own copy of a picture unscaled at the top-left corner, one picture
// pixel on each device pixel of the screen, white where no picture is, and
// reports the mouse in picture pixels. While a button is held the control
// keeps receiving the mouse outside itself (Qt's implicit grab), whichever
// button it is.
class ImageControl : public QWidget {
    Q_OBJECT
public:
    explicit ImageControl(QWidget* parent = nullptr);

    bool hasPicture() const { return !picture_.isNull(); }
    const QImage& picture() const { return picture_; }

    // Takes a picture of its own (sharing the bitmap's pixels until either
    // side draws); the canvas starts afresh with plain copy and a white brush.
    void setPicture(const Bitmap& bitmap);
    // Empties the control; the white background shows.
    void clearPicture();

    // The canvas of the picture. Without a picture the control first takes a
    // white one of its own current size in device pixels, with fresh drawing
    // settings.
    Canvas& canvas();

signals:
    void mouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);
    void mouseMove(Qt::KeyboardModifiers modifiers, int x, int y);
    void mouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The picture pixel under the pointer of a mouse event.
    QPoint picturePixel(const QMouseEvent* event) const;

    QImage picture_;
    Canvas canvas_;
};
