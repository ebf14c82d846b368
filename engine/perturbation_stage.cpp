// SPDX-License-Identifier: MIT
#include "column_stages.h"
#include "perturbation.h"

#include <algorithm>

// Tries to settle a column's queued points in one run against a reference orbit shared by the
// thread's columns. Points with a step budget are packed into arrays and run together; the
// outcomes then go to keepHandedOn along with the points that were skipped. Without a usable
// reference, end comes back unchanged.
QueuedPoint* settleByPerturbation(ColumnWork& work, QueuedPoint* queue, QueuedPoint* end)
{
    const PassValues& v = work.v;
    ColumnPolicy& policy = work.policy;
    StageGate& stage = policy.perturbation();
    if (!runsInDoubles(work, stage, queue, end))
        return end;
    const auto points = static_cast<int32_t>(end - queue);
    constexpr int32_t Padding = 16;
    // Kept for the thread's next columns, as are the reference and the search for it.
    thread_local std::vector<Extended> ci;
    thread_local std::vector<double> doubles;
    thread_local std::vector<int32_t> tried, decided, handedOn;
    thread_local ReferenceSearch references;
    ci.resize(static_cast<size_t>(points));
    // Budgets take the first points + 16 entries and scratch the other 2 * (points + 16): for 100
    // points, 348 doubles with scratch from index 116.
    doubles.resize(3 * static_cast<size_t>(points + Padding));
    tried.resize(static_cast<size_t>(points));
    decided.resize(static_cast<size_t>(points));
    double* const budgets = doubles.data();
    int32_t triedPoints = 0;
    handedOn.clear(); // the points that do not try, then those the stage leaves undecided
    for (int32_t k = 0; k < points; ++k) {
        const int32_t budget = policy.doubleStepsFor(queue[k].row);
        if (budget == 0) {
            handedOn.push_back(k);
            continue;
        }
        ci[static_cast<size_t>(triedPoints)] = queue[k].ci;
        budgets[triedPoints] = budget;
        // Packing loses the queue position, so tried keeps it: if point 0 is skipped, point 1
        // becomes entry 0 and tried[0] is 1.
        tried[static_cast<size_t>(triedPoints++)] = k;
    }
    const ReferenceOrbit* const reference =
        triedPoints > 0 && policy.enoughPoints(stage, triedPoints)
            ? references.forColumn(v, work.cr, ci.data(), triedPoints)
            : nullptr;
    if (!reference)
        return end;
    // These entries must lie between 1 and the depth too, and values left from an earlier column
    // may exceed this view's depth.
    std::fill(budgets + triedPoints, budgets + triedPoints + Padding, static_cast<double>(v.depth));
    const PerturbedOrbits orbits{reference, work.cr, ci.data(), triedPoints, static_cast<double>(v.limit),
                                 static_cast<double>(v.depth), budgets};
    const uint64_t stepsRun = runPerturbedOrbits(work.level, orbits, decided.data(), budgets + points + Padding);
    return keepHandedOn(work, stage, work.tally.perturbation, queue, end,
                        {triedPoints, tried.data(), decided.data(), stepsRun}, handedOn);
}
