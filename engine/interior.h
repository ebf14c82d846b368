// SPDX-License-Identifier: MIT
#pragma once

#include "extended.h"

#include <cmath>

// How far inside, measured on the modulus of the attracting cycle's multiplier,
// a point must lie to get count 0 without iterating (interior.cpp says why).
inline constexpr Extended InteriorMargin = 1e-4L;

// Below this escape limit an orbit of the set may pass the limit test.
inline constexpr Extended LowestShortcutLimit = 4;

// True when c lies in the main cardioid or the period-2 bulb with the modulus
// of the multiplier at most 1 - margin, up to an error below 1e-16.
bool insideComponents(Extended cr, Extended ci, Extended margin);

// False when no point with this real part lies in either component.
inline bool nearComponents(Extended cr)
{
    const double r = static_cast<double>(cr);
    return r >= -1.26 && r <= 0.38;
}

// True when c lies outside both closed components by far more than the
// rounding of these double formulas, so that no margin lets it pass. The
// cardioid needs no square root here: c is in it when q(q + x) <= y^2/4, with
// x = cr - 1/4, y = ci and q = x^2 + y^2; the bulb is |c + 1| <= 1/4.
inline bool outsideComponents(double cr, double ci)
{
    constexpr double Slack = 1e-9;
    const double x = cr - 0.25, y2 = ci * ci, q = x * x + y2, b = cr + 1;
    return q * (q + x) > 0.25 * y2 + Slack && b * b + y2 > 0.0625 + Slack;
}

inline bool insideByMargin(Extended cr, Extended ci, Extended margin = InteriorMargin)
{
    // Most points of a picture lie far from both components; double compares
    // and no call dismiss them cheaply.
    const double r = static_cast<double>(cr), i = static_cast<double>(ci);
    return nearComponents(cr) && std::fabs(i) <= 0.66 && !outsideComponents(r, i) && insideComponents(cr, ci, margin);
}

// Squared moduli of the multipliers: 1 - sqrt(1 - 4c) of the fixed point, valid
// for |c| < 1, and 4(c + 1) of the 2-cycle.
Extended cardioidMultiplierSquared(Extended cr, Extended ci);
Extended bulbMultiplierSquared(Extended cr, Extended ci);
