// SPDX-License-Identifier: MIT
#pragma once

#include "column_policy.h"
#include "counters.h"
#include "double_path.h"
#include "cycle_trap.h"
#include "extended.h"
#include "interior.h"
#include "lane.h"
#include "look_schedule.h"
#include "pair_kernel.h"
#include "render.h"
#include "triple_kernel.h"

#include <atomic>
#include <cmath>
#include <vector>

// A column's points pass through stages, each a unit of its own: the interior
// shortcut, the orbits in doubles, the perturbation stage, the x87 two-orbit
// kernel and the x87 three-orbit kernel. A stage takes the queue of points the stage before
// handed on, writes the counts of those it settles, each the plain loop's,
// and hands the others on; which points try a stage and for how long is the
// policy's to say (column_policy.h).

// The count of a point whose orbit must run in the plain loop with every
// operation checked, as it leaves the extended range.
inline constexpr int32_t NeedsChecking = -1;

// Beyond this magnitude a step can overflow sr + si while zr and zi stay
// finite; such orbits go to the plain loop, which notices.
inline constexpr Extended Huge = 0x1p8000L;
inline bool ordinary(Extended a, Extended b) { return std::fabs(a) < Huge && std::fabs(b) < Huge; }

// Looks between chunks come at whole chunks.
inline int32_t chunkedStepsBetweenLooks(int32_t n) { return stepsBetweenLooks(n) / ChunkSteps * ChunkSteps; }

// What the stages of one column share.
struct ColumnWork {
    ColumnWork(const PassValues& values, Extended columnCr, int32_t* columnCounts)
        : v(values), cr(columnCr), counts(columnCounts)
    {
    }

    const PassValues& v;
    const Extended cr;
    // By row; a negative count written by a stage is replaced by a later one's.
    int32_t* const counts;
    EngineCounters tally;
    // The vector instructions of the stages in doubles, Off for none.
    const SimdLevel level = simdLevel();
    ColumnPolicy& policy = ColumnPolicy::ofThisThread();
    // The interior shortcut, the cycle traps and the chunks all need the limit to be at least 4.
    const bool exactShortcuts = v.limit >= LowestShortcutLimit;

    // The plain loop's count of the point in the column's row with ci, or
    // NeedsChecking; tallied as checked.
    int32_t plainCount(Extended ci);
};

// The interior shortcut: settles the points inside by it (and those the plain
// loop must check) and queues the others in the order of their rows; returns
// the end of the queue.
QueuedPoint* queueForOrbits(ColumnWork& work, QueuedPoint* queue);

// Whether a stage in doubles runs on the queued points at all: where there
// are vector instructions for it, the policy lets it try, and its argument
// holds, as cr lies well inside the doubles' range. (The engine sets the MXCSR
// the argument assumes itself, before each column.)
inline bool runsInDoubles(const ColumnWork& work, const StageGate& stage, const QueuedPoint* queue,
                          const QueuedPoint* end)
{
    return work.level != SimdLevel::Off && end != queue && stage.tried()
           && std::fabs(static_cast<double>(work.cr)) < 1e300;
}

// The orbits in doubles: settles the queued points whose counts they decide
// and returns the end of the others, still in the order of their rows.
QueuedPoint* settleInDoubles(ColumnWork& work, QueuedPoint* queue, QueuedPoint* end);

// The perturbation stage: the same for the points the doubles leave, as
// differences from a reference orbit (perturbation_kernel.h).
QueuedPoint* settleByPerturbation(ColumnWork& work, QueuedPoint* queue, QueuedPoint* end);

// What a stage in doubles did with the points it tried: points of them, the
// place in the queue of each, each one's count or a negative value where it
// hands the point on, and the steps it ran.
struct TriedPoints {
    int32_t points;
    const int32_t* at;
    const int32_t* counts;
    uint64_t stepsRun;
};
// The end of a stage in doubles: writes the counts of the tried points, tells
// the stage's gate what they saved the x87 path, adds the points decided to
// settled, and keeps the points handed on (handedOn holds those that did not
// try) queued in the order of their rows; returns the end of the queue.
QueuedPoint* keepHandedOn(ColumnWork& work, StageGate& stage, uint64_t& settled, QueuedPoint* queue,
                          QueuedPoint* end, const TriedPoints& tried, std::vector<int32_t>& handedOn);

// An orbit that outlived its first looks in the two-orbit kernel, waiting for
// or running in the three-orbit kernel, which holds its values while it runs
// there.
struct LongOrbit {
    Lane look; // its cycle check; look.n is its count of steps so far
    Extended zr, zi, ci;
    int32_t stop;
};

// What both x87 stages do where they stop to look at an orbit: the depth, the
// cycle check and the traps, and the count of an escaped orbit.
class OrbitLooks {
public:
    explicit OrbitLooks(ColumnWork& work) : w_(work) {}

    // True when the orbit at its stop, with value (r, i) after look.n steps,
    // gets count 0: it reached the depth, came back to a value or lies in a
    // proven trap.
    bool endsAtLook(Lane& look, Extended ci, Extended r, Extended i);
    // The count of an orbit whose last step passed the limit.
    int32_t escapedCount(int32_t n, Extended r, Extended i, Extended ci);

private:
    ColumnWork& w_;
    // Neighbours in a column often share a component, so its last trap is kept.
    CycleTrap trap_;
};

// The two-orbit kernel: every queued point starts there, every step tested;
// an orbit that outlives its first look moves on to longOrbits where the
// three-orbit kernel can take it. False when cancelled.
bool runPairs(ColumnWork& work, OrbitLooks& looks, QueuedPoint* queue, const QueuedPoint* end,
              std::vector<LongOrbit>& longOrbits, const std::atomic<bool>* cancelled);

// The three-orbit kernel, in chunks tested at their ends, for the long
// orbits. False when cancelled.
bool runLongOrbits(ColumnWork& work, OrbitLooks& looks, std::vector<LongOrbit>& longOrbits,
                   const std::atomic<bool>* cancelled);
