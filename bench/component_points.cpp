// SPDX-License-Identifier: MIT
#include "component_points.h"

#include <cmath>
#include <numbers>

namespace {

// f_c^p(0) and its derivative by c.
std::pair<Complex, Complex> criticalOrbit(Complex c, int p)
{
    Complex z = 0, dz = 0;
    for (int k = 0; k < p; ++k) {
        // The derivative needs z from before the step, so it goes first. For c = -1 and p = 2, dz
        // runs 1, -1 while z runs -1, 0.
        dz = Extended(2) * z * dz + Extended(1);
        z = z * z + c;
    }
    return {z, dz};
}

// The p-cycle point near z for c by Newton's method on f^p(z) - z, and the
// cycle's multiplier.
bool cycleNear(Complex c, int p, Complex& z, Complex& multiplier)
{
    for (int n = 0; n < 60; ++n) {
        Complex w = z, d = 1;
        for (int k = 0; k < p; ++k) {
            d *= Extended(2) * w;
            w = w * w + c;
        }
        // Taken at the z before this round's correction; in the round that settles the two differ
        // by less than 1e-15.
        multiplier = d;
        const Complex delta = (w - z) / (d - Extended(1));
        z -= delta;
        // Negated so that a NaN, as after a division by d - 1 = 0, also counts as failure. z is
        // overwritten even then, so callers that go on pass a copy.
        if (!(std::abs(z) < 4))
            return false;
        // Rounding in long cycles keeps the step from going much lower.
        if (std::abs(delta) < 1e-15L)
            return true;
    }
    return false;
}

} // namespace

std::optional<Component> componentNear(Complex seed, int p)
{
    Complex c = seed;
    for (int n = 0; n < 200; ++n) {
        const auto [z, dz] = criticalOrbit(c, p);
        const Complex delta = z / dz;
        c -= delta;
        if (!(std::abs(c) <= 2))
            return std::nullopt;
        if (std::abs(delta) < 1e-17L * std::max<Extended>(1, std::abs(c))) {
            // Newton for p can also settle on a centre whose period divides p: for p = 4 it may
            // reach c = -1, where q = 1 leaves -1 and q = 2 gives 0, so the rising order reports
            // 2.
            for (int q = 1; q <= p; ++q)
                if (p % q == 0 && std::abs(criticalOrbit(c, q).first) < 1e-12L)
                    return Component{c, q};
        }
    }
    return std::nullopt;
}

Complex satelliteSeed(int q)
{
    const Extended angle = 2 * std::numbers::pi_v<Extended> / q;
    const Complex lambda = std::polar(Extended(1), angle);
    const Complex root = lambda / Extended(2) - lambda * lambda / Extended(4);
    // The direction in which the root moves as lambda leaves the unit circle outwards. For q = 2,
    // lambda is -1, the root -3/4, the direction -1 and the radius 1/4, so the seed is -1. q must
    // be at least 2, because lambda = 1 gives no direction.
    const Complex outward = lambda * (Extended(1) - lambda);
    // The bulb's radius is about sin(pi/q)/q^2.
    const Extended radius = std::sin(std::numbers::pi_v<Extended> / q) / (Extended(q) * q);
    return root + outward / std::abs(outward) * radius;
}

std::vector<ComponentPoint> pointsAlongRay(const Component& component, Extended angle,
                                           const std::vector<Extended>& levels)
{
    const Complex direction = std::polar(Extended(1), angle);
    // The multiplier grows about linearly from the centre; its rate sets the step.
    Complex z = 0, multiplier;
    const Extended probe = 1e-12L;
    if (!cycleNear(component.centre + probe * direction, component.period, z, multiplier))
        return {};
    // The distance at which a multiplier growing linearly from the centre would reach modulus 1.
    const Extended size = probe / std::abs(multiplier);
    const Extended stride = size / 32;
    std::vector<ComponentPoint> points;
    for (const Extended level : levels) {
        // Each level starts again from the centre, where 0 lies on the cycle, so the levels may
        // come in any order.
        Complex cycle = 0;
        Extended t = 0;
        bool placed = false;
        for (int k = 0; k < 32 * 8 && !placed; ++k) {
            Complex next = cycle;
            if (!cycleNear(component.centre + (t + stride) * direction, component.period, next, multiplier))
                break;
            if (std::abs(multiplier) < level) {
                t += stride;
                cycle = next;
                continue;
            }
            // Bisect within the stride, the cycle continued from the inner end.
            Extended low = t, high = t + stride;
            // low stays below the level and high at or above it, so the point taken from high
            // never falls short of the level.
            for (int b = 0; b < 80; ++b) {
                const Extended mid = (low + high) / 2;
                Complex trial = cycle;
                if (!cycleNear(component.centre + mid * direction, component.period, trial, multiplier))
                    break;
                (std::abs(multiplier) < level ? low : high) = mid;
            }
            const Complex c = component.centre + high * direction;
            points.push_back({c.real(), c.imag(), component.period, level});
            placed = true;
        }
    }
    return points;
}

int orbitPeriod(Complex c, int32_t steps, int maxPeriod)
{
    Complex z = 0;
    for (int32_t n = 0; n < steps; ++n) {
        z = z * z + c;
        if (std::norm(z) > 4)
            return 0;
    }
    const Complex start = z;
    // Rising p makes the first return the least period; a fixed point gives 1.
    for (int p = 1; p <= maxPeriod; ++p) {
        z = z * z + c;
        if (std::abs(z - start) < 1e-9L)
            return p;
    }
    return 0;
}
