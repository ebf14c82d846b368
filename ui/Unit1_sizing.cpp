// SPDX-License-Identifier: MIT
// Window sizing and the picture presets of the "Parameter" menu.
#include "Unit1.h"

void TForm1::WMEXITSIZEMOVE() {}

void TForm1::WMSysCommand(uint32_t) {}

void TForm1::AllesAuswhlen1Click(QObject*) {}

void TForm1::klQuendolin1Click(QObject*) {}

void TForm1::maxQuendolin1Click(QObject*) {}

void TForm1::letztesBild1Click(QObject*) {}
