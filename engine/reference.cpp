// SPDX-License-Identifier: MIT
#include "reference.h"

#include "colour.h"
#include "fp_environment.h"
#include "kernel.h"

// Iterates every pixel's orbit on the calling thread, column by column, and turns each count
// straight into a colour. The step total is gathered on the way and stored only if asked for.
Bitmap renderReference(const ViewParams& params, int32_t width, int32_t height, int32_t colourScheme,
                       uint64_t* iterations)
{
    const FpEnvironmentScope environment;
    Bitmap bitmap;
    bitmap.setWidth(width);
    bitmap.setHeight(height);
    const Extended dx = (params.xmax - params.xmin) / width;
    const Extended dy = (params.ymax - params.ymin) / height;
    const Extended limit = params.EscapeLimit;
    const int32_t depth = effectiveDepth(params.IterationDepth);
    const int32_t multiplier = colourMultiplier(colourScheme);
    uint64_t steps = 0;
    for (int32_t i = 0; i < width; ++i) {
        for (int32_t j = 0; j < height; ++j) {
            // Multiplied afresh for each pixel, since adding dx repeatedly would accumulate
            // roundings and give other points.
            const Extended cr = i * dx + params.xmin;
            const Extended ci = j * dy + params.ymin;
            const int32_t n = iterateOrbit(cr, ci, limit, depth).count;
            steps += n == 0 ? depth : n; // a count of 0 means the loop ran to the depth
            // With height 100, j = 1 lands in row 99 and j = 99 in row 1.
            bitmap.setPixel(i, height - j, colourValue(n, multiplier));
        }
    }
    if (iterations)
        *iterations = steps;
    return bitmap;
}
