// SPDX-License-Identifier: MIT
#include "outsidedestruction.h"

#ifdef QUENDOLIN_X11

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

namespace {

// Filters the application's native XCB events for the destruction of one widget's current window
// and then closes that widget. The widget owns the filter as its QObject child, so both end
// together.
class DestructionWatch : public QObject, public QAbstractNativeEventFilter {
public:
    explicit DestructionWatch(QWidget* window) : QObject(window), window_(window)
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit only marks an event sent by a client through SendEvent, so 0x91 counts as
        // 0x11.
        if ((event->response_type & ~0x80) != XCB_DESTROY_NOTIFY)
            return false;
        // Qt also destroys windows of its own, and one that it replaces has
        // another id than the window's present one.
        const QWindow* handle = window_->windowHandle();
        // winId() would create a missing native window, so handle() is tested first; the queued
        // close runs after this event's dispatch.
        if (handle && handle->handle()
            && reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window == handle->winId())
            QMetaObject::invokeMethod(window_, &QWidget::close, Qt::QueuedConnection);
        // Qt still gets the event, matched or not.
        return false;
    }

private:
    QWidget* window_;
};

} // namespace

void closeWhenDestroyedFromOutside(QWidget* window)
{
    new DestructionWatch(window);
}

#else

void closeWhenDestroyedFromOutside(QWidget*) {}

#endif
