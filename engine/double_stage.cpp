// SPDX-License-Identifier: MIT
#include "column_stages.h"
#include "look_schedule.h"

#include <algorithm>

QueuedPoint* settleInDoubles(ColumnWork& work, QueuedPoint* queue, QueuedPoint* end)
{
    const PassValues& v = work.v;
    ColumnPolicy& policy = work.policy;
    StageGate& stage = policy.doubles();
    if (!runsInDoubles(work, stage, queue, end))
        return end;
    const auto points = static_cast<int32_t>(end - queue);
    constexpr int32_t Padding = 16;
    // Kept for the thread's next columns, so that a column allocates nothing.
    thread_local std::vector<double> doubles;
    thread_local std::vector<int32_t> tried, decided, handedOn;
    doubles.resize(4 * static_cast<size_t>(points + Padding));
    tried.resize(static_cast<size_t>(points));
    decided.resize(static_cast<size_t>(points));
    // Raw pointers: the counts written below might alias the vectors' own.
    double* const ci = doubles.data();
    double* const budgets = ci + points + Padding;
    int32_t* const triedAt = tried.data();
    const int32_t* const decidedAt = decided.data();
    // Points beside a long orbit go first; the others fill the list from its
    // end. Below a depth of LongOrbitSteps no orbit is long enough for the
    // order to pay.
    const bool longFirst = v.depth > LongOrbitSteps;
    const bool probing = stage.probing();
    int32_t front = 0, back = points;
    handedOn.clear(); // the points that do not try, then those the doubles leave undecided
    if (v.depth <= ColumnPolicy::DoubleStepBudget && !longFirst && !probing) {
        // Every point tries the depth, in the order of its row.
        for (int32_t k = 0; k < points; ++k) {
            ci[k] = queue[k].ciDouble;
            triedAt[k] = k;
        }
        std::fill(budgets, budgets + points, static_cast<double>(v.depth));
        front = back = points;
    } else {
        for (int32_t k = 0; k < points; ++k) {
            const int32_t row = queue[k].row;
            const int32_t budget = !probing || policy.probedRow(row) ? policy.doubleStepsFor(row) : 0;
            if (budget == 0) {
                handedOn.push_back(k);
                continue;
            }
            const int32_t m = !longFirst || policy.ranLong(row) ? front++ : --back;
            ci[m] = queue[k].ciDouble;
            budgets[m] = budget;
            triedAt[m] = k;
        }
    }
    if (back > front) {
        std::copy(ci + back, ci + points, ci + front);
        std::copy(budgets + back, budgets + points, budgets + front);
        std::copy(triedAt + back, triedAt + points, triedAt + front);
    }
    const int32_t triedPoints = points - (back - front);
    if (triedPoints == 0 || !policy.enoughPoints(stage, triedPoints))
        return end;
    std::fill(ci + triedPoints, ci + triedPoints + Padding, 0.0);
    std::fill(budgets + triedPoints, budgets + triedPoints + Padding, static_cast<double>(v.depth));
    const DoubleOrbits orbits{static_cast<double>(work.cr), ci, triedPoints, static_cast<double>(v.limit),
                              static_cast<double>(v.depth), budgets};
    const uint64_t stepsRun = runDoubleOrbits(work.level, orbits, decided.data(), budgets + points + Padding);
    return keepHandedOn(work, stage, work.tally.doubles, queue, end, {triedPoints, triedAt, decidedAt, stepsRun},
                        handedOn);
}

QueuedPoint* keepHandedOn(ColumnWork& work, StageGate& stage, uint64_t& settled, QueuedPoint* queue,
                          QueuedPoint* end, const TriedPoints& tried, std::vector<int32_t>& handedOn)
{
    work.tally.doubleSteps += tried.stepsRun;
    // The points decided get their counts; a negative count written here is
    // replaced by the x87 path's. What they saved is the steps the x87 path
    // would have taken for the same counts.
    const int32_t depth = work.v.depth;
    uint64_t stepsSaved = 0;
    for (int32_t m = 0; m < tried.points; ++m) {
        const int32_t k = tried.at[m];
        const int32_t count = tried.counts[m];
        work.counts[queue[k].row] = count;
        if (count < 0) [[unlikely]]
            handedOn.push_back(k);
        else
            stepsSaved += static_cast<uint64_t>(count == 0 ? depth : count);
    }
    stage.ran(tried.stepsRun, stepsSaved);
    // Count 0 comes only at the depth; within the budget every point tries
    // the depth anyway, and the next column need not know.
    if (depth > ColumnPolicy::DoubleStepBudget)
        for (int32_t m = 0; m < tried.points; ++m)
            if (tried.counts[m] == 0)
                work.policy.ranToDepthInDoubles(queue[tried.at[m]].row);
    // The points handed on stay queued in the order of their rows: each
    // moves to a place at or before its own, which no later one reads.
    std::sort(handedOn.begin(), handedOn.end());
    QueuedPoint* kept = queue;
    for (const int32_t k : handedOn)
        *kept++ = queue[k];
    settled += static_cast<uint64_t>((end - queue) - static_cast<int32_t>(handedOn.size()));
    return kept;
}
