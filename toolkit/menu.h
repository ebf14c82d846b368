// SPDX-License-Identifier: MIT
#pragma once

#include <QStringList>

class QMenuBar;

// Gives every caption whose accelerator letter is missing, or taken by an item
// above it, a free letter or digit of its own caption where there is one.
QStringList withAccelerators(const QStringList& captions);

// Applies withAccelerators to the menu bar and to each of its menus.
void assignAccelerators(QMenuBar* menuBar);

// Drop-down menus are windows of their own and so do not inherit the font of
// the window that holds the menu bar; this gives each menu of the bar that font.
void useWindowFont(QMenuBar* menuBar);

// Selects the menu bar for the keyboard as a tap of Alt does: the first menu is
// highlighted, the arrow keys move and open, Escape leaves. When the bar is
// already selected, it leaves it.
void selectMenuBar(QMenuBar* menuBar);

// Qt's menu bar, opened by its accelerator while it is already selected from
// the keyboard, takes itself for the widget to give the focus back to, and
// then keeps the focus and every key once it is left. This gives keys that
// reach the bar while no menu of it is in use to the widget of its window that
// last had the focus, or to the window.
void returnIdleKeysToTheWindow(QMenuBar* menuBar);
