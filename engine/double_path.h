// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// The vector instructions that run orbits in doubles: eight lanes with
// AVX-512, four with AVX2 and FMA, none (the x87 kernels alone) without.
enum class SimdLevel { Off, Avx2, Avx512 };

// Whether this CPU (and its operating system) can run the level.
bool cpuSupports(SimdLevel level);
// The level in use: the one set last, else the best this CPU has; never one
// it lacks.
SimdLevel simdLevel();
// Sets the level for the columns computed from now on; a level the CPU lacks
// falls back to the best it has below it.
void setSimdLevel(SimdLevel level);
// "avx512", "avx2" and "off", as QUENDOLIN_SIMD gives them to the benchmark.
const char* simdLevelName(SimdLevel level);
// False for a name that is none of them.
bool simdLevelFromName(const char* name, SimdLevel& level);

// The orbits of one column's points in doubles, as far as they can decide the
// plain 80-bit loop's count (double_kernel.h gives the argument).
struct DoubleOrbits {
    double cr;
    // ci of each point, then 2 * 8 more entries of any finite value, which
    // lanes without a point run.
    const double* ci;
    int32_t points;
    double limit;
    double depth;
    // The steps each point's lane runs at most, from 1 up to the depth, with
    // the same padding as ci.
    const double* budgets;
};

// Writes for each point its count, or a negative value when the doubles could
// not decide it and the x87 path must run it from its first step. scratch
// holds 2 * (points + 16) doubles. Returns the steps run.
uint64_t runDoubleOrbits(SimdLevel level, const DoubleOrbits& orbits, int32_t* counts, double* scratch);

// The kernels of the levels, for runDoubleOrbits alone: each runs only on a
// CPU that has its instructions. The squared bound makes a step cheaper, the
// close one decides more points (double_kernel.h). Counts as runDoubleOrbits
// gives them, InDoubt or OverBudget where none.
enum class DoubleBound { Squared, Close };
inline constexpr int32_t InDoubt = -1;    // a step neither certainly escaped nor certainly did not
inline constexpr int32_t OverBudget = -2; // the point's budget ran out before its depth
struct DoubleRun {
    uint64_t steps;
    int32_t inDoubt; // the points left at InDoubt
};
DoubleRun runDoubleOrbitsAvx512(const DoubleOrbits& orbits, DoubleBound bound, int32_t* counts, double* scratch);
DoubleRun runDoubleOrbitsAvx2(const DoubleOrbits& orbits, DoubleBound bound, int32_t* counts, double* scratch);
