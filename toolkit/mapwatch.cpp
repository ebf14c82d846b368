// SPDX-License-Identifier: MIT
#include "mapwatch.h"

#ifdef QUENDOLIN_X11

#include "x11.h"

#include <QTimer>
#include <QWidget>

namespace {

constexpr int RetryMilliseconds = 1000;

class MapWatch : public QObject {
public:
    MapWatch(QWidget* window, xcb_connection_t* connection) : QObject(window), window_(window), connection_(connection)
    {
        connect(&retry_, &QTimer::timeout, this, &MapWatch::check);
        retry_.start(RetryMilliseconds);
    }

private:
    // Mapped, or reparented into a frame: the window manager has the window,
    // and whatever it does with it from now on (another desktop, iconified)
    // is its own business.
    bool taken(xcb_window_t id) const
    {
        const auto attributes =
            owned(xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, id), nullptr));
        const auto tree = owned(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, id), nullptr));
        // A window that is gone needs nothing more.
        if (!attributes || !tree)
            return true;
        return attributes->map_state != XCB_MAP_STATE_UNMAPPED || tree->parent != tree->root;
    }

    void check()
    {
        const WId id = window_->internalWinId();
        if (!id || !window_->isVisible() || window_->isMinimized())
            return;
        if (taken(static_cast<xcb_window_t>(id))) {
            retry_.stop();
            deleteLater();
            return;
        }
        xcb_map_window(connection_, static_cast<xcb_window_t>(id));
        xcb_flush(connection_);
    }

    QWidget* window_;
    xcb_connection_t* connection_;
    QTimer retry_;
};

} // namespace

void mapUntilShown(QWidget* window)
{
    if (xcb_connection_t* connection = x11Connection())
        new MapWatch(window, connection);
}

#else

void mapUntilShown(QWidget*) {}

#endif
