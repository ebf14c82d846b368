// SPDX-License-Identifier: MIT
#include "imagecontrol.h"

#include "bitmap.h"

#include <QMouseEvent>
#include <QPainter>

QImage imageOf(const Bitmap& bitmap)
{
    const QImage view(reinterpret_cast<const uchar*>(bitmap.bits()), bitmap.width(), bitmap.height(),
                      bitmap.width() * 4, QImage::Format_RGB32);
    return view.copy();
}

ImageControl::ImageControl(QWidget* parent) : QWidget(parent), canvas_(picture_, [this] { update(); })
{
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ImageControl::setPicture(const Bitmap& bitmap)
{
    if (bitmap.width() == 0 || bitmap.height() == 0) {
        clearPicture();
        return;
    }
    picture_ = imageOf(bitmap);
    canvas_.resetSettings();
    update();
}

void ImageControl::clearPicture()
{
    picture_ = QImage();
    canvas_.resetSettings();
    update();
}

Canvas& ImageControl::canvas()
{
    if (picture_.isNull() && !size().isEmpty()) {
        picture_ = QImage(size(), QImage::Format_RGB32);
        picture_.fill(Qt::white);
        canvas_.resetSettings();
        update();
    }
    return canvas_;
}

void ImageControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (!picture_.isNull())
        painter.drawImage(0, 0, picture_);
}

void ImageControl::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    emit mouseDown(event->button(), event->modifiers(), p.x(), p.y());
}

void ImageControl::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    emit mouseMove(event->modifiers(), p.x(), p.y());
}

void ImageControl::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    emit mouseUp(event->button(), event->modifiers(), p.x(), p.y());
}
