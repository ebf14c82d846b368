// SPDX-License-Identifier: MIT
#pragma once

#include "extended.h"

#include <cstdint>
#include <cstring>
#include <limits>

inline bool sameBits(Extended a, Extended b) { return std::memcmp(&a, &b, 10) == 0; }

// One orbit in flight. An orbit whose (zr, zi) comes back bit for bit to a
// value it had repeats for ever without escaping, so its count is the one of
// the full depth; the value compared against moves on at doubling step
// counts, after Brent, so every cycle is found once the gap covers it.
struct Lane {
    int32_t row = -1; // -1 while the lane has no orbit
    int32_t n = 0;
    Extended savedR = 0, savedI = 0;
    int32_t nextSave = 16;

    // Whether a look after n steps saves the orbit's value.
    bool savesNow() const { return n >= nextSave; }

    // Looks at (r, i), the orbit's value after n steps: true when it repeats
    // the saved value, else it becomes the saved value when savesNow().
    // Doubling stops at the largest count, which no orbit passes.
    bool cameBack(Extended r, Extended i)
    {
        if (sameBits(r, savedR) && sameBits(i, savedI))
            return true;
        if (savesNow()) {
            savedR = r;
            savedI = i;
            constexpr int32_t Largest = std::numeric_limits<int32_t>::max();
            nextSave = n <= Largest / 2 ? 2 * n : Largest;
        }
        return false;
    }
};
