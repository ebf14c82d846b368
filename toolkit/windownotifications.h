// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractNativeEventFilter>
#include <QElapsedTimer>
#include <QList>
#include <QMargins>
#include <QObject>
#include <QSize>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <optional>

class QWidget;

inline constexpr uint32_t SC_MAXIMIZE = 0xF030;
inline constexpr uint32_t SC_RESTORE = 0xF120;

// Whether the window system granted a size for the one asked: Qt asks it for
// sizes in steps of the ratio's whole device pixels (two at a ratio of 1.5),
// so a size may be granted a step short.
bool grantedForAsked(QSize granted, QSize asked, qreal ratio);

// Watches a top-level window and reports what a desktop's window manager
// does to it: the end of the user's interactive move or resize, and a change
// between the normal and the maximised state once the new size is in.
class WindowNotifications : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // How long the geometry must stay unchanged, with no pointer button held,
    // before a move or resize counts as ended.
    static constexpr int QuietMilliseconds = 200;
    // How often the pointer buttons are asked for while the user may still hold one.
    static constexpr int PollMilliseconds = 25;

    // Whether the user still holds the window's frame: a pointer button held
    // on X11, the compositor's interactive resize on Wayland; no value where
    // that cannot be known.
    using ButtonProbe = std::function<std::optional<bool>()>;

    WindowNotifications(QWidget* window, std::function<void()> exitSizeMove, std::function<void(uint32_t)> sysCommand,
                        std::function<void()> frameChanged);

    // The program is about to set the window's bounds itself, with the
    // window's new size where it asks for one. A change that the window
    // manager confirms soon after, to a size the program asked for, is not
    // the user's; any other size is the window manager's own and counts as a
    // resize by the user.
    void programSetsBounds(std::optional<QSize> size = std::nullopt);

    // The picture area changed by something other than the program or a
    // drag (a screen of another device-pixel ratio); its end is reported as
    // the end of a user's resize.
    void pictureAreaChanged();

    // The frame around the window as the window manager states it at this
    // moment, in device pixels; no value where it states none.
    std::optional<QMargins> frameExtents() const;

    void setButtonProbe(ButtonProbe probe) { buttonProbe_ = std::move(probe); }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void geometryChanged(bool resized);
    bool withinEchoTime() const;
    bool isEchoOfProgramBounds(bool resized) const;
    void restartQuiet();
    void poll();

    QWidget* window_;
    std::function<void()> exitSizeMove_;
    std::function<void(uint32_t)> sysCommand_;
    std::function<void()> frameChanged_;
    ButtonProbe buttonProbe_;
    QTimer poll_;
    QElapsedTimer quietSince_;
    QElapsedTimer sinceProgramBounds_;
    QList<QSize> askedSizes_;
    bool userMoved_ = false;
    bool buttonHeld_ = false;
    uint32_t pendingCommand_ = 0;
};
