// SPDX-License-Identifier: MIT
#include "sizingrules.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

bool grantedForAsked(QSize granted, QSize asked, qreal ratio)
{
    const qreal step = std::max(1, qRound(ratio));
    return std::abs(granted.width() - asked.width()) * ratio < step
           && std::abs(granted.height() - asked.height()) * ratio < step;
}

void SizingRules::programSetsBounds(std::optional<QSize> outer, qint64 now)
{
    // Sizes asked for in a quick series (top, height, width) are answered one
    // after the other, each with the size it asked for or the one before.
    if (!answering(now))
        asked_.clear();
    asked_.append(outer_);
    askedAt_ = now;
    answeredAt_.reset();
    if (outer) {
        asked_.append(*outer);
        outer_ = *outer;
        reported_ = *outer;
    }
}

bool SizingRules::answering(qint64 now) const
{
    if (asked_.isEmpty())
        return false;
    if (answeredAt_)
        return now - *answeredAt_ < AnswerMilliseconds;
    return now - askedAt_ < UnansweredMilliseconds;
}

void SizingRules::windowManagerAnswered(qint64 now)
{
    if (answering(now))
        answeredAt_ = now;
}

SizingRules::Outcome SizingRules::reported(std::optional<QSize> outer, qint64 now)
{
    const bool answer = answering(now);
    if (outer)
        reported_ = *outer;
    if (pendingCommand_) {
        restartQuiet(now);
        return outer && !granted(*outer, outer_) ? adopt(*outer, now) : Outcome{};
    }
    const bool asked = !outer || granted(*outer, outer_)
                       || std::any_of(asked_.begin(), asked_.end(), [&](QSize size) { return granted(*outer, size); });
    if (answer && asked) {
        answeredAt_ = now;
        return {};
    }
    if (outer && granted(*outer, outer_)) {
        // Back at the outer size, maybe in the middle of a drag.
        if (userMoved_)
            restartQuiet(now);
        return {};
    }
    if (outer)
        return adopt(*outer, now);
    userMoved_ = true;
    restartQuiet(now);
    return {};
}

SizingRules::Outcome SizingRules::adopt(QSize outer, qint64 now)
{
    outer_ = outer;
    reported_ = outer;
    // A size of the window manager's own ends its answers to the program.
    asked_.clear();
    return resizedAsByTheUser(now);
}

SizingRules::Outcome SizingRules::answersComplete()
{
    asked_.clear();
    answeredAt_.reset();
    if (pendingCommand_ || granted(reported_, outer_))
        return {};
    outer_ = reported_;
    Outcome outcome;
    outcome.resized = true;
    return outcome;
}

// Outside a maximise or restore, a change of the picture area ends like a user's resize.
SizingRules::Outcome SizingRules::resizedAsByTheUser(qint64 now)
{
    if (!pendingCommand_)
        userMoved_ = true;
    restartQuiet(now);
    Outcome outcome;
    outcome.resized = true;
    return outcome;
}

void SizingRules::stateToggled(uint32_t command, qint64 now)
{
    pendingCommand_ = command;
    // The resize that comes with it is part of the command, not a user's drag.
    userMoved_ = false;
    restartQuiet(now);
}

SizingRules::Outcome SizingRules::pictureAreaChanged(qint64 now)
{
    return resizedAsByTheUser(now);
}

void SizingRules::restartQuiet(qint64 now)
{
    quietSince_ = now;
}

bool SizingRules::waiting() const
{
    return pendingCommand_ || userMoved_ || !asked_.isEmpty() || !granted(reported_, outer_);
}

SizingRules::Outcome SizingRules::poll(qint64 now, const ButtonProbe& buttonHeld)
{
    if (!asked_.isEmpty() && !answering(now)) {
        asked_.clear();
        if (!pendingCommand_ && !granted(reported_, outer_))
            return adopt(reported_, now);
    }
    if (!pendingCommand_ && !userMoved_)
        return {};
    if (now - quietSince_ < QuietMilliseconds && !buttonHeld_)
        return {};
    if (buttonHeld().value_or(false)) {
        buttonHeld_ = true;
        return {};
    }
    // The window manager may answer the release with a last change of its own.
    if (std::exchange(buttonHeld_, false)) {
        quietSince_ = now;
        return {};
    }
    if (now - quietSince_ < QuietMilliseconds)
        return {};
    Outcome outcome;
    if (pendingCommand_) {
        outcome.sysCommand = std::exchange(pendingCommand_, 0);
        return outcome;
    }
    userMoved_ = false;
    outcome.exitSizeMove = true;
    return outcome;
}
