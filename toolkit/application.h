// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <exception>
#include <functional>

// The application object's services: event pump, modal message boxes, the
// exception report and the beep. Tests replace the boxes and the beep by an
// observer so that nothing modal blocks them.
namespace Application {

enum class BoxKind { Plain, Error };

struct Box {
    BoxKind kind;
    QString text;
    QString caption;
};

// Runs every pending event, then returns.
void ProcessMessages();

// A modal box with an OK button and no icon.
void MessageBox(const QString& text, const QString& caption);

// The text the exception report shows for an error message: a full stop is
// added when the text is not empty and ends in a character after ".".
QString exceptionReportText(const QString& message);

// Shows an error as the exception report does: caption "Quendolin", stop icon, OK.
void ShowException(const std::exception& error);

// Runs a handler; an error it raises is reported, and the program goes on.
void dispatch(const std::function<void()>& handler);

// Runs an action now, or, while an exception report is open, once the last
// open report has been answered; an action queued for later must not take
// the report's window away under it.
void whenNoReportIsOpen(std::function<void()> action);

void beep();

// With an observer set, boxes and beeps go to it instead of the screen.
void setObserver(std::function<void(const Box&)> boxObserver, std::function<void()> beepObserver);

inline constexpr const char* Title = "Quendolin";

} // namespace Application
