// SPDX-License-Identifier: MIT
#include "windownotifications.h"

#ifdef QUENDOLIN_WAYLAND
#include "waylandresizing.h"
#endif

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindowStateChangeEvent>

#include <algorithm>
#include <cstdlib>

#ifdef QUENDOLIN_X11
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#endif

namespace {

// Window managers confirm bounds set by the program a little later; changes
// that arrive within this time still belong to the program.
constexpr qint64 ProgramBoundsEchoMilliseconds = 500;

#ifdef QUENDOLIN_X11

xcb_connection_t* x11Connection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
ReplyPtr<Reply> owned(Reply* reply)
{
    return {reply, &std::free};
}

xcb_atom_t frameExtentsAtom(xcb_connection_t* connection)
{
    static xcb_connection_t* internedFor = nullptr;
    static xcb_atom_t atom = XCB_ATOM_NONE;
    if (internedFor != connection) {
        const char name[] = "_NET_FRAME_EXTENTS";
        const auto reply = owned(xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr));
        atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        internedFor = connection;
    }
    return atom;
}

// The X server answers this even while the window manager holds the pointer
// grab of a move or resize. Xwayland does not see a button that the Wayland
// compositor holds and answers "none held", so there the quiet time decides.
std::optional<bool> x11PointerButtonHeld()
{
    xcb_connection_t* connection = x11Connection();
    if (!connection)
        return std::nullopt;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const auto reply = owned(xcb_query_pointer_reply(connection, xcb_query_pointer(connection, root), nullptr));
    if (!reply)
        return std::nullopt;
    constexpr uint16_t anyButton =
        XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3 | XCB_BUTTON_MASK_4 | XCB_BUTTON_MASK_5;
    return (reply->mask & anyButton) != 0;
}

#else

std::optional<bool> x11PointerButtonHeld()
{
    return std::nullopt;
}

#endif

#ifndef QUENDOLIN_WAYLAND

std::optional<bool> waylandResizeInProgress(QWidget*)
{
    return std::nullopt;
}

#endif

std::optional<bool> userHoldsTheFrame(QWidget* window)
{
    if (const std::optional<bool> held = x11PointerButtonHeld())
        return held;
    return waylandResizeInProgress(window);
}

} // namespace

WindowNotifications::WindowNotifications(QWidget* window, std::function<void()> exitSizeMove,
                                         std::function<void(uint32_t)> sysCommand, std::function<void()> frameChanged)
    : QObject(window),
      window_(window),
      exitSizeMove_(std::move(exitSizeMove)),
      sysCommand_(std::move(sysCommand)),
      frameChanged_(std::move(frameChanged)),
      buttonProbe_([window] { return userHoldsTheFrame(window); })
{
    poll_.setInterval(PollMilliseconds);
    connect(&poll_, &QTimer::timeout, this, &WindowNotifications::poll);
    window_->installEventFilter(this);
#ifdef QUENDOLIN_X11
    if (x11Connection())
        QCoreApplication::instance()->installNativeEventFilter(this);
#endif
    programSetsBounds();
}

void WindowNotifications::programSetsBounds(std::optional<QSize> size)
{
    // Sizes asked for in a quick series (height, then width) are confirmed
    // one after the other, so each of them is an echo.
    if (!withinEchoTime())
        askedSizes_.clear();
    askedSizes_.append(size.value_or(window_->size()));
    sinceProgramBounds_.start();
}

bool WindowNotifications::withinEchoTime() const
{
    return sinceProgramBounds_.isValid() && sinceProgramBounds_.elapsed() < ProgramBoundsEchoMilliseconds;
}

bool grantedForAsked(QSize granted, QSize asked, qreal ratio)
{
    const qreal step = std::max(1, qRound(ratio));
    return std::abs(granted.width() - asked.width()) * ratio < step
           && std::abs(granted.height() - asked.height()) * ratio < step;
}

bool WindowNotifications::isEchoOfProgramBounds(bool resized) const
{
    const auto granted = [this](QSize asked) {
        return grantedForAsked(window_->size(), asked, window_->devicePixelRatio());
    };
    return withinEchoTime() && (!resized || std::any_of(askedSizes_.begin(), askedSizes_.end(), granted));
}

void WindowNotifications::pictureAreaChanged()
{
    if (pendingCommand_)
        return;
    userMoved_ = true;
    restartQuiet();
}

std::optional<QMargins> WindowNotifications::frameExtents() const
{
#ifdef QUENDOLIN_X11
    xcb_connection_t* connection = x11Connection();
    const WId id = window_->internalWinId();
    if (!connection || !id)
        return std::nullopt;
    const auto reply = owned(xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, static_cast<xcb_window_t>(id), frameExtentsAtom(connection),
                         XCB_ATOM_CARDINAL, 0, 4),
        nullptr));
    if (!reply || reply->type != XCB_ATOM_CARDINAL || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16)
        return std::nullopt;
    const auto* extents = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    // Stored as left, right, top, bottom.
    return QMargins(static_cast<int>(extents[0]), static_cast<int>(extents[2]), static_cast<int>(extents[1]),
                    static_cast<int>(extents[3]));
#else
    return std::nullopt;
#endif
}

bool WindowNotifications::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
#ifdef QUENDOLIN_X11
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY)
        return false;
    const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
    xcb_connection_t* connection = x11Connection();
    if (!connection || property->window != window_->internalWinId() || property->atom != frameExtentsAtom(connection))
        return false;
    // Window managers may state the new frame after the resize that came with
    // it; the outer size is looked at again once the event has been handled.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (pendingCommand_)
                restartQuiet();
            frameChanged_();
        },
        Qt::QueuedConnection);
#else
    (void)eventType;
    (void)message;
#endif
    return false;
}

bool WindowNotifications::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != window_)
        return false;
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
        if (event->spontaneous())
            geometryChanged(event->type() == QEvent::Resize);
        break;
    case QEvent::WindowStateChange: {
        const Qt::WindowStates before = static_cast<QWindowStateChangeEvent*>(event)->oldState();
        const Qt::WindowStates now = window_->windowState();
        if ((before | now) & Qt::WindowMinimized)
            break;
        // Fullscreen is a larger maximised state: entering it maximises and
        // leaving it restores, whatever the state beneath.
        const Qt::WindowStates toggled = before ^ now;
        const Qt::WindowState changed =
            toggled.testFlag(Qt::WindowFullScreen) ? Qt::WindowFullScreen : Qt::WindowMaximized;
        if (toggled.testFlag(changed)) {
            // The resize that comes with it is part of the command, not a user's drag.
            pendingCommand_ = now.testFlag(changed) ? SC_MAXIMIZE : SC_RESTORE;
            userMoved_ = false;
            restartQuiet();
        }
        break;
    }
    default:
        break;
    }
    return false;
}

void WindowNotifications::geometryChanged(bool resized)
{
    if (pendingCommand_) {
        restartQuiet();
        return;
    }
    if (isEchoOfProgramBounds(resized))
        return;
    userMoved_ = true;
    restartQuiet();
}

void WindowNotifications::restartQuiet()
{
    quietSince_.start();
    if (!poll_.isActive())
        poll_.start();
}

// The user has let go once no pointer button is held (on Wayland: once the
// compositor's resize is over) and the geometry has been quiet since the last
// change and since the release, which the window manager may answer with a
// last change of its own. Where that cannot be known (offscreen, Xwayland, a
// compositor that does not state its resizes) the quiet geometry alone ends a
// move, so a pause with the button held ends it there too.
void WindowNotifications::poll()
{
    if (!pendingCommand_ && !userMoved_) {
        poll_.stop();
        return;
    }
    if (quietSince_.elapsed() < QuietMilliseconds && !buttonHeld_)
        return;
    if (buttonProbe_().value_or(false)) {
        buttonHeld_ = true;
        return;
    }
    if (std::exchange(buttonHeld_, false)) {
        quietSince_.start();
        return;
    }
    if (quietSince_.elapsed() < QuietMilliseconds)
        return;
    poll_.stop();
    if (const uint32_t command = std::exchange(pendingCommand_, 0)) {
        sysCommand_(command);
        return;
    }
    userMoved_ = false;
    exitSizeMove_();
}
