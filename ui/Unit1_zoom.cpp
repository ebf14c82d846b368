// SPDX-License-Identifier: MIT
// Zoom selection by dragging a rectangle over the picture.
#include "Unit1.h"

void TForm1::ImageMouseDown(QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {}

void TForm1::ImageMouseMove(QObject*, Qt::KeyboardModifiers, int, int) {}

void TForm1::ImageMouseUp(QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {}
