// SPDX-License-Identifier: MIT
#pragma once

#include "form.h"
#include "render.h"
#include "savedialog.h"
#include "ui_Unit1.h"

#include <QTimer>

#include <cstdint>

// Everything the handlers share: the engine's state and the zoom selection.
struct QuendolinState : EngineState {
    bool Dragging = false;
    int32_t SelStartX = 0;
    int32_t SelStartY = 0;
    int32_t SelEndX = 0;
    int32_t SelEndY = 0;
    int32_t SelTrackX = 0;
    Extended SelAspect = 0;
};

// The picture area of a window of the given outer size, both in the window's
// logical units.
struct PictureSize {
    int32_t width;
    int32_t height;
};
PictureSize WindowPictureSize(int32_t outerWidth, int32_t outerHeight);

// The name a picture is saved under: ".bmp" appended unless the name already
// ends in exactly ".bmp" (so "bild.BMP" becomes "bild.BMP.bmp").
QString bmpFileName(const QString& chosen);

class TForm1 : public Form, public Ui::TForm1 {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    QuendolinState state;
    QTimer* Timer1 = nullptr;
    SaveDialog SaveDialog1{QStringLiteral("*.bmp")};

    // The render pass and the reset to the default region.
    void Quendolin1Click(QObject* Sender);
    void setPosition(QObject* Sender);

    void FormKeyDown(QObject* Sender, uint16_t& Key, Qt::KeyboardModifiers Shift);
    void Timer1Timer(QObject* Sender);

    void schwarzwei1Click(QObject* Sender);
    void schwarzweikontinuierlich1Click(QObject* Sender);
    void lilablau1Click(QObject* Sender);
    void olivblau1Click(QObject* Sender);
    void trkisrot1Click(QObject* Sender);
    void grngelb1Click(QObject* Sender);
    void lilagrn1Click(QObject* Sender);
    void rot2Click(QObject* Sender);
    void rotkontinuierlich1Click(QObject* Sender);
    void rot1Click(QObject* Sender);
    void blaukontinuierlich1Click(QObject* Sender);
    void blau1Click(QObject* Sender);

    // Zoom selection.
    void ImageMouseDown(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void ImageMouseMove(QObject* Sender, Qt::KeyboardModifiers Shift, int X, int Y);
    void ImageMouseUp(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);

    // Parameter panel.
    void Setzen1Click(QObject* Sender);
    void Button1Click(QObject* Sender);
    void Button2Click(QObject* Sender);
    void CheckBox2Click(QObject* Sender);

    // Window sizing and presets.
    void WMEXITSIZEMOVE() override;
    void WMSysCommand(uint32_t command) override;
    void AllesAuswhlen1Click(QObject* Sender);
    void klQuendolin1Click(QObject* Sender);
    void maxQuendolin1Click(QObject* Sender);
    void letztesBild1Click(QObject* Sender);

    // Saving, information, help and exit.
    void Speichern1Click(QObject* Sender);
    void Information1Click(QObject* Sender);
    void Button3Click(QObject* Sender);
    void Hilfe1Click(QObject* Sender);
    void Beenden1Click(QObject* Sender);

protected:
    void FormResize() override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    class Host;

    void connectHandlers();
    void selectColourScheme(int32_t scheme);
    // The picture size the window's outer size gives, in device pixels of
    // the screen; requestWindowPictureSize makes it the requested size.
    PictureSize windowPictureSize() const;
    void requestWindowPictureSize();
    // Hides a panel; when it held the keyboard focus, the window takes it back.
    void hidePanel(QWidget* panel);
    bool windowHasFocus() const;
    void clickDefaultButton();

    // Ends the program once no pass runs any more; closing in the middle of a
    // pass would leave it computing in a hidden window.
    void closeWhenIdle();

    Host* host_ = nullptr;
    bool closeRequested_ = false;
};

// The one main window of the program.
extern TForm1* Form1;
