// SPDX-License-Identifier: MIT
#include "double_path.h"
#include "kernel.h"
#include "perturbation.h"
#include "simd_levels.h"

#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Where the views lie: C1 and C2, whose zooms the benchmark walks, and a
// point on the real axis near the tip of a small copy of the set.
constexpr Extended C1r = -0.743643887037151L, C1i = 0.131825904205330L;
constexpr Extended C2r = -0.10109636384562L, C2i = 0.95628651080914L;
constexpr Extended AxisR = -1.7497591451303665L, AxisI = 0;

// How a column's reference point is chosen.
enum class Reference {
    Middle,     // the view's centre: the middle row of the middle column
    EarlyOut,   // the column's row that escapes first: lanes that outlive it end in doubt
    FarOutside, // a point well outside the set beside the column
    Searched,   // as a thread's columns find it
};

// Columns of a view width wide (and 3/4 of that high), at three places across it.
struct View {
    const char* name;
    Extended cr, ci, width;
    int32_t limit, depth;
    Reference reference;
    int32_t budget; // 0: the depth
};

struct Outcome {
    int32_t points = 0, decided = 0, atDepth = 0, wrong = 0;
};

constexpr int32_t Rows = 101, Columns = 3, Padding = 16;

Outcome runView(const View& v, SimdLevel level)
{
    Outcome out;
    ReferenceSearch search;
    const Extended dy = v.width * 3 / 4 / Rows;
    const Extended ymin = v.ci - (Rows / 2) * dy;
    for (int32_t col = 0; col < Columns; ++col) {
        const Extended cr = v.cr + (col - 1) * v.width / 3;
        std::vector<Extended> ci(Rows);
        for (int32_t j = 0; j < Rows; ++j)
            ci[j] = j * dy + ymin;
        std::vector<int32_t> plain(Rows);
        for (int32_t j = 0; j < Rows; ++j)
            plain[j] = iterateOrbit(cr, ci[j], v.limit, v.depth).count;
        Extended crRef = v.cr, ciRef = ci[Rows / 2];
        if (v.reference == Reference::EarlyOut) {
            int32_t first = Rows / 2;
            for (int32_t j = 0; j < Rows; ++j)
                if (plain[j] != 0 && (plain[first] == 0 || plain[j] < plain[first]))
                    first = j;
            crRef = cr;
            ciRef = ci[first];
        } else if (v.reference == Reference::FarOutside) {
            crRef = cr;
            ciRef = ci[Rows - 1] + 0.5L;
        }
        ReferenceOrbit own;
        const ReferenceOrbit* reference = &own;
        if (v.reference == Reference::Searched) {
            const PassValues pass{v.cr - v.width / 2, ymin, v.width / 3, dy, static_cast<Extended>(v.limit),
                                  v.depth, 1, Rows};
            reference = search.forColumn(pass, cr, ci.data(), Rows);
            EXPECT_TRUE(reference);
        } else {
            EXPECT_TRUE(own.compute(crRef, ciRef, v.depth));
        }
        const double budget = v.budget > 0 ? v.budget : v.depth;
        const std::vector<double> budgets(Rows + Padding, budget);
        std::vector<double> scratch(2 * (Rows + Padding));
        std::vector<int32_t> counts(Rows);
        const PerturbedOrbits orbits{reference, cr, ci.data(), Rows, static_cast<double>(v.limit),
                                     static_cast<double>(v.depth), budgets.data()};
        runPerturbedOrbits(level, orbits, counts.data(), scratch.data());
        for (int32_t j = 0; j < Rows; ++j) {
            ++out.points;
            if (counts[j] < 0) {
                EXPECT_TRUE(counts[j] == InDoubt || counts[j] == OverBudget) << counts[j];
                continue;
            }
            ++out.decided;
            out.atDepth += counts[j] == 0;
            if (counts[j] != plain[j]) {
                ++out.wrong;
                ADD_FAILURE() << "column " << col << " row " << j << ": " << counts[j] << " instead of " << plain[j];
            }
            if (v.budget > 0) {
                EXPECT_LE(counts[j] == 0 ? v.depth : counts[j], v.budget) << "row " << j;
            }
        }
    }
    return out;
}

std::vector<View> makeViews()
{
    std::vector<View> views;
    struct Place {
        const char* name;
        Extended cr, ci;
    };
    const Place places[] = {{"C1", C1r, C1i}, {"C2", C2r, C2i}, {"Axis", AxisR, AxisI}};
    const struct {
        const char* name;
        Extended width;
    } widths[] = {{"1e8", 1e-8L},   {"1e10", 1e-10L}, {"1e12", 1e-12L}, {"1e13", 1e-13L},
                  {"1e14", 1e-14L}, {"1e15", 1e-15L}, {"1e16", 1e-16L}, {"1e17", 1e-17L}};
    static std::vector<std::string> names;
    names.reserve(200);
    const auto add = [&](std::string name, Extended cr, Extended ci, Extended width, int32_t limit, int32_t depth,
                         Reference r, int32_t budget) {
        names.push_back(std::move(name));
        views.push_back({names.back().c_str(), cr, ci, width, limit, depth, r, budget});
    };
    for (const Place& p : places)
        for (const auto& w : widths) {
            const std::string base = std::string(p.name) + "Wide" + w.name;
            add(base + "Limit255", p.cr, p.ci, w.width, 255, 20000, Reference::Middle, 0);
            add(base + "Limit4EarlyOutReference", p.cr, p.ci, w.width, 4, 20000, Reference::EarlyOut, 0);
            add(base + "Limit255SearchedReference", p.cr, p.ci, w.width, 255, 20000, Reference::Searched, 0);
        }
    // Every limit and depth at two deep views.
    for (const Place& p : {places[0], places[1]})
        for (const int32_t limit : {-5, 0, 1, 2, 4, 5, INT_MAX})
            for (const int32_t depth : {1, 2, 255, 20000})
                add(std::string(p.name) + "Wide1e13Limit" + (limit < 0 ? "Minus" : "") + std::to_string(std::abs(limit))
                        + "Depth" + std::to_string(depth),
                    p.cr, p.ci, 1e-13L, limit, depth, Reference::Middle, 0);
    // Inside the period-3 copy of the set on the axis, where orbits settle on an attracting cycle.
    for (const int32_t depth : {255, 20000})
        add("Period3InteriorWide1e13Depth" + std::to_string(depth), -1.7548776662466927L, 0, 1e-13L, 4, depth,
            Reference::Middle, 0);
    add("C2Wide1e13FarOutsideReference", C2r, C2i, 1e-13L, 255, 20000, Reference::FarOutside, 0);
    add("C1Wide1e12FarOutsideReference", C1r, C1i, 1e-12L, 255, 20000, Reference::FarOutside, 0);
    add("C2Wide1e13Budget300", C2r, C2i, 1e-13L, 255, 20000, Reference::Middle, 300);
    add("AxisWide1e15Budget50", AxisR, AxisI, 1e-15L, 4, 20000, Reference::Middle, 50);
    return views;
}

const std::vector<View> views = makeViews();
const SimdLevel vectorLevels[] = {SimdLevel::Avx512, SimdLevel::Avx2};

class PerturbedView : public testing::TestWithParam<std::tuple<View, SimdLevel>> {};

// Each count the stage decides is the plain loop's; the others are left to it.
TEST_P(PerturbedView, DecidesOnlyThePlainLoopsCounts)
{
    const auto& [view, level] = GetParam();
    if (!cpuSupports(level))
        GTEST_SKIP() << "this CPU lacks " << simdLevelName(level);
    const Outcome out = runView(view, level);
    EXPECT_EQ(out.wrong, 0);
    RecordProperty("decided", out.decided);
    RecordProperty("decidedAtDepth", out.atDepth);
}

INSTANTIATE_TEST_SUITE_P(Views, PerturbedView, testing::Combine(testing::ValuesIn(views), testing::ValuesIn(vectorLevels)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_"
                                    + simdLevelName(std::get<1>(info.param));
                         });

// At 1e-13 wide around C2 the stage must decide most points, or it would
// only hand them on: a 100 x 75 grid over the view, with the reference as
// the columns find it.
TEST(PerturbedOrbits, DecideMostPointsAroundC2)
{
    for (const SimdLevel level : vectorLevels) {
        if (!cpuSupports(level))
            continue;
        constexpr int32_t Width = 100, Height = 75;
        const Extended width = 1e-13L, step = width / Width;
        const Extended xmin = C2r - width / 2, ymin = C2i - Height / 2 * step;
        int32_t decided = 0, wrong = 0;
        std::vector<Extended> ci(Height);
        for (int32_t j = 0; j < Height; ++j)
            ci[j] = j * step + ymin;
        const std::vector<double> budgets(Height + Padding, 20000);
        std::vector<double> scratch(2 * (Height + Padding));
        std::vector<int32_t> counts(Height);
        ReferenceSearch search;
        for (int32_t i = 0; i < Width; ++i) {
            const Extended cr = i * step + xmin;
            const ReferenceOrbit* reference = search.forColumn({xmin, ymin, step, step, 255, 20000, 1, Height}, cr, ci.data(), Height);
            ASSERT_TRUE(reference);
            const PerturbedOrbits orbits{reference, cr, ci.data(), Height, 255, 20000, budgets.data()};
            runPerturbedOrbits(level, orbits, counts.data(), scratch.data());
            for (int32_t j = 0; j < Height; ++j)
                if (counts[j] >= 0) {
                    ++decided;
                    wrong += counts[j] != iterateOrbit(cr, ci[j], 255, 20000).count;
                }
        }
        EXPECT_EQ(wrong, 0) << simdLevelName(level);
        EXPECT_GT(decided, Width * Height * 9 / 10) << simdLevelName(level);
        RecordProperty(std::string("decided_") + simdLevelName(level), decided);
    }
}

// Where the argument does not hold, the stage hands every point on: without
// vector instructions, and where MXCSR flushes subnormals to zero.
TEST(PerturbedOrbits, DecideNothingWhereTheArgumentDoesNotHold)
{
    const std::vector<Extended> ci(8, C2i);
    const std::vector<double> budgets(8 + Padding, 1000);
    std::vector<double> scratch(2 * (8 + Padding));
    ReferenceOrbit reference;
    ASSERT_TRUE(reference.compute(C2r, C2i, 1000));
    const PerturbedOrbits orbits{&reference, C2r, ci.data(), 8, 255, 1000, budgets.data()};
    std::vector<int32_t> counts(8, 7);
    EXPECT_EQ(runPerturbedOrbits(SimdLevel::Off, orbits, counts.data(), scratch.data()), 0u);
    EXPECT_EQ(counts, std::vector<int32_t>(8, InDoubt));
    for (const SimdLevel level : vectorLevels) {
        if (!cpuSupports(level))
            continue;
        const unsigned csr = _mm_getcsr();
        _mm_setcsr(csr | 0x8000); // flush to zero
        counts.assign(8, 7);
        const uint64_t steps = runPerturbedOrbits(level, orbits, counts.data(), scratch.data());
        _mm_setcsr(csr);
        EXPECT_EQ(steps, 0u) << simdLevelName(level);
        EXPECT_EQ(counts, std::vector<int32_t>(8, InDoubt)) << simdLevelName(level);
        // And with it restored, the same points are decided.
        counts.assign(8, 7);
        runPerturbedOrbits(level, orbits, counts.data(), scratch.data());
        EXPECT_EQ(counts, std::vector<int32_t>(8, iterateOrbit(C2r, C2i, 255, 1000).count)) << simdLevelName(level);
    }
}

// A point too large for a reference gives none.
TEST(ReferenceOrbits, RefuseLargePoints)
{
    ReferenceOrbit reference;
    EXPECT_FALSE(reference.compute(40, 0, 100));
    EXPECT_TRUE(reference.compute(-2, 0, 100));
    EXPECT_EQ(reference.length(), 101); // c = -2 stays at 2: every value up to the depth's last
    EXPECT_TRUE(reference.full());
    EXPECT_TRUE(reference.compute(1, 0, 100));
    EXPECT_EQ(reference.length(), 5); // 0, 1, 2, 5 and 26; 677 squared is beyond 2^10
    EXPECT_FALSE(reference.full());
}

} // namespace
