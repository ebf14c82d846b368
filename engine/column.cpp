// SPDX-License-Identifier: MIT
#include "counters.h"
#include "interior.h"
#include "kernel.h"
#include "lane.h"
#include "pair_kernel.h"
#include "render.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace {

// Beyond this magnitude a step can overflow sr + si while zr and zi stay
// finite; such orbits go to the plain loop, which notices.
constexpr Extended Huge = 0x1p8000L;
constexpr int32_t NeedsChecking = -1;

// Each column adds its tally once, at its end, so the lock costs nothing per point.
std::mutex totalsMutex;
EngineCounters totals;

void addToTotals(const EngineCounters& c)
{
    const std::lock_guard lock(totalsMutex);
    totals.shortcut += c.shortcut;
    totals.cycle += c.cycle;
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
// found soon, longer later so that leaving the x87 loop costs little.
int32_t stepsBetweenLooks(int32_t n) { return std::clamp(n / 2, 32, 4096); }

// Counts of rows 0 .. height-1 of the column with real part cr, NeedsChecking
// for an orbit that left the extended range. False when cancelled.
bool columnCounts(const PassValues& v, Extended cr, int32_t* counts, const std::atomic<bool>* cancelled)
{
    const double limit = static_cast<double>(v.limit); // an integer, so exact
    OrbitPair pair{};
    Extended* const zr[2] = {&pair.zrA, &pair.zrB};
    Extended* const zi[2] = {&pair.ziA, &pair.ziB};
    Extended* const ci[2] = {&pair.ciA, &pair.ciB};
    Lane lanes[2];
    int32_t nextRow = 0;
    const bool shortcut = v.limit >= LowestShortcutLimit;
    EngineCounters tally;

    const auto start = [&](int k) {
        lanes[k].row = -1;
        while (nextRow < v.height) {
            const int32_t j = nextRow++;
            const Extended c = j * v.dy + v.ymin;
            if (!ordinary(cr, c)) {
                counts[j] = plainCount(cr, c, v);
                ++tally.checked;
                continue;
            }
            if (shortcut && insideByMargin(cr, c)) {
                counts[j] = 0;
                ++tally.shortcut;
                continue;
            }
            lanes[k] = Lane{j};
            *zr[k] = 0;
            *zi[k] = 0;
            *ci[k] = c;
            return;
        }
    };
    const auto finish = [&](int k, int32_t count) {
        tally.steps += static_cast<uint64_t>(lanes[k].n);
        counts[lanes[k].row] = count;
        start(k);
    };

    start(0);
    start(1);
    while (lanes[0].row >= 0 || lanes[1].row >= 0) {
        if (cancelled && cancelled->load(std::memory_order_relaxed))
            return false;
        // A lone orbit runs beside a copy of itself whose result is ignored.
        for (int k = 0; k < 2; ++k)
            if (lanes[k].row < 0) {
                *zr[k] = *zr[1 - k];
                *zi[k] = *zi[1 - k];
                *ci[k] = *ci[1 - k];
            }
        int32_t maxSteps = v.depth;
        for (const Lane& lane : lanes)
            if (lane.row >= 0)
                maxSteps = std::min({maxSteps, v.depth - lane.n, stepsBetweenLooks(lane.n)});
        const PairSteps s = iteratePair(pair, cr, limit, maxSteps);
        for (int k = 0; k < 2; ++k) {
            Lane& lane = lanes[k];
            if (lane.row < 0)
                continue;
            lane.n += s.steps;
            const Extended r = *zr[k], i = *zi[k];
            if (k == 0 ? s.escapedA() : s.escapedB()) {
                const bool plain = ordinary(r, i);
                ++(plain ? tally.escaped : tally.checked);
                finish(k, plain ? (lane.n == v.depth ? 0 : lane.n) : plainCount(cr, *ci[k], v));
            } else if (!std::isfinite(r) || !std::isfinite(i)) {
                ++tally.checked;
                finish(k, NeedsChecking);
            } else if (lane.n == v.depth) {
                ++tally.fullDepth;
                finish(k, 0);
            } else if (lane.cameBack(r, i)) {
                ++tally.cycle;
                finish(k, 0);
            }
        }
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
