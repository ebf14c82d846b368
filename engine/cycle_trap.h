// SPDX-License-Identifier: MIT
#pragma once

#include "extended.h"

#include <cstdint>

// The longest cycle a trap is looked for.
inline constexpr int MaxTrapPeriod = 128;

// A union of disks around the points of an attracting cycle that the plain
// loop's rounded step, for every c in a small disk of parameters, maps into
// one another, all inside |z| <= 1.99 (cycle_trap.cpp has the proof). An orbit
// value in it belongs to an orbit that never passes an escape limit of 4 or
// more: its count is the one of the full depth. Only for such limits.
class CycleTrap {
public:
    // True when the orbit value z of the point c lies in a proven trap: the one
    // kept from before, or else, when look is set, a new one, looked for up to
    // a period whose look costs little beside the steps the orbit has taken.
    bool catches(Extended cr, Extended ci, Extended zr, Extended zi, int32_t stepsTaken, bool look);

    // True when c lies in the parameter disk of the kept trap and z in the trap.
    bool holds(Extended cr, Extended ci, Extended zr, Extended zi) const;

    // Looks at the orbit through z for a period up to maxPeriod, finds the
    // attracting cycle near it and proves a trap around it for c, keeping it in
    // place of the last one. False, keeping the last one, when any step fails.
    bool prove(Extended cr, Extended ci, Extended zr, Extended zi, int maxPeriod);

    int period() const { return period_; }
    // How many traps it has proven.
    int64_t proofs() const { return proofs_; }
    // Radius of the disk of parameters around the c it was proven for.
    Extended parameterRadius() const { return rho_; }

private:
    struct Disk {
        Extended r, i, radius;
    };
    int period_ = 0;
    Extended cr_ = 0, ci_ = 0, rho_ = 0;
    // Whether the kept trap was proven for this very c.
    bool keptFor(Extended cr, Extended ci) const { return period_ > 0 && cr == cr_ && ci == ci_; }
    struct Box {
        double left, right, bottom, top;
    };
    Disk disks_[MaxTrapPeriod];
    // A box around all disks, rounded outwards only roughly: it serves to turn
    // most points away cheaply, never to accept one.
    Box box_{0, -1, 0, -1};
    // What looks for new traps have cost, against the steps of the orbits looked at.
    int64_t lookCost_ = 0;
    int64_t stepsSeen_ = 0;
    int64_t proofs_ = 0;
};
