// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// How the points of the finished columns were settled since the last reset,
// summed over all threads; each column adds its share once, at its end.
struct EngineCounters {
    uint64_t shortcut = 0;  // inside by the margin, not iterated
    uint64_t doubles = 0;   // decided by the orbit in doubles and its error bound
    uint64_t perturbation = 0; // decided as a difference from a reference orbit, with its bound
    uint64_t cycle = 0;     // the orbit came back to a value bit for bit
    uint64_t trap = 0;      // the orbit entered a proven trap around an attracting cycle
    uint64_t escaped = 0;
    uint64_t fullDepth = 0;
    uint64_t checked = 0;   // left to the plain or checked loop near the range's end
    uint64_t steps = 0;     // iteration steps of the x87 kernels, all orbits together
    uint64_t doubleSteps = 0; // steps in doubles, of the orbits they decided and those they handed over
    uint64_t points() const { return shortcut + doubles + perturbation + cycle + trap + escaped + fullDepth + checked; }
};

EngineCounters engineCounters();
void resetEngineCounters();
