// SPDX-License-Identifier: MIT
#pragma once

#include "sizingrules.h"

#include <QAbstractNativeEventFilter>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMargins>
#include <QObject>
#include <QSize>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <optional>

class QWidget;

// Watches a top-level window and tells it what the desktop's window manager
// does to it, by the rules of SizingRules: when its outer size changes, when
// the user's interactive move or resize has ended, and when a change between
// the normal and the maximised state is complete.
class WindowNotifications : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    static constexpr int QuietMilliseconds = SizingRules::QuietMilliseconds;
    // How often the rules are asked while they wait for something.
    static constexpr int PollMilliseconds = 25;

    // Whether the user still holds the window's frame: a pointer button held
    // on X11, the compositor's interactive resize on Wayland; no value where
    // that cannot be known.
    using ButtonProbe = SizingRules::ButtonProbe;

    // outerOfWindow gives the outer size for the window's size and
    // windowOfOuter the window's size for an outer size; act carries out what
    // the rules decide.
    WindowNotifications(QWidget* window, QSize outer, std::function<QSize(QSize)> outerOfWindow,
                        std::function<QSize(QSize)> windowOfOuter,
                        std::function<void(const SizingRules::Outcome&)> act);

    // The window's outer size as the rules see it.
    QSize outer() const { return rules_.outer(); }

    // The program is about to set the window's bounds itself: a new outer
    // size, which holds from now on, or its position or present bounds.
    void programSetsBounds(std::optional<QSize> outer = std::nullopt);

    // The frame around the window as the window manager states it at this
    // moment, in device pixels; no value where it states none.
    std::optional<QMargins> frameExtents() const;

    void setButtonProbe(ButtonProbe probe) { buttonProbe_ = std::move(probe); }

    // Waits, for at most AwaitMilliseconds and without taking user input,
    // until the window manager has handled every request of the program so
    // far, and takes a size it left the window at other than the one asked
    // for at once (a tiling window manager keeps its tile). Returns at once
    // where no window manager can be asked, or one has never answered.
    void awaitWindowManager();
    static constexpr int AwaitMilliseconds = 1000;

    // Gives the window a white background, which the window system shows
    // wherever it uncovers the window, and paints it white beyond a size of
    // the window (menu bar and client area) that the program has just asked
    // for: until the window manager's answer, the window may still be larger,
    // and nothing of the old picture may stay beside the new one.
    void whitenBeyond(QSize window);

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void carryOut(const SizingRules::Outcome& outcome);
    void reportAConfiguredSizeQtDropped();
    void poll();

    QWidget* window_;
    std::function<QSize(QSize)> outerOfWindow_;
    std::function<QSize(QSize)> windowOfOuter_;
    std::function<void(const SizingRules::Outcome&)> act_;
    ButtonProbe buttonProbe_;
    SizingRules rules_;
    QElapsedTimer clock_;
    QTimer poll_;
    qreal ratio_ = 0;
    // The client size in device pixels of the window system's last configure event.
    std::optional<QSize> configuredSize_;
    // The loop of awaitWindowManager while it waits.
    QEventLoop* awaiting_ = nullptr;
    // A window never shown whose frame the window manager is asked for.
    uint32_t probe_ = 0;
    int unansweredProbes_ = 0;
    bool windowManagerHasAnswered_ = false;
    bool windowManagerSilent_ = false;
};

// Gives task bars that list windows by name the window's icon text: Qt writes
// it into _NET_WM_ICON_NAME, and on X11 this also writes the older
// WM_ICON_NAME, which Qt leaves unset. Called once the native window exists.
void writeIconName(QWidget* window);
