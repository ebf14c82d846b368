// SPDX-License-Identifier: MIT
#include "params.h"

#include "fp_environment.h"

void ParameterSets::setPosition(bool equalScale)
{
    const FpEnvironmentScope environment;
    ViewParams& p = RequestedParams;
    p.xmin = -2.25L;
    p.xmax = 0.75L;
    if (equalScale) {
        // At 300 by 200 pixels perPixel is 0.01 and ymax 1, so y runs from -1 to 1.
        const Extended perPixel = checked::div(checked::sub(p.xmax, p.xmin), RequestedWidth);
        p.ymax = checked::div(checked::mul(perPixel, RequestedHeight), 2);
        p.ymin = -p.ymax;
    } else {
        p.ymin = -1.5L;
        p.ymax = 1.5L;
    }
    p.IterationDepth = 255;
    p.EscapeLimit = 255;
}

void ParameterSets::ShiftParameterSets()
{
    // Must come before CurrentParams is overwritten below.
    PreviousParams = CurrentParams;
    PreviousWidth = RequestedWidth;
    PreviousHeight = RequestedHeight;
    CurrentParams = RequestedParams;
}

bool ParameterSets::HasPreviousPicture() const
{
    // An xmin of 0 marks an unfilled set; the first shift only moves the default CurrentParams
    // here.
    return PreviousParams.xmin != 0.0L;
}

void ParameterSets::RestorePreviousParams()
{
    // CurrentParams keeps its values until the next shift.
    RequestedParams = PreviousParams;
    RequestedWidth = PreviousWidth;
    RequestedHeight = PreviousHeight;
}
