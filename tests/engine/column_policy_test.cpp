// SPDX-License-Identifier: MIT
#include "column_policy.h"
#include "double_path.h"
#include "simd_levels.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int32_t Rows = 8;

ColumnPolicy::View viewOfDepth(int32_t depth, long double ymin = 0)
{
    return {1e-3L, ymin, 4, depth, Rows};
}

// A column in which the doubles ran and saved the given steps.
void columnWithDoubles(ColumnPolicy& policy, const ColumnPolicy::View& view, uint64_t run, uint64_t saved)
{
    policy.beginColumn(view);
    ASSERT_TRUE(policy.doublesTried());
    policy.doublesRan(run, saved);
    const std::vector<int32_t> counts(Rows, 10);
    policy.endColumn(counts.data());
}

// The columns until the next that tries the doubles, which is returned begun.
int columnsUntilDoublesTried(ColumnPolicy& policy, const ColumnPolicy::View& view)
{
    const std::vector<int32_t> counts(Rows, 10);
    for (int columns = 0; columns < 1000; ++columns) {
        policy.beginColumn(view);
        if (policy.doublesTried())
            return columns;
        policy.endColumn(counts.data());
    }
    return -1;
}

TEST(ColumnPolicy, DoublesStopWhereTheyDoNotPayAndAreProbedAgain)
{
    const SimdLevelScope scope(SimdLevel::Avx512);
    ColumnPolicy policy;
    const ColumnPolicy::View view = viewOfDepth(20000);
    // A new view tries them, and they go on while they save enough.
    columnWithDoubles(policy, view, 1000, 900);
    columnWithDoubles(policy, view, 1000, 500);
    // A column where they saved next to nothing closes them.
    columnWithDoubles(policy, view, 100000, 10);
    const int skipped = columnsUntilDoublesTried(policy, view);
    EXPECT_EQ(skipped, static_cast<int>(ColumnPolicy::ProbeEvery) - 1);
    // The probe runs a quarter of the rows and lets the others go.
    ASSERT_TRUE(policy.probesDoubles());
    int probedRows = 0;
    for (int32_t row = 0; row < Rows; ++row)
        probedRows += policy.probedRow(row);
    EXPECT_EQ(probedRows, Rows / static_cast<int>(ColumnPolicy::ProbeRowsEvery));
    EXPECT_TRUE(policy.enoughForDoubles(1));
    // A probe that pays opens them again for every row.
    policy.doublesRan(1000, 1000);
    const std::vector<int32_t> counts(Rows, 10);
    policy.endColumn(counts.data());
    policy.beginColumn(view);
    EXPECT_TRUE(policy.doublesTried());
    EXPECT_FALSE(policy.probesDoubles());
}

TEST(ColumnPolicy, ANewViewTriesTheDoublesAtOnce)
{
    const SimdLevelScope scope(SimdLevel::Avx512);
    ColumnPolicy policy;
    columnWithDoubles(policy, viewOfDepth(20000), 100000, 0);
    policy.beginColumn(viewOfDepth(20000));
    EXPECT_FALSE(policy.doublesTried());
    policy.beginColumn(viewOfDepth(20000, 0.5L));
    EXPECT_TRUE(policy.doublesTried());
    EXPECT_FALSE(policy.probesDoubles());
}

TEST(ColumnPolicy, OtherVectorInstructionsTryTheDoublesAtOnce)
{
    if (!cpuSupports(SimdLevel::Avx512))
        GTEST_SKIP() << "this CPU lacks " << simdLevelName(SimdLevel::Avx512);
    const SimdLevelScope scope(SimdLevel::Avx512);
    ColumnPolicy policy;
    columnWithDoubles(policy, viewOfDepth(20000), 100000, 0);
    setSimdLevel(SimdLevel::Avx2);
    policy.beginColumn(viewOfDepth(20000));
    EXPECT_TRUE(policy.doublesTried());
    EXPECT_FALSE(policy.probesDoubles());
}

TEST(ColumnPolicy, FewPointsSkipTheDoublesUnlessMostOfTheColumn)
{
    ColumnPolicy policy;
    policy.beginColumn({1e-3L, 0, 4, 1000, 1000});
    EXPECT_FALSE(policy.enoughForDoubles(63));
    EXPECT_TRUE(policy.enoughForDoubles(64));
    policy.beginColumn({1e-3L, 0, 4, 1000, 100});
    EXPECT_TRUE(policy.enoughForDoubles(25));
    EXPECT_FALSE(policy.enoughForDoubles(24));
}

// The budget in doubles of row 1 after a column whose row 1 ended as given.
struct BudgetCase {
    const char* name;
    int32_t depth;
    void (*neighbour)(ColumnPolicy&); // records how row 1 of the last column ended
    int32_t count;                    // row 1's count in the last column
    int32_t budget;
};

const BudgetCase budgetCases[] = {
    {"ShallowTriesTheDepth", 1000, [](ColumnPolicy&) {}, 0, 1000},
    {"BesideInsideTriesNone", 5000, [](ColumnPolicy&) {}, 0, 0},
    {"BesideEscapeTriesTheDepth", 5000, [](ColumnPolicy&) {}, 300, 5000},
    {"BesideCheapCycleTriesNone", 5000, [](ColumnPolicy& p) { p.caught(1, 100); }, 0, 0},
    {"BesideDearCycleTriesTheDepth", 5000, [](ColumnPolicy& p) { p.caught(1, 2000); }, 0, 5000},
    {"BesideNewTrapWeighsItsProof", 5000, [](ColumnPolicy& p) { p.caught(1, 300, 10); }, 0, 5000},
    {"DeepBesideLateEscapeTriesTwice", 20000, [](ColumnPolicy&) {}, 3000, 6000},
    {"DeepBesideEarlyEscapeTriesTheBudget", 20000, [](ColumnPolicy&) {}, 100, ColumnPolicy::DoubleStepBudget},
    {"DeepBesideX87DepthTriesTheDepth", 20000, [](ColumnPolicy& p) { p.ranToDepth(1); }, 0, 20000},
    {"DeepBesideDoublesDepthTriesNone", 20000, [](ColumnPolicy& p) { p.ranToDepthInDoubles(1); }, 0, 0},
    {"DeepBesideCycleTriesNone", 20000, [](ColumnPolicy& p) { p.caught(1, 5000); }, 0, 0},
    {"DeepBesideUnknownTriesTheBudget", 20000, [](ColumnPolicy&) {}, -1, ColumnPolicy::DoubleStepBudget},
};

class Budget : public testing::TestWithParam<BudgetCase> {};

TEST_P(Budget, FollowsTheNeighbour)
{
    const BudgetCase& c = GetParam();
    ColumnPolicy policy;
    const ColumnPolicy::View view = viewOfDepth(c.depth);
    policy.beginColumn(view);
    std::vector<int32_t> counts(Rows, 10);
    counts[1] = c.count;
    c.neighbour(policy);
    policy.endColumn(counts.data());
    policy.beginColumn(view);
    EXPECT_EQ(policy.doubleStepsFor(1), c.budget);
}

INSTANTIATE_TEST_SUITE_P(Neighbours, Budget, testing::ValuesIn(budgetCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
