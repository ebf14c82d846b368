// SPDX-License-Identifier: MIT
#pragma once

#include "Unit1.h"
#include "application.h"
#include "reference.h"

#include <QApplication>
#include <QList>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include <functional>

#include <memory>

// A region other than the default, with its own escape limit and depth.
inline const ViewParams Zoomed{-0.8L, -0.7L, 0.05L, 0.15L, 40, 300};

// The rubber band: red AND picture keeps the red component and clears green and blue.
inline QImage banded(QImage picture, const QRect& band)
{
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = band.left(); x <= band.right(); ++x)
            picture.setPixel(x, y, picture.pixel(x, y) & 0xFFFF0000u);
    return picture;
}

// Sends a mouse event to the image as the platform would, at any point in
// the image's logical units, fractions and (0, 0) included, which QTest's
// own functions cannot send.
inline void sendMouse(TForm1& w, QEvent::Type type, QPointF local, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, local, w.Image1->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w.Image1, &event);
}

// A main window as the program starts it, with message boxes and beeps caught
// instead of shown.
struct UiFixture {
    QList<Application::Box> boxes;
    int beeps = 0;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<QTimer> pump;

    UiFixture()
    {
        Application::setObserver([this](const Application::Box& box) { boxes << box; }, [this] { ++beeps; });
        form = std::make_unique<TForm1>();
        Form1 = form.get();
        form->show();
        form->setFocus();
    }
    ~UiFixture()
    {
        Form1 = nullptr;
        form.reset();
        Application::setObserver(nullptr, nullptr);
    }

    // Calls action from the event pump with the column the progress bar
    // shows (-1 while it is hidden), as long as action returns true.
    void duringPasses(std::function<bool(int column)> action)
    {
        pump = std::make_unique<QTimer>();
        pump->setInterval(0);
        QObject::connect(pump.get(), &QTimer::timeout, form.get(), [this, action = std::move(action)] {
            const int column = form->ProgressBar1->isVisible() ? form->ProgressBar1->value() : -1;
            if (!action(column))
                pump->stop();
        });
        pump->start();
    }

    // How long a test waits for a state before it fails: generous, since a
    // busy machine may give the window little of the processor.
    static constexpr int Deadline = 60000;

    // Lets the start-up tick run the first pass.
    bool waitForFirstPicture()
    {
        return QTest::qWaitFor([this] { return form->state.PictureValid; }, Deadline);
    }

    static QImage referenceImage(const ViewParams& params, int32_t width, int32_t height, int32_t scheme)
    {
        return imageOf(renderReference(params, width, height, scheme));
    }
};
