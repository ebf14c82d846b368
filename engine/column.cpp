// SPDX-License-Identifier: MIT
#include "column_stages.h"
#include "counters.h"
#include "kernel.h"
#include "render.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace {

// Each column adds its tally once, at its end, so the lock costs nothing per point.
std::mutex totalsMutex;
EngineCounters totals;

void addToTotals(const EngineCounters& c)
{
    const std::lock_guard lock(totalsMutex);
    totals.shortcut += c.shortcut;
    totals.doubles += c.doubles;
    totals.perturbation += c.perturbation;
    totals.cycle += c.cycle;
    totals.trap += c.trap;
    totals.escaped += c.escaped;
    totals.fullDepth += c.fullDepth;
    totals.checked += c.checked;
    totals.steps += c.steps;
    totals.doubleSteps += c.doubleSteps;
}

// Counts of rows 0 .. height-1 through the stages, NeedsChecking for an orbit
// that left the extended range. False when cancelled.
bool runStages(ColumnWork& work, const std::atomic<bool>* cancelled)
{
    const PassValues& v = work.v;
    // Kept for the thread's next columns, so that a column allocates nothing.
    thread_local std::vector<QueuedPoint> queue;
    thread_local std::vector<LongOrbit> longOrbits;
    queue.resize(static_cast<size_t>(std::max(v.height, 0)));
    longOrbits.clear();
    work.policy.beginColumn(v, work.level);
    QueuedPoint* const queued = settleByPerturbation(
        work, queue.data(), settleInDoubles(work, queue.data(), queueForOrbits(work, queue.data())));
    OrbitLooks looks(work);
    if (!runPairs(work, looks, queue.data(), queued, longOrbits, cancelled)
        || !runLongOrbits(work, looks, longOrbits, cancelled))
        return false;
    work.policy.endColumn(work.counts);
    addToTotals(work.tally);
    return true;
}

} // namespace

EngineCounters engineCounters()
{
    const std::lock_guard lock(totalsMutex);
    return totals;
}

void resetEngineCounters()
{
    const std::lock_guard lock(totalsMutex);
    totals = {};
}

int32_t computeColumn(const PassValues& v, int32_t i, int32_t* colours, std::exception_ptr& error,
                      const std::atomic<bool>* cancelled)
{
    ColumnWork work(v, i * v.dx + v.xmin, colours);
    if (!runStages(work, cancelled))
        return 0;
    // The rows between two that need checking are coloured in one loop
    // without a branch, which the compiler turns into vector code.
    const auto colour = [&](int32_t count) { return colourValue(count, v.multiplier); };
    int32_t* const end = colours + std::max(v.height, 0);
    for (int32_t* row = colours;;) {
        int32_t* const unchecked = work.tally.checked != 0 ? std::find(row, end, NeedsChecking) : end;
        std::transform(row, unchecked, row, colour);
        if (unchecked == end)
            return v.height;
        const auto j = static_cast<int32_t>(unchecked - colours);
        try {
            const Extended checkedCr = checked::add(checked::mul(i, v.dx), v.xmin);
            const Extended checkedCi = checked::add(checked::mul(j, v.dy), v.ymin);
            *unchecked = checkedIterationCount(checkedCr, checkedCi, v.limit, v.depth);
        } catch (...) {
            error = std::current_exception();
            return j;
        }
        row = unchecked; // its count is coloured with those that follow
    }
}
