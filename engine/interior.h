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

inline bool insideByMargin(Extended cr, Extended ci, Extended margin = InteriorMargin)
{
    // Most points of a picture lie far from both components; double compares
    // and no call dismiss them cheaply.
    return nearComponents(cr) && std::fabs(static_cast<double>(ci)) <= 0.66 && insideComponents(cr, ci, margin);
}

// Squared moduli of the multipliers: 1 - sqrt(1 - 4c) of the fixed point, valid
// for |c| < 1, and 4(c + 1) of the 2-cycle.
Extended cardioidMultiplierSquared(Extended cr, Extended ci);
Extended bulbMultiplierSquared(Extended cr, Extended ci);
