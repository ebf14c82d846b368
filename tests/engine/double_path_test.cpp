// SPDX-License-Identifier: MIT
#include "counters.h"
#include "double_path.h"
#include "fake_host.h"
#include "kernel.h"
#include "reference.h"
#include "render.h"
#include "simd_levels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <tuple>
#include <vector>

namespace {

// A column of points for the orbits in doubles: rows ymin + j dy around
// ymin + centre dy, computed in 80 bits as a pass computes them.
struct Orbits {
    const char* name;
    Extended cr;
    Extended centre; // ci of the middle row
    Extended dy;
    int32_t rows;
    int32_t limit;
    int32_t depth;
    bool mostDecided; // most points must be decided in doubles
};

const Orbits orbitCases[] = {
    // sr + si is exactly the limit at c = -2 in every step, never above it.
    {"MinusTwoLimit4Spacing1eMinus15", -2, 0, 1e-15L, 41, 4, 1000, false},
    {"MinusTwoLimit4Spacing1eMinus9", -2, 0, 1e-9L, 41, 4, 1000, false},
    // c = 1: sr + si runs 0, 1, 4, 25, on the limit 4 in the third step.
    {"NearOneLimit4Spacing1eMinus13", 1, 0, 1e-13L, 41, 4, 1000, false},
    {"NearOneLimit4Spacing1eMinus15", 1, 0, 1e-15L, 41, 4, 1000, false},
    {"NearOneLimit4Spacing1eMinus17", 1, 0, 1e-17L, 41, 4, 1000, false},
    {"JustPastOneLimit4", 1 + 0x1p-60L, 0, 1e-15L, 41, 4, 1000, false},
    // c = i: sr + si runs 0, 1, 2, 1, 2, ..., on the limit 2 every other step.
    {"NearILimit2Spacing1eMinus13", 0, 1, 1e-13L, 41, 2, 1000, false},
    {"NearILimit2Spacing1eMinus15", 0, 1, 1e-15L, 41, 2, 1000, false},
    {"NearILimit2Spacing1eMinus17", 0, 1, 1e-17L, 41, 2, 1000, false},
    // Every limit and small depths across the set.
    {"LimitZero", -0.75L, 0.3L, 0.03L, 41, 0, 255, false},
    {"LimitOne", -0.75L, 0.3L, 0.03L, 41, 1, 255, true},
    {"LimitTwo", -0.75L, 0.3L, 0.03L, 41, 2, 255, true},
    {"LimitFive", -0.75L, 0.3L, 0.03L, 41, 5, 255, true},
    {"LargestLimit", -0.75L, 0.3L, 0.03L, 41, INT_MAX, 255, false},
    {"NegativeLimit", -0.75L, 0.3L, 0.03L, 41, -5, 255, true},
    {"DepthOne", -0.75L, 0.3L, 0.03L, 41, 4, 1, true},
    {"DepthTwo", -0.75L, 0.3L, 0.03L, 41, 4, 2, true},
    {"Depth255", 0.3L, 0, 0.03L, 41, 4, 255, true},
    {"Depth1000", 0.3L, 0, 0.03L, 41, 4, 1000, true},
    // Parts below the doubles' normal range, below their whole range, and huge ones.
    {"SubnormalImaginaryParts", -1.7505L, 0, 1e-312L, 41, 4, 600, false},
    {"ImaginaryPartsBelowDoubles", -0.5L, 0, 1e-4941L, 41, 4, 600, false},
    {"SubnormalRealPart", 3e-320L, 0.8L, 0.001L, 41, 4, 600, true},
    {"LargeImaginaryParts", 0.3L, 1e12L, 1e10L, 41, 4, 50, true},
    {"HugeImaginaryParts", 0.3L, 1e160L, 1e158L, 41, 4, 50, false},
    {"ImaginaryPartsBeyondDoubles", 0.3L, 1e400L, 1e398L, 41, 4, 50, false},
    {"HugeRealPart", 1e300L, 0, 1e298L, 41, 4, 50, false},
    // Zooms into the boundary, down to spacings where the doubles decide few.
    {"Explore1eMinus2", -0.7435L, 0.1314L, 1e-2L / 40, 41, 255, 1000, true},
    {"Explore1eMinus6", -0.743643887L, 0.131825904L, 1e-6L / 40, 41, 255, 3000, true},
    {"Explore1eMinus10", -0.743643887037L, 0.131825904205L, 1e-10L / 40, 41, 255, 5000, false},
    {"Explore1eMinus14", -0.743643887037151L, 0.131825904205330L, 1e-14L / 40, 41, 4, 5000, false},
};

// How a test runs a column: as the engine does at a level, or with one bound
// of a level alone, so that each bound's own decisions are checked.
struct KernelRun {
    const char* name;
    SimdLevel level;
    bool bothBounds;
    DoubleBound bound; // when not both
};

const KernelRun kernelRuns[] = {
    {"avx512", SimdLevel::Avx512, true, {}},
    {"avx512_squared", SimdLevel::Avx512, false, DoubleBound::Squared},
    {"avx512_close", SimdLevel::Avx512, false, DoubleBound::Close},
    {"avx2", SimdLevel::Avx2, true, {}},
    {"avx2_squared", SimdLevel::Avx2, false, DoubleBound::Squared},
    {"avx2_close", SimdLevel::Avx2, false, DoubleBound::Close},
    {"off", SimdLevel::Off, true, {}},
};

class DoubleOrbitsAtLevel : public testing::TestWithParam<std::tuple<Orbits, KernelRun>> {};

// Each count the doubles decide is the plain loop's; the others are left to it.
TEST_P(DoubleOrbitsAtLevel, DecideOnlyThePlainLoopsCounts)
{
    const auto& [c, run] = GetParam();
    if (!cpuSupports(run.level))
        GTEST_SKIP() << "this CPU lacks " << simdLevelName(run.level);
    const Extended ymin = c.centre - (c.rows / 2) * c.dy;
    std::vector<Extended> ci;
    std::vector<double> doubles;
    for (int32_t j = 0; j < c.rows; ++j) {
        ci.push_back(j * c.dy + ymin);
        doubles.push_back(static_cast<double>(ci.back()));
    }
    doubles.resize(doubles.size() + 16, 0.0);
    std::vector<double> scratch(2 * (ci.size() + 16));
    std::vector<int32_t> counts(ci.size());
    const std::vector<double> budgets(doubles.size(), static_cast<double>(c.depth));
    const DoubleOrbits orbits{static_cast<double>(c.cr), doubles.data(), c.rows, static_cast<double>(c.limit),
                              static_cast<double>(c.depth), budgets.data()};
    if (run.bothBounds) {
        runDoubleOrbits(run.level, orbits, counts.data(), scratch.data());
    } else {
        const DoubleRun result = (run.level == SimdLevel::Avx512 ? runDoubleOrbitsAvx512 : runDoubleOrbitsAvx2)(
            orbits, run.bound, counts.data(), scratch.data());
        EXPECT_EQ(result.inDoubt, std::count(counts.begin(), counts.end(), InDoubt));
    }
    int32_t decided = 0;
    for (int32_t j = 0; j < c.rows; ++j) {
        if (counts[j] < 0)
            continue;
        ++decided;
        EXPECT_EQ(counts[j], iterateOrbit(c.cr, ci[j], c.limit, c.depth).count) << "row " << j;
    }
    if (run.level == SimdLevel::Off) {
        EXPECT_EQ(decided, 0);
    } else if (c.mostDecided) {
        EXPECT_GT(2 * decided, c.rows);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DoubleOrbitsAtLevel,
                         testing::Combine(testing::ValuesIn(orbitCases), testing::ValuesIn(kernelRuns)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// Each point runs at most its own budget: in a column of points of the set,
// none is decided and the steps are exactly the budgets' sum.
TEST(DoubleOrbits, EachPointRunsItsBudget)
{
    for (const SimdLevel level : AllSimdLevels) {
        if (level == SimdLevel::Off || !cpuSupports(level))
            continue;
        constexpr int32_t Rows = 400;
        std::vector<double> ci(Rows + 16, 0.0), budgets(Rows + 16, 1.0);
        uint64_t sum = 0;
        for (int32_t j = 0; j < Rows; ++j) {
            ci[j] = -0.2 + j * 0.001; // inside the cardioid, the orbits never escape
            budgets[j] = j % 3 == 0 ? 100 : 10 + j % 7;
            sum += static_cast<uint64_t>(budgets[j]);
        }
        std::vector<double> scratch(2 * (Rows + 16));
        std::vector<int32_t> counts(Rows);
        // Shallow enough for ended lanes to wait for others, and deeper.
        for (const double depth : {1000.0, 100000.0}) {
            const DoubleOrbits orbits{-0.1, ci.data(), Rows, 4, depth, budgets.data()};
            EXPECT_EQ(runDoubleOrbits(level, orbits, counts.data(), scratch.data()), sum)
                << simdLevelName(level) << " depth " << depth;
            for (const int32_t count : counts)
                EXPECT_LT(count, 0) << simdLevelName(level) << " depth " << depth;
        }
    }
}

// Whole pictures at every level, on one thread and on two: zooms into the
// boundary from 1e-2 wide to below the doubles' own resolution of c.
struct Zoom {
    const char* name;
    ViewParams params;
    bool doublesDecide; // some points, wherever the doubles run
};

ViewParams around(Extended cx, Extended cy, Extended width, int32_t limit, int32_t depth)
{
    return {cx - width / 2, cx + width / 2, cy - width * 3 / 8, cy + width * 3 / 8, limit, depth};
}

const Zoom zooms[] = {
    {"Wide1eMinus2", around(-0.7435L, 0.1314L, 1e-2L, 255, 1000), true},
    {"Wide1eMinus4", around(-0.74360L, 0.13183L, 1e-4L, 255, 3000), true},
    {"Wide1eMinus7", around(-0.743643887L, 0.131825904L, 1e-7L, 255, 4000), true},
    {"Wide1eMinus10", around(-0.743643887037L, 0.131825904205L, 1e-10L, 4, 5000), false},
    {"Wide1eMinus13", around(-0.743643887037151L, 0.131825904205330L, 1e-13L, 4, 5000), false},
    {"Wide1eMinus10Elsewhere", around(-0.10109636384562L, 0.95628651080914L, 1e-10L, 255, 20000), true},
    // Narrower than the doubles' spacing there: many rows share one c in doubles.
    {"Wide1eMinus17", around(-0.10109636384562L, 0.95628651080914L, 1e-17L, 255, 20000), false},
    {"LimitTwoAcrossTheSet", {-2, 1, -1.2L, 1.2L, 2, 300}, true},
    // The cardioid's edge at a depth where the points of the set beside slow
    // ones run to the depth in doubles, and those beside quick cycles do not.
    {"CardioidEdge", {-0.7530L, -0.7390L, 0.0960L, 0.1065L, 4, 5000}, true},
};

class ZoomAtLevel : public testing::TestWithParam<std::tuple<Zoom, SimdLevel, int32_t>> {};

TEST_P(ZoomAtLevel, MatchesThePlainLoop)
{
    const auto& [zoom, level, threads] = GetParam();
    if (!cpuSupports(level))
        GTEST_SKIP() << "this CPU lacks " << simdLevelName(level);
    const SimdLevelScope scope(level);
    setRenderThreads(threads);
    constexpr int32_t Width = 24, Height = 18;
    EngineState state = stateFor(zoom.params, Width, Height, 3);
    FakeHost host;
    resetEngineCounters();
    runRenderPass(state, host);
    setRenderThreads(0);
    ASSERT_TRUE(host.picture);
    expectSamePicture(*host.picture, renderReference(zoom.params, Width, Height, 3));
    if (level == SimdLevel::Off || zoom.doublesDecide) {
        EXPECT_EQ(engineCounters().doubles > 0, level != SimdLevel::Off);
    }
}

INSTANTIATE_TEST_SUITE_P(Zooms, ZoomAtLevel,
                         testing::Combine(testing::ValuesIn(zooms), testing::ValuesIn(AllSimdLevels),
                                          testing::Values(1, 2)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_"
                                    + simdLevelName(std::get<1>(info.param)) + "_"
                                    + std::to_string(std::get<2>(info.param)) + "Threads";
                         });

} // namespace
