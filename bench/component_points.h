// SPDX-License-Identifier: MIT
#pragma once

#include "extended.h"

#include <complex>
#include <cstdint>
#include <optional>
#include <vector>

// Points inside and just outside hyperbolic components of the set, placed by
// the modulus of their cycle's multiplier, for checks of the cycle trap.

using Complex = std::complex<Extended>;

struct Component {
    Complex centre; // f_c^period(0) = 0
    int period;     // the least one
};

// The centre that Newton's method on f_c^p(0) reaches from seed, with its
// least period; nothing when it does not settle.
std::optional<Component> componentNear(Complex seed, int p);

// The seed just outside the root of the bulb of period q that touches the main
// cardioid at internal angle 1/q; its centre lies about as far beyond.
Complex satelliteSeed(int q);

struct ComponentPoint {
    Extended cr, ci;
    int period;
    Extended multiplier; // modulus of the multiplier of the cycle continued from the centre
};

// Points on the ray from the component's centre at the given angle where the
// continued cycle's multiplier has each of the given moduli (above 1: outside,
// where the cycle repels); levels it cannot place are left out.
std::vector<ComponentPoint> pointsAlongRay(const Component& component, Extended angle,
                                           const std::vector<Extended>& levels);

// The least period up to maxPeriod of the cycle the orbit of c has come near
// after the given number of steps; 0 if it escaped or none was seen.
int orbitPeriod(Complex c, int32_t steps, int maxPeriod);
