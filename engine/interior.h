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

// Quick tests in doubles without square roots for points near the components,
// whose answers hold with room far beyond their rounding (interior.cpp derives
// them); a point neither test decides goes to the 80-bit test, which would
// decide the same for the points they settle.

// Outside both closed components: the cardioid is q(q + x) <= y^2/4, with
// x = cr - 1/4, y = ci and q = x^2 + y^2, the bulb |c + 1| <= 1/4.
inline bool clearlyOutsideComponents(double cr, double ci)
{
    constexpr double Slack = 1e-9;
    const double x = cr - 0.25, y2 = ci * ci, q = x * x + y2, b = cr + 1;
    return q * (q + x) > 0.25 * y2 + Slack && b * b + y2 > 0.0625 + Slack;
}

// Inside the bulb or the cardioid with the multiplier's modulus below
// 1 - margin, for 0 <= margin < 1.
inline bool clearlyInsideComponents(double cr, double ci, double margin)
{
    constexpr double Slack = 1e-9;
    const double rho2 = (1 - margin) * (1 - margin), b = cr + 1;
    if (16 * (b * b + ci * ci) < rho2 - Slack)
        return true;
    if (cr < -0.76)
        return false;
    const double alpha = 1 - rho2, ur = 1 - 4 * cr, ui = 4 * ci;
    const double m2 = ur * ur + ui * ui, t = (m2 + alpha * alpha) - 2 * ur;
    return t < -Slack || 4 * rho2 * rho2 * m2 - t * t > Slack;
}

// The same for a cr near the components, with cr and ci rounded to doubles,
// which a column's loop over its rows has at hand.
inline bool insideByMarginNearComponents(Extended cr, Extended ci, double crDouble, double ciDouble,
                                         Extended margin = InteriorMargin)
{
    // Most points of a picture lie far from both components or well inside
    // one; double compares and no call settle them cheaply.
    const double i = std::fabs(ciDouble);
    if (!(i <= 0.66) || clearlyOutsideComponents(crDouble, i))
        return false;
    return clearlyInsideComponents(crDouble, i, static_cast<double>(margin)) || insideComponents(cr, ci, margin);
}

inline bool insideByMargin(Extended cr, Extended ci, Extended margin = InteriorMargin)
{
    return nearComponents(cr)
        && insideByMarginNearComponents(cr, ci, static_cast<double>(cr), static_cast<double>(ci), margin);
}

// Squared moduli of the multipliers: 1 - sqrt(1 - 4c) of the fixed point, valid
// for |c| < 1, and 4(c + 1) of the 2-cycle.
Extended cardioidMultiplierSquared(Extended cr, Extended ci);
Extended bulbMultiplierSquared(Extended cr, Extended ci);
