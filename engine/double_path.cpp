// SPDX-License-Identifier: MIT
#include "double_path.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

namespace {

// Decides orbit counts with vector kernels in up to two passes: the squared bound runs over every
// point, then the close bound over those left in doubt, whose results are written back to their
// original places. The level to run at is kept in one atomic shared by all threads and is lowered
// to what the CPU supports before it is stored. runDoubleOrbits takes its level from the caller
// and does not check it against the CPU.
constexpr int Unset = -1;
std::atomic<int> chosenLevel{Unset};

// Ends at Off at the latest, which cpuSupports always accepts. Stepping down by one needs the
// enumerators consecutive and in ascending order: Avx512 (2) on a CPU with only AVX2 and FMA gives
// Avx2 (1).
SimdLevel bestSupported(SimdLevel level)
{
    while (!cpuSupports(level))
        level = static_cast<SimdLevel>(static_cast<int>(level) - 1);
    return level;
}

} // namespace

bool cpuSupports(SimdLevel level)
{
    __builtin_cpu_init();
    const bool fmaAndPopcnt = __builtin_cpu_supports("fma") && __builtin_cpu_supports("popcnt");
    switch (level) {
    case SimdLevel::Off:
        return true;
    case SimdLevel::Avx2:
        return fmaAndPopcnt && __builtin_cpu_supports("avx2");
    case SimdLevel::Avx512:
        return fmaAndPopcnt && __builtin_cpu_supports("avx512f");
    }
    return false;
}

SimdLevel simdLevel()
{
    const int level = chosenLevel.load(std::memory_order_relaxed);
    return level == Unset ? bestSupported(SimdLevel::Avx512) : static_cast<SimdLevel>(level);
}

void setSimdLevel(SimdLevel level) { chosenLevel.store(static_cast<int>(bestSupported(level))); }

const char* simdLevelName(SimdLevel level)
{
    switch (level) {
    case SimdLevel::Avx512:
        return "avx512";
    case SimdLevel::Avx2:
        return "avx2";
    case SimdLevel::Off:
        break;
    }
    return "off";
}

bool simdLevelFromName(const char* name, SimdLevel& level)
{
    // Comparing with simdLevelName keeps both directions in step; level stays untouched when no
    // name matches.
    for (const SimdLevel l : {SimdLevel::Off, SimdLevel::Avx2, SimdLevel::Avx512})
        if (std::strcmp(name, simdLevelName(l)) == 0) {
            level = l;
            return true;
        }
    return false;
}

namespace {

using Kernel = DoubleRun (*)(const DoubleOrbits&, DoubleBound, int32_t*, double*);

// The points the squared bound left in doubt once more with the close one,
// packed together so that its lanes are full; returns the steps run.
uint64_t runInDoubtAgain(Kernel run, const DoubleOrbits& orbits, int32_t* counts, double* scratch)
{
    constexpr int32_t Padding = 16;
    thread_local std::vector<double> again;
    thread_local std::vector<int32_t> where, againCounts;
    again.resize(2 * static_cast<size_t>(orbits.points + Padding));
    where.resize(static_cast<size_t>(orbits.points));
    againCounts.resize(static_cast<size_t>(orbits.points));
    double* const ci = again.data();
    double* const budgets = ci + orbits.points + Padding;
    int32_t points = 0;
    for (int32_t k = 0; k < orbits.points; ++k) {
        // Written for every k, but kept only if points advances: counts {5, -1, 7, -1} leave where
        // starting {1, 3} and points at 2. OverBudget points are not retried.
        ci[points] = orbits.ci[k];
        budgets[points] = orbits.budgets[k];
        where[static_cast<size_t>(points)] = k;
        points += counts[k] == InDoubt;
    }
    // Overwrites leftovers just past the packed points, which lanes without a point would read.
    std::fill(ci + points, ci + points + Padding, 0.0);
    std::fill(budgets + points, budgets + points + Padding, orbits.depth);
    const DoubleOrbits inDoubt{orbits.cr, ci, points, orbits.limit, orbits.depth, budgets};
    const uint64_t steps = run(inDoubt, DoubleBound::Close, againCounts.data(), scratch).steps;
    // Points still InDoubt keep a negative count.
    for (int32_t m = 0; m < points; ++m)
        counts[where[static_cast<size_t>(m)]] = againCounts[static_cast<size_t>(m)];
    return steps;
}

} // namespace

uint64_t runDoubleOrbits(SimdLevel level, const DoubleOrbits& orbits, int32_t* counts, double* scratch)
{
    const auto run = level == SimdLevel::Avx512 ? runDoubleOrbitsAvx512
                     : level == SimdLevel::Avx2 ? runDoubleOrbitsAvx2
                                                : nullptr;
    if (!run) {
        // Without a kernel every point is left to the x87 path.
        std::fill(counts, counts + orbits.points, InDoubt);
        return 0;
    }
    const DoubleRun squared = run(orbits, DoubleBound::Squared, counts, scratch);
    uint64_t steps = squared.steps;
    if (squared.inDoubt > 0)
        steps += runInDoubtAgain(run, orbits, counts, scratch);
    return steps;
}
