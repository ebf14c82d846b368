// SPDX-License-Identifier: MIT
#include "windownotifications.h"

#ifdef QUENDOLIN_WAYLAND
#include "waylandresizing.h"
#endif

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindowStateChangeEvent>

#include <utility>

#ifdef QUENDOLIN_X11
#include "x11.h"

#include <algorithm>
#include <cstring>
#endif

namespace {

#ifdef QUENDOLIN_X11

xcb_atom_t internedAtom(xcb_connection_t* connection, const char* name)
{
    const auto reply = owned(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

struct Atoms {
    xcb_atom_t frameExtents = XCB_ATOM_NONE;
    xcb_atom_t requestFrameExtents = XCB_ATOM_NONE;
};

const Atoms& atoms(xcb_connection_t* connection)
{
    static xcb_connection_t* internedFor = nullptr;
    static Atoms atoms;
    if (internedFor != connection) {
        atoms.frameExtents = internedAtom(connection, "_NET_FRAME_EXTENTS");
        atoms.requestFrameExtents = internedAtom(connection, "_NET_REQUEST_FRAME_EXTENTS");
        internedFor = connection;
    }
    return atoms;
}

xcb_atom_t frameExtentsAtom(xcb_connection_t* connection)
{
    return atoms(connection).frameExtents;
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

WindowNotifications::WindowNotifications(QWidget* window, QSize outer, std::function<QSize(QSize)> outerOfWindow,
                                         std::function<QSize(QSize)> windowOfOuter,
                                         std::function<void(const SizingRules::Outcome&)> act)
    : QObject(window),
      window_(window),
      outerOfWindow_(std::move(outerOfWindow)),
      windowOfOuter_(std::move(windowOfOuter)),
      act_(std::move(act)),
      buttonProbe_([window] { return userHoldsTheFrame(window); }),
      rules_(outer)
{
    clock_.start();
    poll_.setInterval(PollMilliseconds);
    connect(&poll_, &QTimer::timeout, this, &WindowNotifications::poll);
    window_->installEventFilter(this);
#ifdef QUENDOLIN_X11
    if (x11Connection())
        QCoreApplication::instance()->installNativeEventFilter(this);
#endif
}

void WindowNotifications::programSetsBounds(std::optional<QSize> outer)
{
    rules_.programSetsBounds(outer, clock_.elapsed());
    carryOut({});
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

// The window manager handles the requests of a client in the order they come.
// Asked for the frame it would give a window of the program's own that is
// never shown, it states that frame (also i3, which does not list the request
// as supported): by then it has answered every size asked before.
void WindowNotifications::awaitWindowManager()
{
#ifdef QUENDOLIN_X11
    xcb_connection_t* connection = x11Connection();
    const WId id = window_->internalWinId();
    if (!connection || !id || !window_->isVisible() || awaiting_ || windowManagerSilent_)
        return;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!probe_) {
        probe_ = xcb_generate_id(connection);
        const uint32_t values[] = {1, XCB_EVENT_MASK_PROPERTY_CHANGE};
        xcb_create_window(connection, 0, probe_, screen->root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    }
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = probe_;
    request.type = atoms(connection).requestFrameExtents;
    xcb_send_event(connection, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&request));
    xcb_flush(connection);
    ++unansweredProbes_;
    QEventLoop loop;
    awaiting_ = &loop;
    QTimer::singleShot(AwaitMilliseconds, &loop, [&loop] { loop.exit(0); });
    const bool answered = loop.exec(QEventLoop::ExcludeUserInputEvents) == 1;
    awaiting_ = nullptr;
    if (!answered) {
        // Without a window manager, or with one that never states a frame,
        // later presets need not wait; one that has answered late may again.
        windowManagerSilent_ = !windowManagerHasAnswered_;
        return;
    }
    reportAConfiguredSizeQtDropped();
    carryOut(rules_.answersComplete());
#endif
}

void WindowNotifications::whitenBeyond(QSize window)
{
#ifdef QUENDOLIN_X11
    xcb_connection_t* connection = x11Connection();
    const WId id = window_->internalWinId();
    if (!connection || !id)
        return;
    const uint32_t white = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->white_pixel;
    const auto xid = static_cast<xcb_window_t>(id);
    xcb_change_window_attributes(connection, xid, XCB_CW_BACK_PIXEL, &white);
    const QSize device = (QSizeF(window) * window_->devicePixelRatio()).toSize();
    // A width or height of 0 reaches to the window's edge.
    xcb_clear_area(connection, 0, xid, static_cast<int16_t>(std::min(device.width(), 0x7FFF)), 0, 0, 0);
    xcb_clear_area(connection, 0, xid, 0, static_cast<int16_t>(std::min(device.height(), 0x7FFF)), 0, 0);
    xcb_flush(connection);
#else
    (void)window;
#endif
}

// Every configure event and every statement of the frame for the window is
// an answer of the window manager, also where Qt sees no change in it.
bool WindowNotifications::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
#ifdef QUENDOLIN_X11
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const xcb_window_t id = static_cast<xcb_window_t>(window_->internalWinId());
    bool answer = false;
    switch (event->response_type & 0x7F) {
    case XCB_CONFIGURE_NOTIFY: {
        const auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
        answer = configure->window == id;
        if (answer) {
            configuredSize_ = QSize(configure->width, configure->height);
            // Looked at once Qt has handled the event.
            if (!poll_.isActive())
                poll_.start();
        }
        break;
    }
    case XCB_PROPERTY_NOTIFY: {
        const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        xcb_connection_t* connection = x11Connection();
        answer = connection && property->window == id && property->atom == frameExtentsAtom(connection);
        if (connection && probe_ && property->window == probe_ && property->atom == frameExtentsAtom(connection)) {
            windowManagerHasAnswered_ = true;
            windowManagerSilent_ = false;
            // The answer to a wait that gave up earlier ends no later one.
            if (unansweredProbes_ > 0 && --unansweredProbes_ == 0 && awaiting_)
                awaiting_->exit(1);
        }
        break;
    }
    default:
        break;
    }
    if (answer)
        rules_.windowManagerAnswered(clock_.elapsed());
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
    const qint64 now = clock_.elapsed();
    // A screen of another device-pixel ratio gives the same outer size another picture area.
    SizingRules::Outcome ratioOutcome;
    const auto ratioMayHaveChanged = [&] {
        const qreal ratio = window_->devicePixelRatio();
        if (ratio_ != 0 && ratio != ratio_)
            ratioOutcome = rules_.pictureAreaChanged(now);
        ratio_ = ratio;
        rules_.setRatio(ratio);
    };
    switch (event->type()) {
    case QEvent::Show:
        if (ratio_ == 0)
            ratioMayHaveChanged();
        break;
    case QEvent::ScreenChangeInternal:
        ratioMayHaveChanged();
        carryOut(ratioOutcome);
        break;
    case QEvent::Move:
    case QEvent::Resize:
        if (event->spontaneous()) {
            ratioMayHaveChanged();
            const bool resized = event->type() == QEvent::Resize;
            SizingRules::Outcome outcome =
                rules_.reported(resized ? std::optional(outerOfWindow_(window_->size())) : std::nullopt, now);
            outcome.resized |= ratioOutcome.resized;
            carryOut(outcome);
        }
        break;
    case QEvent::WindowStateChange: {
        const Qt::WindowStates before = static_cast<QWindowStateChangeEvent*>(event)->oldState();
        const Qt::WindowStates state = window_->windowState();
        if ((before | state) & Qt::WindowMinimized)
            break;
        // Fullscreen is a larger maximised state: entering it maximises and
        // leaving it restores, whatever the state beneath.
        const Qt::WindowStates toggled = before ^ state;
        const Qt::WindowState changed =
            toggled.testFlag(Qt::WindowFullScreen) ? Qt::WindowFullScreen : Qt::WindowMaximized;
        if (toggled.testFlag(changed)) {
            rules_.stateToggled(state.testFlag(changed) ? SC_MAXIMIZE : SC_RESTORE, now);
            carryOut({});
        }
        break;
    }
    default:
        break;
    }
    return false;
}

// The timer runs only while the rules wait for something; what they decide
// is carried out last, since it may run a whole render pass. A size the rules
// adopt that Qt has not seen becomes the window's too.
void WindowNotifications::carryOut(const SizingRules::Outcome& outcome)
{
    if (outcome.resized && outerOfWindow_(window_->size()) != rules_.outer())
        window_->resize(windowOfOuter_(rules_.outer()));
    if (rules_.waiting()) {
        if (!poll_.isActive())
            poll_.start();
    } else {
        poll_.stop();
    }
    if (outcome.resized || outcome.exitSizeMove || outcome.sysCommand)
        act_(outcome);
}

// Qt takes a configure event for no change when it repeats the size that Qt
// last reported, even where the window has asked for another size since (a
// tiling window manager refuses it and answers with the tile it keeps; any
// window manager answers a move with the size it has): Qt would go on drawing
// the window at the size it asked for. Such a size is reported here.
void WindowNotifications::reportAConfiguredSizeQtDropped()
{
    if (!configuredSize_)
        return;
    const qreal ratio = window_->devicePixelRatio();
    const QSize configured = (QSizeF(*std::exchange(configuredSize_, std::nullopt)) / ratio).toSize();
    if (!grantedForAsked(window_->size(), configured, ratio))
        carryOut(rules_.reported(outerOfWindow_(configured), clock_.elapsed()));
}

void WindowNotifications::poll()
{
    reportAConfiguredSizeQtDropped();
    carryOut(rules_.poll(clock_.elapsed(), buttonProbe_));
}

void writeIconName(QWidget* window)
{
#ifdef QUENDOLIN_X11
    xcb_connection_t* connection = x11Connection();
    const WId id = window->internalWinId();
    if (!connection || !id)
        return;
    // The property's type STRING is Latin-1.
    const QByteArray name = window->windowIconText().toLatin1();
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(id), XCB_ATOM_WM_ICON_NAME,
                        XCB_ATOM_STRING, 8, static_cast<uint32_t>(name.size()), name.constData());
    xcb_flush(connection);
#else
    (void)window;
#endif
}
