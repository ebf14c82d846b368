// SPDX-License-Identifier: MIT
#include "column_policy.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int32_t Rows = 8;

PassValues viewOfDepth(int32_t depth, long double ymin = 0, int32_t height = Rows)
{
    return {0, ymin, 1e-3L, 1e-3L, 4, depth, 1, height};
}

// A column in which the doubles ran and saved the given steps.
void columnWithDoubles(ColumnPolicy& policy, const PassValues& view, uint64_t run, uint64_t saved)
{
    policy.beginColumn(view, SimdLevel::Avx512);
    ASSERT_TRUE(policy.doubles().tried());
    policy.doubles().ran(run, saved);
    const std::vector<int32_t> counts(Rows, 10);
    policy.endColumn(counts.data());
}

// The columns until the next that tries the doubles, which is returned begun.
int columnsUntilDoublesTried(ColumnPolicy& policy, const PassValues& view)
{
    const std::vector<int32_t> counts(Rows, 10);
    for (int columns = 0; columns < 1000; ++columns) {
        policy.beginColumn(view, SimdLevel::Avx512);
        if (policy.doubles().tried())
            return columns;
        policy.endColumn(counts.data());
    }
    return -1;
}

TEST(ColumnPolicy, DoublesStopWhereTheyDoNotPayAndAreProbedAgain)
{
    ColumnPolicy policy;
    const PassValues view = viewOfDepth(20000);
    // A new view tries them, and they go on while they save enough.
    columnWithDoubles(policy, view, 1000, 900);
    columnWithDoubles(policy, view, 1000, 500);
    // A column where they saved next to nothing closes them.
    columnWithDoubles(policy, view, 100000, 10);
    const int skipped = columnsUntilDoublesTried(policy, view);
    EXPECT_EQ(skipped, static_cast<int>(StageGate::ProbeEvery) - 1);
    // The probe runs a quarter of the rows and lets the others go.
    ASSERT_TRUE(policy.doubles().probing());
    int probedRows = 0;
    for (int32_t row = 0; row < Rows; ++row)
        probedRows += policy.probedRow(row);
    EXPECT_EQ(probedRows, Rows / static_cast<int>(ColumnPolicy::ProbeRowsEvery));
    EXPECT_TRUE(policy.enoughPoints(policy.doubles(), 1));
    // A probe that pays opens them again for every row.
    policy.doubles().ran(1000, 1000);
    const std::vector<int32_t> counts(Rows, 10);
    policy.endColumn(counts.data());
    policy.beginColumn(view, SimdLevel::Avx512);
    EXPECT_TRUE(policy.doubles().tried());
    EXPECT_FALSE(policy.doubles().probing());
}

TEST(ColumnPolicy, ANewViewTriesTheDoublesAtOnce)
{
    ColumnPolicy policy;
    columnWithDoubles(policy, viewOfDepth(20000), 100000, 0);
    policy.beginColumn(viewOfDepth(20000), SimdLevel::Avx512);
    EXPECT_FALSE(policy.doubles().tried());
    policy.beginColumn(viewOfDepth(20000, 0.5L), SimdLevel::Avx512);
    EXPECT_TRUE(policy.doubles().tried());
    EXPECT_FALSE(policy.doubles().probing());
}

TEST(ColumnPolicy, OtherVectorInstructionsTryTheDoublesAtOnce)
{
    ColumnPolicy policy;
    columnWithDoubles(policy, viewOfDepth(20000), 100000, 0);
    policy.beginColumn(viewOfDepth(20000), SimdLevel::Avx2);
    EXPECT_TRUE(policy.doubles().tried());
    EXPECT_FALSE(policy.doubles().probing());
}

TEST(ColumnPolicy, FewPointsSkipTheDoublesUnlessMostOfTheColumn)
{
    ColumnPolicy policy;
    policy.beginColumn(viewOfDepth(1000, 0, 1000), SimdLevel::Avx512);
    EXPECT_FALSE(policy.enoughPoints(policy.doubles(), 63));
    EXPECT_TRUE(policy.enoughPoints(policy.doubles(), 64));
    policy.beginColumn(viewOfDepth(1000, 0, 100), SimdLevel::Avx512);
    EXPECT_TRUE(policy.enoughPoints(policy.doubles(), 25));
    EXPECT_FALSE(policy.enoughPoints(policy.doubles(), 24));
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
    const PassValues view = viewOfDepth(c.depth);
    policy.beginColumn(view, SimdLevel::Avx512);
    std::vector<int32_t> counts(Rows, 10);
    counts[1] = c.count;
    c.neighbour(policy);
    policy.endColumn(counts.data());
    policy.beginColumn(view, SimdLevel::Avx512);
    EXPECT_EQ(policy.doubleStepsFor(1), c.budget);
}

INSTANTIATE_TEST_SUITE_P(Neighbours, Budget, testing::ValuesIn(budgetCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
