// SPDX-License-Identifier: MIT
#pragma once

#include "bitmap.h"
#include "params.h"

// The plain single-threaded loop over every pixel, with no window, no checks
// and no shortcuts: the picture every faster path must reproduce bit for bit.
// When iterations is given, it receives the number of iteration steps taken.
Bitmap renderReference(const ViewParams& params, int32_t width, int32_t height, int32_t colourScheme,
                       uint64_t* iterations = nullptr);
