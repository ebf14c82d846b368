// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>

class QWidget;

inline constexpr uint32_t SC_MAXIMIZE = 0xF030;
inline constexpr uint32_t SC_RESTORE = 0xF120;

// Watches a top-level window and reports what a desktop's window manager
// does to it: the end of the user's interactive move or resize, and a change
// between the normal and the maximised state once the new size is in.
class WindowNotifications : public QObject {
    Q_OBJECT
public:
    // How long the geometry must stay unchanged before a move or resize counts as ended.
    static constexpr int QuietMilliseconds = 200;

    WindowNotifications(QWidget* window, std::function<void()> exitSizeMove,
                        std::function<void(uint32_t)> sysCommand);

    // The program is about to set the window's bounds itself; the geometry
    // changes that follow are not the user's.
    void programSetsBounds();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void geometryChanged();
    void settled();

    QWidget* window_;
    std::function<void()> exitSizeMove_;
    std::function<void(uint32_t)> sysCommand_;
    QTimer quiet_;
    QElapsedTimer sinceProgramBounds_;
    bool userMoved_ = false;
    uint32_t pendingCommand_ = 0;
};
