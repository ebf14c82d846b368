// SPDX-License-Identifier: MIT
#pragma once

#include "extended.h"

#include <cstdint>

// One step z -> z^2 + c with the operations of the plain loop, in the number
// type T; returns sr + si, the squared modulus of the value before the step,
// which the loop tests against the escape limit.
template <typename T>
inline T mandelbrotStep(T& zr, T& zi, T cr, T ci)
{
    const T zrOld = zr;
    const T sr = zr * zr;
    const T si = zi * zi;
    zr = (sr - si) + cr;
    zi = (2 * zrOld) * zi + ci;
    return sr + si;
}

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
        modulus = mandelbrotStep(zr, zi, cr, ci);
        ++n;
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
    for (int32_t n = 1; n <= maxSteps; ++n)
        if (mandelbrotStep(zr, zi, cr, ci) > limit)
            return {n, true};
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
