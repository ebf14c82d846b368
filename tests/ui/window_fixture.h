// SPDX-License-Identifier: MIT
#pragma once

#include "Unit1.h"
#include "application.h"
#include "reference.h"

#include <QList>
#include <QTest>

#include <memory>

// A main window as the program starts it, with message boxes and beeps caught
// instead of shown.
struct UiFixture {
    QList<Application::Box> boxes;
    int beeps = 0;
    std::unique_ptr<TForm1> form;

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

    // Lets the start-up tick run the first pass.
    bool waitForFirstPicture()
    {
        return QTest::qWaitFor([this] { return form->state.PictureValid; }, 10000);
    }

    static QImage referenceImage(const ViewParams& params, int32_t width, int32_t height, int32_t scheme)
    {
        return imageOf(renderReference(params, width, height, scheme));
    }
};
