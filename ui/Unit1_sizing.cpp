// SPDX-License-Identifier: MIT
// Window sizing and the picture presets of the "Parameter" menu.
#include "Unit1.h"

#include "sizingrules.h"

void TForm1::WMEXITSIZEMOVE()
{
    // A plain move leaves a valid picture alone; a resize has invalidated it.
    if (state.PictureValid)
        return;
    setPosition(this);
    Quendolin1Click(this);
}

void TForm1::WMSysCommand(uint32_t command)
{
    // The window manager has already carried the command out and the resize
    // handler has set the new picture size.
    if (command == SC_MAXIMIZE || command == SC_RESTORE)
        Quendolin1Click(this);
}

void TForm1::AllesAuswhlen1Click(QObject*)
{
    hidePanel(GroupBox1);
    requestWindowPictureSize();
    setPosition(this);
    Quendolin1Click(this);
}

void TForm1::klQuendolin1Click(QObject*)
{
    setTop(120);
    setHeight(550);
    setWidth(550);
    awaitWindowManager();
    setPosition(this);
    Quendolin1Click(this);
}

void TForm1::maxQuendolin1Click(QObject*)
{
    const int side = outerHeightOnScreen();
    setTop(0);
    setHeight(side);
    setWidth(side);
    awaitWindowManager();
    setPosition(this);
    Quendolin1Click(this);
}

void TForm1::letztesBild1Click(QObject* Sender)
{
    if (!state.HasPreviousPicture()) {
        AllesAuswhlen1Click(Sender);
        return;
    }
    state.RestorePreviousParams();
    Quendolin1Click(this);
}
