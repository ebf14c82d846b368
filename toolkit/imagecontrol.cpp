// SPDX-License-Identifier: MIT
#include "imagecontrol.h"

#include "bitmap.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRegion>

#include <cmath>
#include <memory>

namespace {

// The picture's top-left pixel lies on the whole device pixel nearest to the
// control's corner, which a layout in logical units at a fractional ratio
// may put between two.
QPointF nearestWholePixel(QPointF devicePosition)
{
    return {std::floor(devicePosition.x() + 0.5), std::floor(devicePosition.y() + 0.5)};
}

} // namespace

QImage imageOf(const Bitmap& bitmap)
{
    if (bitmap.width() == 0 || bitmap.height() == 0)
        return {};
    // The image reads the bitmap's pixels in place and keeps them alive; being
    // read-only, it copies them before its first write, and the bitmap copies
    // them before its next one.
    auto* pixels = new std::shared_ptr<const uint32_t>(bitmap.sharedBits());
    return QImage(reinterpret_cast<const uchar*>(pixels->get()), bitmap.width(), bitmap.height(), bitmap.width() * 4,
                  QImage::Format_RGB32, [](void* info) { delete static_cast<std::shared_ptr<const uint32_t>*>(info); },
                  pixels);
}

ImageControl::ImageControl(QWidget* parent) : QWidget(parent), canvas_(picture_, [this] { update(); })
{
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The picture stands at the top-left corner, whatever the control's size,
    // so a change of size repaints only the area it uncovers: the progress
    // bar's coming and going repaints nothing of the picture.
    setAttribute(Qt::WA_StaticContents);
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
        picture_ = QImage(size() * devicePixelRatio(), QImage::Format_RGB32);
        picture_.fill(Qt::white);
        canvas_.resetSettings();
        update();
    }
    return canvas_;
}

void ImageControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (picture_.isNull()) {
        painter.fillRect(rect(), Qt::white);
        return;
    }
    // Drawn at its size divided by the screen's ratio, the picture maps one to
    // one onto device pixels; without smoothing Qt copies them unscaled. The
    // picture itself keeps ratio 1: setting it would copy a shared picture.
    const qreal ratio = devicePixelRatio();
    const QPointF corner = painter.deviceTransform().map(QPointF(0, 0));
    const QRectF target((nearestWholePixel(corner) - corner) / ratio, QSizeF(picture_.size()) / ratio);
    // White goes only where the opaque picture does not cover whole pixels.
    const QPoint inner(static_cast<int>(std::ceil(target.left())), static_cast<int>(std::ceil(target.top())));
    const QPoint outer(static_cast<int>(std::floor(target.right())), static_cast<int>(std::floor(target.bottom())));
    const QRegion blank = QRegion(rect()) - QRegion(QRect(inner, outer - QPoint(1, 1)));
    for (const QRect& r : blank)
        painter.fillRect(r, Qt::white);
    painter.drawImage(target, picture_, QRectF(picture_.rect()));
}

QPoint ImageControl::picturePixel(const QMouseEvent* event) const
{
    const QPoint offset = mapTo(window(), QPoint(0, 0));
    // Qt hands a widget the pointer rounded to whole logical pixels, which at
    // a fractional ratio may lie in the next device pixel; the position in
    // the window keeps the fraction that the window system gave. One that
    // does not round to the widget's (an event sent straight to the control)
    // is not the pointer's.
    const bool windowPositionHolds = event->scenePosition().toPoint() - offset == event->position().toPoint();
    const QPointF inWindow = windowPositionHolds ? event->scenePosition() : event->position() + QPointF(offset);
    const qreal ratio = devicePixelRatio();
    const QPointF device = inWindow * ratio - nearestWholePixel(QPointF(offset) * ratio);
    // Positions come as device pixels divided by the ratio; the small margin
    // keeps a pixel's own edge from rounding down into its neighbour.
    constexpr qreal margin = 1.0 / 1024;
    return {static_cast<int>(std::floor(device.x() + margin)), static_cast<int>(std::floor(device.y() + margin))};
}

void ImageControl::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = picturePixel(event);
    emit mouseDown(event->button(), event->modifiers(), p.x(), p.y());
}

void ImageControl::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = picturePixel(event);
    emit mouseMove(event->modifiers(), p.x(), p.y());
}

void ImageControl::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint p = picturePixel(event);
    emit mouseUp(event->button(), event->modifiers(), p.x(), p.y());
}
