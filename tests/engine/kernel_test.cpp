// SPDX-License-Identifier: MIT
#include "kernel.h"
#include "lane.h"
#include "look_schedule.h"
#include "plain_column.h"
#include "render.h"
#include "simd_levels.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <tuple>
#include <vector>

namespace {

struct ColumnCase {
    const char* name;
    Extended cr;
    Extended ymin;
    Extended dy;
    int32_t height;
    int32_t limit;
    int32_t depth;
};

class ColumnKernel : public testing::TestWithParam<std::tuple<ColumnCase, SimdLevel>> {};

TEST_P(ColumnKernel, MatchesThePlainLoopRowByRow)
{
    const auto& [c, level] = GetParam();
    if (!cpuSupports(level))
        GTEST_SKIP() << "this CPU lacks " << simdLevelName(level);
    const SimdLevelScope scope(level);
    const PassValues v{c.cr, c.ymin, 0, c.dy, static_cast<Extended>(c.limit), c.depth, colourMultiplier(3), c.height};
    const Expected expected = plainColumn(v);
    std::vector<int32_t> colours(static_cast<size_t>(c.height));
    std::exception_ptr error;
    const int32_t rows = computeColumn(v, 0, colours.data(), error);
    ASSERT_EQ(rows, static_cast<int32_t>(expected.colours.size()));
    EXPECT_EQ(error != nullptr, expected.fails);
    for (int32_t j = 0; j < rows; ++j)
        ASSERT_EQ(colours[j], expected.colours[j]) << "row " << j;
}

const ColumnCase columnCases[] = {
    // c = -1 cycles 0, -1, 0 exactly; its neighbours reach cycles of rounding.
    ColumnCase{"PeriodTwoAtMinusOne", -1, -0.01L, 0.001L, 21, 4, 100000},
    // c = -2 stays on 2 with sr + si equal to the limit, never above it.
    ColumnCase{"FixedOnTheLimit", -2, -1e-6L, 1e-7L, 21, 4, 30000},
    ColumnCase{"ParabolicPointConvergesSlowly", 0.25L, -1e-3L, 1e-4L, 21, 4, 20000},
    ColumnCase{"SubnormalProducts", -0.5L, -1e-4940L, 1e-4941L, 21, 4, 3000},
    ColumnCase{"EscapeTestOverflowsInRowFive", 0.8e2466L, 0.7e2466L, 0.01e2466L, 21, 4, 10},
    ColumnCase{"EscapeTestOverflowsInRowZero", 1e2466L, 0.5e2466L, 0.1e2466L, 12, 4, 10},
    ColumnCase{"NegativeLimit", -0.7L, -1, 0.1L, 21, -5, 400},
    ColumnCase{"LimitZero", -0.3L, -1, 0.1L, 21, 0, 400},
    ColumnCase{"LargestLimit", -0.75L, 0, 0.001L, 41, INT_MAX, 500},
    ColumnCase{"DepthOne", -0.7L, -1, 0.1L, 21, 4, 1},
    ColumnCase{"DepthTwo", -2.5L, -1, 0.1L, 21, 4, 2},
    ColumnCase{"DepthThree", 0.3L, -1, 0.1L, 21, 0, 3},
    ColumnCase{"OddRowCount", -0.75L, 0.05L, 0.01L, 7, 4, 5000},
    ColumnCase{"OneRow", -0.1L, 0.2L, 0, 1, 4, 5000},
    // Columns through the cardioid and the bulb, just inside and just
    // outside the margin of the interior shortcut, with and without it.
    ColumnCase{"CuspInsideMargin", 0.25L - 4e-8L, -2e-7L, 2e-8L, 21, 4, 20000},
    ColumnCase{"CuspWithinMargin", 0.25L - 1e-9L, -2e-7L, 2e-8L, 21, 4, 20000},
    ColumnCase{"CuspBelowLimitFour", 0.25L - 4e-8L, -2e-7L, 2e-8L, 21, 3, 20000},
    ColumnCase{"AcrossTheNeck", -0.7501L, -0.01L, 0.001L, 21, 4, 20000},
    ColumnCase{"BulbLimitOne", -1.2L, -0.1L, 0.01L, 21, 1, 1000},
    // Escapes after more than 1817 steps wrap the scheme-3 product.
    ColumnCase{"LongEscapes", -0.75L, 0.001L, 0.0001L, 11, 4, 100000},
};

INSTANTIATE_TEST_SUITE_P(Cases, ColumnKernel,
                         testing::Combine(testing::ValuesIn(columnCases), testing::ValuesIn(AllSimdLevels)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_"
                                    + simdLevelName(std::get<1>(info.param));
                         });

TEST(ColumnKernel, CycleEndsAnOrbitLongBeforeAHugeDepth)
{
    // The plain loop would take 2^31 steps per row here.
    const PassValues v{-1, -0.1L, 0, 0.1L, 4, INT_MAX, colourMultiplier(1), 3};
    int32_t colours[3];
    std::exception_ptr error;
    ASSERT_EQ(computeColumn(v, 0, colours, error), 3);
    for (const int32_t colour : colours)
        EXPECT_EQ(colour, 0xFFFFFF);
}

// Every limit against columns whose orbits escape after every step count from
// 1 up, whose values run close to the limit for long, that overflow, or that
// turn into NaN, at depths around the lengths of the kernel's stretches: a
// count off by a step anywhere shows as a different colour.
struct ColumnShape {
    const char* name;
    Extended cr;
    Extended ymin;
    Extended dy;
    int32_t height;
    int32_t fromDepth; // each depth from here to depth is tried
    int32_t depth;
};

const ColumnShape shapes[] = {
    {"EscapesAfterEveryCount", 0.26L, -1.2L, 0.0123L, 200, 300, 300},
    {"NearMinusTwo", -2, -0.03L, 0.0003L, 201, 2000, 2000},
    {"PastMinusTwo", -2.0001L, -0.5L, 0.01L, 101, 500, 500},
    {"AcrossTheSet", -0.75L, -1.5L, 0.015L, 201, 1000, 1000},
    {"FarOutside", 5, -10, 0.2L, 101, 50, 50},
    {"ValuesNearOverflow", 1e600L, -3e600L, 0.06e600L, 101, 1, 20},
    {"NaNAfterOverflow", 0.8e2466L, -1e2466L, 0.02e2466L, 101, 1, 20},
    // An ordinary real part, with rows from past the bound of ordinary values
    // through 0 and out again: the ends of the column alone do not settle it.
    {"OrdinaryRowsBetweenHugeOnes", 0.3L, -1e2466L, 0.02e2466L, 101, 1, 20},
    {"DepthsOneToNine", 0.3L, -1, 0.01L, 201, 1, 9},
    {"DepthsAroundSixteen", -1.9L, -0.2L, 0.002L, 201, 14, 18},
    // Orbits that outlive their first looks run in chunks of steps tested only
    // at their ends: escapes after every count into the thousands, in columns
    // of one, two and four such orbits as well, and orbits near the neck that
    // reach depths that end inside a chunk.
    {"SlowEscapesPastTheCusp", 0.25L + 2e-6L, -2e-3L, 2e-5L, 201, 3000, 3000},
    {"OneSlowEscape", 0.25L + 2e-6L, 1e-4L, 0, 1, 3000, 3000},
    {"TwoSlowEscapes", 0.25L + 2e-6L, -1e-4L, 2e-4L, 2, 3000, 3000},
    {"FourSlowEscapes", 0.25L + 2e-6L, -3e-4L, 2e-4L, 4, 3000, 3000},
    {"DepthsAroundAThousand", -0.75L, -0.05L, 0.0005L, 201, 1000, 1017},
    // Imaginary parts far below the range of doubles, and products that underflow.
    {"TinyImaginaryParts", -1.7505L, -1e-310L, 1e-312L, 201, 600, 600},
};

const int32_t limits[] = {INT_MIN, -1, 0, 1, 2, 3, 4, 5, 1000, INT_MAX};

class ColumnAtLimit : public testing::TestWithParam<std::tuple<ColumnShape, int32_t, SimdLevel>> {};

TEST_P(ColumnAtLimit, MatchesThePlainLoopRowByRow)
{
    const auto& [shape, limit, level] = GetParam();
    if (!cpuSupports(level))
        GTEST_SKIP() << "this CPU lacks " << simdLevelName(level);
    const SimdLevelScope scope(level);
    for (int32_t depth = shape.fromDepth; depth <= shape.depth; ++depth) {
        const PassValues v{shape.cr, shape.ymin, 0, shape.dy, static_cast<Extended>(limit), depth, colourMultiplier(3),
                           shape.height};
        const Expected expected = plainColumn(v);
        std::vector<int32_t> colours(static_cast<size_t>(shape.height));
        std::exception_ptr error;
        const int32_t rows = computeColumn(v, 0, colours.data(), error);
        ASSERT_EQ(rows, static_cast<int32_t>(expected.colours.size())) << "depth " << depth;
        EXPECT_EQ(error != nullptr, expected.fails);
        for (int32_t j = 0; j < rows; ++j)
            ASSERT_EQ(colours[j], expected.colours[j]) << "row " << j << ", depth " << depth;
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, ColumnAtLimit,
                         testing::Combine(testing::ValuesIn(shapes), testing::ValuesIn(limits),
                                          testing::ValuesIn(AllSimdLevels)),
                         [](const auto& info) {
                             const int32_t limit = std::get<1>(info.param);
                             return std::string(std::get<0>(info.param).name) + "_Limit" +
                                    (limit < 0 ? "Minus" + std::to_string(-static_cast<int64_t>(limit))
                                               : std::to_string(limit))
                                    + "_" + simdLevelName(std::get<2>(info.param));
                         });

// At a depth of 2147483647 an orbit may be looked at with any step count; the
// save schedule must keep moving forward there, so that a value saved late
// stays the one compared against until the next save is due.
class LaneNearTheLargestCount : public testing::TestWithParam<int32_t> {};

TEST_P(LaneNearTheLargestCount, KeepsTheSavedValueUntilTheNextSave)
{
    Lane lane{0};
    lane.n = GetParam();
    lane.nextSave = lane.n;
    EXPECT_FALSE(lane.cameBack(0.5L, -0.25L));
    EXPECT_GT(lane.nextSave, lane.n);
    ++lane.n;
    EXPECT_FALSE(lane.cameBack(0.75L, 0));
    ++lane.n;
    EXPECT_TRUE(lane.cameBack(0.5L, -0.25L));
}

INSTANTIATE_TEST_SUITE_P(StepCounts, LaneNearTheLargestCount,
                         testing::Values(int32_t{1} << 30, (int32_t{1} << 30) + 1, 3 * (int32_t{1} << 29), INT_MAX - 2));

// The next look after n steps lies after n and at most at the depth, however
// close n is to the largest count; the sum n + steps must not be formed there.
struct LookCase {
    int32_t n;
    int32_t depth;
    bool skipEarlyLooks;
    int32_t steps;
};

class NextLook : public testing::TestWithParam<LookCase> {};

TEST_P(NextLook, ComesAfterTheLookAndNotPastTheDepth)
{
    const LookCase& c = GetParam();
    EXPECT_EQ(stepsToNextLook(c.n, c.depth, c.skipEarlyLooks), c.steps);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, NextLook,
    testing::Values(LookCase{0, 1000, false, 32}, LookCase{32, 1000, false, 32}, LookCase{32, 1000, true, 292},
                    LookCase{32, 100, true, 68}, LookCase{9000, INT_MAX, false, 4096},
                    LookCase{INT_MAX - 8193, INT_MAX, false, 4096}, LookCase{INT_MAX - 4097, INT_MAX, true, 4096},
                    LookCase{INT_MAX - 4096, INT_MAX, false, 4096}, LookCase{INT_MAX - 4095, INT_MAX, false, 4095},
                    LookCase{INT_MAX - 100, INT_MAX, true, 100}, LookCase{INT_MAX - 1, INT_MAX, false, 1}));

} // namespace
