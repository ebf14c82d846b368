// SPDX-License-Identifier: MIT
#include "interior_check.h"

#include "interior.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <optional>

namespace {

using Complex = std::complex<Extended>;

bool sameBits(Extended a, Extended b) { return std::memcmp(&a, &b, 10) == 0; }

// Disks around the attractor that map into themselves with room for the
// rounding of a step: radius d/2 around the fixed point, d/20 around either
// point of the 2-cycle, d = 1 - |multiplier| (the argument in interior.cpp);
// both radii could be nearly twice as large, which covers the rounding here.
struct Trap {
    Complex centre[2];
    int centres;
    Extended radius;

    explicit Trap(const Candidate& c)
    {
        const Complex point(c.cr, c.ci);
        if (c.bulb) {
            const Complex root = std::sqrt(Complex(-3) - Extended(4) * point);
            centre[0] = (Extended(-1) + root) / Extended(2);
            centre[1] = (Extended(-1) - root) / Extended(2);
            centres = 2;
            radius = (1 - 4 * std::abs(point + Extended(1))) / 20;
        } else {
            const Complex root = std::sqrt(Extended(1) - Extended(4) * point);
            centre[0] = (Extended(1) - root) / Extended(2);
            centres = 1;
            radius = (1 - std::abs(Extended(1) - root)) / 2;
        }
    }

    bool holds(Extended zr, Extended zi) const
    {
        for (int k = 0; k < centres; ++k)
            if (std::abs(Complex(zr, zi) - centre[k]) <= radius)
                return true;
        return false;
    }
};

// Angles on the multiplier's circle: near 0, near pi, or anywhere.
Extended angleNear(Extended target, std::mt19937_64& random)
{
    std::uniform_real_distribution<double> unit(0, 1);
    const Extended pi = std::numbers::pi_v<Extended>;
    if (target < 0)
        return 2 * pi * unit(random);
    const Extended u = unit(random);
    const Extended offset = pi * u * u * u * u; // fourth power: most samples close to the target
    return target + (unit(random) < 0.5 ? offset : -offset);
}

} // namespace

const char* edgeName(Edge edge)
{
    static const char* const names[EdgeCount] = {"cardioid cusp 0.25",    "cardioid neck -0.75",
                                                 "cardioid, any angle",   "bulb tip -1.25",
                                                 "bulb neck -0.75",       "bulb, any angle"};
    return names[static_cast<int>(edge)];
}

Candidate candidateNear(Edge edge, Extended margin, std::mt19937_64& random)
{
    std::uniform_real_distribution<double> unit(0, 1);
    const Extended pi = std::numbers::pi_v<Extended>;
    for (;;) {
        const Extended radius = 1 - margin * (1 + 0.1L * unit(random));
        Candidate c{};
        Complex point;
        switch (edge) {
        case Edge::Cusp:
        case Edge::Neck:
        case Edge::CardioidAround: {
            const Extended angle = angleNear(edge == Edge::Cusp ? 0 : edge == Edge::Neck ? pi : -1, random);
            const Complex lambda = std::polar(radius, angle);
            point = lambda / Extended(2) - lambda * lambda / Extended(4);
            break;
        }
        default: {
            const Extended angle = angleNear(edge == Edge::BulbTip ? pi : edge == Edge::BulbNeck ? 0 : -1, random);
            point = Extended(-1) + std::polar(radius, angle) / Extended(4);
            c.bulb = true;
        }
        }
        c.cr = point.real();
        c.ci = point.imag();
        if (insideByMargin(c.cr, c.ci, margin))
            return c;
    }
}

namespace {

// One orbit in flight, with the value its bitwise cycle check compares against.
struct Lane {
    const Candidate* candidate;
    Trap disk;
    Extended zr = 0, zi = 0, savedR = 0, savedI = 0;
    int32_t n = 0, nextSave = 16;
    bool escaped = false;

    explicit Lane(const Candidate& c) : candidate(&c), disk(c) {}

    // The verdict once the orbit is settled, after a batch of steps.
    bool settled(int32_t depth, bool trap, Outcome& outcome)
    {
        if (escaped)
            outcome = {Verdict::Escaped, n};
        else if (sameBits(zr, savedR) && sameBits(zi, savedI))
            outcome = {Verdict::Cycle, n};
        else if (trap && disk.holds(zr, zi))
            outcome = {Verdict::Trapped, n};
        else if (n >= depth)
            outcome = {Verdict::FullDepth, n};
        else {
            if (n >= nextSave) {
                savedR = zr;
                savedI = zi;
                nextSave = 2 * n;
            }
            return false;
        }
        return true;
    }
};

} // namespace

void iterateCandidates(const Candidate* c, Outcome* outcomes, size_t count, int32_t depth, bool trap)
{
    if (count == 0)
        return;
    // Two orbits side by side keep both halves of the x87 pipeline busy; a lone
    // last orbit runs beside a copy of itself.
    size_t next = 0;
    size_t index[2];
    std::optional<Lane> lanes[2];
    const auto refill = [&](int k) {
        if (next < count) {
            index[k] = next;
            lanes[k].emplace(c[next++]);
        } else {
            lanes[k].reset();
        }
    };
    refill(0);
    refill(1);
    while (lanes[0] || lanes[1]) {
        Lane& a = lanes[0] ? *lanes[0] : *lanes[1];
        Lane spare = a;
        Lane& b = lanes[0] && lanes[1] ? *lanes[1] : spare;
        const int32_t chunk = std::min({depth - a.n, depth - b.n, std::clamp(std::min(a.n, b.n) / 2, 32, 4096)});
        const Extended acr = a.candidate->cr, aci = a.candidate->ci, bcr = b.candidate->cr, bci = b.candidate->ci;
        Extended azr = a.zr, azi = a.zi, bzr = b.zr, bzi = b.zi;
        int32_t k = 0;
        Extended aModulus = 0, bModulus = 0;
        while (k < chunk) {
            const Extended asr = azr * azr, asi = azi * azi;
            azi = (2 * azr) * azi + aci;
            azr = (asr - asi) + acr;
            aModulus = asr + asi;
            const Extended bsr = bzr * bzr, bsi = bzi * bzi;
            bzi = (2 * bzr) * bzi + bci;
            bzr = (bsr - bsi) + bcr;
            bModulus = bsr + bsi;
            ++k;
            if (std::max(aModulus, bModulus) > 4)
                break;
        }
        const bool aOut = aModulus > 4, bOut = bModulus > 4;
        a.zr = azr, a.zi = azi, a.n += k, a.escaped = aOut;
        b.zr = bzr, b.zi = bzi, b.n += k, b.escaped = bOut;
        for (int l = 0; l < 2; ++l)
            if (lanes[l] && lanes[l]->settled(depth, trap, outcomes[index[l]]))
                refill(l);
    }
}
