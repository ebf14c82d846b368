// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

class QWidget;

// Whether the Wayland compositor is resizing the window interactively, as it
// last said of it; no value where it has not said (not on Wayland, the window
// not shown, or not configured yet).
std::optional<bool> waylandResizeInProgress(QWidget* window);
