// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QSize>
#include <QtGlobal>

#include <cstdint>
#include <functional>
#include <optional>

inline constexpr uint32_t SC_MAXIMIZE = 0xF030;
inline constexpr uint32_t SC_RESTORE = 0xF120;

// Whether the window system granted a size for the one asked: Qt asks it for
// sizes in steps of the ratio's whole device pixels (two at a ratio of 1.5),
// so a size may be granted a step short.
bool grantedForAsked(QSize granted, QSize asked, qreal ratio);

// Decides what a change of the window's size or state means for the picture:
// fed with what the program asks of the window system, what the window system
// reports and a clock in milliseconds, it says when the outer size changes
// (the picture is cleared), when a user's move or resize has ended and when a
// maximise or restore is complete. It holds no window and reads no clock of
// its own, so any order and timing of the window manager's answers can be
// played through it.
//
// The rules:
// - The outer size is what the program last asked for, until the window
//   system reports another one that is not an answer to the program's own
//   requests; that one is adopted at once, and its end is reported like the
//   end of a user's resize, so that every clear is followed by a picture.
// - An answer is a report of a size asked for (or of the size before, which
//   answers to earlier requests may still carry) while the window manager is
//   answering: from the request until 500 ms after its latest answer, or for
//   at most three seconds when it gives none.
// - Once it has stopped answering, a window whose reported size is still not
//   the outer size has been refused it: the reported size is adopted as if
//   imposed. So the window never keeps a picture of a size it does not have.
// - A move while the window manager answers is its own placing, not the
//   user's.
// - Maximising, restoring, fullscreen and leaving it are a command: the sizes
//   on the way are adopted, and the command is reported once they are quiet.
// - A move or resize has ended once no pointer button is held and the
//   geometry has been quiet for 200 ms since the last change and the release.
class SizingRules {
public:
    static constexpr qint64 QuietMilliseconds = 200;
    static constexpr qint64 AnswerMilliseconds = 500;
    static constexpr qint64 UnansweredMilliseconds = 3000;

    struct Outcome {
        bool resized = false;
        bool exitSizeMove = false;
        uint32_t sysCommand = 0;
    };

    // Whether the user holds the window's frame; no value where that cannot be known.
    using ButtonProbe = std::function<std::optional<bool>()>;

    explicit SizingRules(QSize outer) : outer_(outer), reported_(outer) {}

    QSize outer() const { return outer_; }
    void setRatio(qreal ratio) { ratio_ = ratio; }

    // The program asks for bounds: a new outer size, which holds from now on,
    // or (without one) a position or the bounds it already has.
    void programSetsBounds(std::optional<QSize> outer, qint64 now);

    // The window system reports a new outer size, or with none a move.
    Outcome reported(std::optional<QSize> outer, qint64 now);
    // The window manager has answered something, maybe without a change that
    // the window would see (a confirmation of the same geometry).
    void windowManagerAnswered(qint64 now);
    // The window manager has handled every request of the program so far: a
    // size it left the window at other than the outer size is its refusal,
    // taken at once. The program draws that size itself, so no end of a
    // resize follows.
    Outcome answersComplete();
    // The window has been maximised or restored (command SC_MAXIMIZE or SC_RESTORE).
    void stateToggled(uint32_t command, qint64 now);
    // The picture area changed without a change of the outer size (a screen of
    // another device-pixel ratio); it ends like a user's resize.
    Outcome pictureAreaChanged(qint64 now);

    // The clock: what has ended by now. The probe is asked only once the
    // geometry has been quiet.
    Outcome poll(qint64 now, const ButtonProbe& buttonHeld);
    // Whether poll has anything to wait for.
    bool waiting() const;

private:
    bool answering(qint64 now) const;
    bool granted(QSize reported, QSize asked) const { return grantedForAsked(reported, asked, ratio_); }
    Outcome adopt(QSize outer, qint64 now);
    Outcome resizedAsByTheUser(qint64 now);
    void restartQuiet(qint64 now);

    QSize outer_;
    QSize reported_;
    qreal ratio_ = 1;
    QList<QSize> asked_;
    qint64 askedAt_ = 0;
    std::optional<qint64> answeredAt_;
    qint64 quietSince_ = 0;
    bool userMoved_ = false;
    bool buttonHeld_ = false;
    uint32_t pendingCommand_ = 0;
};
