// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <cstdint>

// Most escaping orbits are gone after this many steps, and the bitwise check
// has found most short cycles; only the orbits that go on are worth a look for
// a trap and a place in the three-orbit kernel.
inline constexpr int32_t LongOrbitSteps = 256;

// Steps between looks at an orbit: short at first so that early cycles are
// found soon, longer later so that leaving the x87 loop costs little. Orbits
// that escape before their first look never leave it; a first look at 64
// would spare few exits and find cycles as much later (in a view of the
// period-3 bulb every point would take twice the steps).
inline int32_t stepsBetweenLooks(int32_t n) { return std::clamp(n / 2, 32, 4096); }

// Steps from a look after n < depth steps to the next one, at most to the
// depth. The looks before LongOrbitSteps serve only the cycle check; where it
// has found nothing so far (skipEarlyLooks), the next look after the first is
// where the next part of the schedule begins. Counted as a distance, never as
// n plus one, so that it cannot pass the largest count.
inline int32_t stepsToNextLook(int32_t n, int32_t depth, bool skipEarlyLooks)
{
    int32_t steps = stepsBetweenLooks(n);
    if (skipEarlyLooks)
        while (steps < LongOrbitSteps - n)
            steps += stepsBetweenLooks(n + steps);
    return std::min(depth - n, steps);
}
