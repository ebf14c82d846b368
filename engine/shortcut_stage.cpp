// SPDX-License-Identifier: MIT
#include "column_stages.h"
#include "interior.h"
#include "kernel.h"

#include <algorithm>

int32_t ColumnWork::plainCount(Extended ci)
{
    ++tally.checked;
    if (!std::isfinite(cr) || !std::isfinite(ci))
        return NeedsChecking;
    const Orbit orbit = iterateOrbit(cr, ci, v.limit, v.depth);
    return orbit.finite ? orbit.count : NeedsChecking;
}

QueuedPoint* queueForOrbits(ColumnWork& work, QueuedPoint* queue)
{
    const PassValues& v = work.v;
    const Extended cr = work.cr;
    int32_t* const counts = work.counts;
    const Extended dy = v.dy, ymin = v.ymin;
    const auto ci = [&](int32_t row) { return row * dy + ymin; };
    const int32_t height = std::max(v.height, 0);
    if (height == 0)
        return queue;
    // ci is monotone in the row, so when both ends are ordinary, all rows are;
    // and the rows lie no nearer the axis than the nearer end, unless the ends
    // lie on both sides of it.
    const Extended firstCi = ci(0), lastCi = ci(height - 1);
    const bool allOrdinary = ordinary(cr, firstCi) && ordinary(cr, lastCi);
    const bool acrossAxis = (firstCi <= 0) != (lastCi <= 0);
    const double nearestAxis = acrossAxis ? 0 : static_cast<double>(std::min(std::fabs(firstCi), std::fabs(lastCi)));
    const InteriorTest interior(cr);
    const bool shortcut = work.exactShortcuts && nearComponents(cr) && !interior.noneFrom(nearestAxis);
    if (!shortcut && allOrdinary) {
        for (int32_t j = 0; j < height; ++j) {
            const Extended pointCi = ci(j);
            queue[j] = {pointCi, j, static_cast<double>(pointCi)};
        }
        return queue + height;
    }
    // Doubles below 1e300 in magnitude show ordinary values without an 80-bit compare.
    const double crMagnitude = std::fabs(static_cast<double>(cr));
    // Tallied in registers: the counts written in the loop might alias a tally in memory.
    uint64_t insideRows = 0;
    QueuedPoint* kept = queue;
    for (int32_t j = 0; j < height; ++j) {
        const Extended pointCi = ci(j);
        const double ciDouble = static_cast<double>(pointCi);
        if (!allOrdinary && !(std::max(crMagnitude, std::fabs(ciDouble)) < 1e300) && !ordinary(cr, pointCi)) {
            counts[j] = work.plainCount(pointCi);
        } else if (shortcut && interior.inside(pointCi, ciDouble)) {
            counts[j] = 0;
            ++insideRows;
        } else {
            *kept++ = {pointCi, j, ciDouble};
        }
    }
    work.tally.shortcut += insideRows;
    return kept;
}
