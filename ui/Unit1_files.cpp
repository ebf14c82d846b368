// SPDX-License-Identifier: MIT
// Saving, the information panel, help and exit.
#include "Unit1.h"

#include "bmpwriter.h"
#include "helpviewer.h"

namespace {

const char* const InformationText = " Information:\r\n"
                                    "\r\n"
                                    " Quendolin - die Mandelbrotmenge\r\n"
                                    " Version: 2.1\r\n"
                                    " Datum: 9. Oktober 2008 -\r\n"
                                    "             5. Juni    2021\r\n"
                                    " Die Quendolin-Entwickler\r\n"
                                    " Quelltext: Quendolin-Projekt";

const char* const HelpFile = "Quendolin.chm";

} // namespace

// The test looks only at the end of the name, so another extension stays in place: "bild.jpg"
// becomes "bild.jpg.bmp".
QString bmpFileName(const QString& chosen)
{
    const QString extension = QStringLiteral(".bmp");
    return chosen.endsWith(extension, Qt::CaseSensitive) ? chosen : chosen + extension;
}

// Cancelling the dialog leaves before any name is built, and picture() is read only after
// hasPicture() has confirmed that there is one.
void TForm1::Speichern1Click(QObject*)
{
    if (!SaveDialog1.Execute(this))
        return;
    const QString fileName = bmpFileName(SaveDialog1.FileName);
    if (Image1->hasPicture())
        saveBmp(Image1->picture(), fileName);
}

void TForm1::Information1Click(QObject*)
{
    // Plain text, so that the line breaks show as lines.
    StaticText1->setTextFormat(Qt::PlainText);
    StaticText1->setText(QString::fromUtf8(InformationText));
    GroupBox2->setVisible(true);
}

void TForm1::Button3Click(QObject*)
{
    // Goes through hidePanel rather than setVisible(false) so that keyboard focus held inside the
    // panel returns to the window.
    hidePanel(GroupBox2);
}

void TForm1::Hilfe1Click(QObject*)
{
    // The desktop, not this form, is passed as the calling window; Beenden1Click closes the help
    // windows explicitly.
    HtmlHelp(GetDesktopWindow(), HelpFile, HH_DISPLAY_TOPIC, 0);
}

void TForm1::Beenden1Click(QObject*)
{
    // Help closes at once, whereas closeWhenIdle may have to wait for a running pass to finish.
    CloseAllHelpWindows();
    closeWhenIdle();
}
