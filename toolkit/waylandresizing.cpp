// SPDX-License-Identifier: MIT
// On Wayland the compositor tells a window in each configure event whether an
// interactive resize of it is under way (the "resizing" state of the xdg
// toplevel). Qt reads the event but drops that state, and the pointer buttons
// are not seen while the compositor holds the frame. So the executable defines
// wl_proxy_add_listener itself, which Qt's Wayland plugin then calls instead
// of libwayland's: for each toplevel it puts its own listener in front of
// Qt's, notes the state and hands every event on to Qt's unchanged.
#include "waylandresizing.h"

#include <wayland-client-core.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// From the xdg-shell protocol.
constexpr uint32_t ToplevelStateResizing = 3;
constexpr uint32_t ToplevelEventCount = 4;

using Listener = void (*)(void);
using ConfigureEvent = void (*)(void* data, wl_proxy* toplevel, int32_t width, int32_t height, wl_array* states);

// A toplevel with Qt's listener and the one handed to libwayland in its
// place: the configure event goes through the function below, every other
// event straight to Qt's handler.
struct Toplevel {
    wl_proxy* proxy;
    Listener qt[ToplevelEventCount];
    Listener ours[ToplevelEventCount];
    bool resizing;
};

std::mutex toplevelsMutex;
// libwayland keeps using a listener until the toplevel is destroyed, which Qt
// does not report; so each is kept until a new toplevel takes its address: a
// few words a window.
std::vector<std::unique_ptr<Toplevel>> toplevels;
bool configureSeen = false;

Toplevel* find(wl_proxy* proxy)
{
    const auto it = std::find_if(toplevels.begin(), toplevels.end(), [&](const auto& t) { return t->proxy == proxy; });
    return it == toplevels.end() ? nullptr : it->get();
}

void configure(void* data, wl_proxy* proxy, int32_t width, int32_t height, wl_array* states)
{
    ConfigureEvent forward = nullptr;
    {
        const std::lock_guard lock(toplevelsMutex);
        Toplevel* toplevel = find(proxy);
        if (!toplevel)
            return;
        toplevel->resizing = false;
        const auto* state = static_cast<const uint32_t*>(states->data);
        for (size_t i = 0; i < states->size / sizeof(uint32_t); ++i)
            toplevel->resizing |= state[i] == ToplevelStateResizing;
        configureSeen = true;
        forward = reinterpret_cast<ConfigureEvent>(toplevel->qt[0]);
    }
    forward(data, proxy, width, height, states);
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
    auto toplevel = std::make_unique<Toplevel>(Toplevel{proxy, {}, {}, false});
    std::copy_n(implementation, events, toplevel->qt);
    std::copy_n(implementation, events, toplevel->ours);
    toplevel->ours[0] = reinterpret_cast<Listener>(&configure);
    Listener* ours = toplevel->ours;
    {
        const std::lock_guard lock(toplevelsMutex);
        // A new toplevel at the address of one that Qt has destroyed.
        std::erase_if(toplevels, [&](const auto& t) { return t->proxy == proxy; });
        toplevels.push_back(std::move(toplevel));
    }
    return real(proxy, ours, data);
}

std::optional<bool> waylandResizeInProgress()
{
    const std::lock_guard lock(toplevelsMutex);
    if (!configureSeen)
        return std::nullopt;
    return std::any_of(toplevels.begin(), toplevels.end(), [](const auto& t) { return t->resizing; });
}
