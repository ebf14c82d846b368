// SPDX-License-Identifier: MIT
#pragma once

class QWidget;

// Another X11 client may destroy a window of the program (XDestroyWindow),
// which Qt does not notice: the program would run on without its window.
// Closes the top-level window once that happens to it, as its close button
// would. Does nothing where there is no X11.
void closeWhenDestroyedFromOutside(QWidget* window);
