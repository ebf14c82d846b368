// SPDX-License-Identifier: MIT
#include "column_stages.h"
#include "look_schedule.h"
#include "triple_kernel.h"

#include <algorithm>

bool runPairs(ColumnWork& work, OrbitLooks& looks, QueuedPoint* queue, const QueuedPoint* queued,
              std::vector<LongOrbit>& longOrbits, const std::atomic<bool>* cancelled)
{
    const PassValues& v = work.v;
    const Extended cr = work.cr;
    int32_t* const counts = work.counts;
    EngineCounters& tally = work.tally;
    const bool chunked = v.limit >= LowestChunkedLimit;
    const double limit = static_cast<double>(v.limit); // an integer, so exact
    PairKernel k;
    k.next = queue;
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
                finish(l, looks.escapedCount(n, r, i, lane.point->ci));
            } else if (!std::isfinite(r) || !std::isfinite(i)) {
                // Stays so for good, so the plain loop's values end up so too;
                // and the kernel takes only finite orbits.
                ++tally.checked;
                finish(l, NeedsChecking);
            } else if (k.steps < lane.stop) {
                continue; // the kernel stopped for the other lane
            } else {
                Lane& look = lanes[l];
                if (look.row != lane.point->row)
                    look = Lane{lane.point->row};
                look.n = n;
                if (looks.endsAtLook(look, lane.point->ci, r, i)) {
                    finish(l, 0);
                } else if (chunked && n >= LongOrbitSteps && v.depth - n >= ChunkSteps
                           && cr * cr + lane.point->ci * lane.point->ci < ChunkedParameterSquare) {
                    longOrbits.push_back(
                        {look, r, i, lane.point->ci, n + std::min(v.depth - n, chunkedStepsBetweenLooks(n))});
                    live[l] = false;
                } else {
                    // Early looks are skipped in a column where the cycle check has found nothing so far.
                    lane.stop = k.steps + stepsToNextLook(n, v.depth, ColumnPolicy::skipsEarlyLooks(tally.cycle, k.next - queue));
                }
            }
        }
        refill();
    }
    return true;
}
