// SPDX-License-Identifier: MIT
#include "form.h"

#include "imagecontrol.h"
#include "progressbar.h"
#include "windownotifications.h"

#include <QEvent>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>

#include <cmath>

namespace {

constexpr int ProgressBarHeight = 9;

int roundHalfAwayFromZero(long long numerator, long long denominator)
{
    return static_cast<int>(std::llround(static_cast<long double>(numerator) / denominator));
}

} // namespace

Form::Form(QWidget* parent)
    : QMainWindow(parent),
      notifications_(new WindowNotifications(
          this,
          [this] {
              outerSizeMayHaveChanged();
              WMEXITSIZEMOVE();
          },
          [this](uint32_t command) {
              outerSizeMayHaveChanged();
              WMSysCommand(command);
          },
          [this] {
              if (!frameFitted_)
                  return;
              applyMinimumOuterSize();
              outerSizeMayHaveChanged();
          }))
{
    applyMinimumOuterSize();
}

int32_t Form::devicePixels(int32_t logical) const
{
    return static_cast<int32_t>(std::lround(logical * devicePixelRatio()));
}

QMarginsF Form::frameMargins() const
{
    // The window manager states the frame in device pixels.
    if (const std::optional<QMargins> extents = notifications_->frameExtents())
        return QMarginsF(*extents) / devicePixelRatio();
    const QRect outer = frameGeometry();
    const QRect inner = geometry();
    return QMarginsF(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                     outer.bottom() - inner.bottom());
}

// Rounded as a whole, so that the outer size comes as near as it can to the
// device pixels the frame and the client area really cover.
QSize Form::frameExtra() const
{
    const QMarginsF frame = frameMargins();
    return {qRound(frame.left() + frame.right()), qRound(frame.top() + frame.bottom())};
}

void Form::applyMinimumOuterSize()
{
    const QSize minimum = (MinimumOuterSize - frameExtra()).expandedTo({1, 1});
    if (minimum != minimumSize())
        setMinimumSize(minimum);
}

QPoint Form::centredPanelPosition(QPoint storedCentre, QSize panelSize, QSize client, QSize reference)
{
    if (reference.width() <= 0 || reference.height() <= 0)
        return storedCentre - QPoint(panelSize.width() / 2, panelSize.height() / 2);
    const int x = roundHalfAwayFromZero(static_cast<long long>(storedCentre.x()) * client.width(), reference.width());
    const int y = roundHalfAwayFromZero(static_cast<long long>(storedCentre.y()) * client.height(), reference.height());
    return {x - panelSize.width() / 2, y - panelSize.height() / 2};
}

void Form::setStoredBounds(int left, int top, int width, int height)
{
    outer_ = {width, height};
    storedOuter_ = outer_;
    notifications_->programSetsBounds(outer_);
    move(left, top);
    resize(outer_);
}

void Form::setTop(int top)
{
    notifications_->programSetsBounds();
    setGeometry(QRect(QPoint(geometry().x(), top + qRound(frameMargins().top())), size()));
}

void Form::setOuterSize(QSize outer)
{
    outer = outer.expandedTo(MinimumOuterSize);
    if (outer == outer_)
        return;
    outer_ = outer;
    const QSize client = (outer - frameExtra()).expandedTo({1, 1});
    notifications_->programSetsBounds(client);
    resize(client);
    FormResize();
}

void Form::setClient(QWidget* client, ImageControl* image, ProgressBar* progress, const QList<QWidget*>& panels)
{
    client_ = client;
    image_ = image;
    progress_ = progress;
    for (QWidget* panel : panels)
        panels_.append({panel, {panel->x() + panel->width() / 2, panel->y() + panel->height() / 2}});
    client_->installEventFilter(this);
}

void Form::layoutClient()
{
    if (!client_)
        return;
    const QSize size = client_->size();
    int imageHeight = size.height();
    if (progress_ && progress_->isVisible() && progress_->dockedAtBottom()) {
        imageHeight -= ProgressBarHeight;
        progress_->setGeometry(0, imageHeight, size.width(), ProgressBarHeight);
    }
    if (image_)
        image_->setGeometry(0, 0, size.width(), std::max(imageHeight, 0));
    // The panels stand at their stored places whenever the window has its
    // stored size, so that client size is the reference for all others.
    if (shownOnce_ && QMainWindow::size() + frameExtra() == storedOuter_ && !isMaximized())
        reference_ = size;
    if (!reference_.isValid())
        return;
    for (const Panel& panel : panels_)
        panel.widget->move(centredPanelPosition(panel.storedCentre, panel.widget->size(), size, reference_));
}

bool Form::event(QEvent* event)
{
    const bool handled = QMainWindow::event(event);
    if (event->type() == QEvent::ScreenChangeInternal && shownOnce_)
        outerSizeMayHaveChanged();
    return handled;
}

bool Form::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == client_ && event->type() == QEvent::Resize)
        layoutClient();
    return QMainWindow::eventFilter(watched, event);
}

void Form::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (shownOnce_)
        return;
    shownOnce_ = true;
    ratio_ = devicePixelRatio();
    notifications_->programSetsBounds();
    // The panels stand at their stored places in the client area the window opens with.
    if (client_)
        reference_ = client_->size();
    FormResize();
    // Window managers tell the frame's size only after the window is mapped;
    // then the client shrinks so that the outer size is the stored one.
    auto* poll = new QTimer(this);
    poll->setInterval(20);
    auto attempts = std::make_shared<int>(0);
    connect(poll, &QTimer::timeout, this, [this, poll, attempts] {
        if (frameExtra() != QSize(0, 0) || ++*attempts > 100 || userResized_) {
            poll->stop();
            poll->deleteLater();
            frameFitted_ = true;
            applyMinimumOuterSize();
            if (!userResized_)
                fitFrameToStoredSize();
        }
    });
    poll->start();
}

void Form::fitFrameToStoredSize()
{
    const QSize client = outer_ - frameExtra();
    if (client != size() && !isMaximized()) {
        notifications_->programSetsBounds(client);
        resize(client);
    }
}

void Form::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    if (shownOnce_)
        outerSizeMayHaveChanged();
}

// Until the frame is fitted the client has the stored outer size, and what
// the window system grants for it a step short is no resize of the user's.
// Window managers may report a new frame after the resize that came with it
// (a maximised window loses its borders), so the notifications look again.
// A screen of another device-pixel ratio gives the same outer size another
// picture area; nobody lets go of anything at its end, so the notifications
// are told to end it as a user's resize.
void Form::outerSizeMayHaveChanged()
{
    const QSize outer = size() + frameExtra();
    const qreal ratio = devicePixelRatio();
    const bool ratioChanged = ratio != ratio_;
    const bool outerChanged = outer != outer_ && !(!frameFitted_ && grantedForAsked(size(), outer_, ratio));
    if (!outerChanged && !ratioChanged)
        return;
    if (outerChanged) {
        userResized_ = true;
        outer_ = outer;
    }
    ratio_ = ratio;
    FormResize();
    if (ratioChanged)
        notifications_->pictureAreaChanged();
}

int Form::screenHeight()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return screen->availableGeometry().height();
    return screen->geometry().height();
}
