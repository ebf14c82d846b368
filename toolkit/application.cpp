// SPDX-License-Identifier: MIT
#include "application.h"

#include <QApplication>
#include <QMessageBox>

namespace Application {

namespace {

std::function<void(const Box&)> boxObserver;
std::function<void()> beepObserver;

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
    if (!message.isEmpty() && message.back() > QChar(u'.'))
        return message + u'.';
    return message;
}

void ShowException(const std::exception& error)
{
    show({BoxKind::Error, exceptionReportText(QString::fromUtf8(error.what())), QString::fromUtf8(Title)});
}

void dispatch(const std::function<void()>& handler)
{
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
    boxObserver = std::move(boxes);
    beepObserver = std::move(beeps);
}

} // namespace Application
