// SPDX-License-Identifier: MIT
#include "windownotifications.h"

#include <QEvent>
#include <QWidget>
#include <QWindowStateChangeEvent>

namespace {

// Window managers confirm bounds set by the program a little later; changes
// that arrive within this time still belong to the program.
constexpr qint64 ProgramBoundsEchoMilliseconds = 500;

} // namespace

WindowNotifications::WindowNotifications(QWidget* window, std::function<void()> exitSizeMove,
                                         std::function<void(uint32_t)> sysCommand)
    : QObject(window), window_(window), exitSizeMove_(std::move(exitSizeMove)), sysCommand_(std::move(sysCommand))
{
    quiet_.setSingleShot(true);
    quiet_.setInterval(QuietMilliseconds);
    connect(&quiet_, &QTimer::timeout, this, &WindowNotifications::settled);
    window_->installEventFilter(this);
    programSetsBounds();
}

void WindowNotifications::programSetsBounds()
{
    sinceProgramBounds_.start();
}

bool WindowNotifications::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != window_)
        return false;
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
        if (event->spontaneous())
            geometryChanged();
        break;
    case QEvent::WindowStateChange: {
        const auto* change = static_cast<QWindowStateChangeEvent*>(event);
        const bool wasMaximised = change->oldState() & Qt::WindowMaximized;
        const bool isMaximised = window_->windowState() & Qt::WindowMaximized;
        const bool normalOrMaximised = !(window_->windowState() & (Qt::WindowMinimized | Qt::WindowFullScreen))
                                       && !(change->oldState() & (Qt::WindowMinimized | Qt::WindowFullScreen));
        if (wasMaximised != isMaximised && normalOrMaximised) {
            // The resize that comes with it is part of the command, not a user's drag.
            pendingCommand_ = isMaximised ? SC_MAXIMIZE : SC_RESTORE;
            userMoved_ = false;
            quiet_.start();
        }
        break;
    }
    default:
        break;
    }
    return false;
}

void WindowNotifications::geometryChanged()
{
    if (pendingCommand_) {
        quiet_.start();
        return;
    }
    if (sinceProgramBounds_.isValid() && sinceProgramBounds_.elapsed() < ProgramBoundsEchoMilliseconds)
        return;
    userMoved_ = true;
    quiet_.start();
}

void WindowNotifications::settled()
{
    if (const uint32_t command = std::exchange(pendingCommand_, 0)) {
        sysCommand_(command);
        return;
    }
    if (std::exchange(userMoved_, false))
        exitSizeMove_();
}
