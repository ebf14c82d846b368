// SPDX-License-Identifier: MIT
#pragma once

#include "extended.h"

#include <cstdint>

struct ViewParams {
    Extended xmin = 0;
    Extended xmax = 0;
    Extended ymin = 0;
    Extended ymax = 0;
    int32_t EscapeLimit = 0;
    int32_t IterationDepth = 0;
};

inline constexpr ViewParams DefaultViewParams{-2.25L, 0.75L, -1.5L, 1.5L, 255, 255};

// The requested, current and previous parameter sets with the picture sizes
// that go with them. Only the render pass promotes a set.
struct ParameterSets {
    ViewParams RequestedParams = DefaultViewParams;
    ViewParams CurrentParams;
    ViewParams PreviousParams;
    int32_t RequestedWidth = 0;
    int32_t RequestedHeight = 0;
    int32_t PreviousWidth = 0;
    int32_t PreviousHeight = 0;

    // Resets the requested region, depth and limit; equalScale gives both
    // axes the scale of the x axis at the requested width.
    void setPosition(bool equalScale);
    void ShiftParameterSets();
    bool HasPreviousPicture() const;
    void RestorePreviousParams();
};
