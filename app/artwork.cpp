// SPDX-License-Identifier: MIT
// Draws the program's artwork at build time: the icon, which is the engine's
// own picture of the start view, and a screenshot of the main window as it
// starts, taken on the offscreen platform.
#include "Unit1.h"
#include "colour.h"
#include "imagecontrol.h"
#include "reference.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: quendolin-artwork icon SIZE OUT.png\n"
                         "       quendolin-artwork screenshot OUT.png\n");
    return 2;
}

// The start view in a square, one row taller and cut back to size, because the
// engine leaves the top row of every picture white.
int icon(int size, const char* out)
{
    if (size < 1 || size > 1024)
        return usage();
    ViewParams view = DefaultViewParams;
    view.ymax += (view.ymax - view.ymin) / size;
    const QImage picture = imageOf(renderReference(view, size, size + 1, InitialColourScheme)).copy(0, 1, size, size);
    return picture.save(QString::fromLocal8Bit(out)) ? 0 : 1;
}

int screenshot(int argc, char** argv, const char* out)
{
    QApplication app(argc, argv);
    TForm1 form;
    Form1 = &form;
    form.show();
    QTimer poll;
    poll.callOnTimeout([&form] {
        if (form.state.PictureValid)
            QCoreApplication::quit();
    });
    poll.start(20);
    QTimer::singleShot(60000, &app, &QCoreApplication::quit);
    app.exec();
    const bool saved = form.state.PictureValid && form.grab().save(QString::fromLocal8Bit(out));
    Form1 = nullptr;
    return saved ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && !std::strcmp(argv[1], "icon"))
        return icon(std::atoi(argv[2]), argv[3]);
    if (argc == 3 && !std::strcmp(argv[1], "screenshot"))
        return screenshot(argc, argv, argv[2]);
    return usage();
}
