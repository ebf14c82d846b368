// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>
#include <QWidget>

class Bitmap;

// Raster operations of block copies onto the picture.
enum class CopyMode : uint32_t {
    SrcCopy = 0xCC0020, // the source replaces what lies beneath
    SrcAnd = 0x8800C6,  // destination AND source
};

// Shows its own copy of a picture unscaled at the top-left corner, white where
// no picture is, and reports the mouse in picture pixels.
class ImageControl : public QWidget {
    Q_OBJECT
public:
    explicit ImageControl(QWidget* parent = nullptr);

    bool hasPicture() const { return !picture_.isNull(); }
    const QImage& picture() const { return picture_; }

    // Takes a copy; the drawing settings start afresh with plain copy and a white brush.
    void setPicture(const Bitmap& bitmap);
    // Empties the control; the white background shows.
    void clearPicture();

    CopyMode copyMode() const { return copyMode_; }
    void setCopyMode(CopyMode mode) { copyMode_ = mode; }
    QRgb brushColor() const { return brushColor_; }
    // Colour as 0x00BBGGRR.
    void setBrushColour(int32_t colour);

signals:
    void mouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);
    void mouseMove(Qt::KeyboardModifiers modifiers, int x, int y);
    void mouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    QImage picture_;
    CopyMode copyMode_ = CopyMode::SrcCopy;
    QRgb brushColor_ = 0xFFFFFFFF;
};
