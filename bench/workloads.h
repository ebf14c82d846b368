// SPDX-License-Identifier: MIT
#pragma once

#include "params.h"

#include <string>
#include <vector>

// Supplies the fixed pictures the benchmarks render, each joining a name with a size in pixels, a
// region with its iteration bounds, and a colour scheme.
struct Workload {
    std::string name;
    int32_t width;
    int32_t height;
    ViewParams params;
    int32_t scheme;
};

// Centre 1 and width 4 give the range -1 to 3.
inline ViewParams centred(Extended cx, Extended cy, Extended width, Extended height, int32_t limit, int32_t depth)
{
    return {cx - width / 2, cx + width / 2, cy - height / 2, cy + height / 2, limit, depth};
}

inline std::vector<Workload> standardWorkloads()
{
    // The deep view keeps its pixels square: 1e-15 / 640 and 7.5e-16 / 480 are both 1.5625e-18.
    return {
        {"default", 544, 500, {-2.25L, 0.75L, -1.5L, 1.5L, 255, 255}, 1000},
        {"default-large", 1088, 1000, DefaultViewParams, 1000},
        {"boundary", 800, 600, {-0.7530L, -0.7390L, 0.0960L, 0.1065L, 4, 5000}, 1},
        {"interior", 400, 300, {-0.1L, 0.1L, -0.1L, 0.1L, 255, 100000}, 3},
        {"deep", 640, 480, centred(-0.743643887037151L, 0.131825904205330L, 1e-15L, 7.5e-16L, 4, 20000), 2},
        // Zooms into the boundary as a user explores it, where most points
        // escape after tens to thousands of steps.
        {"explore-1e-3", 800, 600, {-0.7440L, -0.7430L, 0.13102L, 0.13177L, 255, 1000}, 1000},
        {"explore-1e-4", 1088, 1000, {-0.74365L, -0.74355L, 0.13178L, 0.13188L, 255, 5000}, 1000},
    };
}
