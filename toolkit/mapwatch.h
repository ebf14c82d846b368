// SPDX-License-Identifier: MIT
#pragma once

class QWidget;

// A window manager that is still starting (on a busy machine, right after the
// desktop session began) may take the first map request of a window and
// never act on it: the window stays unmapped and unframed for good, and the
// screen shows nothing of the program. Until the shown top-level window has
// been mapped or taken over by a window manager, this asks for the map again
// every second, which a window manager that has the request already takes
// as a request to show a window it manages. Does nothing where there is no X11.
void mapUntilShown(QWidget* window);
