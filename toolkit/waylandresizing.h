// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

// Whether the Wayland compositor is resizing one of the program's windows
// interactively, as it last said; no value before it has configured any
// window (not on Wayland).
std::optional<bool> waylandResizeInProgress();
