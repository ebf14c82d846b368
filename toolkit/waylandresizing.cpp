// SPDX-License-Identifier: MIT
// On Wayland the compositor tells a window in each configure event whether an
// interactive resize of it is under way (the "resizing" state of the xdg
// toplevel). Qt reads the event but drops that state, and the pointer buttons
// are not seen while the compositor holds the frame. So the executable defines
// wl_proxy_add_listener itself, which Qt's Wayland plugin then calls instead
// of libwayland's: for each toplevel it puts its own listener in front of
// Qt's, notes the state and hands every event on to Qt's unchanged. Qt's
// native interface tells which toplevel is a window's.
#include "waylandresizing.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <wayland-client-core.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

namespace {

// From the xdg-shell protocol.
constexpr uint32_t ToplevelStateResizing = 3;
constexpr uint32_t ToplevelEventCount = 4;

using Listener = void (*)(void);
using ConfigureEvent = void (*)(void* data, wl_proxy* toplevel, int32_t width, int32_t height, wl_array* states);

// Qt's listener of toplevels and the one handed to libwayland in its place:
// the configure event goes through the function below, every other event
// straight to Qt's handler. libwayland uses it for as long as a toplevel
// lives, so it is kept for the life of the program; Qt has one for all its
// toplevels.
struct ListenerPair {
    Listener* qtListener;
    uint32_t events;
    Listener qt[ToplevelEventCount];
    Listener ours[ToplevelEventCount];
};

// What the compositor last said of a live toplevel.
struct Toplevel {
    wl_proxy* proxy;
    bool resizing;
};

std::mutex mutex;
// A deque keeps the listeners where libwayland has been told they are.
std::deque<ListenerPair> listeners;
// The toplevels that the compositor has configured and Qt has not destroyed.
std::vector<Toplevel> toplevels;

std::vector<Toplevel>::iterator findToplevel(const wl_proxy* proxy)
{
    return std::find_if(toplevels.begin(), toplevels.end(), [&](const Toplevel& t) { return t.proxy == proxy; });
}

void configure(void* data, wl_proxy* proxy, int32_t width, int32_t height, wl_array* states)
{
    bool resizing = false;
    const auto* state = static_cast<const uint32_t*>(states->data);
    for (size_t i = 0; i < states->size / sizeof(uint32_t); ++i)
        resizing |= state[i] == ToplevelStateResizing;
    ConfigureEvent forward = nullptr;
    {
        const std::lock_guard lock(mutex);
        const auto it = findToplevel(proxy);
        if (it != toplevels.end())
            it->resizing = resizing;
        else
            toplevels.push_back({proxy, resizing});
        const auto* ours = static_cast<const Listener*>(wl_proxy_get_listener(proxy));
        for (const ListenerPair& pair : listeners)
            if (pair.ours == ours)
                forward = reinterpret_cast<ConfigureEvent>(pair.qt[0]);
    }
    forward(data, proxy, width, height, states);
}

ListenerPair& listenerPairFor(Listener* qtListener, uint32_t events)
{
    const auto it = std::find_if(listeners.begin(), listeners.end(), [&](const ListenerPair& pair) {
        return pair.qtListener == qtListener && pair.events == events;
    });
    if (it != listeners.end())
        return *it;
    ListenerPair& pair = listeners.emplace_back(ListenerPair{qtListener, events, {}, {}});
    std::copy_n(qtListener, events, pair.qt);
    std::copy_n(qtListener, events, pair.ours);
    pair.ours[0] = reinterpret_cast<Listener>(&configure);
    return pair;
}

// The toplevel that Qt made for a window, while it has one.
wl_proxy* toplevelOf(QWindow* window)
{
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    if (!window || !window->handle() || !native)
        return nullptr;
    return static_cast<wl_proxy*>(native->nativeResourceForWindow(QByteArrayLiteral("xdg_toplevel"), window));
}

} // namespace

extern "C" int wl_proxy_add_listener(wl_proxy* proxy, void (**implementation)(void), void* data)
{
    using AddListener = int (*)(wl_proxy*, void (**)(void), void*);
    static const auto real = reinterpret_cast<AddListener>(dlsym(RTLD_NEXT, "wl_proxy_add_listener"));
    if (std::strcmp(wl_proxy_get_class(proxy), "xdg_toplevel") != 0)
        return real(proxy, implementation, data);
    // The events a toplevel of this version can receive: configure and close,
    // configure_bounds from version 4, wm_capabilities from version 5.
    const uint32_t version = wl_proxy_get_version(proxy);
    const uint32_t events = version >= 5 ? 4 : version == 4 ? 3 : 2;
    Listener* ours = nullptr;
    {
        const std::lock_guard lock(mutex);
        // A new toplevel at the address of one that Qt has destroyed.
        std::erase_if(toplevels, [&](const Toplevel& t) { return t.proxy == proxy; });
        ours = listenerPairFor(implementation, events).ours;
    }
    return real(proxy, ours, data);
}

std::optional<bool> waylandResizeInProgress(QWidget* window)
{
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return std::nullopt;
    // Qt destroys a window's toplevel when it hides or destroys the window,
    // and says nothing of it: what no window has any longer is gone.
    std::vector<wl_proxy*> live;
    for (QWindow* shown : QGuiApplication::allWindows())
        if (wl_proxy* toplevel = toplevelOf(shown))
            live.push_back(toplevel);
    wl_proxy* own = toplevelOf(window->windowHandle());
    const std::lock_guard lock(mutex);
    std::erase_if(toplevels, [&](const Toplevel& t) { return std::find(live.begin(), live.end(), t.proxy) == live.end(); });
    const auto it = own ? findToplevel(own) : toplevels.end();
    if (it == toplevels.end())
        return std::nullopt;
    return it->resizing;
}
