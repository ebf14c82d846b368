// SPDX-License-Identifier: MIT
// Saving, the information panel, help and exit.
#include "Unit1.h"

void TForm1::Speichern1Click(QObject*) {}

void TForm1::Information1Click(QObject*) {}

void TForm1::Button3Click(QObject*) {}

void TForm1::Hilfe1Click(QObject*) {}

void TForm1::Beenden1Click(QObject*) { close(); }
