// SPDX-License-Identifier: MIT
#include "column_policy.h"

#include "double_path.h"

#include <algorithm>

namespace {

// Up to this depth every point tries the depth in doubles, which they reach at
// about a quarter of the x87 path's cost per step, but beside points that the
// x87 path most likely settles sooner.
constexpr int32_t ShallowDepth = 8 * ColumnPolicy::DoubleStepBudget;
// An x87 step on the path with the cycle check costs about four in doubles.
constexpr int32_t X87StepsPerDoubleStep = 4;
// Below minus the steps of any caught orbit, which are at most MostCaughtSteps.
constexpr int32_t MostCaughtSteps = std::numeric_limits<int32_t>::max() - 1;
// About what a new trap's proof and the looks that failed before it cost, in
// steps for each step of its period, as measured on views near the boundary.
constexpr int64_t ProofStepsPerPeriod = 160;

// The share of their steps that the doubles must save the x87 path to pay:
// about what a lane's step in doubles costs against an x87 step, eight lanes
// to a vector with AVX-512, four with AVX2. Measured on deep zooms, where the
// doubles decide some of the points and spend long orbits on the others:
// they paid at a share of 0.19 with AVX-512 and broke even there with AVX2.
double payingShare(SimdLevel level) { return level == SimdLevel::Avx512 ? 0.1 : 0.2; }
// The same for the perturbation stage: a lane's step cost 1.3 ns with
// AVX-512 and 3.3 ns with AVX2 where an x87 step on the x87 path cost 3.7 ns
// (1e-13 wide around C1, where the stage decided 38% of the points, saved
// about that share of its steps and gained 8% in all).
double perturbationPayingShare(SimdLevel level) { return level == SimdLevel::Avx512 ? 0.35 : 0.9; }

} // namespace

void StageGate::ran(uint64_t stepsRun, uint64_t stepsSaved)
{
    if (probing_)
        run_ = saved_ = 0;
    run_ = run_ / 2 + static_cast<double>(stepsRun);
    saved_ = saved_ / 2 + static_cast<double>(stepsSaved);
    ranHere_ = true;
}

ColumnPolicy& ColumnPolicy::ofThisThread()
{
    thread_local ColumnPolicy policy;
    return policy;
}

void ColumnPolicy::beginColumn(const PassValues& pass, SimdLevel level)
{
    if (!sameView(pass, pass_) || level != level_) {
        doubles_.reset();
        perturbation_.reset();
    }
    pass_ = pass;
    level_ = level;
    ends_.ranToDepth.clear();
    ends_.doublesToDepth.clear();
    ends_.caught.clear();
    doubles_.beginColumn(payingShare(level));
    perturbation_.beginColumn(perturbationPayingShare(level));
}

int32_t ColumnPolicy::doubleStepsFor(int32_t row) const
{
    const int32_t depth = pass_.depth;
    if (depth <= DoubleStepBudget)
        return depth;
    const int32_t neighbour = stepsAt(row);
    if (depth <= ShallowDepth) {
        // A row beside an orbit that ran to the depth in doubles tries the
        // x87 path now and then, to learn whether it finds a cycle sooner.
        if (neighbour == 0 || caughtCheaply(neighbour))
            return 0;
        return neighbour == DoublesToDepth && probed(row) ? 0 : depth;
    }
    // Deeper, the doubles would often run to the depth where the x87 path
    // finds a cycle early: a point beside a cycle, a trap, a point inside or
    // one that ran to the depth in doubles tries none; beside a late escape or
    // one that ran to the depth in x87 code, twice its count; else the budget.
    if (neighbour == Unknown)
        return DoubleStepBudget;
    if (neighbour <= 0)
        return 0;
    if (neighbour > DoubleStepBudget / 2)
        return neighbour < depth / 2 ? 2 * neighbour : depth;
    return DoubleStepBudget;
}

bool ColumnPolicy::ranLong(int32_t row) const
{
    constexpr int32_t LongOrbit = 128;
    const int32_t neighbour = stepsAt(row);
    return neighbour != Unknown && (neighbour <= 0 || neighbour >= LongOrbit);
}

// Where a row next to it was caught cheaply by the x87 path, so that a region
// where that path is cheap spreads row by row, and in one row in 32 of each
// column, so that such a region is found at all. Each probe of a slow orbit
// costs about four runs in doubles.
bool ColumnPolicy::probed(int32_t row) const
{
    constexpr uint32_t ProbeRowEvery = 32;
    return static_cast<uint32_t>(row) % ProbeRowEvery == columnsOfThread_ % ProbeRowEvery
           || caughtCheaply(stepsAt(row - 1)) || caughtCheaply(stepsAt(row + 1));
}

// Whether the x87 path caught the orbit in a cycle or trap for fewer steps
// than a quarter of the depth.
bool ColumnPolicy::caughtCheaply(int32_t steps) const
{
    const bool caught = steps < 0 && steps != Unknown && steps != DoublesToDepth;
    return caught && pass_.depth > -int64_t{steps} * X87StepsPerDoubleStep;
}

bool ColumnPolicy::enoughPoints(const StageGate& stage, int32_t triedPoints) const
{
    constexpr int32_t FewPoints = 64;
    return stage.probing() || triedPoints >= FewPoints || 4 * triedPoints >= height();
}

void ColumnPolicy::caught(int32_t row, int32_t steps, int32_t newTrapPeriod)
{
    const int64_t cost = int64_t{steps} + ProofStepsPerPeriod * newTrapPeriod;
    ends_.caught.push_back({row, static_cast<int32_t>(std::min<int64_t>(cost, MostCaughtSteps))});
}

void ColumnPolicy::endColumn(const int32_t* counts)
{
    lastColumnSteps_.assign(counts, counts + height());
    std::replace_if(lastColumnSteps_.begin(), lastColumnSteps_.end(), [](int32_t c) { return c < 0; }, Unknown);
    for (const int32_t row : ends_.ranToDepth)
        lastColumnSteps_[static_cast<size_t>(row)] = pass_.depth;
    for (const int32_t row : ends_.doublesToDepth)
        lastColumnSteps_[static_cast<size_t>(row)] = DoublesToDepth;
    for (const Caught& c : ends_.caught)
        lastColumnSteps_[static_cast<size_t>(c.row)] = -c.steps;
    doubles_.endColumn();
    perturbation_.endColumn();
    ++columnsOfThread_;
}
