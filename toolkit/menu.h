// SPDX-License-Identifier: MIT
#pragma once

#include <QStringList>

class QMenuBar;

// Gives every caption whose accelerator letter is missing, or taken by an item
// above it, a free letter or digit of its own caption where there is one.
QStringList withAccelerators(const QStringList& captions);

// Applies withAccelerators to the menu bar and to each of its menus.
void assignAccelerators(QMenuBar* menuBar);
