// SPDX-License-Identifier: MIT
#include "Unit1.h"
#include "application.h"
#include "helpviewer.h"
#include "mapwatch.h"
#include "outsidedestruction.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

// Qt lets no exception travel through its own code; handlers report their own
// errors, and this catches whatever slips past them.
class QuendolinApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& error) {
            Application::ShowException(error);
            return false;
        }
    }
};

} // namespace

int main(int argc, char* argv[])
{
    // Writing past a file-size limit fails with a message instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    QuendolinApplication app(argc, argv);
    // Only the name: a display name would be appended to every window title.
    QCoreApplication::setApplicationName(QString::fromUtf8(Application::Title));
    // Wayland compositors match the window to its desktop entry by this id; on
    // X11 the entry's StartupWMClass names the class, which is the name above.
    QGuiApplication::setDesktopFileName(QStringLiteral(QUENDOLIN_APP_ID));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/quendolin.png")));
    // The program speaks German, so Qt's own dialogs and buttons do too.
    QTranslator qtTranslations;
    if (qtTranslations.load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTranslations);

    {
        TForm1 form;
        Form1 = &form;
        closeWhenDestroyedFromOutside(&form);
        form.show();
        mapUntilShown(&form);
        form.setFocus();
        app.exec();
        // Closing the main window ends the program; no help window outlives it.
        CloseAllHelpWindows();
        Form1 = nullptr;
    }
    // Qt's Wayland connection can deadlock while it is torn down (its event
    // thread waits for a read that the main thread never finishes), and the
    // program would hang after its window has gone. Nothing of the program's
    // is left to release, so there the process ends without tearing Qt down.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        std::fflush(nullptr);
        std::_Exit(0);
    }
    return 0;
}
