// SPDX-License-Identifier: MIT
#include "form.h"

#include "imagecontrol.h"
#include "progressbar.h"
#include "windownotifications.h"

#include <QEvent>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>
#include <QWindow>

#include <algorithm>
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
          this, MinimumOuterSize, [this](QSize window) { return outerForWindow(window); },
          [this](QSize outer) { return windowForOuter(outer); },
          [this](const SizingRules::Outcome& outcome) { carryOut(outcome); }))
{
}

void Form::carryOut(const SizingRules::Outcome& outcome)
{
    if (outcome.resized)
        FormResize();
    if (outcome.exitSizeMove)
        WMEXITSIZEMOVE();
    if (outcome.sysCommand)
        WMSysCommand(outcome.sysCommand);
}

QSize Form::outer() const
{
    return notifications_->outer();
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

// As the window's layout gives it: a narrow window wraps its menu bar.
int Form::menuBarHeight(int width) const
{
    const QWidget* bar = menuWidget();
    if (!bar || bar->isHidden() || bar->isWindow())
        return 0;
    int height = bar->heightForWidth(std::max(width, bar->minimumWidth()));
    if (height < 0)
        height = bar->sizeHint().height();
    return std::clamp(height, bar->minimumSizeHint().height(), bar->maximumHeight());
}

QSize Form::outerForWindow(QSize window) const
{
    return {window.width() + OuterFrame.width(), window.height() - menuBarHeight(window.width()) + OuterFrame.height()};
}

QSize Form::windowForOuter(QSize outer) const
{
    const QSize client = outer - OuterFrame;
    return {client.width(), client.height() + menuBarHeight(client.width())};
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
    storedOuter_ = {width, height};
    notifications_->programSetsBounds(storedOuter_);
    move(left, top);
    resizeExactly(windowForOuter(storedOuter_));
}

// At a fractional device-pixel ratio Qt asks the window manager for sizes in
// steps of whole device pixels (two at 1.5), counted from a base size; a size
// between two steps would be cut by a device pixel, and the picture would lose
// one column or row more than its two and four logical pixels, rounded once.
// So the base is chosen to make the size asked for one of the steps.
void Form::resizeExactly(QSize window)
{
    const qreal ratio = devicePixelRatio();
    const int step = std::max(1, qRound(ratio));
    const auto baseFor = [&](int logical) {
        const int device = qRound(logical * ratio);
        // Qt passes on no base with a side of 0.
        for (int base = 1; base <= 4 * step; ++base)
            if ((device - qRound(base * ratio)) % step == 0)
                return base;
        return 1;
    };
    if (step > 1)
        setBaseSize(baseFor(window.width()), baseFor(window.height()));
    resize(window);
}

void Form::setTop(int top)
{
    notifications_->programSetsBounds();
    setGeometry(QRect(QPoint(geometry().x(), top + qRound(frameMargins().top())), size()));
}

void Form::setOuterSize(QSize outer)
{
    outer = outer.expandedTo(MinimumOuterSize);
    if (outer == this->outer())
        return;
    notifications_->programSetsBounds(outer);
    resizeExactly(windowForOuter(outer));
    notifications_->whitenBeyond(size());
    FormResize();
}

void Form::awaitWindowManager()
{
    notifications_->awaitWindowManager();
}

int Form::outerHeightOnScreen() const
{
    const int screen = screenHeight();
    const QMarginsF frame = frameMargins();
    const int realFrameHeight = qRound(frame.top() + frame.bottom()) + menuBarHeight(screen - OuterFrame.width());
    return screen - std::max(0, realFrameHeight - OuterFrame.height());
}

void Form::setClient(QWidget* client, ImageControl* image, ProgressBar* progress, const QList<QWidget*>& panels)
{
    client_ = client;
    image_ = image;
    progress_ = progress;
    for (QWidget* panel : panels)
        panels_.append({panel, {panel->x() + panel->width() / 2, panel->y() + panel->height() / 2}});
    client_->setMinimumSize(MinimumOuterSize - OuterFrame);
    client_->installEventFilter(this);
}

// The panels stand at their stored places in the client area of the stored
// outer size, and keep their relative place in any other.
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
    if (!storedOuter_.isValid())
        return;
    const QSize reference = storedOuter_ - OuterFrame;
    for (const Panel& panel : panels_)
        panel.widget->move(centredPanelPosition(panel.storedCentre, panel.widget->size(), size, reference));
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
    writeIconName(this);
    // From now on what the window system uncovers is white at once, as the window is.
    notifications_->whitenBeyond(size());
    // Showing asks the window manager for the stored bounds; it places the
    // window and may answer with sizes of its own.
    notifications_->programSetsBounds();
    FormResize();
}

// A size set on the window itself rather than through the setters (Qt's
// layout keeping the window's smallest size) is the program's own too.
void Form::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    if (event->spontaneous() || !shownOnce_)
        return;
    const QSize outer = outerForWindow(size());
    if (outer != this->outer()) {
        notifications_->programSetsBounds(outer);
        FormResize();
    }
}

int Form::screenHeight()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return screen->availableGeometry().height();
    return screen->geometry().height();
}
