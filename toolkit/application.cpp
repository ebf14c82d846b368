// SPDX-License-Identifier: MIT
#include "application.h"

#include <QApplication>
#include <QMessageBox>

#include <utility>
#include <vector>

namespace Application {

namespace {

std::function<void(const Box&)> boxObserver;
std::function<void()> beepObserver;
// More than one report can be open at once, since the message box runs its own event loop, in
// which another handler may fail.
int openReports = 0;
std::vector<std::function<void()>> afterReports;

void show(const Box& box)
{
    if (boxObserver) {
        boxObserver(box);
        return;
    }
    QMessageBox message(box.kind == BoxKind::Error ? QMessageBox::Critical : QMessageBox::NoIcon, box.caption,
                        box.text, QMessageBox::Ok, QApplication::activeWindow());
    message.exec();
}

} // namespace

void ProcessMessages()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void MessageBox(const QString& text, const QString& caption)
{
    show({BoxKind::Plain, text, caption});
}

QString exceptionReportText(const QString& message)
{
    // Compares character codes: "Halt" gains a full stop, while "Halt!" stays as it is because "!"
    // (0x21) sorts before "." (0x2E).
    if (!message.isEmpty() && message.back() > QChar(u'.'))
        return message + u'.';
    return message;
}

void ShowException(const std::exception& error)
{
    // Counting in a constructor and destructor keeps the count right even if showing the box
    // throws.
    struct OpenReport {
        OpenReport() { ++openReports; }
        ~OpenReport()
        {
            // With two reports open, closing one takes the count from 2 to 1 and leaves the
            // actions waiting; closing the other releases them in the order they were added.
            if (--openReports > 0)
                return;
            // Queued, so that the report's own handler has returned first.
            for (auto& action : std::exchange(afterReports, {}))
                QMetaObject::invokeMethod(qApp, std::move(action), Qt::QueuedConnection);
        }
    } open;
    show({BoxKind::Error, exceptionReportText(QString::fromUtf8(error.what())), QString::fromUtf8(Title)});
}

void whenNoReportIsOpen(std::function<void()> action)
{
    if (openReports > 0)
        afterReports.push_back(std::move(action));
    else
        action();
}

void dispatch(const std::function<void()>& handler)
{
    // Only errors derived from std::exception are reported here; anything else thrown passes on to
    // the caller.
    try {
        handler();
    } catch (const std::exception& error) {
        ShowException(error);
    }
}

void beep()
{
    if (beepObserver)
        beepObserver();
    else
        QApplication::beep();
}

void setObserver(std::function<void(const Box&)> boxes, std::function<void()> beeps)
{
    // An empty function brings back the real box or beep.
    boxObserver = std::move(boxes);
    beepObserver = std::move(beeps);
}

} // namespace Application
