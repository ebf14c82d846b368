// SPDX-License-Identifier: MIT
#include "counters.h"
#include "cycle_trap.h"
#include "interior.h"
#include "kernel.h"
#include "lane.h"
#include "pair_kernel.h"
#include "render.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

namespace {

// Beyond this magnitude a step can overflow sr + si while zr and zi stay
// finite; such orbits go to the plain loop, which notices.
constexpr Extended Huge = 0x1p8000L;
constexpr int32_t NeedsChecking = -1;
// Most escaping orbits are gone before a trap is looked for, and the bitwise
// check finds most short cycles by then.
constexpr int32_t MinStepsBeforeTrap = 256;

// Each column adds its tally once, at its end, so the lock costs nothing per point.
std::mutex totalsMutex;
EngineCounters totals;

void addToTotals(const EngineCounters& c)
{
    const std::lock_guard lock(totalsMutex);
    totals.shortcut += c.shortcut;
    totals.cycle += c.cycle;
    totals.trap += c.trap;
    totals.escaped += c.escaped;
    totals.fullDepth += c.fullDepth;
    totals.checked += c.checked;
    totals.steps += c.steps;
}

bool ordinary(Extended a, Extended b) { return std::fabs(a) < Huge && std::fabs(b) < Huge; }

int32_t plainCount(Extended cr, Extended ci, const PassValues& v)
{
    if (!std::isfinite(cr) || !std::isfinite(ci))
        return NeedsChecking;
    const Orbit orbit = iterateOrbit(cr, ci, v.limit, v.depth);
    return orbit.finite ? orbit.count : NeedsChecking;
}

// Steps between looks at an orbit: short at first so that early cycles are
// found soon, longer later so that leaving the x87 loop costs little. Orbits
// that escape before their first look never leave it; a first look at 64
// would spare few exits and find cycles as much later (in a view of the
// period-3 bulb every point would take twice the steps).
int32_t stepsBetweenLooks(int32_t n) { return std::clamp(n / 2, 32, 4096); }

// Queues the points of the column that need an orbit, in the order of their
// rows, and returns the end of the queue; the others get their counts here.
QueuedPoint* queuePoints(const PassValues& v, Extended cr, bool exactShortcuts, int32_t* counts, QueuedPoint* queue,
                         EngineCounters& tally)
{
    const Extended dy = v.dy, ymin = v.ymin;
    for (int32_t j = 0; j < v.height; ++j)
        queue[j] = {j * dy + ymin, j};
    QueuedPoint* const end = queue + std::max(v.height, 0);
    // ci = j*dy + ymin is monotone in j, so when both ends are ordinary, all rows are.
    const bool shortcut = exactShortcuts && nearComponents(cr);
    if (end == queue || (!shortcut && ordinary(cr, queue->ci) && ordinary(cr, end[-1].ci)))
        return end;
    // Doubles below 1e300 in magnitude show ordinary values without an 80-bit compare.
    const double crMagnitude = std::fabs(static_cast<double>(cr));
    QueuedPoint* kept = queue;
    for (const QueuedPoint* point = queue; point != end; ++point) {
        const bool plain = std::max(crMagnitude, std::fabs(static_cast<double>(point->ci))) < 1e300;
        if (!plain && !ordinary(cr, point->ci)) {
            counts[point->row] = plainCount(cr, point->ci, v);
            ++tally.checked;
        } else if (shortcut && insideByMargin(cr, point->ci)) {
            counts[point->row] = 0;
            ++tally.shortcut;
        } else {
            *kept++ = *point;
        }
    }
    return kept;
}

// Counts of rows 0 .. height-1 of the column with real part cr, NeedsChecking
// for an orbit that left the extended range. False when cancelled.
bool columnCounts(const PassValues& v, Extended cr, int32_t* counts, const std::atomic<bool>* cancelled)
{
    const double limit = static_cast<double>(v.limit); // an integer, so exact
    EngineCounters tally;
    // Neighbours in a column often share a component, so its last trap is kept.
    CycleTrap trap;
    // The interior shortcut and the cycle traps both need the limit to be at least 4.
    const bool exactShortcuts = v.limit >= LowestShortcutLimit;

    const auto queue = std::make_unique_for_overwrite<QueuedPoint[]>(static_cast<size_t>(std::max(v.height, 0)));
    QueuedPoint* const queued = queuePoints(v, cr, exactShortcuts, counts, queue.get(), tally);

    PairKernel k;
    k.next = queue.get();
    k.end = queued;
    k.counts = counts;
    k.depth = v.depth;
    k.firstStop = std::min(v.depth, stepsBetweenLooks(0));
    KernelLane* const kernelLanes[2] = {&k.a, &k.b};
    Extended* const zr[2] = {&k.zrA, &k.zrB};
    Extended* const zi[2] = {&k.ziA, &k.ziB};
    // The cycle check of each lane, for the orbit the lane held at its last look.
    Lane lanes[2];
    bool live[2] = {false, false};

    // Finished lanes take the next points; a lane left without one runs a
    // copy of the other's orbit, whose result is ignored.
    const auto refill = [&] {
        for (int l = 0; l < 2; ++l)
            if (!live[l] && k.next != k.end) {
                *kernelLanes[l] = {k.next++, k.steps, k.steps + k.firstStop};
                *zr[l] = 0;
                *zi[l] = 0;
                live[l] = true;
            }
        for (int l = 0; l < 2; ++l)
            if (!live[l] && live[1 - l]) {
                *kernelLanes[l] = *kernelLanes[1 - l];
                *zr[l] = *zr[1 - l];
                *zi[l] = *zi[1 - l];
            }
    };
    const auto finish = [&](int l, int32_t count) {
        counts[kernelLanes[l]->point->row] = count;
        live[l] = false;
    };

    refill();
    while (live[0] || live[1]) {
        if (cancelled && cancelled->load(std::memory_order_relaxed))
            return false;
        const QueuedPoint* const taken = k.next;
        const int64_t stepsBefore = k.steps;
        runPair(k, cr, limit);
        // Lanes stay live or ghost through a run, a finished orbit's lane taken over at once.
        tally.steps += static_cast<uint64_t>((k.steps - stepsBefore) * (live[0] + live[1]));
        tally.escaped += static_cast<uint64_t>(k.next - taken); // each finished an escaped orbit
        for (int l = 0; l < 2; ++l) {
            if (!live[l])
                continue;
            KernelLane& lane = *kernelLanes[l];
            const auto n = static_cast<int32_t>(k.steps - lane.start);
            const Extended r = *zr[l], i = *zi[l];
            if (l == 0 ? k.escapedA() : k.escapedB()) {
                const bool plain = ordinary(r, i);
                ++(plain ? tally.escaped : tally.checked);
                finish(l, plain ? (n == v.depth ? 0 : n) : plainCount(cr, lane.point->ci, v));
            } else if (!std::isfinite(r) || !std::isfinite(i)) {
                // Stays so for good, so the plain loop's values end up so too;
                // and the kernel takes only finite orbits.
                ++tally.checked;
                finish(l, NeedsChecking);
            } else if (k.steps < lane.stop) {
                continue; // the kernel stopped for the other lane
            } else if (n == v.depth) {
                ++tally.fullDepth;
                finish(l, 0);
            } else {
                Lane& look = lanes[l];
                if (look.row != lane.point->row)
                    look = Lane{lane.point->row};
                look.n = n;
                const bool savePoint = look.savesNow();
                if (look.cameBack(r, i)) {
                    ++tally.cycle;
                    finish(l, 0);
                } else if (exactShortcuts && n >= MinStepsBeforeTrap
                           && trap.catches(cr, lane.point->ci, r, i, n, savePoint)) {
                    ++tally.trap;
                    finish(l, 0);
                } else {
                    lane.stop = k.steps + std::min(v.depth - n, stepsBetweenLooks(n));
                }
            }
        }
        refill();
    }
    addToTotals(tally);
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
    const Extended cr = i * v.dx + v.xmin;
    if (!columnCounts(v, cr, colours, cancelled))
        return 0;
    for (int32_t j = 0; j < v.height; ++j) {
        if (colours[j] == NeedsChecking) {
            try {
                const Extended checkedCr = checked::add(checked::mul(i, v.dx), v.xmin);
                const Extended checkedCi = checked::add(checked::mul(j, v.dy), v.ymin);
                colours[j] = checkedIterationCount(checkedCr, checkedCi, v.limit, v.depth);
            } catch (...) {
                error = std::current_exception();
                return j;
            }
        }
        colours[j] = colourValue(colours[j], v.multiplier);
    }
    return v.height;
}
