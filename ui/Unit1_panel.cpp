// SPDX-License-Identifier: MIT
// The parameter panel: picture size, depth, escape limit and region.
#include "Unit1.h"

void TForm1::Setzen1Click(QObject*) {}

void TForm1::Button1Click(QObject*) {}

void TForm1::Button2Click(QObject*) {}

void TForm1::CheckBox2Click(QObject*) {}
