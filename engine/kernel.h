// SPDX-License-Identifier: MIT
#pragma once

#include "extended.h"

#include <cstdint>

// The escape-time loop for one point, operation for operation as a picture
// must be computed; every faster path is measured against it.
struct Orbit {
    int32_t count;
    bool finite; // false when some value left the extended range on the way
};

inline Orbit iterateOrbit(Extended cr, Extended ci, Extended limit, int32_t depth)
{
    Extended zr = 0, zi = 0, modulus = 0;
    int32_t n = 0;
    for (;;) {
        const Extended zrOld = zr;
        const Extended sr = zr * zr;
        const Extended si = zi * zi;
        zr = (sr - si) + cr;
        zi = (2 * zrOld) * zi + ci;
        ++n;
        modulus = sr + si;
        if (modulus > limit || n == depth)
            break;
    }
    if (n == depth)
        n = 0;
    return {n, std::isfinite(zr) && std::isfinite(zi) && std::isfinite(modulus)};
}

// The plain loop's steps from (zr, zi) on, at most maxSteps of them, stopping
// after the first whose test passes the limit; the values end where it stops.
struct Continued {
    int32_t steps;
    bool escaped;
};

inline Continued continueOrbit(Extended& zr, Extended& zi, Extended cr, Extended ci, Extended limit, int32_t maxSteps)
{
    for (int32_t n = 1; n <= maxSteps; ++n) {
        const Extended zrOld = zr;
        const Extended sr = zr * zr;
        const Extended si = zi * zi;
        zr = (sr - si) + cr;
        zi = (2 * zrOld) * zi + ci;
        if (sr + si > limit)
            return {n, true};
    }
    return {maxSteps, false};
}

// The same loop with every operation checked, raising the first floating-point
// error in the order the operations happen.
inline int32_t checkedIterationCount(Extended cr, Extended ci, Extended limit, int32_t depth)
{
    Extended zr = 0, zi = 0;
    int32_t n = 0;
    for (;;) {
        const Extended zrOld = zr;
        const Extended sr = checked::mul(zr, zr);
        const Extended si = checked::mul(zi, zi);
        zr = checked::add(checked::sub(sr, si), cr);
        zi = checked::add(checked::mul(checked::mul(2, zrOld), zi), ci);
        ++n;
        if (checked::add(sr, si) > limit || n == depth)
            break;
    }
    return n == depth ? 0 : n;
}

// A depth below 1 would let the counter run through its whole range.
inline int32_t effectiveDepth(int32_t depth) { return depth < 1 ? 1 : depth; }
