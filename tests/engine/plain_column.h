// SPDX-License-Identifier: MIT
#pragma once

#include "kernel.h"
#include "render.h"

#include <vector>

// Column i as the plain loop computes it row by row, with the checked loop for
// orbits that leave the range; fails when the checked loop raises an error.
struct Expected {
    std::vector<int32_t> colours;
    bool fails = false;
};

inline Expected plainColumn(const PassValues& v, int32_t i = 0)
{
    Expected e;
    const Extended cr = i * v.dx + v.xmin;
    for (int32_t j = 0; j < v.height; ++j) {
        const Extended ci = j * v.dy + v.ymin;
        const Orbit orbit = iterateOrbit(cr, ci, v.limit, v.depth);
        int32_t count = orbit.count;
        if (!orbit.finite) {
            try {
                count = checkedIterationCount(cr, ci, v.limit, v.depth);
            } catch (const EMathError&) {
                e.fails = true;
                return e;
            }
        }
        e.colours.push_back(colourValue(count, v.multiplier));
    }
    return e;
}
