// SPDX-License-Identifier: MIT
#pragma once

#include "extended.h"

#include <algorithm>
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

// The test for the points of one real part cr near the components, with
// what depends on cr and the margin alone worked out once for all its rows.
class InteriorTest {
public:
    explicit InteriorTest(Extended cr, Extended margin = InteriorMargin)
        : cr_(cr), margin_(margin), r_(static_cast<double>(cr)), x_(r_ - 0.25), xx_(x_ * x_), b_(r_ + 1),
          bb_(b_ * b_), ur_(1 - 4 * r_), urur_(ur_ * ur_), twoUr_(2 * ur_), beyondCardioid_(r_ < -0.76)
    {
    }

    // Whether no point of either component has |ci| >= from: the rows of a
    // column that all lie so far from the axis need no test. With y = ci, the
    // cardioid's points have q(q + x) <= y^2/4, a quadratic in y^2 whose
    // larger root bounds y^2, and the bulb's (cr + 1)^2 + y^2 <= 1/16; the
    // slack covers the roundings many times.
    bool noneFrom(double from) const
    {
        const double b = 2 * xx_ + x_ - 0.25, c = xx_ * (xx_ + x_), discriminant = b * b - 4 * c;
        const double cardioid = discriminant < 0 ? 0 : (std::sqrt(discriminant) - b) / 2;
        const double highest = std::max({cardioid, 0.0625 - bb_, 0.0});
        return from * from > highest * (1 + 1e-6) + 1e-12;
    }

    // Whether c = (cr, ci) passes insideByMargin; ciDouble is ci rounded to a double.
    bool inside(Extended ci, double ciDouble) const
    {
        // Most points of a picture lie far from both components or well inside
        // one; double compares and no call settle them cheaply.
        const double i = std::fabs(ciDouble);
        if (!(i <= 0.66) || clearlyOutside(i))
            return false;
        return clearlyInside(i) || insideComponents(cr_, ci, margin_);
    }

private:
    // Quick tests in doubles without square roots, whose answers hold with
    // room far beyond their rounding (interior.cpp derives them); a point
    // neither decides goes to the 80-bit test, which would decide the same for
    // the points they settle.
    static constexpr double Slack = 1e-9;

    // Outside both closed components: the cardioid is q(q + x) <= y^2/4, with
    // x = cr - 1/4, y = ci and q = x^2 + y^2, the bulb |c + 1| <= 1/4.
    bool clearlyOutside(double ci) const
    {
        const double y2 = ci * ci, q = xx_ + y2;
        return q * (q + x_) > 0.25 * y2 + Slack && bb_ + y2 > 0.0625 + Slack;
    }

    // Inside the bulb or the cardioid with the multiplier's modulus below
    // 1 - margin, for 0 <= margin < 1; with b = cr + 1, u = 1 - 4c.
    bool clearlyInside(double ci) const
    {
        if (16 * (bb_ + ci * ci) < rho2_ - Slack)
            return true;
        if (beyondCardioid_)
            return false;
        const double ui = 4 * ci;
        const double m2 = urur_ + ui * ui, t = (m2 + alpha_ * alpha_) - twoUr_;
        return t < -Slack || 4 * rho2_ * rho2_ * m2 - t * t > Slack;
    }

    const Extended cr_, margin_;
    const double rho2_ = (1 - static_cast<double>(margin_)) * (1 - static_cast<double>(margin_));
    const double alpha_ = 1 - rho2_;
    const double r_, x_, xx_, b_, bb_, ur_, urur_, twoUr_;
    const bool beyondCardioid_;
};

// True when c gets count 0 without iterating: inside a component by the margin.
inline bool insideByMargin(Extended cr, Extended ci, Extended margin = InteriorMargin)
{
    return nearComponents(cr) && InteriorTest(cr, margin).inside(ci, static_cast<double>(ci));
}

// Squared moduli of the multipliers: 1 - sqrt(1 - 4c) of the fixed point, valid
// for |c| < 1, and 4(c + 1) of the 2-cycle.
Extended cardioidMultiplierSquared(Extended cr, Extended ci);
Extended bulbMultiplierSquared(Extended cr, Extended ci);
